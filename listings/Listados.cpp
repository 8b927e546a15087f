/*
 * Serves the listings with reports, data and callbacks. The form holds four reports, makes the
 * prescription, type and catalogue datasets on first use, binds them under the names the templates
 * read, and answers the templates' variables and user functions. A printing method stores what its
 * callbacks need (Titulo and Lineas, Mes and Entrega, the filter of Recetas), hands a template
 * name and a report to the printer form, then closes or clears what it opened or set. During a
 * strip print, NLINEA records each line's order number in NLinea and the footer memo "Pie" becomes
 * blank lines counted from it.
 */
#include "listings/Listados.h"

#include "common/Funciones.h"

#include "data/Datos.h"
#include "data/Estructuras.h"
#include "data/Tiras.h"
#include "listings/Impresora.h"
#include "platform/Application.h"

using namespace campos;

QPointer<TFListados> FListados;

QString PlantillaTiras(TTIpoTiras Tipo)
{
    // Any type other than ttNombre, ttNormal included, gives the normal strips.
    return Tipo == ttNombre ? QStringLiteral("Tiras Nombre") : QStringLiteral("Tiras Normales");
}

QString TextoNombreTipoReceta(nrv::report::Report& Report, const QString& Tipo)
{
    // Tipo is a report expression, such as a field reference, evaluated now to the type number.
    const auto tipo = std::int32_t(Report.evaluate(Tipo).toInt());
    // Without a data module the name is empty and the answer is ''.
    QString nombre = Datos ? NombreTipoReceta(Datos->TipoRec, tipo) : QString();
    // Quotes inside the name are doubled so that the text reads back.
    nombre.replace(u'\'', QStringLiteral("''"));
    // A name D'Or comes back as 'D''Or'; the outer quotes make the report take it as text.
    return QStringLiteral("'") + nombre + QStringLiteral("'");
}

TFListados* CreaFListados()
{
    return CreaFormulario(FListados);
}

TFListados::TFListados(nrv::TComponent* owner) : TForm(owner)
{
    SetName(QStringLiteral("FListados"));
    SetCaption(QStringLiteral("Listados"));
    // The four reports share frReportGetValue; each user-function handler passes its own report so
    // arguments are evaluated on the report that called.
    frReportTiras.setOnGetValue([this](const QString& n, nrv::report::Value& v) { frReportGetValue(n, v); });
    frReportTiras.setOnUserFunction([this](const QString& n, const QStringList& p, nrv::report::Value& r) {
        frReportUserFunction(frReportTiras, n, p, r);
    });
    frReportTiras.setOnEnterRect(
        [this](QStringList& lineas, const nrv::report::ReportObject&) { frReportTirasEnterRect(lineas); });
    frReport.setOnGetValue([this](const QString& n, nrv::report::Value& v) { frReportGetValue(n, v); });
    frReport.setOnUserFunction([this](const QString& n, const QStringList& p, nrv::report::Value& r) {
        frReportUserFunction(frReport, n, p, r);
    });
    // frReport and frReportListado both see the one-row frUDCorregidos; the table datasets are
    // bound later, on first use.
    frReport.setDataSource(QStringLiteral("frUDCorregidos"), &frUDCorregidos_);
    frReportListado.setOnGetValue([this](const QString& n, nrv::report::Value& v) { frReportGetValue(n, v); });
    frReportListado.setOnEnterRect(
        [this](QStringList& lineas, const nrv::report::ReportObject&) { frReportEnterRect(lineas); });
    frReportListado.setDataSource(QStringLiteral("frUDCorregidos"), &frUDCorregidos_);
    frReportEtiq.setOnGetValue([this](const QString& n, nrv::report::Value& v) { frReportEtiqGetValue(n, v); });
}

TFListados::~TFListados() = default;

namespace {

// A table of the data module's database and its report dataset, made on
// first use and registered with Report under Nombre.
eng::Table& TablaDeInforme(std::unique_ptr<eng::Table>& Tabla, std::unique_ptr<nrv::report::DataSetSource>& Fuente,
                           const QString& Fichero, nrv::report::Report& Report, const QString& Nombre)
{
    // Made once: later calls return the same table while the data source stays registered.
    if (!Tabla) {
        // The check comes before anything is made, so a later call with a data module can still
        // build the pair.
        if (!Datos)
            throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
        Tabla = std::make_unique<eng::Table>(Datos->BaseDeDatos, Fichero);
        // The data source is built over the table, so the table must exist first; the form holds
        // both.
        Fuente = std::make_unique<nrv::report::DataSetSource>(*Tabla);
        Report.setDataSource(Nombre, Fuente.get());
    }
    return *Tabla;
}

} // namespace

eng::Table& TFListados::Recetas()
{
    return TablaDeInforme(recetas_, frDBDRecetas_, QStringLiteral("recetas"), frReportTiras,
                          QStringLiteral("frDBDRecetas"));
}

eng::Table& TFListados::TipoRec()
{
    return TablaDeInforme(tipoRec_, frDSTipoRec_, QStringLiteral("tiporec.DB"), frReport,
                          QStringLiteral("frDSTipoRec"));
}

void TFListados::frReportGetValue(const QString& Nombre, nrv::report::Value& Valor)
{
    if (Nombre.toUpper() == QLatin1String("TITULO"))
        Valor = Titulo;
    else
        VariablesInforme(Nombre, Valor);
}

void TFListados::frReportUserFunction(nrv::report::Report& Report, const QString& Nombre, const QStringList& Params,
                                      nrv::report::Value& Resultado)
{
    // Names match case-insensitively; an unknown name leaves Resultado untouched, and a missing
    // first parameter comes as an empty string.
    const QString n = Nombre.toUpper();
    const QString p1 = Params.value(0);
    if (n == QLatin1String("NOMBRETIPORECETA")) {
        Resultado = TextoNombreTipoReceta(Report, p1);
    } else if (n == QLatin1String("PIE")) {
        Resultado = Report.evaluate(p1).toString();
    } else if (n == QLatin1String("NLINEA")) {
        try {
            // Stores the order number of the line being printed; frReportTirasEnterRect reads it
            // at the strip's footer.
            NLinea = int(Report.evaluate(p1).toInt());
        } catch (const std::exception&) {
            // a value that does not evaluate leaves the count as it was
        }
        // A quoted space, so the cell shows a blank after the control value.
        Resultado = QStringLiteral("' '");
    } else if (n == QLatin1String("U3")) {
        // Characters 3 to 5 counting from zero: a text ABCDEFG gives DEF; shorter texts give less
        // or nothing.
        Resultado = Report.evaluate(p1).toString().mid(3, 3);
    }
}

void TFListados::frReportTirasEnterRect(QStringList& ALineas)
{
    // Only a memo whose first line contains Pie is changed; others print as they are.
    if (ALineas.isEmpty() || !ALineas.first().contains(QStringLiteral("Pie")))
        return;
    // Three blank lines plus one for each line short of 25: NLinea 20 gives 3 + 5 = 8 lines,
    // NLinea 25 or more gives 3.
    const int n = 3 + std::max(0, 25 - NLinea);
    ALineas = QStringList();
    for (int i = 0; i < n; ++i)
        ALineas << QStringLiteral(" ");
}

void TFListados::PreparaTiras(std::int32_t AEntrega, std::int32_t TipoIni, std::int32_t TipoFin, std::int32_t PaqIni,
                              std::int32_t PaqFin)
{
    // The extra test passes types below 110 and from 300 on.
    const QString filtro = FiltroTiras(AEntrega, TipoIni, TipoFin, PaqIni, PaqFin,
                                       QStringLiteral("((TipoReceta< 110) or (TipoReceta>= 300))"));
    eng::Table& t = Recetas();
    // The filter is set on a closed table; Tiras opens it afterwards with the filter on.
    if (t.active())
        t.close();
    t.setFilter(filtro);
    t.setFiltered(true);
}

void TFListados::Tiras(TTIpoTiras Tipo, std::int32_t AEntrega, std::int32_t TipoIni, std::int32_t TipoFin,
                       std::int32_t PaqIni, std::int32_t PaqFin)
{
    PreparaTiras(AEntrega, TipoIni, TipoFin, PaqIni, PaqFin);
    eng::Table& t = Recetas();
    // Sorting by type then packet keeps each strip's lines together for the template's group,
    // which breaks on type and packet.
    t.setIndexFieldNames(eng::fieldList({recetas::TipoReceta, recetas::Paquete}));
    // Records whether this call opened the types, so only then are they closed; a table the caller
    // had open stays open.
    bool abrioTipos = false;
    try {
        t.open();
        // NOMBRETIPORECETA looks names up in Datos->TipoRec while the report prints.
        if (Datos && !Datos->TipoRec.active()) {
            Datos->TipoRec.open();
            abrioTipos = true;
        }
        CreaFImpresora()->Imprimir(PlantillaTiras(Tipo), frReportTiras);
    } catch (...) {
        if (abrioTipos)
            Datos->TipoRec.close();
        t.close();
        throw;
    }
    if (abrioTipos)
        Datos->TipoRec.close();
    t.close();
}

nrv::report::Report& TFListados::InformeArticulos()
{
    if (!Datos)
        throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
    if (!frDBNomenclator_) {
        frDBNomenclator_ = std::make_unique<nrv::report::DataSetSource>(Datos->Nomenclator);
        frReport.setDataSource(QStringLiteral("frDBNomenclator"), frDBNomenclator_.get());
    }
    return frReport;
}

void TFListados::Articulos()
{
    // Called for its checks: it throws without a data module and binds the catalogue on first use,
    // before Datos is dereferenced below.
    InformeArticulos();
    eng::Table& t = Datos->Nomenclator;
    const bool abierto = t.active();
    if (!abierto)
        t.open();
    // The position is kept so an already open catalogue returns to the record it was on.
    const eng::Bookmark donde = t.bookmark();
    // Controls stay off while the report walks the table; fin turns them back on along both paths.
    t.disableControls();
    auto fin = [&] {
        t.enableControls();
        if (!abierto)
            t.close();
        else if (donde.valid && t.bookmarkValid(donde))
            t.gotoBookmark(donde);
    };
    try {
        CreaFImpresora()->Imprimir(QStringLiteral("Artículos"), frReport);
    } catch (...) {
        fin();
        throw;
    }
    fin();
}

void TFListados::frReportEtiqGetValue(const QString& Nombre, nrv::report::Value& Valor)
{
    const QString n = Nombre.toUpper();
    if (n == QLatin1String("MES"))
        Valor = MesAStr(Mes);
    else if (n == QLatin1String("ENTREGA"))
        Valor = Entrega == 0 ? nrv::report::Value(QStringLiteral("Todas")) : nrv::report::Value(std::int64_t(Entrega));
    else
        VariablesInforme(Nombre, Valor);
}

void TFListados::EtiquetaDisco(std::int32_t AMes, std::int32_t AEntrega)
{
    // The callbacks read Mes and Entrega during the print; they stay set afterwards.
    Mes = AMes;
    Entrega = AEntrega;
    CreaFImpresora()->ImprimirSinPreguntar(QStringLiteral("Etiqueta Disco"), frReportEtiq);
}

void TFListados::TiposdeReceta()
{
    eng::Table& t = TipoRec();
    t.open();
    CreaFImpresora()->Imprimir(QStringLiteral("Tipos de Receta"), frReport);
    t.close();
}

void TFListados::frReportEnterRect(QStringList& Texto)
{
    // The first line must match exactly, so [Texto] among other text is left alone.
    if (Texto.isEmpty() || Texto.first() != QLatin1String("[Texto]"))
        return;
    // Outside Listado, Lineas is null and the memo prints empty.
    Texto = Lineas ? *Lineas : QStringList();
}

void TFListados::Listado(const QString& ATitulo, const QStringList& ALineas)
{
    Titulo = ATitulo;
    // Only the address of the caller's list is kept; it is cleared on both paths so no pointer
    // outlives the call.
    Lineas = &ALineas;
    try {
        CreaFImpresora()->Imprimir(QStringLiteral("Listado"), frReportListado);
    } catch (...) {
        Lineas = nullptr;
        throw;
    }
    Lineas = nullptr;
}
