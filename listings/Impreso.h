// Unit impreso: the monthly printed forms, "Impresos". The economic
// summary totals a month's lines by paying entity and billing concept
// (template "Resumen Económico", from June 2010 on "ResEcocondes" with the
// deductions of the articles of nomendes); the billing summary lists every
// bundle of every type with its prescriptions, control sum and amount, and
// prints consecutive bundles in pairs (template "Resumen de Facturación").
//
// Both read the month's lines in key order (type, bundle, order): "recetas"
// for the settings month, else the month's rows of "recetash", through one
// select. With
// Acumular the lines of every delivery up to Entrega count (undelivered ones
// included), else those of delivery Entrega alone. Amounts are converted
// (to four decimals) when the month's stored currency is not the chosen one.
//
// The main menu opens the dialog (Impreso); the month control calls
// Imprimir with its values and a progress bar in Progreso.
#pragma once

#include "engine/MemTable.h"
#include "engine/Table.h"
#include "listings/quillo_export.h"
#include "platform/Currency.h"
#include "platform/Form.h"
#include "report/DataSetSource.h"
#include "report/Report.h"

#include <QPointer>
#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TBarraProgreso;

enum TImpreso : int { tiREconomico, tiRFacturacion, tiEstadillo };

// The template of the economic summary of month Mes (yyyymm).
QUILLO_EXPORT QString PlantillaResumenEconomico(std::int32_t Mes);

class QUILLO_EXPORT TFImpreso : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFImpreso(nrv::TComponent* owner);
    ~TFImpreso() override;

    // Caption Titulo, kind Tipo, the dialog shown modally.
    virtual void Impreso(const QString& Titulo, TImpreso Tipo);
    // Computes and prints kind Tipo of month Mes without the dialog (its
    // controls take the values, for the report variables). Moneda 0
    // pesetas, 1 euros. Errors pass on after "Error: " + their message.
    virtual void Imprimir(TImpreso Tipo, std::int32_t Mes, std::int32_t Entrega, bool Acumular, std::int8_t Moneda);

    // Fills MT: one row per (entity, concept), sorted by entidad and orden.
    // A type, concept or entity missing from trapdt, concepto or entidades
    // raises "No existe el tipo de receta" / "No existe el concepto" / "No
    // existe la entidad".
    void AcumulaResEco(std::int32_t Mes, std::int32_t Entrega, bool Acumular, std::int8_t Moneda);
    // Fills mtPares (one row per consecutive type and bundle) and prints
    // "Resumen de Facturación" with Datos->TipoRec open.
    void Pares(std::int32_t Mes, std::int32_t Entrega, bool Acumular, std::int8_t Moneda);
    // Fills mtPares alone (Pares without the print); mtPares is left open.
    void AcumulaPares(std::int32_t Mes, std::int32_t Entrega, bool Acumular, std::int8_t Moneda);

    // The dialog's print: checks the delivery and the month, then Imprimir
    // with the progress bar of the dialog.
    void BImprimirClick();

    // MES, ENTREGA ("Todas" for 0) and MONEDA from the dialog's controls,
    // else the common variables.
    void frReportGetValue(const QString& Nombre, nrv::report::Value& Valor);
    // NOMBRETIPORECETA(t), PARES(x, r) and PARESC(x, r).
    void frReportUserFunction(const QString& Nombre, const QStringList& Params, nrv::report::Value& Resultado);

    TImpreso Tipo = tiREconomico;
    // Stepped once per line read while set.
    TBarraProgreso* Progreso = nullptr;
    // The pair states of PARES and PARESC.
    bool SegundoPar = true;
    bool SegundoParC = true;
    nrv::Currency ValorPar;
    nrv::Currency ValorParC;

    QLineEdit* EEntrega = nullptr;
    QCheckBox* CBAcumular = nullptr;
    QLineEdit* EMes = nullptr;
    QComboBox* cbMoneda = nullptr;
    QWidget* Panel = nullptr;
    QPushButton* BImprimir = nullptr;
    QPushButton* BCancelar = nullptr;
    QLabel* LProgreso = nullptr;
    TBarraProgreso* fProgressBar = nullptr;

    // The month's lines (made on first use on the data module's database).
    eng::DataSet& Recetas();
    eng::MemTable mtrapdt;
    eng::MemTable mconcepto;
    eng::MemTable mentidades;
    eng::MemTable MT;
    eng::MemTable mtPares;
    nrv::report::Report frReport;

protected:
    void FormShow() override;
    void FormKeyPress(QKeyEvent* event, bool& handled) override;

private:
    void construyeControles();
    void preparaInforme();
    struct Tablas;
    Tablas& tablas();
    // Sets Recetas to the lines of month Mes (with their contributions
    // when Aportaciones), walked in one pass, and decides the conversion.
    void abreLineas(std::int32_t Mes, std::int8_t Moneda, bool Aportaciones);
    nrv::Currency convierte(nrv::Currency c) const;
    // PARES and PARESC over one pair state.
    QString par(const QStringList& Params, bool& Segundo, nrv::Currency& Valor);

    std::unique_ptr<Tablas> tablas_;
    nrv::report::DataSetSource frDBDataSet_;
    nrv::report::DataSetSource frDBQPares_;
    bool convertir_ = false;
    bool aPesetas_ = false;
};

extern QUILLO_EXPORT QPointer<TFImpreso> FImpreso;
// Creates FImpreso when it is not there yet.
QUILLO_EXPORT TFImpreso* CreaFImpreso();
