// Unit msg: the small progress window of long operations.
//
// Usage: create FMensaje when it is null (owner the application), Show it
// (the panel is emptied and the bar set to 0), set ProgressBar's Max and
// Step, call Mensaje with the phase text and StepIt per item, Close it at
// the end. The window is hidden, never freed, between uses. Mensaje, StepIt
// and Show paint at once: the caller does not return to the event loop.
#pragma once

#include "common/brena_export.h"
#include "platform/Form.h"

#include <QPointer>
#include <QProgressBar>
#include <QString>

class QLabel;

// A progress bar with a step, as the callers of the window use it. StepIt
// past the maximum wraps to the minimum; the bar shows a step once it has
// moved a thousandth of the range from what it shows, or at either end, so
// that a step per item of a long run costs next to nothing. Position is
// the step's own.
class BRENA_EXPORT TBarraProgreso : public QProgressBar {
    Q_OBJECT
public:
    explicit TBarraProgreso(QWidget* parent = nullptr);
    int Max() const { return maximum(); }
    void SetMax(int max) { setMaximum(max); }
    int Min() const { return minimum(); }
    void SetMin(int min) { setMinimum(min); }
    int Step() const { return step_; }
    void SetStep(int step) { step_ = step; }
    // What the bar shows unless a step not shown yet is ahead of it.
    int Position() const { return value() == shown_ ? pos_ : value(); }
    void SetPosition(int position)
    {
        setValue(position);
        pos_ = shown_ = value();
    }
    void StepIt();

private:
    int step_ = 1;
    int pos_ = 0;   // the last step's position
    int shown_ = 0; // the value the bar was given with it
};

class BRENA_EXPORT TFMensaje : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFMensaje(nrv::TComponent* owner);

    // Puts Texto into the panel and paints it at once.
    virtual void Mensaje(const QString& Texto);
    // Advances the bar by its step and paints it at once.
    virtual void StepIt();
    // Shows the window (panel empty, bar at 0) and paints it at once.
    void Show();

    QLabel* Panel = nullptr;
    TBarraProgreso* ProgressBar = nullptr; // range 0..100, step 1

protected:
    void FormShow() override;

private:
    void pinta(QWidget* w);
};

// Made on first use by its callers, with the application as owner.
extern BRENA_EXPORT QPointer<TFMensaje> FMensaje;
