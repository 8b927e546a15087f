/*
 * Computes the valuation of a compounded formula over an in-memory table of its component rows,
 * writing each row's normalised quantity and amount back into the table and the totals into Cajas.
 * Recalcula sums the rows, then hands on to CalculaTotal and CalculaEnvCad. CalculaArancel,
 * CalculaCantidad and CalculaACobrar each read what the earlier steps left in Cajas, so
 * ValoraFormula runs them in that fixed order. Row walks go through recorre, which keeps the
 * table's cursor and, through escribe, keeps every row's Importe equal to its Precio times its
 * ValorN. The two insurer families differ only in their config sections, fee rules, excipient
 * handling and peseta twins.
 */
#include "formulation/Valoracion.h"

#include "formulation/ConfigFM.h"
#include "formulation/DatosFM.h"

#include "common/Funciones.h"
#include "engine/MemTable.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionText.h"
#include "platform/Format.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>

using namespace campos;

namespace fm {

namespace {

// Field names of the working composition, read once and shared by every row walk below.
const QString kValor = memoria::Valor;
const QString kValorN = memoria::ValorN;
const QString kUnidad = memoria::Unidad;
const QString kPrecio = memoria::Precio;
const QString kImporte = memoria::Importe;
const QString kCSP = memoria::CSP;

// "OX" 3, "O" 2, "X" 1, anything else 0 (exact).
int rango(const QString& envase)
{
    // Ranks container codes so the highest one among the rows wins; the match is exact and
    // case-sensitive, so "ox" ranks 0.
    if (envase == QStringLiteral("OX"))
        return 3;
    if (envase == QStringLiteral("O"))
        return 2;
    if (envase == QStringLiteral("X"))
        return 1;
    return 0;
}

} // namespace

nrv::Currency Multiplica(nrv::Currency c, double num, double den)
{
    // Works on the raw scaled integer: a product of 2.5000 and 3 is 7.5000; nearbyint rounds
    // half-even under the default rounding mode.
    return nrv::Currency::fromRaw(std::int64_t(std::nearbyint(double(c.raw()) * num / den)));
}

double CantidadCaja(double q)
{
    // Rounds to two decimals, so a sum such as 100.0000000001 becomes 100.00.
    return std::round(q * 100) / 100;
}

TValoracion::TValoracion(TFamilia familia, eng::MemTable& filas) : Familia(familia), Filas(filas)
{
}

// ---- forms and fee rules ----

void TValoracion::LeeGrupos()
{
    Grupos.clear();
    try {
        if (!Conf)
            throw nrv::Exception(QStringLiteral("Sin configuración"));
        // A failure part way keeps the forms already pushed, and they are still sorted and
        // selected below.
        QStringList valores;
        Conf->LeeValoresSeccion(Familia == TFamilia::Primera ? QStringLiteral("Grupos") : QStringLiteral("GruposSS"),
                                valores);
        for (const QString& v : valores)
            Grupos.push_back(GrupoDe(v));
    } catch (const std::exception& e) {
        nrv::ShowMessage(QStringLiteral("Error leyendo Formas: ") + nrv::ExceptionText(e));
    }
    // Stable, so forms whose names compare equal keep their config order.
    std::stable_sort(Grupos.begin(), Grupos.end(),
                     [](const TGrupo& a, const TGrupo& b) { return nrv::CompareText(a.Nombre, b.Nombre) < 0; });
    // The first form in name order becomes selected, or none when the section is empty.
    GrupoActual = Grupos.empty() ? -1 : 0;
}

void TValoracion::LeeReglasArancel()
{
    if (!Conf)
        return;
    QStringList valores;
    Conf->LeeValoresSeccion(Familia == TFamilia::Primera ? QStringLiteral("Arancel") : QStringLiteral("ArancelSS"),
                            valores);
    for (const QString& v : valores) {
        // Rules are appended without clearing, so a second call duplicates them.
        if (Familia == TFamilia::Primera)
            Reglas.push_back(ReglaArancelDe(v));
        else
            ReglasSS.push_back(ReglaArancelSSDe(v));
    }
}

const TGrupo* TValoracion::Grupo() const
{
    return GrupoActual >= 0 && GrupoActual < int(Grupos.size()) ? &Grupos[std::size_t(GrupoActual)] : nullptr;
}

bool TValoracion::SeleccionaGrupo(const QString& letra)
{
    // The first form with that letter wins; later duplicates are never selected.
    for (std::size_t i = 0; i < Grupos.size(); ++i)
        if (Grupos[i].Grupo == letra) {
            GrupoActual = int(i);
            return true;
        }
    return false;
}

// ---- the rows ----

template <class Paso>
void TValoracion::recorre(Paso paso)
{
    // An inactive table is skipped, leaving every running total at its starting value.
    if (!Filas.active())
        return;
    const eng::Bookmark marca = Filas.bookmark();
    // Disabling controls keeps bound widgets from following each step; the scope guard re-enables
    // them even when paso throws.
    Filas.disableControls();
    const auto sujeta = qScopeGuard([this] { Filas.enableControls(); });
    for (Filas.first(); !Filas.eof(); Filas.next())
        paso();
    // The cursor goes back to the row it was on, if that row still exists.
    if (marca.valid && Filas.bookmarkValid(marca))
        Filas.gotoBookmark(marca);
}

// The current row's normalised quantity and its amount at the row's price.
void TValoracion::escribe(double valorN)
{
    Filas.edit();
    Filas.field(kValorN).set(valorN);
    Filas.field(kImporte).set(Multiplica(Filas.field(kPrecio).asCurrency(), valorN));
    Filas.post();
}

void TValoracion::Recalcula()
{
    Cajas.GrCC = 0;
    Cajas.TImporte = {};
    double q = 0;
    HayCSP = HayPorcentajes = false;
    CantidadCSP = SumaResto = 0;
    // Summed as currency so typed percentages add exactly before conversion to double.
    nrv::Currency porcentajes; // the typed values are exact: 33.3 + 33.3 + 33.4 is 100
    recorre([&] {
        const TUnidades unidad = UnidadDe(Filas.field(kUnidad).asInteger());
        const nrv::Currency valor = Filas.field(kValor).asCurrency();
        const double valorN = TCantidad::Normaliza(valor.toDouble(), unidad);
        escribe(valorN);
        q += valorN;
        Cajas.TImporte += Filas.field(kImporte).asCurrency();
        // A CSP row carries the total quantity of the formula; the others are made up to it in
        // CalculaTotal.
        if (Filas.field(kCSP).asBool()) {
            HayCSP = true;
            CantidadCSP = valorN;
            q = CantidadCSP;
        } else if (unidad == uporc) {
            HayPorcentajes = true;
            porcentajes += valor;
        } else {
            SumaResto += valorN;
        }
    });
    SumaPorcentajes = porcentajes.toDouble();
    Cajas.GrCC = q;
    CalculaTotal();
}

void TValoracion::CalculaTotal()
{
    double s = 0;
    // Example: CSP 100 g, a 5 g row and a 10% row. The percentage row gets 10 g, s is 15, the CSP
    // row gets 85 g and GrCC becomes 100.
    if (HayCSP) {
        Cajas.GrCC = 0;
        Cajas.TImporte = {};
        eng::Bookmark csp;
        recorre([&] {
            // The CSP row is left out of the sum and its amount is added after its remainder is
            // written.
            if (Filas.field(kCSP).asBool()) {
                csp = Filas.bookmark();
                return;
            }
            if (UnidadDe(Filas.field(kUnidad).asInteger()) == uporc)
                escribe(Filas.field(kValor).asFloat() * CantidadCSP / 100);
            s += Filas.field(kValorN).asFloat();
            Cajas.TImporte += Filas.field(kImporte).asCurrency();
        });
        if (csp.valid && Filas.bookmarkValid(csp)) {
            const eng::Bookmark marca = Filas.bookmark();
            Filas.disableControls();
            const auto sujeta = qScopeGuard([this] { Filas.enableControls(); });
            Filas.gotoBookmark(csp);
            const double total =
                TCantidad::Normaliza(Filas.field(kValor).asFloat(), UnidadDe(Filas.field(kUnidad).asInteger()));
            // The CSP row's quantity is the total minus every other row, so the rows add up to the
            // stated total.
            escribe(total - s);
            s = total;
            Cajas.TImporte += Filas.field(kImporte).asCurrency();
            if (marca.valid && Filas.bookmarkValid(marca))
                Filas.gotoBookmark(marca);
        } else {
            // With no reachable CSP row, GrCC falls back to the sum of the other rows.
            nrv::ShowMessage(QStringLiteral("Error interno Bookmark"));
        }
    } else if (HayPorcentajes) {
        Cajas.GrCC = 0;
        Cajas.TImporte = {};
        // Example: 30 g, 20 g and 10% give SumaResto 50 and f 90. The percentage row becomes 10 ×
        // 50 / 90 = 5.556 g, which is 10% of 55.556.
        double f = 100 - SumaPorcentajes;
        if (f < 0) {
            nrv::ShowMessage(QStringLiteral("No puede haber más del 100%"));
            // Leaves GrCC and TImporte at zero and skips CalculaEnvCad.
            return;
        }
        // All rows are percentages: each becomes its value in grams of a 100 g batch, so 40%
        // becomes 40 g.
        if (f == 0) {
            f = 100;
            SumaResto = 100;
        }
        recorre([&] {
            if (UnidadDe(Filas.field(kUnidad).asInteger()) == uporc)
                escribe(Filas.field(kValor).asFloat() * SumaResto / f);
            s += Filas.field(kValorN).asFloat();
            Cajas.TImporte += Filas.field(kImporte).asCurrency();
        });
    } else {
        s = SumaResto;
    }
    Cajas.GrCC = s;
    CalculaEnvCad();
}

void TValoracion::CalculaEnvCad()
{
    Envase.clear();
    bool liquido = false;
    // A single liquid unit among the rows makes the whole formula need a container.
    recorre([&] { liquido = liquido || EsLiquido(UnidadDe(Filas.field(kUnidad).asInteger())); });
    // An expiry of 0 sets no limit: the rows' expiries bound it.
    std::int32_t d = Cajas.Caducidad == 0 ? 32000 : Cajas.Caducidad;
    recorre([&] {
        const QString envase = Filas.field(memoria::Envase).asString();
        // Container codes count only for a liquid formula; only the first two characters are kept.
        if (liquido && rango(envase) > rango(Envase))
            Envase = envase.left(2);
        const std::int32_t c = Filas.field(memoria::Caducidad).asInteger();
        if (c != 0 && c < d)
            d = c;
    });
    Cajas.Caducidad = d == 32000 ? 0 : d;
    Cajas.Envase = {};
    // A solid formula or no container rules leaves the container price at zero.
    if (!liquido || !ReglasEnvase)
        return;
    const double q = Cajas.UniGra;
    for (const TReglaEnvase& r : *ReglasEnvase)
        if (r.Min > q || r.Max >= q) {
            // The first rule accepted gives the price for the formula's container code; an
            // unranked code uses P0.
            const double precio = Envase == QStringLiteral("OX")  ? r.POX
                                  : Envase == QStringLiteral("O") ? r.PO
                                  : Envase == QStringLiteral("X") ? r.PX
                                                                  : r.P0;
            Cajas.Envase = nrv::Currency::fromDouble(precio);
            return;
        }
}

void TValoracion::fueraDeRango(std::int32_t max)
{
    // The boxes are left valued at the maximum when the exception leaves, so the window shows the
    // allowed quantity.
    Cajas.UniGra = max;
    // Valued again at the maximum, once: a maximum that fits no range of
    // the group must not value again without end.
    if (!ajustando_) {
        // A nested call, reached when the maximum itself fits no range, skips revaluing and throws
        // the same message; the catch resets the flag as it passes out.
        ajustando_ = true;
        try {
            ValoraFormula();
        } catch (...) {
            ajustando_ = false;
            throw;
        }
        ajustando_ = false;
    }
    throw nrv::Exception(QStringLiteral("La cantidad máxima permitida es: ") + nrv::IntToStr(max));
}

void TValoracion::arancelPrimera(double q, const QString& g)
{
    const TReglaArancel* ultima = nullptr;
    for (const TReglaArancel& r : Reglas) {
        if (r.Grupo != g)
            continue;
        ultima = &r;
        // Only rules of the selected form count; the first whose range holds q sets the fee.
        if (r.Min < q && q <= r.Max) {
            // Example: Base 10, Offset 50, Factor 0.1, q 80 and FactorP 1.2 give 1.2 × (10 + 3) =
            // 15.6.
            Cajas.Arancel = nrv::Currency::fromDouble(Cajas.FactorP * (r.Base + (q - r.Offset) * r.Factor));
            return;
        }
    }
    if (!ultima)
        throw nrv::Exception(QStringLiteral("Error grave: No se ha econtrado regla de arancel"));
    // An insured customer beyond every range is stopped at the last rule's maximum; otherwise that
    // rule is extrapolated.
    if (Seguro)
        fueraDeRango(ultima->Max);
    Cajas.Arancel = nrv::Currency::fromDouble(Cajas.FactorP * (ultima->Base + (q - ultima->Offset) * ultima->Factor));
}

void TValoracion::arancelSegunda(double q, const QString& g)
{
    const TReglaArancelSS* ultima = nullptr;
    for (const TReglaArancelSS& r : ReglasSS) {
        if (r.Grupo != g)
            continue;
        ultima = &r;
        if (r.Min < q && q <= r.Max) {
            Cajas.Arancel = nrv::Currency::fromDouble(Cajas.FactorP * r.Honorarios);
            Cajas.Envase = nrv::Currency::fromDouble(r.Envase);
            // ExcipMode 0 means a fixed excipient price; any other mode charges it per unit of q,
            // and mode 2 charges the container per unit too.
            Cajas.Excipiente = nrv::Currency::fromDouble(r.ExcipMode == 0 ? r.Excipiente : q * r.Excipiente);
            if (r.ExcipMode == 2)
                Cajas.Envase = nrv::Currency::fromDouble(q * r.Envase);
            return;
        }
    }
    if (!ultima)
        throw nrv::Exception(QStringLiteral("Error grave: No se ha econtrado regla de arancel"));
    // The second family has no extrapolation: any quantity out of range raises.
    fueraDeRango(ultima->Max);
}

void TValoracion::CalculaArancel()
{
    const TGrupo* grupo = Grupo();
    const QString g = grupo ? grupo->Grupo : QString();
    // Empty rows give a zero quantity and so a zero fee.
    const double q = Filas.active() && !Filas.isEmpty() ? Cajas.UniGra : 0;
    if (q == 0) {
        Cajas.Arancel = {};
        if (Familia == TFamilia::Segunda)
            Cajas.Excipiente = {};
        return;
    }
    if (grupo && grupo->SinDecimales && q != std::floor(q)) {
        // The quantity is reset to 1 before raising, so the box shows a valid count.
        Cajas.UniGra = 1;
        throw nrv::Exception(QStringLiteral("Este grupo de arancel no permite decimales."));
    }
    if (Familia == TFamilia::Primera)
        arancelPrimera(q, g);
    else
        arancelSegunda(q, g);
}

void TValoracion::CalculaCantidad()
{
    double f = 1;
    const TGrupo* grupo = Grupo();
    // For a form counted in units, each row's quantity is for one unit, so it is multiplied by the
    // unit count; otherwise rows are scaled by UniGra / GrCC.
    if (grupo && grupo->SinDecimales) {
        if (Cajas.UniGra != 0)
            f = Cajas.UniGra;
    } else if (Cajas.GrCC != 0) {
        f = Cajas.UniGra / Cajas.GrCC;
    }
    Cajas.TImporte = {};
    // Scales ValorN as it stands, so it relies on Recalcula having rewritten ValorN from Valor
    // first; running it twice scales twice.
    recorre([&] {
        escribe(Filas.field(kValorN).asFloat() * f);
        Cajas.TImporte += Filas.field(kImporte).asCurrency();
    });
}

void TValoracion::CalculaACobrar()
{
    nrv::Currency b = Cajas.TImporte + Cajas.Arancel + Cajas.Envase;
    if (Familia == TFamilia::Segunda)
        b += Cajas.Excipiente;
    // Example: a base of 20.0000 at 4 gives a tax of 0.8000 and 20.8000 to collect.
    Cajas.IVA = Multiplica(b, IVA, 100);
    Cajas.ACobrar = Cajas.IVA + b;
    if (Familia == TFamilia::Primera)
        Pesetas = {CambiaMonedaP(Cajas.TImporte, false), CambiaMonedaP(Cajas.Arancel, false),
                   CambiaMonedaP(Cajas.Envase, false), CambiaMonedaP(Cajas.IVA, false),
                   CambiaMonedaP(Cajas.ACobrar, false)};
}

void TValoracion::ValoraFormula()
{
    // The fee reads UniGra; CalculaCantidad reads GrCC from Recalcula and UniGra.
    Recalcula();
    CalculaArancel();
    CalculaCantidad();
    CalculaACobrar();
}

void TValoracion::RevisaCantidad()
{
    const TGrupo* grupo = Grupo();
    Cajas.UniGra = grupo && grupo->SinDecimales ? 1 : CantidadCaja(Cajas.GrCC);
}

void TValoracion::SetFactorP()
{
    // The second family always uses the insured factor, whatever Seguro holds.
    Cajas.FactorP = Seguro || Familia == TFamilia::Segunda ? FPSeguro : FPParticular;
    CalculaEnvCad();
    CalculaArancel();
    CalculaACobrar();
}

void TValoracion::CompruebaPA()
{
    HayPA = false;
    TodoSeguro = true;
    QString sinCubrir;
    recorre([&] {
        if (Filas.field(memoria::PA).asBool())
            HayPA = true;
        if (!Filas.field(memoria::Seguro).asBool()) {
            TodoSeguro = false;
            sinCubrir = Filas.field(memoria::Nombre).asString();
        }
    });
    // Second-family rows are never checked for coverage, only for an active ingredient.
    if (Familia == TFamilia::Segunda)
        TodoSeguro = true;
    // An uninsured first-family formula sets the flags but never raises.
    if (!Seguro && Familia == TFamilia::Primera)
        return;
    if (!HayPA)
        throw nrv::Exception(QStringLiteral("No puede haber una formula sin Principio Activo"));
    if (!TodoSeguro)
        throw nrv::Exception(QStringLiteral("'") + sinCubrir +
                             QStringLiteral("' no se puede usar en formulas para la S.S."));
}

void TValoracion::NuevaFormula()
{
    if (Filas.active())
        Filas.emptyTable();
    GrupoActual = Grupos.empty() ? -1 : 0;
    // FactorP depends on the customer type rather than the formula, so it survives the reset.
    const double factorP = Cajas.FactorP;
    Cajas = TCajas{};
    Cajas.FactorP = factorP;
    Pesetas = {};
    HayCSP = HayPorcentajes = false;
    RevisaCantidad();
}

bool TValoracion::YaExiste(const TComponente& C)
{
    if (!Filas.active())
        return false;
    // locate moves the cursor to the match, which is what the callers then edit.
    if (Familia == TFamilia::Primera)
        return Filas.locate(eng::fieldList({memoria::IdTIpo, memoria::IdPA}), {int(C.Tipo), C.Id});
    return Filas.locate(eng::fieldList({memoria::IdTIpo, memoria::Nombre}), {int(C.Tipo), C.Nombre});
}

template <class F>
void TValoracion::aFormula(F& f, const QString& nombre) const
{
    const TGrupo* grupo = Grupo();
    f.Tipo = ttFormula;
    f.PAFormula = HayPA;
    f.SeguroFormula = TodoSeguro;
    f.FactorP = nrv::Currency::fromDouble(Cajas.FactorP);
    f.Nombre = nombre;
    f.CaducidadFormula = Cajas.Caducidad;
    // Price and amount of the formula record are both the rows' total.
    f.Precio = f.Importe = Cajas.TImporte;
    f.Envase = Envase;
    f.PrecioEnvase = Cajas.Envase;
    f.Honorarios = Cajas.Arancel;
    f.IVA = Cajas.IVA;
    f.ACobrar = Cajas.ACobrar;
    f.Cantidad.Valor = Cajas.UniGra;
    // A form counted in units stores its quantity in units, any other in cc.
    f.Cantidad.Unidad = grupo && grupo->SinDecimales ? ug : ucc;
    f.Grupo = grupo ? grupo->Grupo : QString();
}

void TValoracion::VentanAFormula(TFormula& F, const QString& nombre) const
{
    aFormula(F, nombre);
}

void TValoracion::VentanAFormula(TFormulaSS& F, const QString& nombre) const
{
    aFormula(F, nombre);
    // The excipient price exists only in the second family's record.
    F.PrecioExcipiente = Cajas.Excipiente;
}

} // namespace fm
