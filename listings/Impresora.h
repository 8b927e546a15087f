// Unit impresora: the template store, the print dialog and the report
// variables common to every template.
//
// The store is DirDatos + "Impresos.dat", a TVXStreams container holding
// one template (the report's JSON bytes) per name, names compared without
// regard to case. Nothing is cached: each call loads the file anew.
//
// Printers: the system's printer names in list order; the "current printer"
// is the one chosen during this run, else the system's default. A test may
// replace the list through FijaListaImpresoras.
#pragma once

#include "listings/quillo_export.h"
#include "platform/Application.h"
#include "platform/Form.h"
#include "report/Report.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;

// Loads template Nombre from the store into Report (a name not stored
// loads an empty stream, which the report refuses). Any failure shows
// "Error leyendo impreso: " + its message and is raised again.
QUILLO_EXPORT void LeeImpreso(const QString& Nombre, nrv::report::Report& Report);
// Stores Report under Nombre (replacing that name in any letter case),
// creating the store when missing, then shows the stored names one per
// line. Any failure shows "Error guardando impreso: " + its message and is
// raised again; the store file is then unchanged.
QUILLO_EXPORT void GuardaImpreso(const QString& Nombre, nrv::report::Report& Report);

// The common report variables from Config (names in any letter case):
// sets Valor and returns true, or returns false leaving Valor alone.
QUILLO_EXPORT bool VariablesInforme(const QString& Nombre, nrv::report::Value& Valor);
// The names VariablesInforme answers, for the designer's picker; with
// Propias (a form's own names) first, each name once.
QUILLO_EXPORT QStringList NombresVariablesInforme(const QStringList& Propias = {});

// ---- printers ----
// The entry that stands for a PDF file when no printer is installed.
QString ImpresoraPDF();
// The printer list (the system's, or the test's); with no printer at all,
// the one entry ImpresoraPDF().
QStringList ListaImpresoras();
// The printer every job of this run uses: the chosen one, else the system's
// default, else the PDF entry when it is the only one.
QUILLO_EXPORT QString ImpresoraActual();
// Prints the pages Copias times on Impresora. The PDF entry asks for the
// file in the system's file dialog (a folder named by NRV_PRINT_TO_PDF takes
// the job without asking); a cancelled choice prints nothing. Copies below
// one print nothing and say so. True when something was printed; errors of
// the printer pass on.
QUILLO_EXPORT bool ImprimePaginas(const nrv::report::PreparedReport& Paginas, const QString& Impresora, int Copias);
// Makes a printer of the list the current one.
void FijaImpresoraActual(const QString& Nombre);
// Replaces the system's printers (list and default) for tests; a null
// function goes back to the system's.
QUILLO_EXPORT void FijaListaImpresoras(std::function<QStringList()> lista, std::function<QString()> porDefecto);

class QUILLO_EXPORT TFImpresora : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFImpresora(nrv::TComponent* owner);

    // Shows the dialog again and again, preparing and printing (Copias
    // copies, collated) or previewing the report each time, until
    // "Cancelar". Returns true. Errors of preparing and output pass on.
    virtual bool Imprimir(nrv::report::Report& Report);
    // LeeImpreso, then Imprimir.
    virtual bool Imprimir(const QString& Nombre, nrv::report::Report& Report);
    // LeeImpreso, then one copy on the current printer with no dialog.
    virtual bool ImprimirSinPreguntar(const QString& Nombre, nrv::report::Report& Report);

    nrv::report::Report* Informe = nullptr;
    bool Destino = false;
    // Shown from the preview: only the printer is chosen ("Pantalla" hidden).
    bool SoloImpresora = false;
    int Copias = 1;
    QString Teclas;

    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QLineEdit* ECopias = nullptr;
    QComboBox* cbImpresoras = nullptr;
    QPushButton* BImpresora = nullptr;
    QPushButton* BPantalla = nullptr;
    QPushButton* BCancelar = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* MDisena = nullptr;
    QAction* MGuarda = nullptr;

    // Where the hidden menu last popped up (screen coordinates); for tests.
    QPoint UltimoMenu;
    int MenusMostrados = 0;

    void MDisenaClick();
    void MGuardaClick();

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(nrv::TCloseAction& action) override;
    void FormKeyPress(QKeyEvent* event, bool& handled) override;

private:
    // The constructor's steps, in order.
    void construyeDiseno();
    void BImpresoraClick();
    void BPantallaClick();
    void cbImpresorasChange(int index);
    void ActualizaIndicadores();
    // Pops the hidden menu at the form's origin + (60, 40).
    void MuestraMenu();
};

// Makes the form of Global when it is not there yet: through the
// application when there is one (which then owns it), else on its own.
template <class T>
T* CreaFormulario(QPointer<T>& Global)
{
    if (!Global) {
        if (nrv::Application) {
            nrv::Application->CreateForm(Global);
        } else {
            Global = new T(nullptr);
            Global->AfterConstruction();
        }
    }
    return Global;
}

// Made on first use (Application->CreateForm) and kept to the end.
extern QUILLO_EXPORT QPointer<TFImpresora> FImpresora;
// Creates FImpresora when it is not there yet.
QUILLO_EXPORT TFImpresora* CreaFImpresora();
