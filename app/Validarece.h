// Unit Validarece: the prescription validation window "Validación de
// recetas". Prescription by prescription it checks the article dispensed
// against the one prescribed (the same article, one of the same
// substitution group of tvalida at an admissible price, or something to
// review), shows the verdict and stores every check as one row of
// validarec, which the college file writer later hands over.
//
// Opened modeless from the main menu (control "1": closing shows the menu)
// or modally from the entry window (control "2": it closes after one check
// and the entry window shows again).
#pragma once

#include "app/FormActiva.h"
#include "app/orbane_export.h"
#include "platform/Currency.h"

#include <QPointer>
#include <QString>

class QLineEdit;
class QPushButton;

namespace nrv {
class TFoco;
}

class ORBANE_EXPORT TFValida : public TFormActiva {
    Q_OBJECT
public:
    explicit TFValida(nrv::TComponent* owner);

    // The check of Presc against Medica (both as their exit handlers left
    // them), its message, and its validarec row, whatever the outcome; then
    // the fields are emptied and, in mode "2", the window closes. With
    // neither code it says so and stores nothing.
    void Button1Click();

    QLineEdit* Receta = nullptr;
    QLineEdit* Presc = nullptr;
    QLineEdit* Medica = nullptr;
    QPushButton* Button1 = nullptr;
    // Hidden: "1" opened from the main menu, "2" from the entry window.
    QLineEdit* control = nullptr;

protected:
    void FormActivate() override;
    void FormClose(nrv::TCloseAction& Action) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RecetaExit();
    void PrescExit();
    void MedicaExit();
    // Empties the three fields, the focus to Receta.
    void Limpia();

    nrv::TFoco* foco_ = nullptr;
    // The dispensed article's catalogue price, read by MedicaExit.
    nrv::Currency pvpMedica_;
    // The button took the focus from a mouse press: its click checks.
    bool porRaton_ = false;
};

// Made on first use (by the menu through the class registry, or by the
// entry window), kept to the end.
extern ORBANE_EXPORT QPointer<TFValida> FValida;
// Makes FValida when it is not there yet.
TFValida* CreaFValida();
