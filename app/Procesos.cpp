/*
 * Billing routines that belong to no window: a price correction over every prescription line, the
 * Castrela statement, and the storing of one line. ActualizaPVP asks for the zone and a
 * confirmation, opens the tables, shows progress in FMensaje and lets CorrigePVP walk Recetas in
 * one transaction, reporting through callbacks. Changes are listed on request and written to
 * "dif.log". Factura checks one line against the catalogue and the type table, may open FArticulos
 * to add a missing article, then fills and inserts the line.
 */
#include "app/Procesos.h"

#include "app/Articulos.h"
#include "app/Fondo.h"
#include "common/Clave.h"
#include "common/Config.h"
#include "common/Dialogo.h"
#include "common/Funciones.h"
#include "common/Mensaje.h"
#include "data/Datos.h"
#include "data/DefEnt.h"
#include "data/Espera.h"
#include "data/Estructuras.h"
#include "engine/Database.h"
#include "engine/TableState.h"
#include "listings/EstadilloCastrela.h"
#include "listings/Impreso.h"
#include "listings/Listados.h"
#include "platform/Application.h"
#include "platform/Format.h"
#include "platform/SafeFile.h"
#include "platform/Text1252.h"

#include <QDir>

using namespace campos;

namespace {

// The main menu opens the printed forms and their definitions by their
// global names.
[[maybe_unused]] const TFondo::Creador impreso =
    TFondo::AsignaCarga(QStringLiteral("FImpreso"), &TFondo::CargaForm<&FImpreso>);
[[maybe_unused]] const TFondo::Creador defEnt =
    TFondo::AsignaCarga(QStringLiteral("FDefEnt"), &TFondo::CargaForm<&FDefEnt>);

const QString revisar = QStringLiteral("Revisar PVP");

// Opens the tables ActualizaPVP walks; closes those it opened when done.
struct TablasPVP {
    // The tables this instance opened, closed in that order by the destructor; tables already
    // active are left as found.
    std::vector<eng::Table*> abiertas;
    void abre(eng::Table& t)
    {
        if (t.active())
            return;
        t.open();
        abiertas.push_back(&t);
    }
    ~TablasPVP()
    {
        // Each close is tried on its own, so one failure shows its message and the remaining
        // tables are still closed.
        for (eng::Table* t : abiertas) {
            try {
                t->close();
            } catch (const std::exception&) {
                Aviso(QStringLiteral("Error cerrando ficheros de datos"), QStringLiteral("Error"), {tdAceptar, tdStop});
            }
        }
    }
};

} // namespace

// Paso is called once for every line walked, whether changed, skipped or left alone. Error
// receives the message of a line kept unchanged. Fallo names the line whose storage failed, and
// the exception then goes on to the caller.
TCorreccionPVP CorrigePVP(const std::function<void()>& Paso, const std::function<void(const QString&)>& Error,
                          QString& Fallo)
{
    eng::Table& Recetas = Datos->Recetas;
    eng::Table& Nom = Datos->Nomenclator;
    eng::Table& Tipo = Datos->TipoRec;
    // The fields, looked up once for the whole walk.
    const auto F = [](eng::Table& t, eng::FieldName n) -> eng::Field& { return t.field(n); };
    eng::Field& rTipo = F(Recetas, recetas::TipoReceta);
    eng::Field& rCodigo = F(Recetas, recetas::Codigo);
    eng::Field& rPVP = F(Recetas, recetas::PVP);
    eng::Field& rNombre = F(Recetas, recetas::Nombre);
    eng::Field& rOrden = F(Recetas, recetas::Orden);
    eng::Field& rCicero = F(Recetas, recetas::Cicero);
    eng::Field& rEnvases = F(Recetas, recetas::Envases);
    eng::Field& rTSI = F(Recetas, recetas::TSI);
    eng::Field& rAport = F(Recetas, recetas::Aport);
    eng::Field& rAportC = F(Recetas, recetas::AportC);
    eng::Field& tSnPB = F(Tipo, tiporec::SnPB);
    // The catalogue's prices of an article, by its code.
    const QList<int> clave{F(Nom, nomenclator::Codigo).index()};
    const QList<int> precios{F(Nom, nomenclator::PVP).index(), F(Nom, nomenclator::PVPB).index(),
                             F(Nom, nomenclator::PVPRef).index()};
    // The code looked up, one list refilled on every line.
    QList<eng::Value> codigoBuscado(1);
    // Every line in key order, types and articles by number, whatever a
    // window left on the tables.
    eng::TableState todas(Recetas), tipos(Tipo), catalogo(Nom);
    todas.whole();
    // Only the fields the walk reads or sets: the other columns and the
    // calculated fields stay unread.
    todas.reads({rTipo.name(), rCodigo.name(), rPVP.name(), rNombre.name(), rOrden.name(), rCicero.name(),
                 rEnvases.name(), rTSI.name(), rAport.name(), rAportC.name()});
    tipos.whole();
    catalogo.whole();
    TCorreccionPVP hecho;
    Fallo.clear();
    // One transaction: a line that cannot be stored leaves the month as it was.
    eng::Transaction tx(Datos->BaseDeDatos);
    // tipoEnCurso and primera cache the type lookup: TipoRec is searched again only when a line's
    // type differs from the previous line's.
    std::int32_t tipoEnCurso = 0;
    bool primera = true;
    Recetas.first();
    while (!Recetas.isEmpty() && !Recetas.eof()) {
        const std::int32_t tipo = rTipo.asInteger();
        if (primera || tipo != tipoEnCurso) {
            primera = false;
            tipoEnCurso = tipo;
            // findKey also leaves TipoRec on that type's row, which tSnPB reads below.
            if (!Tipo.findKey({tipo})) {
                // SaltaTipoAusente: the lines of a type the table does not define.
                while (!Recetas.eof() && rTipo.asInteger() == tipo) {
                    Paso();
                    Recetas.next();
                }
                // continue re-tests eof; the next line's different type triggers a new lookup.
                continue;
            }
        }
        const std::int32_t codigo = rCodigo.asInteger();
        // The code as stored; its text only when the catalogue lacks it.
        std::int32_t buscado = codigo;
        codigoBuscado[0] = eng::Value(buscado);
        QList<eng::Value> articulo = Nom.lookup(clave, codigoBuscado, precios);
        if (articulo.isEmpty()) {
            // Example: a 7-digit code 1234567 that is not found is retried as 123456, and a
            // 6-digit code as CalculaCodigoNacional of itself. The retry runs only when either
            // code passes EsCodigoNacional.
            const QString s = QString::number(codigo);
            buscado =
                (s.size() == 6 ? QString::number(Datos->CalculaCodigoNacional(codigo)) : s.left(s.size() - 1)).toInt();
            if (Datos->EsCodigoNacional(buscado) || Datos->EsCodigoNacional(codigo)) {
                codigoBuscado[0] = eng::Value(buscado);
                articulo = Nom.lookup(clave, codigoBuscado, precios);
            }
        }
        if (!articulo.isEmpty()) {
            const nrv::Currency viejo = rPVP.asCurrency();
            // PVPB is used when the type's SnPB flag is set, otherwise PVP; the reference price
            // always comes from PVPRef.
            const nrv::Currency nuevo = (tSnPB.asBool() ? articulo[1] : articulo[0]).toCurrency();
            // Prices equal after RedondeaEuros are left alone, so differences below that rounding
            // are neither counted nor reported.
            if (RedondeaEuros(viejo) != RedondeaEuros(nuevo)) {
                const QString nombre = rNombre.asString();
                const std::int32_t orden = rOrden.asInteger();
                // The line is rebuilt with the fields the contribution calculation uses here;
                // W.Codigo is the code the catalogue matched, which may differ from the stored
                // one.
                TReceta W;
                W.clear();
                W.Cicero = rCicero.asBool();
                W.Envases = rEnvases.asInteger();
                W.TSI = rTSI.asString();
                W.PVP = nuevo;
                W.PVPRef = articulo[2].toCurrency();
                W.Codigo = buscado;
                const QString linea = QStringLiteral("TR: %1 Ord: %2 (%3)  PVP.A.: %4 PVP.N.: %5 Nombre: %6.");
                try {
                    Datos->CalculaAport(W);
                } catch (const nrv::EConvertError& e) {
                    // A health-card key Tsi lacks: this line stays as it was.
                    Error(e.Message());
                    Paso();
                    Recetas.next();
                    continue;
                }
                // Count and report grow before the store. Example: type 5, order 3 gives "TR:   5
                // Ord:  3 (…", with the type right-aligned in 3 places and the order in 2.
                ++hecho.Cuenta;
                hecho.Reporte << linea.arg(tipo, 3).arg(orden, 2).arg(codigo).arg(
                    nrv::FormatCurr(Config->MonedaFormato, viejo), nrv::FormatCurr(Config->MonedaFormato, W.PVP),
                    nombre);
                try {
                    Recetas.edit();
                    rPVP.set(W.PVP);
                    rAport.set(W.Aport);
                    rAportC.set(W.AportC);
                    Recetas.post();
                } catch (const std::exception&) {
                    // An edit still open is cancelled before the rethrow, leaving Recetas in
                    // browse state.
                    if (Recetas.state() != eng::DataSet::Browse)
                        Recetas.cancel();
                    Fallo = QStringLiteral("Error actualizando receta: TR: ") + QString::number(tipo) +
                            QStringLiteral(" Or: ") + QString::number(orden) + QStringLiteral(" (") +
                            QString::number(codigo) + QStringLiteral(") ") + nombre + QLatin1Char('.');
                    throw;
                }
            }
        }
        Paso();
        Recetas.next();
    }
    // The commit comes only after the last line; any exception before it leaves tx uncommitted.
    tx.commit();
    return hecho;
}

void ActualizaPVP()
{
    // Either refusal, zone or confirmation, returns before any table is opened.
    if (!PideZona(QStringLiteral("Revisa PVP")))
        return;
    if (Aviso(QStringLiteral("Este proceso corrige el P.V.P. de las recetas facturadas con datos del "
                             "Nomenclator\n\r¿Desea continuar?"),
              revisar, {tdSiNo, tdInterrogacion}) != nrv::mrYes)
        return;
    eng::Table& Recetas = Datos->Recetas;
    eng::Table& Nom = Datos->Nomenclator;
    eng::Table& Tipo = Datos->TipoRec;
    // tablas outlives every return below, so the tables it opened are closed at the very end,
    // after any listing; Tsi is opened along with the three walked tables.
    TablasPVP tablas;
    try {
        tablas.abre(Nom);
        tablas.abre(Recetas);
        tablas.abre(Tipo);
        tablas.abre(Datos->Tsi);
    } catch (const std::exception&) {
        Aviso(QStringLiteral("No se han podido abrir los ficheros de datos"), QStringLiteral("Error Apertura"),
              {tdAceptar, tdStop});
        return;
    }
    if (!FMensaje)
        nrv::Application->CreateForm(FMensaje);
    FMensaje->Show();
    // The maximum comes from Datos->NumeroRegistros(), while CorrigePVP steps once per Recetas
    // line.
    FMensaje->ProgressBar->SetMax(Datos->NumeroRegistros());
    FMensaje->ProgressBar->SetStep(1);
    FMensaje->Mensaje(QStringLiteral("Actualizando PVP..."));

    // The counter lives in the lambda, so every 256th call goes through FMensaje and the rest step
    // the bar only.
    const auto paso = [pasos = 0]() mutable {
        // Painting every line would cost more than the line itself.
        if (++pasos % 256 == 0)
            FMensaje->StepIt();
        else
            FMensaje->ProgressBar->StepIt();
    };
    const auto error = [](const QString& texto) { Aviso(texto, QStringLiteral("Error"), {tdAceptar, tdStop}); };
    TCorreccionPVP hecho;
    QString fallo;
    try {
        hecho = CorrigePVP(paso, error, fallo);
    } catch (const std::exception& e) {
        FMensaje->Close();
        // Fallo is filled only for a failed store; any other exception falls back to its what()
        // text.
        if (fallo.isEmpty())
            fallo = QString::fromUtf8(e.what());
        Aviso(fallo + QStringLiteral("\n\rNo se ha modificado ninguna receta"), QStringLiteral("Error"),
              {tdAceptar, tdStop});
        return;
    }
    const int cuenta = hecho.Cuenta;
    const QStringList& reporte = hecho.Reporte;
    FMensaje->Close();
    if (cuenta > 0) {
        if (Aviso(QStringLiteral("Corrección finalizada\n\r") + QString::number(cuenta) +
                      QStringLiteral(" recetas modificadas\n\r¿Desea ver los cambios?"),
                  revisar, {tdSiNo}) == nrv::mrYes)
            CreaFListados()->Listado(QStringLiteral("LISTADO DE ARTÍCULOS CORREGIDOS"), reporte);
    } else {
        Aviso(QStringLiteral("Corrección finalizada\n\rNo se han detectado diferencias"), revisar, {tdAceptar});
    }
    // The report is written even when empty, as Windows-1252 text with CRLF line ends, to
    // "dif.log" in the current directory.
    QByteArray bytes;
    for (const QString& l : reporte)
        bytes += nrv::toCp1252Lossy(l) + "\r\n";
    nrv::WriteFileSafely(QDir::current().filePath(QStringLiteral("dif.log")), bytes);
}

void ImprimeEstadilloCastrela(std::int32_t Mes, std::int32_t Entrega)
{
    TEspera espera;
    // The listing for Mes and Entrega runs only after the zone is granted.
    if (!PideZona(QStringLiteral("Estadillo Castrela")))
        return;
    CreaFEstCastrela()->Listado(Mes, Entrega);
}

// Returns rfFacturado only after the insert commits; rfNoFacturable, rfPVP and rfError return
// before anything is written, some after a message. R.TipoReceta is read from Recetas' current
// row, even for a new line.
TResFactura Factura(TReceta& R, bool Nueva)
{
    eng::Table& Recetas = Datos->Recetas;
    eng::Table& Nom = Datos->Nomenclator;
    eng::Table& Tipo = Datos->TipoRec;
    R.TipoReceta = Recetas.field(recetas::TipoReceta).asInteger();
    // The billing rules read the line's type from the current TipoRec row.
    if (Tipo.isEmpty() || Tipo.field(tiporec::TipoReceta).asInteger() != R.TipoReceta)
        Tipo.findKey({R.TipoReceta});
    QString s = QString::number(R.Codigo);
    // c7 is computed for 6-digit codes only and stays 0 for any other length.
    const std::int32_t c7 = s.size() == 6 ? Datos->CalculaCodigoNacional(R.Codigo) : 0;

    // Special lines skip the catalogue: they need only be billable and carry a non-zero price.
    if (Datos->EsEspecial(R)) {
        if (!Datos->EsFacturable(R))
            return rfNoFacturable;
        if (R.PVP == nrv::Currency())
            return rfPVP;
    } else {
        bool nacional = true;
        // A 6-digit code is accepted when it or its computed form passes EsCodigoNacional, a
        // 7-digit code when it passes itself; codes of any other length pass this check.
        if (s.size() == 6)
            nacional = Datos->EsCodigoNacional(R.Codigo) || Datos->EsCodigoNacional(c7);
        else if (s.size() == 7)
            nacional = Datos->EsCodigoNacional(R.Codigo);
        if (!nacional) {
            Aviso(QStringLiteral("No es Código Nacional\r\n(") + s + QLatin1Char(')'),
                  QStringLiteral("Articulo no aceptado"), {tdAceptar});
            return rfNoFacturable;
        }
        // From here a 6-digit code is kept in its computed form in R, but the catalogue is first
        // searched with the code as typed.
        if (s.size() == 6)
            R.Codigo = c7;
        bool hallado = Nom.findKey({s.toInt()});
        if (!hallado) {
            s = s.size() == 6 ? QString::number(c7) : s.left(s.size() - 1);
            if (Datos->EsCodigoNacional(s.toInt()))
                hallado = Nom.findKey({s.toInt()});
        }
        if (!hallado) {
            // A missing article is refused outright for class '5' lines, or when
            // Config->Bloqueado5 is off. Otherwise the user may add it through FArticulos, and the
            // line goes on only if that form reports it accepted.
            if (R.Clase == '5' || !Config->Bloqueado5) {
                Aviso(QStringLiteral("Este código no se puede utilizar en este tipo de receta"),
                      QStringLiteral("Introducción"), {tdAceptar, tdExclamacion});
                return rfError;
            }
            if (Aviso(QStringLiteral("Articulo ") + s + QStringLiteral(" no encontrado\n\r¿Desea darlo de alta?"),
                      QStringLiteral("Alta de articulos"), {tdSiNo}) != nrv::mrYes)
                return rfError;
            if (!FArticulos)
                nrv::Application->CreateForm(FArticulos);
            FArticulos->Add(R.Codigo);
            FArticulos->ShowModal();
            if (!FArticulos->Aceptado())
                return rfError;
        }
    }

    // Billability is checked again for every line, special lines included.
    if (!Datos->EsFacturable(R))
        return rfError;
    // An edited line keeps its package, order, delivery and TAIR from the stored row; a new one
    // keeps what the caller set in R.
    if (!Nueva) {
        R.Paquete = Recetas.field(recetas::Paquete).asInteger();
        R.Orden = Recetas.field(recetas::Orden).asInteger();
        R.Entrega = Recetas.field(recetas::Entrega).asInteger();
        R.TAIR = Recetas.field(recetas::TAIR).asString();
    }
    // RellenaReceta ends with CalculaAport.
    if (R.Especial)
        Datos->CalculaAportEsp(R);
    else
        Datos->RellenaReceta(R, true);
    // The insert has its own transaction; if InsertaReceta throws, the commit is skipped and the
    // exception reaches the caller.
    eng::Transaction tx(Datos->BaseDeDatos);
    Datos->InsertaReceta(R, Nueva);
    tx.commit();
    return rfFacturado;
}
