// Unit galenicos: the galenic products calculator ("Productos Galénicos").
// The products come from section "Galenicos" of "nrvfm.ini", read once when
// the window is made; for the chosen product and a quantity in millilitres
// (at most 250) it shows the price, the container's (the data module's
// container rules, plain price), the tax and the amount to charge, and
// prints them with the template "Galenicos".
#pragma once

#include "platform/Currency.h"
#include "platform/Form.h"
#include "report/Report.h"

#include <QPointer>
#include <vector>

class QAction;
class QMenuBar;
class QTableWidget;
class TNumEdit;

namespace fm {

// One product line: name, price per millilitre, a note and a mark ("1").
struct TPGalenico {
    QString Nombre;
    nrv::Currency PrecioML;
    QString Nota;
    bool Marca = false;
};

class TFGalenicos : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFGalenicos(nrv::TComponent* owner);

    QTableWidget* SGGalenicos = nullptr;
    TNumEdit* ECantidad = nullptr;
    TNumEdit* EPrecioML = nullptr;
    TNumEdit* EPrecio = nullptr;
    TNumEdit* EEnvase = nullptr;
    TNumEdit* EIVA = nullptr;
    TNumEdit* EACobrar = nullptr;
    QMenuBar* MainMenu = nullptr;
    QAction* ActImprimir = nullptr;

    // The products in grid order (row i shows Productos[i]).
    std::vector<TPGalenico> Productos;
    nrv::Currency IVA;
    nrv::report::Report frReport;

    // Reads section "Galenicos", one grid row per line: a line that does
    // not read (fewer than four values, a price that is not a number) is
    // reported as "Error leyendo Formas: " + its line and the reason, and
    // the reading stops there (the products before it stay).
    void LeeProductos();
    void CalculaTotal();
    void ActImprimirExecute();
    void frReportGetValue(const QString& Nombre, nrv::report::Value& Valor);

protected:
    void FormCreate() override;
    void FormShow() override;
};

extern QPointer<TFGalenicos> FGalenicos;

} // namespace fm
