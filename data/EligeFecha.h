// Unit eligefecha: a date range ("Elige Fechas"). The caller reads deFechaI
// (today when made) and deFechaF after the dialog closes with OK; a date
// that does not read keeps the dialog open with a message.
#pragma once

#include "data/dravon_export.h"
#include "platform/Form.h"

#include <QDate>
#include <QLineEdit>
#include <QPointer>

class QCalendarWidget;
class QPushButton;

// A date typed as the clerk types it ("01/01/2001", "1/1/01", or day and
// month of this year), shown back as dd/mm/yyyy once it is left; Alt+Down
// or the arrow inside opens a calendar.
class DRAVON_EXPORT TEdFecha : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdFecha(QWidget* parent);

    // The date the text reads as; an invalid date when it reads as none.
    QDate date() const;
    void setDate(const QDate& fecha);
    void Calendario();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCalendarWidget* calendario_ = nullptr;
};

class DRAVON_EXPORT TFEligeFecha : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFEligeFecha(nrv::TComponent* owner);

    TEdFecha* deFechaI = nullptr;
    TEdFecha* deFechaF = nullptr;
    QPushButton* SBAceptar = nullptr;
    QPushButton* SBCancelar = nullptr;

protected:
    // The first date takes the focus with its text selected: typing replaces it.
    void FormShow() override;

private:
    void SBAceptarClick();
};

extern DRAVON_EXPORT QPointer<TFEligeFecha> FEligeFecha;
