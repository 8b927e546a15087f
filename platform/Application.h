// TApplication: the application object of the host process.
//
// States: running -> terminating (Terminate called) -> freed.
// Terminate sets the flag and leaves the event loop (and every nested loop)
// when control returns to it; Qt's exit does nothing before exec runs, so the
// host tests Terminated() before running the loop. While terminating, every
// modal dialog returns mrCancel at once (and Qt itself runs no further event
// loop until the main loop runs again). The application owns the forms made
// with CreateForm and frees them newest first (DestroyComponents).
#pragma once

#include "platform/Component.h"
#include "platform/Form.h"
#include "platform/nrv_platform_export.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <type_traits>

namespace nrv {

class NRV_PLATFORM_EXPORT TApplication : public QObject, public TComponent {
    Q_OBJECT
public:
    TApplication();
    ~TApplication() override;

    // Creates a component owned by the application into ref, then runs its
    // creation handler (an exception there shows the standard error box and
    // creation goes on). The first form made this way is the main form.
    template <class T>
    void CreateForm(T*& ref)
    {
        T* obj = new T(this);
        ref = obj;
        noteCreated(obj);
        obj->AfterConstruction();
    }
    template <class T>
    void CreateForm(QPointer<T>& ref)
    {
        T* obj = new T(this);
        ref = obj;
        noteCreated(obj);
        obj->AfterConstruction();
    }

    TForm* MainForm() const { return mainForm_; }

    void Terminate();
    bool Terminated() const { return terminated_; }
    // Processes pending events once.
    void ProcessMessages();
    // Runs the event loop unless terminating; returns when Terminate is called.
    void Run();

    // The standard error box (caption the application title, error icon,
    // OK), through the modal entry point.
    void ShowException(const QString& message);
    void HandleException(const std::exception& e);

    void Minimize();
    void Restore();
    bool Minimized() const { return minimized_; }

    QString Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }

    // What the host supplies: its command line (without the program name)
    // and the current directory at start (absolute).
    void SetHostInfo(const QStringList& arguments, const QString& startDir);
    const QStringList& Arguments() const { return arguments_; }
    const QString& StartDir() const { return startDir_; }
    // The host program's path and folder.
    QString ExeName() const;

signals:
    void Minimized_();
    void Restored();
    void Terminating();

private:
    template <class T>
    void noteCreated(T* obj)
    {
        if constexpr (std::is_base_of_v<TForm, T>) {
            if (!mainForm_)
                mainForm_ = obj;
        }
    }

    QPointer<TForm> mainForm_;
    bool terminated_ = false;
    bool minimized_ = false;
    QString title_ = QStringLiteral("Norvela");
    QStringList arguments_;
    QString startDir_;
};

// The one application object (made by the host, or by a test).
extern NRV_PLATFORM_EXPORT TApplication* Application;

// The standard error box for message: Application->ShowException when there
// is an application object, else the same box captioned "Norvela".
NRV_PLATFORM_EXPORT void ShowStandardError(const QString& message);

// Spanish (Spain) as the process's locale, as on the pharmacy's desktop:
// Qt's standard dialogs then show dates and numbers the Spanish way (their
// file lists read the system locale, so this runs before the QApplication
// is made). The C runtime keeps the C number format: strtod and printf
// read and write "." whatever the locale.
NRV_PLATFORM_EXPORT void UseSpanishLocale();

// The form of the global ref, made first when it is missing: through the
// application's CreateForm, or without owner when there is no application.
template <class T>
T* FormOnFirstUse(QPointer<T>& ref)
{
    if (!ref) {
        if (Application) {
            Application->CreateForm(ref);
        } else {
            ref = new T(nullptr);
            ref->AfterConstruction();
        }
    }
    return ref;
}

} // namespace nrv
