/*
 * Maps template names to functions that ready the report each template is designed on, each with
 * an optional clean-up function. A static initialiser registers the program's built-in templates.
 * Each of their functions creates its form on demand, binds what the report needs and sets the
 * variable names offered in the designer. InformeImpreso and TerminaInformeImpreso search the
 * registry in order, comparing names without regard to case. Registering a name first removes any
 * entry with that name, and RegistroInformeImpreso ties a registration to an object's lifetime.
 */
#include "listings/InformesImpresos.h"

#include "common/Config.h"
#include "data/Datos.h"
#include "data/Estructuras.h"
#include "listings/EstadilloCastrela.h"
#include "listings/ImpMutuas.h"
#include "listings/ImpRotacion.h"
#include "listings/ImpTramos.h"
#include "listings/Impreso.h"
#include "listings/Impresora.h"
#include "listings/Listados.h"

#include <vector>

using namespace campos;

namespace {

struct Registrado {
    QString nombre;
    InformeDeImpreso informe;
    FinInformeDeImpreso fin;
};

std::vector<Registrado>& registro()
{
    // A function-local static is built on first call, so static registrations in any translation
    // unit can use it whatever the order of initialisation.
    static std::vector<Registrado> r;
    return r;
}

// Returns the first match; the pointer stays valid only until the registry changes.
const Registrado* busca(const QString& Nombre)
{
    for (const Registrado& r : registro())
        if (r.nombre.compare(Nombre, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

// The listings form's reports.
nrv::report::Report* tiras()
{
    TFListados* f = CreaFListados();
    f->PreparaTiras(0, 0, 0, 0, 0);
    // Sorts the recipes by type and package and opens TipoRec when it is closed, so the strips'
    // data is there in the designer.
    f->Recetas().setIndexFieldNames(eng::fieldList({recetas::TipoReceta, recetas::Paquete}));
    if (Datos && !Datos->TipoRec.active())
        Datos->TipoRec.open();
    f->frReportTiras.setVariableNames(NombresVariablesInforme({QStringLiteral("TITULO")}));
    return &f->frReportTiras;
}

nrv::report::Report* articulos()
{
    nrv::report::Report& r = CreaFListados()->InformeArticulos();
    r.setVariableNames(NombresVariablesInforme({QStringLiteral("TITULO")}));
    return &r;
}

nrv::report::Report* tipos()
{
    TFListados* f = CreaFListados();
    f->TipoRec(); // binds the types' source
    f->frReport.setVariableNames(NombresVariablesInforme({QStringLiteral("TITULO")}));
    return &f->frReport;
}

nrv::report::Report* listado()
{
    TFListados* f = CreaFListados();
    f->frReportListado.setVariableNames(NombresVariablesInforme({QStringLiteral("TITULO")}));
    return &f->frReportListado;
}

nrv::report::Report* etiqueta()
{
    TFListados* f = CreaFListados();
    // Without Config, the form keeps its own Mes and Entrega.
    if (Config) {
        f->Mes = Config->Mes;
        f->Entrega = Config->Entrega;
    }
    f->frReportEtiq.setVariableNames(NombresVariablesInforme({QStringLiteral("MES"), QStringLiteral("ENTREGA")}));
    return &f->frReportEtiq;
}

nrv::report::Report* mensual()
{
    TFImpreso* f = CreaFImpreso();
    f->frReport.setVariableNames(
        NombresVariablesInforme({QStringLiteral("MES"), QStringLiteral("ENTREGA"), QStringLiteral("MONEDA")}));
    return &f->frReport;
}

nrv::report::Report* estadillo()
{
    TFEstCastrela* f = CreaFEstCastrela();
    f->Grupo(); // binds the group's source
    if (Config) {
        f->Mes = Config->Mes;
        f->Entrega = Config->Entrega;
    }
    // This list is written out rather than built by NombresVariablesInforme; it puts PRUEBA first
    // and omits nothing that the common variables provide.
    f->frEstadilloCastrela.setVariableNames(
        {QStringLiteral("PRUEBA"), QStringLiteral("NUMEROFARMACIA"), QStringLiteral("NOMBREFARMACIA"),
         QStringLiteral("TELFARMACIA"), QStringLiteral("DIRFARMACIA"), QStringLiteral("NIFFARMACIA"),
         QStringLiteral("CPFARMACIA"), QStringLiteral("POBLACIONFARMACIA"), QStringLiteral("MONEDA"),
         QStringLiteral("MONEDAFORMATO"), QStringLiteral("MES"), QStringLiteral("ENTREGA")});
    return &f->frEstadilloCastrela;
}

nrv::report::Report* rotacion()
{
    TFImpRotacion* f = CreaFImpRotacion();
    f->PreparaDiseno();
    f->frReport.setVariableNames(
        NombresVariablesInforme({QStringLiteral("MINIMO"), QStringLiteral("MESI"), QStringLiteral("MESF"),
                                 QStringLiteral("MES1"), QStringLiteral("MES2"), QStringLiteral("MES3")}));
    return &f->frReport;
}

nrv::report::Report* tramos()
{
    TFImpTramos* f = CreaFImpTramos();
    f->PreparaDiseno();
    f->frReport.setVariableNames(NombresVariablesInforme({QStringLiteral("MESI"), QStringLiteral("MESF")}));
    return &f->frReport;
}

nrv::report::Report* mutuas()
{
    TFImprimeMutuas* f = CreaFImprimeMutuas();
    f->PreparaDiseno();
    f->frReport.setVariableNames(NombresVariablesInforme());
    return &f->frReport;
}

[[maybe_unused]] const bool registrados = [] {
    RegistraInformeImpreso(QStringLiteral("Tipos de Receta"), &tipos);
    RegistraInformeImpreso(QStringLiteral("Artículos"), &articulos);
    RegistraInformeImpreso(QStringLiteral("Listado"), &listado);
    RegistraInformeImpreso(QStringLiteral("Tiras Normales"), &tiras);
    // Two names share tiras and three share mensual, so each name in a group gets the same report
    // object.
    RegistraInformeImpreso(QStringLiteral("Tiras Nombre"), &tiras);
    RegistraInformeImpreso(QStringLiteral("Etiqueta Disco"), &etiqueta);
    RegistraInformeImpreso(QStringLiteral("Resumen Económico"), &mensual);
    RegistraInformeImpreso(QStringLiteral("ResEcocondes"), &mensual);
    RegistraInformeImpreso(QStringLiteral("Resumen de Facturación"), &mensual);
    RegistraInformeImpreso(QStringLiteral("Estadillo"), &estadillo);
    RegistraInformeImpreso(QStringLiteral("Rotación"), &rotacion);
    // Only the Tramos and Mutuas templates have an end step, and each runs only if its form still
    // exists.
    RegistraInformeImpreso(QStringLiteral("Tramos"), &tramos, [] {
        if (FImpTramos)
            FImpTramos->BorraDatos();
    });
    RegistraInformeImpreso(QStringLiteral("Mutuas"), &mutuas, [] {
        if (FImprimeMutuas)
            FImprimeMutuas->TerminaDiseno();
    });
    return true;
}();

} // namespace

void RegistraInformeImpreso(const QString& Nombre, InformeDeImpreso Informe, FinInformeDeImpreso Fin)
{
    // Removing first leaves one entry per name, with the newest functions.
    QuitaInformeImpreso(Nombre);
    registro().push_back({Nombre, std::move(Informe), std::move(Fin)});
}

void QuitaInformeImpreso(const QString& Nombre)
{
    // Removes every entry whose name matches in any letter case.
    std::erase_if(registro(), [&](const Registrado& r) { return r.nombre.compare(Nombre, Qt::CaseInsensitive) == 0; });
}

nrv::report::Report* InformeImpreso(const QString& Nombre)
{
    const Registrado* r = busca(Nombre);
    // Null when the name is unknown or its function is empty; otherwise the function is called,
    // and it may make the form.
    return r && r->informe ? r->informe() : nullptr;
}

void TerminaInformeImpreso(const QString& Nombre)
{
    const Registrado* r = busca(Nombre);
    if (r && r->fin)
        r->fin();
}

RegistroInformeImpreso::RegistroInformeImpreso(QString Nombre, InformeDeImpreso Informe, FinInformeDeImpreso Fin)
    : nombre_(std::move(Nombre))
{
    // The destructor removes whatever entry holds this name at that moment.
    RegistraInformeImpreso(nombre_, std::move(Informe), std::move(Fin));
}

RegistroInformeImpreso::~RegistroInformeImpreso()
{
    QuitaInformeImpreso(nombre_);
}
