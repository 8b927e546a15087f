// Unit estadilloCastrela: the delivery statement "Estadillo". A month's
// lines, or one delivery's, totalled by group, paying entity and billing
// concept through the type map traconce and the concepts of concepto: the
// ordinary types (below 110 and from 300 on) in their group, the mutual
// types (110 to 299) in group 2 with the highest order number of each
// concept as their prescriptions. Both results go into mtRecetas, which the
// template "Estadillo" prints with the group's row of grupo.DB beside it.
//
// Listado shows the form while it prepares and prints through the print
// dialog. The page "Grid" (a grid on mtRecetas and the buttons Diseña,
// Preview, Abre and Cierra) is the page the form opens on; a right click
// with Ctrl and Alt held on the notebook brings it back.
#pragma once

#include "engine/MemTable.h"
#include "engine/Query.h"
#include "engine/Table.h"
#include "listings/quillo_export.h"
#include "platform/Form.h"
#include "report/DataSetSource.h"
#include "report/Report.h"

#include <QPointer>
#include <cstdint>
#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;
class TRejilla;

class QUILLO_EXPORT TFEstCastrela : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFEstCastrela(nrv::TComponent* owner);
    ~TFEstCastrela() override;

    // Prepares and prints the statement of month Mes (yyyymm), delivery
    // Entrega (0 = every delivery), then closes the form.
    virtual void Listado(std::int32_t Mes, std::int32_t Entrega);
    // Runs both queries into mtRecetas (left open, with Grupo) and loads
    // the template "Estadillo". Errors pass on after the cursor is restored.
    virtual void Prepara(std::int32_t Mes, std::int32_t Entrega);

    // Its own variables: PRUEBA, the pharmacy's, MONEDA, MONEDAFORMATO, MES
    // (the statement's month) and ENTREGA ("Todas" for 0); nothing else.
    void frEstadilloCastrelaGetValue(const QString& Nombre, nrv::report::Value& Valor);

    // The maintenance page's buttons.
    void Button1Click(); // Preview
    void Button2Click(); // Diseña
    void Button3Click(); // Abre
    void Button5Click(); // Cierra

    std::int32_t Mes = 0;
    std::int32_t Entrega = 0;

    // Made on first use on the data module's database.
    eng::Query& Recetas();
    eng::Query& QMutuas();
    eng::Table& Grupo();
    eng::MemTable mtRecetas;
    nrv::report::Report frEstadilloCastrela;

    QStackedWidget* Notebook1 = nullptr; // pages "Default" and "Grid"
    QWidget* Default = nullptr;
    QWidget* Grid = nullptr;
    QLabel* Label1 = nullptr;
    TRejilla* DBGrid1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button5 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The constructor's steps, in order.
    void construyePaginas();
    void preparaInforme();
    struct Consultas;
    Consultas& consultas();

    std::unique_ptr<Consultas> consultas_;
    nrv::report::DataSetSource frDBRecetas_;
    // The group of the current row, for the template's [Grupo.Descripcion].
    std::unique_ptr<nrv::report::DataSetSource> frDBGrupo_;
};

extern QUILLO_EXPORT QPointer<TFEstCastrela> FEstCastrela;
// Creates FEstCastrela when it is not there yet.
QUILLO_EXPORT TFEstCastrela* CreaFEstCastrela();
