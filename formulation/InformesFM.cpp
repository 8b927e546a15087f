// The reports the module's templates are designed on in the template list
// window: the valuation printouts' and the galenic products'.
#include "formulation/CreaFM.h"
#include "formulation/Galenicos.h"
#include "formulation/ImpVal.h"

#include "listings/Impresora.h"
#include "listings/InformesImpresos.h"

namespace fm {

namespace {

const QStringList kFormulario = {"DOCTOR",       "FARMACEUTICO", "PACIENTE",     "LIBROREC",      "NLOTE", "FECHAELAB",
                                 "FECHACAD",     "VIAADMIN",     "CONSERVACION", "OBSERVACIONES", "COSTE", "HONORARIOS",
                                 "PRECIOENVASE", "IVA",          "ACOBRAR",      "FORMULA"};

template <class F>
nrv::report::Report* valoracion(QPointer<F>& global, const QStringList& propias)
{
    nrv::report::Report& r = Crea(global)->Informe();
    r.setVariableNames(NombresVariablesInforme(kFormulario + propias));
    return &r;
}

const RegistroInformeImpreso valoracionFM(QStringLiteral("Valoración"), [] { return valoracion(FImpVal, {}); });
const RegistroInformeImpreso valoracionSS(QStringLiteral("ValoraciónSS"), [] {
    return valoracion(FImpValSS,
                      {QStringLiteral("PRECIOEXCIPIENTE"), QStringLiteral("FORMAFAR"), QStringLiteral("FMKDV")});
});
const RegistroInformeImpreso galenicos(QStringLiteral("Galenicos"), [] {
    TFGalenicos* f = Crea(FGalenicos);
    f->frReport.setVariableNames(
        NombresVariablesInforme({QStringLiteral("CANTIDAD"), QStringLiteral("COMPONENTE"), QStringLiteral("PRECIO"),
                                 QStringLiteral("ENVASE"), QStringLiteral("IVA"), QStringLiteral("ACOBRAR")}));
    return &f->frReport;
});

} // namespace

} // namespace fm
