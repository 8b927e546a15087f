// Unit leef3: the import of the previous version's billing history, window
// "Lectura del Historico de la versión 3.0".
//
// The user picks a file in the old installation's folder; its dBase tables
// "FACAR.DBF" (one row per article line) and "FACRE.DBF" (one row per
// group, for the delivery number) are read from there, any case, deleted
// records left out, text in the files' code page. Every month of FACAR that
// the history table did not hold before the import goes into RecetasH, one
// transaction per month, so that a month is imported whole or not at all
// (rows of one month need not be contiguous in the file); a month the
// history already held is left alone. Periods "mm?yy" read as 19yy, or as
// 20yy for yy below 50.
//
// A row that cannot be stored (a text that is not a number, a field that
// does not read as its kind, a month that is not one, a key already
// present) is rejected into "err.log" of the current directory, one
// fixed-column line each; the import goes on. A table that cannot be
// opened or read, one whose header counts other records than the file
// holds, a group row whose type does not read, or an engine failure, ends
// the import with "El Histórico no es válido": a damaged table is found
// before anything is imported; otherwise the month in progress is rolled
// back and the months before it stay. "Salir" during the import, seen on
// every row, cancels it the same way, without a closing message or
// "err.log".
#pragma once

#include "app/orbane_export.h"
#include "platform/Form.h"

#include <QPointer>
#include <QStringList>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

class ORBANE_EXPORT TFLeeF3 : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFLeeF3(nrv::TComponent* owner);

    // Imports the history in the folder of Fichero (see above).
    void Pasa(const QString& Fichero);

    QGroupBox* GBProgreso = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* LEstado = nullptr;
    QPushButton* Button1 = nullptr; // "Lee Histórico"
    QPushButton* BSalir = nullptr;

    // The reject lines of the last import, and the cancel flag.
    QStringList ListaErrores;
    bool Cancelado = false;

protected:
    void FormShow() override;

private:
    void Button1Click();
    void BSalirClick();
    void Estado(const QString& texto, bool error = false);
};

extern ORBANE_EXPORT QPointer<TFLeeF3> FLeeF3;
