// The college file window's reading side: "&Lee Disco" reads a college file
// back into the current month (and, on request, a validation file into the
// validation history), "&Compara Disco" compares a college file with the
// stored lines and lists what differs.
//
// The lines are read by the layouts of data/FicheroColegio.h (their CR LF
// or LF stripped); the first line decides whether the label columns count.
// A line that does not read, a line of another pharmacy, a line whose
// prescription the month already holds, or a record that cannot be stored
// stops the whole file: nothing of it stays, and the message names the
// line.
#include "app/DiscoQel.h"

#include "app/DlgDif.h"
#include "common/Config.h"
#include "common/Mensaje.h"
#include "data/Avisos.h"
#include "data/Datos.h"
#include "data/Espera.h"
#include "data/Estructuras.h"
#include "data/FicheroColegio.h"
#include "engine/Query.h"
#include "engine/Table.h"
#include "engine/TableState.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionText.h"
#include "platform/FileNames.h"
#include "platform/Format.h"

#include <QDir>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <climits>
#include <optional>
#include <unordered_map>

using namespace campos;

namespace {

const QString kErrorLectura = QStringLiteral("Error leyendo el fichero del Colegio");
const QString kErrorComparacion = QStringLiteral("Error comparando el fichero del Colegio");
const TTDialogos kStop{tdAceptar, tdStop};
using colegio::ELinea;

// The message part that tells where and why a file did not read.
QString detalle(const std::exception& e)
{
    return QStringLiteral("\r\n") + nrv::ExceptionText(e);
}

// Puts "Línea N: " in front of the reason, keeping EErrorNF apart.
[[noreturn]] void conLinea(const QString& fichero, int n, const std::exception& e)
{
    const QString motivo = nrv::ExceptionText(e);
    QString t =
        (fichero.isEmpty() ? QStringLiteral("Línea %1: ") : fichero + QStringLiteral("línea %1: ")).arg(n) + motivo;
    if (!t.endsWith(u'.'))
        t += u'.';
    if (dynamic_cast<const EErrorNF*>(&e))
        throw EErrorNF(t);
    throw nrv::Exception(t);
}

// A line's key (type, bundle, order, code) as one number, for the values
// a file's columns can hold (3, 3, 2 and 7 digits); -1 for any other, which
// no file line has.
qint64 clave(qint64 tipo, qint64 paquete, qint64 orden, qint64 codigo)
{
    if (tipo < 0 || tipo > 999 || paquete < 0 || paquete > 999 || orden < 0 || orden > 99 || codigo < 0 ||
        codigo > 9999999)
        return -1;
    return ((tipo * 1000 + paquete) * 100 + orden) * 10000000 + codigo;
}

struct Guardada {
    nrv::Currency pvp;
    QString tair;
    QString nreceta;
};

qint64 receta(std::int64_t tipo, std::int64_t paquete, std::int64_t orden)
{
    return (tipo << 40) | ((paquete & 0xFFFFF) << 20) | (orden & 0xFFFFF);
}

// The numbers of fields of t.
QList<int> numeros(eng::DataSet& t, std::initializer_list<eng::FieldName> nombres)
{
    QList<int> n;
    for (const eng::FieldName& c : nombres)
        n << t.field(c).index();
    return n;
}

// The catalogue's code, and the fields a line takes from its article.
QList<int> codigoArticulo(eng::DataSet& t)
{
    return numeros(t, {nomenclator::Codigo});
}
QList<int> camposArticulo(eng::DataSet& t)
{
    return numeros(t, {nomenclator::Nombre, nomenclator::Familia, nomenclator::Cicero, nomenclator::Situacion});
}

} // namespace

// What a read or a comparison knows of the stored lines.
struct TFDiscoQel::Lectura {
    // Prescriptions (type, bundle, order) stored before the read.
    QSet<qint64> recetas;
    // The first stored line of each key, in key order.
    std::unordered_map<qint64, Guardada> lineas;
    // The lines read go straight into Recetas.
    std::optional<TDatos::TAltaRecetas> alta;
    // The catalogue's code and the fields a line takes from its article
    // (name, family, Cicero mark, situation), by number.
    QList<int> codigo, articulo;
    // The type's number in TipoRec, and the delivery the lines go to.
    eng::Field* tipo = nullptr;
    std::int32_t entrega = 0;
};

QString TFDiscoQel::EligeFichero()
{
    return nrv::GetOpenFileName(QString(), nrv::fromWindowsPath(Config->cDisco),
                                QStringLiteral("Fichero Colegio|CD*.*"));
}

qsizetype TFDiscoQel::RecorreLineas(colegio::TLineas& Lineas, const QString& Donde, bool PuedeVaciar,
                                    const std::function<void(QByteArrayView)>& Primera,
                                    const std::function<void(QByteArrayView)>& Cada)
{
    tamFichero_ = Lineas.Tamano();
    qsizetype n = 0;
    QByteArrayView l;
    for (;; ++n) {
        try {
            if (!Lineas.Siguiente(l))
                break;
            if (n == 0) {
                // About one step a line.
                ProgressBar->SetMax(int(std::clamp<qint64>(tamFichero_ / (l.size() + 2), 1, INT_MAX)));
                ProgressBar->SetPosition(0);
                ProgressBar->SetStep(1);
                repaint();
                if (Primera)
                    Primera(l);
            }
            Cada(l);
        } catch (const std::exception& e) {
            conLinea(Donde, int(n + 1), e);
        }
        ProgressBar->StepIt();
    }
    if (n == 0 && !PuedeVaciar)
        throw nrv::Exception(QStringLiteral("El fichero está vacío."));
    return n;
}

QString TFDiscoQel::ClaveDiferencia(const TReceta& Receta)
{
    return QStringLiteral("%1,%2,%3,%4,")
        .arg(Receta.TipoReceta)
        .arg(Receta.Paquete)
        .arg(Receta.Orden)
        .arg(Receta.Codigo);
}

void TFDiscoQel::LeeLineaR(QByteArrayView Linea, TReceta& Receta, bool Claves)
{
    Receta.clear();
    if (colegio::Farmacia(Linea) != Config->NumeroFarmacia) {
        Aviso(QStringLiteral("El número de farmacia no coincide."), QStringLiteral("Error: Lectura del Disco"), kStop);
        throw EErrorNF(QStringLiteral("El número de farmacia no coincide"));
    }
    colegio::LeeLinea(Linea, corto_, Receta, Claves);
}

void TFDiscoQel::GuardaReceta(TReceta& Receta)
{
    TDatos& d = *Datos;
    Receta.Entrega = lectura_ ? lectura_->entrega : nrv::StrToIntDef(EEntrega->text(), 0);
    // The article's fields by one lookup of the code (or of the code without
    // its check digit), the cursor left where it is.
    const QList<int> codigo = lectura_ ? lectura_->codigo : codigoArticulo(d.Nomenclator);
    const QList<int> delArticulo = lectura_ ? lectura_->articulo : camposArticulo(d.Nomenclator);
    QList<eng::Value> art = d.Nomenclator.lookup(codigo, {Receta.Codigo}, delArticulo);
    if (art.isEmpty())
        art = d.Nomenclator.lookup(codigo, {Receta.Codigo / 10}, delArticulo);
    const bool articulo = !art.isEmpty();
    // Lines come type by type: the type's row is often the current one (by
    // number: LeeDisco holds the table's whole view).
    eng::Table& tipos = d.TipoRec;
    eng::Field& tipo = lectura_ && lectura_->tipo ? *lectura_->tipo : tipos.field(tiporec::TipoReceta);
    const bool hayTipo = (!tipos.isEmpty() && tipo.asInt() == Receta.TipoReceta) || tipos.findKey({Receta.TipoReceta});
    if (!hayTipo)
        return;
    if (lectura_ && lectura_->recetas.contains(receta(Receta.TipoReceta, Receta.Paquete, Receta.Orden)))
        throw ELinea(QStringLiteral("la receta del tipo %1, paquete %2, orden %3 ya está grabada en el mes actual")
                         .arg(Receta.TipoReceta)
                         .arg(Receta.Paquete)
                         .arg(Receta.Orden));
    if (d.EsEspecial(Receta)) {
        d.CalculaAportEsp(Receta);
    } else if (articulo) {
        // As RellenaReceta(Receta, false) fills it from the article's row.
        Receta.Nombre = art[0].toString();
        Receta.Familia = std::int32_t(art[1].toInt());
        Receta.Cicero = art[2].toBool();
        Receta.Situacion = art[3].toString().left(1);
        d.CalculaAport(Receta);
    }
    // A new line, its label number read from the file kept too.
    if (lectura_ && lectura_->alta) {
        lectura_->alta->Anade(Receta);
        return;
    }
    d.InsertaReceta(Receta, true);
    if (!Receta.NReceta.isEmpty()) {
        d.Recetas.edit();
        d.Recetas.field(recetas::NReceta).set(Receta.NReceta.str());
        d.Recetas.post();
    }
}

void TFDiscoQel::LeeDisco(const QString& Fichero)
{
    TEspera espera;
    const auto fin = qScopeGuard([barra = ProgressBar] { barra->SetPosition(0); });
    colegio::TLineas lineas(Fichero);

    TDatos& d = *Datos;
    Lectura lectura;
    {
        eng::Query q(d.BaseDeDatos);
        q.setSql(QStringLiteral("SELECT DISTINCT TipoReceta, Paquete, Orden FROM recetas"));
        q.forEachRow([&](const QList<eng::Value>& v) {
            lectura.recetas.insert(receta(v.at(0).toInt(), v.at(1).toInt(), v.at(2).toInt()));
        });
    }
    lectura.codigo = codigoArticulo(d.Nomenclator);
    lectura.articulo = camposArticulo(d.Nomenclator);
    // Types by number and every article, whatever a window left on them;
    // put back at the end.
    eng::TableState tipos(d.TipoRec), articulos(d.Nomenclator);
    tipos.whole();
    articulos.whole();
    lectura.tipo = d.TipoRec.findField(tiporec::TipoReceta);
    const auto usa = qScopeGuard([this] { lectura_ = nullptr; });
    lectura_ = &lectura;

    const std::int32_t entrega = nrv::StrToIntDef(EEntrega->text(), 0);
    lectura.entrega = entrega;
    lectura.alta.emplace(d);
    try {
        eng::Transaction tr(d.BaseDeDatos);
        TReceta r;
        RecorreLineas(
            lineas, QString(), false, [this](QByteArrayView primera) { corto_ = colegio::CortoAlLeer(primera); },
            [&](QByteArrayView l) {
                LeeLineaR(l, r);
                GuardaReceta(r);
            });
        tr.commit();
    } catch (...) {
        // The cursor may rest on a row the rollback took away.
        if (d.Recetas.active())
            d.Recetas.first();
        throw;
    }
    // The lines went in beside the cursor: its grids read them now.
    d.Recetas.refresh();
    ProgressBar->SetPosition(ProgressBar->Max());
    CalculaRecetas(Config->Mes, entrega);
    Config->Entrega = entrega;
}

void TFDiscoQel::LeeDiscovali(const QString& Fichero)
{
    TEspera espera;
    const auto fin = qScopeGuard([this] {
        ProgressBar->SetPosition(0);
        TvalidarecH.reset();
    });
    colegio::TLineas lineas(Fichero);

    eng::Database& db = Datos->BaseDeDatos;
    TvalidarecH = std::make_unique<eng::Table>(db, QStringLiteral("validarecH.DB"));
    eng::Table& h = *TvalidarecH;
    h.open();
    // The records already in the history, each as its file line, as often
    // as it is there: the same check read again is not added twice.
    QHash<QByteArray, int> guardadas;
    for (h.first(); !h.eof(); h.next()) {
        try {
            ++guardadas[colegio::EscribeLineavalirec(h)];
        } catch (const nrv::Exception&) {
            // A record the file could not hold is never in one.
        }
    }

    eng::Transaction tr(db);
    RecorreLineas(lineas, QStringLiteral("Fichero de validación, "), true, {}, [&](QByteArrayView l) {
        try {
            const colegio::TValidacion v = colegio::LeeLineavali(l);
            auto& ya = guardadas[l.toByteArray()];
            if (ya > 0) {
                --ya;
                return;
            }
            h.append();
            const std::pair<eng::FieldName, eng::Value> campos[] = {
                {valida::Receta, v.Receta},       {valida::Presc, v.Presc},   {valida::Gpresc, v.Gpresc},
                {valida::Pvppresc, v.Pvppresc},   {valida::Medica, v.Medica}, {valida::Gmedica, v.Gmedica},
                {valida::Pvpmedica, v.Pvpmedica}, {valida::Fecha, v.Fecha},   {valida::Periodo, v.Periodo},
                {valida::Valido, v.Valido}};
            for (const auto& [campo, valor] : campos)
                h.field(campo).set(valor);
            h.post();
        } catch (...) {
            if (h.state() == eng::DataSet::Insert)
                h.cancel();
            throw;
        }
    });
    tr.commit();
}

void TFDiscoQel::ComparaReceta(const TReceta& Receta, std::vector<TDiferencia>& Diferencias)
{
    TDiferencia d{Receta.TipoReceta, Receta.Paquete, Receta.Orden, Receta.Codigo, {}, {}, {}};
    const auto it = lectura_->lineas.find(clave(Receta.TipoReceta, Receta.Paquete, Receta.Orden, Receta.Codigo));
    if (it == lectura_->lineas.end()) {
        d.Campo = QStringLiteral("No se encuentra");
        Diferencias.push_back(d);
        return;
    }
    const Guardada& g = it->second;
    // The stored price as the writer puts it in the file.
    const QChar moneda = QLatin1Char(Receta.Moneda);
    const qint64 leido = Receta.PVP.raw() / (moneda == u'E' ? 100 : nrv::Currency::Scale);
    if (colegio::PrecioDisco(g.pvp, moneda) != leido) {
        d.Campo = QStringLiteral("Distinto PVP");
        d.Datos = nrv::FormatCurr(Config->MonedaFormato, g.pvp);
        d.Fichero = nrv::CurrToStr(Receta.PVP);
        Diferencias.push_back(d);
    }
    if (corto_)
        return;
    if (g.tair != Receta.TAIR.str()) {
        d.Campo = QStringLiteral("T.A.I.R.");
        d.Datos = g.tair;
        d.Fichero = Receta.TAIR.str();
        Diferencias.push_back(d);
    }
    if (g.nreceta != Receta.NReceta.str()) {
        d.Campo = QStringLiteral("Nº receta");
        d.Datos = g.nreceta;
        d.Fichero = Receta.NReceta.str();
        Diferencias.push_back(d);
    }
}

bool TFDiscoQel::ComparaDisco(const QString& Fichero)
{
    TEspera espera;
    const auto fin = qScopeGuard([barra = ProgressBar] { barra->SetPosition(0); });
    colegio::TLineas lineas(Fichero);

    TDatos& d = *Datos;
    Lectura lectura;
    {
        eng::Query q(d.BaseDeDatos);
        q.setSql(QStringLiteral("SELECT TipoReceta, Paquete, Orden, Codigo, PVP, TAIR, NReceta FROM recetas "
                                "ORDER BY TipoReceta, Paquete, Orden, SOrden"));
        q.forEachRow([&](const QList<eng::Value>& v) {
            const qint64 k = clave(v.at(0).toInt(), v.at(1).toInt(), v.at(2).toInt(), v.at(3).toInt());
            if (k >= 0)
                lectura.lineas.try_emplace(k, Guardada{v.at(4).toCurrency(), v.at(5).toString(), v.at(6).toString()});
        });
    }
    const auto usa = qScopeGuard([this] { lectura_ = nullptr; });
    lectura_ = &lectura;

    std::vector<TDiferencia> diferencias;
    TReceta r;
    const qsizetype leidas = RecorreLineas(
        lineas, QString(), false, [this](QByteArrayView primera) { corto_ = colegio::CortoAlComparar(primera); },
        [&](QByteArrayView l) {
            // The comparison needs neither the key nor the prescription number.
            LeeLineaR(l, r, false);
            ComparaReceta(r, diferencias);
        });

    // Every line of the delivery has its line in the file.
    constexpr eng::FieldName nLineas{u"nLineas"};
    eng::Query q(d.BaseDeDatos);
    q.setSql(QStringLiteral("SELECT count(*) AS nLineas FROM recetas WHERE Entrega = :Entrega"));
    q.setParam(QStringLiteral("Entrega"), nrv::StrToIntDef(EEntrega->text(), 0));
    q.open();
    const qint64 guardadas = q.isEmpty() ? 0 : q.field(nLineas).asInt();
    q.close();
    if (leidas != guardadas)
        diferencias.push_back({0, 0, 0, 0, QStringLiteral("Faltan recetas"), {}, {}});

    if (diferencias.empty())
        return true;
    if (nrv::MessageBox(QStringLiteral("El fichero de recetas contiene errores.\n\r¿Desea revisar las diferencias?"),
                        QStringLiteral("Diferencias"), nrv::MB_YESNO | nrv::MB_ICONQUESTION) == nrv::IDYES) {
        TDlgDiferencias* dlg = CreaDlgDiferencias();
        dlg->Diferencias = std::move(diferencias);
        dlg->ShowModal();
    }
    return false;
}

void TFDiscoQel::BLeeClick()
{
    int n = 0;
    if (!EntregaDeLaVentana(n))
        return;
    if (Datos->HayEntrega(n)) {
        Aviso(QStringLiteral("El mes actual ya contiene datos de esa entrega"), QStringLiteral("Leer disco"), kStop);
        return;
    }
    PonEstado(QStringLiteral("Leyendo fichero de recetas..."));
    try {
        const QString fichero = EligeFichero();
        if (fichero.isEmpty())
            return;
        {
            Ocupado ocupado(this);
            LeeDisco(fichero);
        }
        PEstado->setText(QStringLiteral("Fichero de recetas leido."));
        if (Aviso(QStringLiteral("¿Desea buscar e importar validaciones?"), QStringLiteral("Disco Colegio"),
                  {tdSiNo, tdInterrogacion}) == nrv::mrYes) {
            const QString vali = EligeFichero();
            if (!vali.isEmpty()) {
                Ocupado ocupado(this);
                LeeDiscovali(vali);
            }
        }
        PonEstado(PEstado->text());
    } catch (const std::exception& e) {
        Aviso(kErrorLectura + detalle(e), QStringLiteral("Error"), kStop);
        PonEstado(QStringLiteral("Se ha producido un error."));
    }
}

void TFDiscoQel::BComparaClick()
{
    PonEstado(QStringLiteral("Comparando fichero de recetas..."));
    const auto vuelve = qScopeGuard([dir = QDir::currentPath()] { QDir::setCurrent(dir); });
    try {
        const QString fichero = EligeFichero();
        if (fichero.isEmpty())
            return;
        bool correcto = false;
        {
            Ocupado ocupado(this);
            correcto = ComparaDisco(fichero);
        }
        if (correcto) {
            nrv::MessageBox(QStringLiteral("El fichero de recetas es correcto"), QStringLiteral("Compara disco"),
                            nrv::MB_OK | nrv::MB_ICONINFORMATION);
            PonEstado(QStringLiteral("Fichero de recetas correcto."));
        } else {
            PonEstado(QStringLiteral("Fichero de recetas no coincide."));
        }
    } catch (const std::exception& e) {
        nrv::MessageBox(kErrorComparacion + detalle(e), QStringLiteral("Error"), nrv::MB_OK);
        PonEstado(QStringLiteral("Se ha producido un error."));
    }
}
