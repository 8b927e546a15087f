// Unit listados: the listings form, never shown itself, a holder of the
// datasets and reports of the simple listings (prescription types,
// catalogue, a titled free listing, the college disk label) and of the
// strip listing: the prescriptions table it filters, the report
// "frReportTiras" and the user functions and footer filling its templates
// rely on.
#pragma once

#include "engine/Table.h"
#include "listings/quillo_export.h"
#include "platform/Form.h"
#include "report/DataSetSource.h"
#include "report/Report.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

enum TTIpoTiras : int { ttNormal, ttNombre };

// The template name of a strip listing: "Tiras Normales" or "Tiras Nombre".
QString PlantillaTiras(TTIpoTiras Tipo);

// The answer of the user function NOMBRETIPORECETA(Tipo): the name of the
// type Tipo evaluates to (Datos->NombreTReceta), as a quoted report text.
QUILLO_EXPORT QString TextoNombreTipoReceta(nrv::report::Report& Report, const QString& Tipo);

class QUILLO_EXPORT TFListados : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFListados(nrv::TComponent* owner);
    ~TFListados() override;

    // Filters Recetas with the ranges (0 = no bound), always leaving out the
    // mutual-insurer types 110 to 299, and prints the template of Tipo
    // through the print dialog. Recetas is closed afterwards, and
    // Datos->TipoRec too when this call opened it.
    virtual void Tiras(TTIpoTiras Tipo, std::int32_t Entrega, std::int32_t TipoIni, std::int32_t TipoFin,
                       std::int32_t PaqIni, std::int32_t PaqFin);
    // Closes Recetas and sets its filter (see Tiras), switched on.
    virtual void PreparaTiras(std::int32_t Entrega, std::int32_t TipoIni, std::int32_t TipoFin, std::int32_t PaqIni,
                              std::int32_t PaqFin);

    // Opens TipoRec and prints the prescription types (template "Tipos de
    // Receta") through the print dialog; TipoRec is closed after a print
    // that worked. Failures pass to the caller.
    virtual void TiposdeReceta();

    // Prints Lineas under the title Titulo (template "Listado") through the
    // print dialog: the template's memo whose first line is exactly
    // "[Texto]" shows the lines. Lineas is only read while this runs.
    virtual void Listado(const QString& Titulo, const QStringList& Lineas);

    // Prints the data module's catalogue as it stands (template "Artículos")
    // through the print dialog. The catalogue keeps its position; it is
    // closed again when this call opened it, also after a failure.
    virtual void Articulos();
    // frReport with the data module's catalogue bound as "frDBNomenclator".
    nrv::report::Report& InformeArticulos();

    // Prints the college disk label (template "Etiqueta Disco") of month
    // Mes (yyyymm) and delivery Entrega (0 = all) at once: one copy on the
    // current printer, no dialog. Failures pass to the caller.
    virtual void EtiquetaDisco(std::int32_t Mes, std::int32_t Entrega);

    // Report callbacks (public for the report forms that share them).
    void frReportGetValue(const QString& Nombre, nrv::report::Value& Valor);
    void frReportUserFunction(nrv::report::Report& Report, const QString& Nombre, const QStringList& Params,
                              nrv::report::Value& Resultado);
    void frReportTirasEnterRect(QStringList& Lineas);
    // A memo whose first line is exactly "[Texto]" takes every line of the
    // listing being printed.
    void frReportEnterRect(QStringList& Texto);
    // "MES" (the label's month), "ENTREGA" (its delivery, "Todas" for 0),
    // else the common report variables.
    void frReportEtiqGetValue(const QString& Nombre, nrv::report::Value& Valor);

    // The prescriptions table of the strips ("recetas", index TipoReceta;
    // Paquete) on the data module's database; made on first use.
    eng::Table& Recetas();
    // The prescription types of the type listing ("tiporec.DB" on the data
    // module's database); made on first use.
    eng::Table& TipoRec();

    nrv::report::Report frReportTiras;
    // The report of the type and catalogue listings.
    nrv::report::Report frReport;
    // The report of the free listing.
    nrv::report::Report frReportListado;
    // The report of the college disk label.
    nrv::report::Report frReportEtiq;
    QString Titulo;
    // The lines of the free listing while Listado runs, else null.
    const QStringList* Lineas = nullptr;
    int NLinea = 0;
    // Month and delivery of the label being printed.
    std::int32_t Mes = 0;
    std::int32_t Entrega = 0;

private:
    std::unique_ptr<eng::Table> recetas_;
    std::unique_ptr<nrv::report::DataSetSource> frDBDRecetas_;
    std::unique_ptr<nrv::report::DataSetSource> frDBNomenclator_;
    std::unique_ptr<eng::Table> tipoRec_;
    std::unique_ptr<nrv::report::DataSetSource> frDSTipoRec_;
    // A one-record dataset for templates that name it.
    nrv::report::CountRowSource frUDCorregidos_{1};
};

extern QUILLO_EXPORT QPointer<TFListados> FListados;
// Creates FListados when it is not there yet.
QUILLO_EXPORT TFListados* CreaFListados();
