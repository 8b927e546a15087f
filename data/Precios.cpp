// Pricing a line, the patient's contribution, storing it, and the billing tests.
#include "data/Datos.h"

#include "common/Config.h"
#include "data/Avisos.h"
#include "data/Estructuras.h"
#include "platform/Format.h"

#include <QDate>

using namespace campos;

using nrv::Currency;

namespace {

// The default-constructed amount used as zero. Exempt lines are given it, and the caps and
// reference prices are compared against it.
const Currency Cero;

// amount * pct / 100, each step rounded half-even to four decimals.
Currency porcentaje(Currency importe, std::int64_t pct)
{
    // For example, 12.50 at 40 gives 500.00 / 100 = 5.00.
    return (importe * pct) / std::int64_t(100);
}

Currency porcentaje(Currency importe, Currency pct)
{
    // The same, with a fractional percentage such as the one read from the TSI table.
    return (importe * pct) / std::int64_t(100);
}

} // namespace

// Reads the current Nomenclator row and the current TipoRec row, so both must already be
// positioned. Without ConPrecio, the currency, prices and prescription type already in R are kept.
// The contribution is always recalculated at the end.
void TDatos::RellenaReceta(TReceta& R, bool ConPrecio)
{
    R.Nombre = Nomenclator.field(nomenclator::Nombre).asString();
    R.Familia = Nomenclator.field(nomenclator::Familia).asInteger();
    if (ConPrecio) {
        // Falls back to 'E' when there is no Config.
        R.Moneda = Config ? char(Config->Moneda.toLatin1()) : 'E';
        R.PVP = TipoRec.field(tiporec::SnPB).asBool() ? Nomenclator.field(nomenclator::PVPB).asCurrency()
                                                      : Nomenclator.field(nomenclator::PVP).asCurrency();
        R.PVPRef = Nomenclator.field(nomenclator::PVPRef).asCurrency();
    }
    R.Cicero = Nomenclator.field(nomenclator::Cicero).asBool();
    R.Situacion = Nomenclator.field(nomenclator::Situacion).asString().left(1);
    if (ConPrecio)
        R.TipoReceta = TipoRec.field(tiporec::TipoReceta).asInteger();
    CalculaAport(R);
}

eng::Field& TDatos::CampoDeTipo(CampoTipo cual)
{
    // Indexed by CampoTipo, so the order of this array must follow that enum. camposTipo_[cual] is
    // the slot CampoCalc::de uses for that field.
    static const QString nombres[ctCampos] = {tiporec::SnExento,   tiporec::AportCicero, tiporec::AportCiceroMax,
                                              tiporec::TipoReceta, tiporec::PVPRef,      tiporec::AportMax,
                                              tiporec::Aport};
    return CampoCalc::de(TipoRec, camposTipo_[cual], nombres[cual]);
}

// The checks run in a fixed order: the type's exemption flag, then the TSI path, then exemption by
// code range, then the reference price, then the percentage with its cap, and finally the
// multiplication by packs. The exempt and TSI paths leave AportC as it was.
void TDatos::CalculaAport(TReceta& R)
{
    if (CampoDeTipo(ctSnExento).asBool()) {
        R.Aport = Cero;
        return;
    }
    const std::int64_t aportCicero = CampoDeTipo(ctAportCicero).asInt();
    const Currency aportCiceroMax = CampoDeTipo(ctAportCiceroMax).asCurrency();

    // An empty TSI or "000000" falls through to the rules of the prescription type.
    if (!R.TSI.isEmpty() && R.TSI != QLatin1String("000000")) {
        const QList<eng::Value> fila = Tsi.lookup(tsi::Codigo, {R.TSI}, tsi::Aporta);
        if (fila.isEmpty())
            throw ETsiDesconocida(QStringLiteral("La clave T.S.I. %1 no existe").arg(R.TSI));
        // For example, PVP 20.00 with Aporta 40 gives 8.00.
        Currency aport = porcentaje(R.PVP, Currency::fromDouble(fila.first().toDouble()));
        // The Cicero rule applies only when the TSI gives a positive contribution. The cap below
        // applies even when aportCiceroMax is zero.
        if (R.Cicero && aport > Cero) {
            aport = porcentaje(R.PVP, aportCicero);
            if (aport > aportCiceroMax)
                aport = aportCiceroMax;
        }
        // For example, 8.00 per pack times 2 packs gives 16.00.
        R.Aport = aport * std::int64_t(R.Envases);
        return;
    }

    const std::int64_t c = R.Codigo;
    const int tipo = CampoDeTipo(ctTipoReceta).asInteger();
    // Types 30 to 56 inclusive.
    const bool tipo30 = tipo >= 30 && tipo < 57;
    // Codes below 400000 or from 1000000 to 3999999 are exempt with a type in that range. Codes
    // from 5000412 to 5999999 are exempt with such a type or with type 27. Codes from 1000001 to
    // 4999999 are exempt with type 27. For example, code 4500000 is exempt with type 27 but not
    // with type 30.
    const bool exento = ((c < 400000 || (c >= 1000000 && c < 4000000)) && tipo30) ||
                        (c >= 5000412 && c < 6000000 && tipo30) || (c >= 1000001 && c < 5000000 && tipo == 27) ||
                        (c >= 5000412 && c < 6000000 && tipo == 27);
    if (exento) {
        R.Aport = Cero;
        return;
    }

    R.AportC = Cero;
    // This lowers R.PVP itself, so calling it again on the same R gives AportC zero. For example,
    // PVP 10.00, PVPRef 7.00 and 2 packs give AportC 6.00 and PVP 7.00.
    if (CampoDeTipo(ctPVPRef).asBool() && R.PVPRef != Cero && R.PVPRef < R.PVP) {
        R.AportC = (R.PVP - R.PVPRef) * std::int64_t(R.Envases);
        R.PVP = R.PVPRef;
    }
    Currency aport;
    if (R.Cicero) {
        aport = porcentaje(R.PVP, aportCicero);
        // A zero maximum means no cap.
        if (aportCiceroMax != Cero && aport > aportCiceroMax)
            aport = aportCiceroMax;
    } else {
        const Currency aportMax = CampoDeTipo(ctAportMax).asCurrency();
        // For example, PVP 7.00 at 40 gives 2.80. With AportMax 2.64 this becomes 2.64, and 2
        // packs give 5.28.
        aport = porcentaje(R.PVP, CampoDeTipo(ctAport).asInt());
        if (aportMax != Cero && aport > aportMax)
            aport = aportMax;
    }
    R.Aport = aport * std::int64_t(R.Envases);
}

void TDatos::CalculaAportEsp(TReceta& R)
{
    // An IdxEspecial out of range is ignored. Cicero is set only on the exact text "True" and is
    // never cleared here.
    if (R.IdxEspecial >= 0 && std::size_t(R.IdxEspecial) < CodigosEspeciales.size() &&
        CodigosEspeciales[std::size_t(R.IdxEspecial)].Cicero == QLatin1String("True"))
        R.Cicero = true;
    CalculaAport(R);
}

namespace {

// The Recetas fields a line record fills, and from what.
using ValorReceta = eng::Value (*)(const TReceta&);
// One table shared by InsertaReceta and TAltaRecetas, so both write the same fields. Its order is
// also the order of TAltaRecetas::indices_. NReceta is not in it and is added only by the bulk
// path.
const std::pair<eng::FieldName, ValorReceta> kCamposReceta[] = {
    {recetas::Codigo, [](const TReceta& R) -> eng::Value { return R.Codigo; }},
    {recetas::Nombre, [](const TReceta& R) -> eng::Value { return R.Nombre; }},
    {recetas::Familia, [](const TReceta& R) -> eng::Value { return R.Familia; }},
    {recetas::PVP, [](const TReceta& R) -> eng::Value { return R.PVP; }},
    {recetas::PVPRef, [](const TReceta& R) -> eng::Value { return R.PVPRef; }},
    {recetas::Cicero, [](const TReceta& R) -> eng::Value { return R.Cicero; }},
    {recetas::Envases, [](const TReceta& R) -> eng::Value { return R.Envases; }},
    {recetas::Situacion, [](const TReceta& R) -> eng::Value { return R.Situacion.str(); }},
    {recetas::Paquete, [](const TReceta& R) -> eng::Value { return R.Paquete; }},
    {recetas::Orden, [](const TReceta& R) -> eng::Value { return R.Orden; }},
    {recetas::Entrega, [](const TReceta& R) -> eng::Value { return R.Entrega; }},
    {recetas::TipoReceta, [](const TReceta& R) -> eng::Value { return R.TipoReceta; }},
    {recetas::Aport, [](const TReceta& R) -> eng::Value { return R.Aport; }},
    {recetas::AportC, [](const TReceta& R) -> eng::Value { return R.AportC; }},
    {recetas::Moneda,
     [](const TReceta& R) -> eng::Value {
         // A zero character is stored as an empty string, not as a NUL character.
         return R.Moneda == '\0' ? QString() : QString(QChar::fromLatin1(R.Moneda));
     }},
    {recetas::TAIR, [](const TReceta& R) -> eng::Value { return R.TAIR.str(); }},
    {recetas::NumReceta, [](const TReceta& R) -> eng::Value { return R.NumReceta; }},
    {recetas::TSI, [](const TReceta& R) -> eng::Value { return R.TSI; }},
    {recetas::PB, [](const TReceta& R) -> eng::Value { return R.PB; }}};

} // namespace

// Either appends a new row or edits the current one, then writes every field in the table. On any
// exception, an unposted row is cancelled and the error rethrown for the caller to handle.
void TDatos::InsertaReceta(TReceta& R, bool Nueva)
{
    try {
        if (Nueva)
            Recetas.append();
        else
            Recetas.edit();
        for (const auto& [campo, valor] : kCamposReceta)
            Recetas.field(campo).set(valor(R));
        Recetas.post();
    } catch (...) {
        if (Recetas.state() == eng::DataSet::Edit || Recetas.state() == eng::DataSet::Insert)
            Recetas.cancel();
        throw;
    }
}

// Caches the field indices in table order and then NReceta's index last. guardados_ then advances
// over the leading fields until it reaches a calculated one.
TDatos::TAltaRecetas::TAltaRecetas(TDatos& D) : recetas_(D.Recetas)
{
    for (const auto& [campo, valor] : kCamposReceta)
        indices_.push_back(recetas_.field(campo).index());
    indices_.push_back(recetas_.field(recetas::NReceta).index());
    // One value per stored field (the calculated ones come after them).
    while (guardados_ < recetas_.fieldCount() && !recetas_.fieldAt(guardados_).isCalculated())
        ++guardados_;
}

// Builds a row with guardados_ values and puts each value at its field's index. After the loop, i
// equals the table size, which is NReceta's slot. The row goes straight to insertRow, with no edit
// and post.
void TDatos::TAltaRecetas::Anade(const TReceta& R)
{
    QList<eng::Value> fila(guardados_);
    int i = 0;
    for (const auto& [campo, valor] : kCamposReceta)
        fila[indices_[i++]] = valor(R);
    fila[indices_[i]] = R.NReceta.str();
    recetas_.insertRow(fila);
}

// Runs the checks in order. The first to fail shows its warning and returns false. Special codes
// skip the family-mismatch, group, T.L.D., billable and withdrawal checks. R changes only when its
// pack count is too high.
bool TDatos::EsFacturable(TReceta& R)
{
    const QString c = QString::number(R.Codigo);
    const TCodsEsp* esp = R.Especial ? Especial(R) : nullptr;
    const bool especial = R.Especial;

    // For a special code the catalogue row is the code's own when the
    // catalogue holds it; otherwise its fields count as blank.
    bool hayCatalogo = Nomenclator.active() && !Nomenclator.isEmpty();
    // A special code uses the catalogue only when it finds its own code there. Other codes use the
    // current row of an open, non-empty catalogue.
    if (especial)
        hayCatalogo = Nomenclator.active() && Nomenclator.findKey({R.Codigo});
    auto cat = [&](eng::FieldName campo) -> eng::Value {
        return hayCatalogo ? Nomenclator.field(campo).value() : eng::Value();
    };
    const QString noGrupo = QStringLiteral("El articulo no es facturable en este grupo\r\n(") + c + QLatin1Char(')');
    const QString noAceptado = QStringLiteral("Articulo no aceptado");

    const int catFamilia = int(cat(nomenclator::Familia).toInt());
    const int tipoFamilia = TipoRec.field(tiporec::Familia).asInteger();
    // Family 3 asks a yes/no question instead of matching. The wording depends on whether the
    // type's family is 1, and the answer "No" rejects the line.
    if (catFamilia == 3) {
        const QString pregunta = tipoFamilia == 1 ? QStringLiteral("Revisar edad paciente menor de 75 años")
                                                  : QStringLiteral("Revisar edad paciente mayor de 75 años");
        if (Aviso(pregunta, QStringLiteral("Edad Paciente"), {tdSiNo, tdInterrogacion}) == nrv::mrNo) {
            Aviso(noGrupo, QStringLiteral("Familia no aceptada"), {tdAceptar});
            return false;
        }
    } else if (!especial && tipoFamilia != 0 && tipoFamilia != catFamilia) {
        Aviso(noGrupo, QStringLiteral("Familia no aceptada"), {tdAceptar});
        return false;
    }

    // The class must be one of the type's CodigosDispensables characters. A class of '\0' is
    // rejected explicitly.
    if (!TipoRec.field(tiporec::CodigosDispensables).asString().contains(QChar::fromLatin1(R.Clase)) ||
        R.Clase == '\0') {
        Aviso(QStringLiteral("Código fuera de rango\r\n(") + c + QLatin1Char(')'), noAceptado, {tdAceptar});
        return false;
    }

    if (!especial) {
        const QString grupoIX = TipoRec.field(tiporec::GrupoIX).asString();
        const QString grupo = TipoRec.field(tiporec::Grupo).asString();
        const bool prefijo = !grupo.isEmpty() && cat(nomenclator::Grupo).toString().startsWith(grupo);
        // With "X", a product whose group starts with the type's Grupo is rejected. With "I", only
        // such products pass. An empty Grupo never matches, so "I" then rejects everything. For
        // example, Grupo "N05" matches "N05B".
        if ((grupoIX == QLatin1String("X") && prefijo) || (grupoIX == QLatin1String("I") && !prefijo)) {
            Aviso(noGrupo, QStringLiteral("Grupo no aceptado"), {tdAceptar});
            return false;
        }
        static const QStringList tld = {QStringLiteral("AB"), QStringLiteral("AG"), QStringLiteral("BN"),
                                        QStringLiteral("BV")};
        // With TLD "X", the product's situation must be one of the four listed codes.
        if (TipoRec.field(tiporec::TLD).asString() == QLatin1String("X") &&
            !tld.contains(cat(nomenclator::Situacion).toString())) {
            Aviso(QStringLiteral("El articulo no es T.L.D.\r\n(") + c + QLatin1Char(')'), noAceptado, {tdAceptar});
            return false;
        }
    }

    const std::int32_t limite = esp ? esp->Envases : std::int32_t(cat(nomenclator::Envases).toInt());
    // For example, with a limit of 2, a request for 3 packs resets R.Envases to 1 and rejects the
    // line.
    if (R.Envases > limite) {
        R.Envases = 1;
        Aviso(QStringLiteral("El máximo número de envases para este articulo es ") + QString::number(limite),
              QStringLiteral("Error Envases"), {tdAceptar});
        return false;
    }

    if (!especial) {
        const eng::Value facturable = cat(nomenclator::Facturable);
        // An unset Facturable passes. False rejects only prescription types below 110.
        if (!facturable.isNull() && !facturable.toBool() && R.TipoReceta < 110) {
            Aviso(QStringLiteral("El articulo no es Facturable al S.N.S.\r\n(") + c + QLatin1Char(')'), noAceptado,
                  {tdAceptar});
            return false;
        }
        const eng::Value retirada = cat(nomenclator::FechaRetirada);
        // Rejects the line from its withdrawal date onward.
        if (!retirada.isNull() && retirada.toDate().isValid() && QDate::currentDate() >= retirada.toDate()) {
            Aviso(QStringLiteral("El articulo ha dejado de ser Facturable al S.N.S.\r\n(") + c + QLatin1Char(')'),
                  noAceptado, {tdAceptar});
            return false;
        }
    }

    const Currency pvp = cat(nomenclator::PVP).toCurrency();
    const Currency pvpRef = cat(nomenclator::PVPRef).toCurrency();
    // Compares the catalogue prices, not R.PVP. This check applies to special codes too.
    if (pvpRef > Cero && pvp > pvpRef) {
        Aviso(QStringLiteral("El Articulo (") + c + QStringLiteral(") no es Facturable su PVP (") +
                  nrv::CurrToStr(pvp) + QStringLiteral(")\r\nSupera a su PVP de Referencia (") +
                  nrv::CurrToStr(pvpRef) + QLatin1Char(')'),
              noAceptado, {tdAceptar});
        return false;
    }
    return true;
}
