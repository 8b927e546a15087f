// Unit Ubarra: the special-operations window "Operaciones Especiales",
// opened from the hidden page of the main menu, made for each use and freed
// after it. Page "Recetas" and page "Histórico" edit the data module's
// current and history prescription tables directly (grid and navigator);
// page "SQL" runs one statement on the database "BaseDeDatos".
//
// The console runs one statement: one that yields rows (a select, a PRAGMA
// that reads) fills DBGrid1, any other runs once and leaves the grid empty.
// Amounts show as the system prints them, computed ones included (see the
// README). Any statement the engine rejects shows "Error en SQL" and leaves
// the grid as it was; a statement the engine refuses as typed by a user
// (see eng::Query::setTypedByUser: a second statement, ATTACH, BEGIN, a
// change to the structure of the program's tables...) and a change of a
// row another workstation is editing add the reason below it, and change
// nothing.
#pragma once

#include "app/orbane_export.h"
#include "platform/Form.h"

#include <QPointer>
#include <memory>

class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTabWidget;
class TNavegador;
class TRejillaEdita;
namespace eng {
class DataSetModel;
class Query;
} // namespace eng

class TBirra : public nrv::TForm {
    Q_OBJECT
public:
    explicit TBirra(nrv::TComponent* owner);
    ~TBirra() override;

    QTabWidget* PageControl = nullptr;
    TRejillaEdita* DBGrid2 = nullptr; // Datos->Recetas
    TNavegador* DBNavigator1 = nullptr;
    TRejillaEdita* DBGrid3 = nullptr; // Datos->RecetasH
    TNavegador* DBNavigator2 = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QTableView* DBGrid1 = nullptr; // the rows of Query1
    QPushButton* ExeSQL = nullptr;
    // The statement whose rows DBGrid1 shows (nullptr: none).
    std::unique_ptr<eng::Query> Query1;

    void ExeSQLClick();

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(nrv::TCloseAction& action) override;

private:
    void muestra(std::unique_ptr<eng::Query> q);

    eng::DataSetModel* DataSource1 = nullptr;
    bool abiertaRecetas_ = true;
    bool abiertaRecetasH_ = true;
};

// Only while the window is shown.
extern ORBANE_EXPORT QPointer<TBirra> Birra;
