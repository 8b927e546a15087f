// Unit elegir: choosing a prescription type ("Elección Tipo de Receta") on
// the data module's TipoRec. Enter in EBusca finds a number by key, or the
// first name that begins with the text in name order ("Index Nombre").
// TipoReceta is the accepted type, 0 when none; closing returns TipoRec to
// key order.
#pragma once

#include "data/dravon_export.h"
#include "engine/TableState.h"
#include "platform/Form.h"

#include <QPointer>
#include <cstdint>

class QLineEdit;
class QPushButton;
class TRejilla;

class DRAVON_EXPORT TFElegir : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFElegir(nrv::TComponent* owner);

    std::int32_t TipoReceta = 0;
    TRejilla* DBGrid = nullptr;
    QLineEdit* EBusca = nullptr;
    QPushButton* BAceptar = nullptr;
    QPushButton* BSalir = nullptr;

    // The search of Enter in EBusca.
    void Busca();
    // TipoReceta := the current row's type; closes with OK.
    void Acepta();

protected:
    void FormShow() override;
    void FormClose(nrv::TCloseAction& action) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    eng::TableState estado_; // the types table as the chooser found it
};

extern DRAVON_EXPORT QPointer<TFElegir> FElegir;
