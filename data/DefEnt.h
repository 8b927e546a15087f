// Unit defent: the printed-form definitions window "Definición de
// Estadillo". The upper grid edits the boxes of the forms (campos, in the
// order of its index "Define": form, field), the lower one the prescription
// types that feed the current box (tipos). The list on the right holds the
// fields of the per-delivery record: a double click puts the one picked into
// the current box. "Listar" writes the definitions to "campos.txt" in the
// current directory; "Calcular" fills the per-delivery record with the
// current box's form for the settings' month and delivery (accumulated) and
// shows each field's value beside its name.
//
// The main menu's special page opens it (not modal) and hides itself.
#pragma once

#include "data/dravon_export.h"
#include "engine/MemTable.h"
#include "engine/TableState.h"
#include "platform/Form.h"

#include <QPointer>

class QPushButton;
class QTableWidget;
class TNavegador;
class TRejillaEdita;

class DRAVON_EXPORT TFDefEnt : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFDefEnt(nrv::TComponent* owner);
    ~TFDefEnt() override;

    void SGCamposDblClick();
    void BListarClick();
    void BCalcularClick();

    TRejillaEdita* DBGrid1 = nullptr;
    TNavegador* DBNavigator1 = nullptr;
    TRejillaEdita* DBGrid2 = nullptr;
    TNavegador* DBNavigator2 = nullptr;
    QTableWidget* SGCampos = nullptr;
    QPushButton* BListar = nullptr;
    QPushButton* BCalcular = nullptr;

    // The per-delivery record when the data module had none.
    eng::MemTable Entrega;

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormHide() override;

private:
    // The constructor's steps, in order.
    void enlazaTablas();
    void construyeNavegadores();
    void colocaControles();
    eng::TableState estado_; // the definitions table as the window found it
};

extern DRAVON_EXPORT QPointer<TFDefEnt> FDefEnt;
