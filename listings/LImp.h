// Unit limp: the template list window "Lista de Impresos". It shows the
// names of the template store and adds, replaces, removes, extracts,
// designs and saves templates by the name in Edit; every change saves the
// whole store file at once. Failures reach the standard error box.
#pragma once

#include "components/VXStreamCol.h"
#include "listings/quillo_export.h"
#include "platform/Form.h"
#include "report/Report.h"

#include <QPointer>

class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;
class QStatusBar;
class QToolButton;

class QUILLO_EXPORT TFLImp : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFLImp(nrv::TComponent* owner);

    // The name list of VXStreams into ListBox; a selected entry goes to Edit.
    void Refresca();

    // Button handlers (each saves the store when it changes it).
    // The designer on the stored template (a new empty A4 one for a name not
    // stored), on the report of the form that prints it; its "Guardar"
    // stores through GuardaDisenado.
    void BDisenaClick();
    // Stores the designed report with GuardaImpreso under the name in Edit
    // (asked for when empty) and reloads the list from the store.
    void GuardaDisenado(nrv::report::Report& Informe);
    void BGuardaClick(); // frReport -> store under Edit
    // The three file buttons do nothing while FilenameEdit names no file.
    void BAnadirClick();   // file FilenameEdit -> store under Edit
    void BEliminarClick(); // drops Edit's template
    void BSustituirClick();
    void BExtraerClick(); // store -> file FilenameEdit
    void ListBoxClick();

    QListWidget* ListBox = nullptr;
    QSplitter* Splitter1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QWidget* Panel1 = nullptr;
    QLineEdit* Edit = nullptr;
    QLineEdit* FilenameEdit = nullptr;
    QToolButton* FilenameBrowse = nullptr;
    QPushButton* BDisena = nullptr;
    QPushButton* BGuarda = nullptr;
    QPushButton* BAnadir = nullptr;
    QPushButton* BEliminar = nullptr;
    QPushButton* BSustituir = nullptr;
    QPushButton* BExtraer = nullptr;

    nrv::TVXStreams VXStreams;
    nrv::report::Report frReport;

protected:
    void FormShow() override;

private:
    QString ruta() const;
    void guarda();
    // The bytes of the file FilenameEdit names; raises "No existe el
    // fichero" or "No se puede leer el fichero" with its name.
    QByteArray leeFichero() const;
    void ponStream(const QByteArray& bytes);
};

extern QUILLO_EXPORT QPointer<TFLImp> FLImp;
