#include "listings/InformesImpresos.h"

#include "common/Config.h"
#include "data/Datos.h"
#include "listings/EstadilloCastrela.h"
#include "listings/Impreso.h"
#include "listings/Impresora.h"
#include "listings/Listados.h"

#include <vector>

namespace {

std::vector<std::pair<QString, InformeDeImpreso>>& registro()
{
    static std::vector<std::pair<QString, InformeDeImpreso>> r;
    return r;
}

// The listings form's reports.
nrv::report::Report* tiras()
{
    TFListados* f = CreaFListados();
    f->PreparaTiras(0, 0, 0, 0, 0);
    f->Recetas().setIndexFieldNames(QStringLiteral("TipoReceta;Paquete"));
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
    f->frEstadilloCastrela.setVariableNames({QStringLiteral("PRUEBA"), QStringLiteral("NUMEROFARMACIA"),
                                             QStringLiteral("NOMBREFARMACIA"), QStringLiteral("TELFARMACIA"),
                                             QStringLiteral("DIRFARMACIA"), QStringLiteral("NIFFARMACIA"),
                                             QStringLiteral("CPFARMACIA"), QStringLiteral("POBLACIONFARMACIA"),
                                             QStringLiteral("MONEDA"), QStringLiteral("MONEDAFORMATO"),
                                             QStringLiteral("MES"), QStringLiteral("ENTREGA")});
    return &f->frEstadilloCastrela;
}

[[maybe_unused]] const bool registrados = [] {
    RegistraInformeImpreso(QStringLiteral("Tipos de Receta"), &tipos);
    RegistraInformeImpreso(QStringLiteral("Artículos"), &articulos);
    RegistraInformeImpreso(QStringLiteral("Listado"), &listado);
    RegistraInformeImpreso(QStringLiteral("Tiras Normales"), &tiras);
    RegistraInformeImpreso(QStringLiteral("Tiras Nombre"), &tiras);
    RegistraInformeImpreso(QStringLiteral("Etiqueta Disco"), &etiqueta);
    RegistraInformeImpreso(QStringLiteral("Resumen Económico"), &mensual);
    RegistraInformeImpreso(QStringLiteral("ResEcocondes"), &mensual);
    RegistraInformeImpreso(QStringLiteral("Resumen de Facturación"), &mensual);
    RegistraInformeImpreso(QStringLiteral("Estadillo"), &estadillo);
    return true;
}();

} // namespace

void RegistraInformeImpreso(const QString& Nombre, InformeDeImpreso Informe)
{
    for (auto& [nombre, informe] : registro())
        if (nombre.compare(Nombre, Qt::CaseInsensitive) == 0) {
            informe = std::move(Informe);
            return;
        }
    registro().emplace_back(Nombre, std::move(Informe));
}

void QuitaInformeImpreso(const QString& Nombre)
{
    auto& r = registro();
    std::erase_if(r, [&](const auto& e) { return e.first.compare(Nombre, Qt::CaseInsensitive) == 0; });
}

nrv::report::Report* InformeImpreso(const QString& Nombre)
{
    for (const auto& [nombre, informe] : registro())
        if (nombre.compare(Nombre, Qt::CaseInsensitive) == 0 && informe)
            return informe();
    return nullptr;
}

RegistroInformeImpreso::RegistroInformeImpreso(QString Nombre, InformeDeImpreso Informe) : nombre_(std::move(Nombre))
{
    RegistraInformeImpreso(nombre_, std::move(Informe));
}

RegistroInformeImpreso::~RegistroInformeImpreso()
{
    QuitaInformeImpreso(nombre_);
}
