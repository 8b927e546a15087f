// The boxes of a printed form: the definition rows of QImpreso (one per box
// and prescription type) summed over the month's report lines into the
// per-delivery record.
#include "data/Datos.h"

#include "common/Config.h"
#include "common/Funciones.h"
#include "common/Mensaje.h"
#include "data/Espera.h"
#include "data/Estructuras.h"
#include "platform/Format.h"

#include <QScopeGuard>

using namespace campos;

namespace {

// What one delivery's counted lines of one type add up to.
struct Totales {
    // pvp sums each line's PVP times its Envases; aport and aportC sum the two contributions as
    // they are stored.
    nrv::Currency pvp, aport, aportC;
    // lineas counts the lines taken; paquetes counts only those with Orden 1.
    std::int64_t lineas = 0, paquetes = 0;

    Totales& operator+=(const Totales& o)
    {
        pvp += o.pvp;
        aport += o.aport;
        aportC += o.aportC;
        lineas += o.lineas;
        paquetes += o.paquetes;
        return *this;
    }
};

// The value of kind Valor ("P", "A", "C", "N", "Q"); false for any other.
bool valorDe(const QString& Valor, const Totales& t, nrv::Currency& v)
{
    // Only the first character decides, so "PVP" acts like "P"; an empty kind never matches. N and
    // Q turn counts into whole currency units.
    switch (Valor.isEmpty() ? u'\0' : Valor.at(0).unicode()) {
    case u'P': v = t.pvp; return true;
    case u'A': v = t.aport; return true;
    case u'C': v = t.aportC; return true;
    case u'N': v = nrv::Currency::fromUnits(t.lineas); return true;
    case u'Q': v = nrv::Currency::fromUnits(t.paquetes); return true;
    default: return false;
    }
}

// Sets the field only when the record has one of that name, so one list of identity boxes serves
// records with different fields.
void ponSiExiste(eng::DataSet& Mt, const QString& campo, const QString& valor)
{
    if (eng::Field* f = Mt.findField(campo))
        f->set(valor);
}

} // namespace

// Fills the single row of Mt with a form's boxes for month AMes: each counted report line adds to
// its type's totals per delivery, then each definition row of that type adds one total to its box.
// Acumulado takes deliveries 1 up to AEntrega rather than AEntrega alone.
void TDatos::CalculaImpreso(const QString& sImpreso, std::int32_t AMes, std::int32_t AEntrega, eng::MemTable& Mt,
                            bool LimitePaqueteN, bool Acumulado)
{
    TEspera espera;
    QueryInformes(AMes);
    QImpreso.close();
    QImpreso.setParam(QStringLiteral("sImpreso"), sImpreso);
    QImpreso.open();

    // The record's one row, cleared.
    if (!Mt.active())
        Mt.open();
    if (Mt.isEmpty()) {
        Mt.append();
    } else {
        Mt.first();
        Mt.edit();
    }
    // Clears every stored field and puts 0 in integer ones; calculated fields are left to their
    // calculation.
    for (int i = 0; i < Mt.fieldCount(); ++i) {
        eng::Field& f = Mt.fieldAt(i);
        if (f.isCalculated())
            continue;
        f.clear();
        if (f.type() == eng::FieldType::Integer || f.type() == eng::FieldType::SmallInt)
            f.set(0);
    }
    // Identity boxes the record has (the per-delivery record has no Telefono).
    if (Config) {
        ponSiExiste(Mt, entrega::Nif, Config->NIF);
        ponSiExiste(Mt, entrega::N_Farmacia, nrv::IntToStr(Config->NumeroFarmacia));
        ponSiExiste(Mt, entrega::Licenciado, Config->Nombre);
        ponSiExiste(Mt, entrega::Nombre, Config->Nombre);
        ponSiExiste(Mt, QStringLiteral("Telefono"), Config->Telefono);
        ponSiExiste(Mt, entrega::Domicilio, Config->Direccion);
        ponSiExiste(Mt, entrega::Localidad, Config->Poblacion);
        ponSiExiste(Mt, entrega::CODIGOPOS, Config->CodigoPostal);
    }
    ponSiExiste(Mt, entrega::Mes, MesAStr(AMes));
    ponSiExiste(Mt, entrega::Entrega, nrv::IntToStr(AEntrega));
    // Every stored field from index 9 on starts at 0, so the sums below can be added to it.
    for (int i = 9; i < Mt.fieldCount(); ++i)
        if (!Mt.fieldAt(i).isCalculated())
            Mt.fieldAt(i).set(0);

    // TipoRec is opened only when the limit needs it and it was closed; the guard closes it again
    // only then, together with IRecetas and QImpreso, also when an exception leaves.
    const bool abrioTipos = LimitePaqueteN && !TipoRec.active();
    if (abrioTipos)
        TipoRec.open();
    const auto cierra = qScopeGuard([this, abrioTipos] {
        IRecetas.close();
        QImpreso.close();
        if (abrioTipos)
            TipoRec.close();
    });

    IRecetas.open();
    if (Progreso) {
        Progreso->SetMax(int(IRecetas.recordCount()));
        Progreso->SetStep(1);
        Progreso->SetPosition(0);
    }
    eng::Field& fTipo = IRecetas.field(recetash::TipoReceta);
    eng::Field& fEntrega = IRecetas.field(recetash::Entrega);
    eng::Field& fPaquete = IRecetas.field(recetash::Paquete);
    eng::Field& fOrden = IRecetas.field(recetash::Orden);
    eng::Field& fPvp = IRecetas.field(recetash::PVP);
    eng::Field& fEnvases = IRecetas.field(recetash::Envases);
    eng::Field& fAport = IRecetas.field(recetash::Aport);
    eng::Field& fAportC = IRecetas.field(recetash::AportC);

    IRecetas.first();
    // One pass over IRecetas: the inner loop takes the whole run of consecutive lines with the
    // current type, leaving the cursor on the first line of the next type.
    while (!IRecetas.eof()) {
        const std::int32_t tipo = fTipo.asInteger();
        bool pasa = false;
        std::int32_t paqueteN = 0;
        if (LimitePaqueteN) {
            if (TipoRec.findKey({tipo}))
                paqueteN = TipoRec.field(tiporec::PaqueteN).asInteger();
            pasa = paqueteN == 0;
        }
        // The type is skipped when the limit is on and its PaqueteN is 0 or missing, or when
        // QImpreso has no definition row for it; its lines still step the bar.
        if (!pasa)
            pasa = !QImpreso.locate(tiposd::Tipo, {tipo});

        // Indexed by delivery: only 1 and 2 are filled, index 0 stays empty.
        Totales porEntrega[3];
        for (; !IRecetas.eof() && fTipo.asInteger() == tipo; IRecetas.next()) {
            if (Progreso)
                Progreso->StepIt();
            if (pasa)
                continue;
            const std::int32_t d = fEntrega.asInteger();
            // Example: AEntrega 2 with Acumulado takes deliveries 1 and 2, without it only 2; a
            // delivery outside 1-2 never counts.
            if (d < 1 || d > 2 || (Acumulado ? AEntrega < d : AEntrega != d))
                continue;
            // A package at or above PaqueteN is left out: with PaqueteN 5, packages up to 4 count.
            if (LimitePaqueteN && fPaquete.asInteger() >= paqueteN)
                continue;
            Totales& t = porEntrega[d];
            t.pvp += fPvp.asCurrency() * fEnvases.asInt();
            t.aport += fAport.asCurrency();
            t.aportC += fAportC.asCurrency();
            ++t.lineas;
            if (fOrden.asInteger() == 1)
                ++t.paquetes;
        }
        if (pasa)
            continue;

        // Every definition row of the type, from the one located on.
        for (; !QImpreso.eof() && QImpreso.field(tiposd::Tipo).asInteger() == tipo; QImpreso.next()) {
            Totales t;
            // A definition row with Entrega 0 takes both deliveries summed; 1 or 2 takes that
            // delivery alone.
            switch (QImpreso.field(camposd::Entrega).asInteger()) {
            case 0:
                t = porEntrega[1];
                t += porEntrega[2];
                break;
            case 1: t = porEntrega[1]; break;
            case 2: t = porEntrega[2]; break;
            default: continue; // a delivery outside 0-2 adds nothing
            }
            nrv::Currency v;
            if (!valorDe(QImpreso.field(camposd::Valor).asString(), t, v))
                continue;
            // The box is added to, not overwritten, so several definition rows, of one type or of
            // several, can feed the same box.
            eng::Field& caja = Mt.field(QImpreso.field(camposd::Campo).asString());
            caja.set(caja.asCurrency() + v);
        }
    }
    // Saves the row that was appended or put in edit at the start.
    Mt.post();
}
