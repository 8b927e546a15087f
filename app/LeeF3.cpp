#include "app/LeeF3.h"

#include "app/Fondo.h"
#include "common/Funciones.h"
#include "data/Datos.h"
#include "data/Estructuras.h"
#include "engine/DbfFile.h"
#include "engine/Query.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/FormKit.h"
#include "platform/Format.h"
#include "platform/Text1252.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

using namespace campos;

QPointer<TFLeeF3> FLeeF3;

namespace {

// The main menu opens the window by its global name.
[[maybe_unused]] const TFondo::Creador registrado =
    TFondo::AsignaCarga(QStringLiteral("FLeeF3"), &TFondo::CargaForm<&FLeeF3>);

// Pending messages (a press of "Salir", the window's paint) are processed
// when this many milliseconds have passed since the last time; the clock
// is read every kCadaFilas rows.
constexpr qint64 kCadaMs = 25;
constexpr int kCadaFilas = 16;
// The bar moves when the rows read since it last moved are this part of
// the whole (finer than any bar can show), or one row for small files.
constexpr int kPasosBarra = 1000;

// The fields of the old files that the import reads: FACAR's lines and
// FACRE's groups.
namespace lineasF3 {
constexpr eng::FieldName TIPOV{u"FACTVTIPOV"}, NGRUP{u"FACARNGRUP"}, PERIO{u"FACARPERIO"}, NORD{u"FACARNORD"},
    NOM{u"FACATNOM"}, PVP{u"FACATPVP"}, UNI{u"FACARUNI"}, APORT{u"FACARAPORT"}, CODFA{u"FACARCODFA"};
} // namespace lineasF3
namespace gruposF3 {
constexpr eng::FieldName NGRUP{u"FACARNGRUP"}, PERIO{u"FACARPERIO"}, TIPOV{u"FACTVTIPOV"}, NUMEN{u"FACRENUMEN"};
} // namespace gruposF3

// The fields used, by their position in the record.
struct CamposFacar {
    int tipov, ngrup, perio, nord, nom, pvp, uni, aport, codfa;
    QList<int> todos() const { return {tipov, ngrup, perio, nord, nom, pvp, uni, aport, codfa}; }
};
struct CamposFacre {
    int ngrup, perio, tipov, numen;
};

int campo(const eng::DbfFile& f, const eng::FieldName& nombre)
{
    const int i = f.fieldIndex(nombre);
    if (i < 0)
        throw nrv::Exception(QStringLiteral("Falta el campo %1 en %2").arg(QString(nombre), f.path()));
    return i;
}

// The group row's key: period, prescription type and group.
QString claveGrupo(const QString& perio, qint64 tipo, const QString& grupo)
{
    return perio + QLatin1Char('|') + QString::number(tipo) + QLatin1Char('|') + grupo;
}

// "mm/19yy" of a period "mm?yy"; years below 50 are 20yy.
QString textoMes(const QString& perio)
{
    const QString yy = perio.mid(3, 2);
    bool ok = false;
    const int y = yy.toInt(&ok);
    return perio.left(2) + (ok && yy.size() == 2 && y < 50 ? QStringLiteral("/20") : QStringLiteral("/19")) + yy;
}

// A whole number of an amount for the reject line: half away from zero.
QString entero(double v, int ancho)
{
    return QStringLiteral("%1").arg(qint64(std::llround(v)), ancho);
}

// The rows of one period, in file order.
struct Grupo {
    QString perio;
    QString texto;
    std::vector<quint32> filas;
};

// Raised by the import loop when "Salir" was pressed.
struct Cancelacion {};

// Puts the rows of each month into the history; see the unit's header.
class Importador {
public:
    Importador(TFLeeF3& f, const CamposFacar& c, QHash<QString, QString> entregas, QSet<int> meses, int total)
        : f_(f), c_(c), entregas_(std::move(entregas)), meses_(std::move(meses)), h_(Datos->RecetasH),
          paso_(qMax(1, total / kPasosBarra))
    {
        defs_ = h_.fieldDefs();
        const QList<eng::FieldDef>& defs = defs_;
        auto pos = [&defs](eng::FieldName nombre) {
            for (int i = 0; i < defs.size(); ++i)
                if (defs[i].name.compare(nombre.view(), Qt::CaseInsensitive) == 0)
                    return i;
            throw nrv::Exception(QStringLiteral("Falta el campo %1 del histórico").arg(nombre.view()));
        };
        iMes_ = pos(recetash::Mes);
        iTipo_ = pos(recetash::TipoReceta);
        iPaquete_ = pos(recetash::Paquete);
        iOrden_ = pos(recetash::Orden);
        iCodigo_ = pos(recetash::Codigo);
        iNombre_ = pos(recetash::Nombre);
        iPVP_ = pos(recetash::PVP);
        iEnvases_ = pos(recetash::Envases);
        iEntrega_ = pos(recetash::Entrega);
        iAport_ = pos(recetash::Aport);
        iMoneda_ = pos(recetash::Moneda);
        reloj_.start();
    }

    // Status, and the month's transaction unless the history held it.
    void empieza(const Grupo& g)
    {
        termina();
        texto_ = g.texto;
        f_.LEstado->setText(QStringLiteral("Leyendo mes: ") + texto_);
        f_.LEstado->repaint();
        mes_.reset();
        try {
            mes_ = StrAMes(texto_);
        } catch (const EFormatoMes&) {
            // Every row of the period is rejected.
        }
        salta_ = mes_ && meses_.contains(*mes_);
        if (salta_) {
            f_.LEstado->setText(QStringLiteral("El mes ") + texto_ + QStringLiteral(" ya tiene datos"));
            f_.LEstado->repaint();
            return;
        }
        tr_.emplace(Datos->BaseDeDatos);
    }

    void fila(const QList<eng::Value>& v, const QList<eng::DbfUnreadable>& malos)
    {
        if (++filas_ - mostradas_ >= paso_) {
            mostradas_ = filas_;
            f_.ProgressBar->setValue(filas_);
        }
        atiende();
        if (salta_)
            return;
        if (!malos.isEmpty() && usaAlguno(malos)) {
            rechaza(v, malos);
            return;
        }
        try {
            if (!mes_)
                throw EFormatoMes(QStringLiteral("Mes no válido"));
            const qint64 tipo = v[c_.tipov].toInt();
            const QString grupo = v[c_.ngrup].toString();
            const QString& entrega = entregaDe(v, tipo, grupo);
            // A new row each time (the table keeps the last one it stored);
            // the amounts in the kind their fields store.
            QList<eng::Value> valores(defs_.size());
            valores[iMes_] = *mes_;
            valores[iTipo_] = tipo > 900 ? tipo % 900 : tipo;
            valores[iPaquete_] = nrv::StrToInt(grupo);
            valores[iOrden_] = nrv::StrToInt(v[c_.nord].toString());
            valores[iCodigo_] = nrv::StrToInt(v[c_.codfa].toString());
            valores[iNombre_] = v[c_.nom];
            valores[iPVP_] = eng::coerce(v[c_.pvp].toDouble(), defs_[iPVP_]);
            valores[iEnvases_] = v[c_.uni].toInt();
            valores[iEntrega_] = entrega.isEmpty() ? 0 : nrv::StrToInt(entrega);
            valores[iAport_] = eng::coerce(v[c_.aport].toDouble(), defs_[iAport_]);
            valores[iMoneda_] = moneda_;
            h_.insertRow(valores);
        } catch (const nrv::EConvertError&) {
            rechaza(v, malos);
        } catch (const EFormatoMes&) {
            rechaza(v, malos);
        } catch (const eng::EDatabaseError& e) {
            if (e.kind() != eng::ErrKind::KeyViolation && e.kind() != eng::ErrKind::Conversion)
                throw;
            rechaza(v, malos);
        }
    }

    // Processes pending messages when their time has come; a press of
    // "Salir" stops the import at once.
    void atiende(bool ahora = false)
    {
        if (ahora || (++vistas_ % kCadaFilas == 0 && reloj_.hasExpired(kCadaMs))) {
            nrv::Application->ProcessMessages();
            reloj_.start();
        }
        if (f_.Cancelado)
            throw Cancelacion{};
    }

    // Commits the month in progress.
    void termina()
    {
        if (tr_) {
            tr_->commit();
            tr_.reset();
        }
    }

    int filas() const { return filas_; }

private:
    // The delivery of the row's group in FACRE ("" without one); the lines
    // of a group follow each other, so the last one found is kept.
    const QString& entregaDe(const QList<eng::Value>& v)
    {
        return entregaDe(v, v[c_.tipov].toInt(), v[c_.ngrup].toString());
    }
    const QString& entregaDe(const QList<eng::Value>& v, qint64 tipo, const QString& grupo)
    {
        const QString perio = v[c_.perio].toString();
        if (!hayGrupo_ || tipo != tipoGrupo_ || grupo != grupo_ || perio != perioGrupo_) {
            hayGrupo_ = true;
            perioGrupo_ = perio;
            tipoGrupo_ = tipo;
            grupo_ = grupo;
            entregaGrupo_ = entregas_.value(claveGrupo(perio, tipo, grupo));
        }
        return entregaGrupo_;
    }

    // Whether a field that does not read is one the import uses.
    bool usaAlguno(const QList<eng::DbfUnreadable>& malos) const
    {
        for (const eng::DbfUnreadable& m : malos)
            for (int c : c_.todos())
                if (m.field == c)
                    return true;
        return false;
    }

    // The reject line of a row; a number that does not read is written as
    // the file holds it.
    void rechaza(const QList<eng::Value>& v, const QList<eng::DbfUnreadable>& malos)
    {
        auto numero = [&](int campo, int ancho, const QString& leido) {
            for (const eng::DbfUnreadable& m : malos)
                if (m.field == campo)
                    return QStringLiteral("%1").arg(m.text, ancho);
            return leido;
        };
        const QString grupo = v[c_.ngrup].toString();
        const QString entrega = entregaDe(v);
        f_.ListaErrores << (QStringList{texto_, numero(c_.tipov, 3, QStringLiteral("%1").arg(v[c_.tipov].toInt(), 3)),
                                        QStringLiteral("%1").arg(grupo, 4),
                                        QStringLiteral("%1").arg(v[c_.nord].toString(), 2),
                                        QStringLiteral("%1").arg(entrega, 1),
                                        QStringLiteral("%1").arg(v[c_.codfa].toString(), 6),
                                        QStringLiteral("%1").arg(v[c_.nom].toString(), 30),
                                        numero(c_.pvp, 6, entero(v[c_.pvp].toDouble(), 6)),
                                        numero(c_.uni, 1, QStringLiteral("%1").arg(v[c_.uni].toInt(), 1)),
                                        numero(c_.aport, 6, entero(v[c_.aport].toDouble(), 6))})
                               .join(QLatin1Char(' '));
    }

    TFLeeF3& f_;
    const CamposFacar c_;
    const QHash<QString, QString> entregas_;
    const QSet<int> meses_;
    eng::Table& h_;
    QList<eng::FieldDef> defs_;
    const eng::Value moneda_{QStringLiteral("P")};
    int iMes_ = 0, iTipo_ = 0, iPaquete_ = 0, iOrden_ = 0, iCodigo_ = 0, iNombre_ = 0, iPVP_ = 0, iEnvases_ = 0,
        iEntrega_ = 0, iAport_ = 0, iMoneda_ = 0;
    QString texto_;
    std::optional<std::int32_t> mes_;
    bool salta_ = false;
    std::optional<eng::Transaction> tr_;
    int filas_ = 0;
    const int paso_;
    int mostradas_ = 0;
    int vistas_ = 0;
    QElapsedTimer reloj_;
    bool hayGrupo_ = false;
    QString perioGrupo_, grupo_, entregaGrupo_;
    qint64 tipoGrupo_ = 0;
};

// The months the history holds.
QSet<int> mesesDelHistorico()
{
    eng::Query q(Datos->BaseDeDatos);
    q.setSql(QStringLiteral("SELECT DISTINCT Mes FROM RecetasH"));
    q.open();
    QSet<int> meses;
    for (; !q.eof(); q.next())
        meses.insert(q.field(recetash::Mes).asInteger());
    q.close();
    return meses;
}

void guardaErrores(const QStringList& lineas)
{
    QByteArray bytes;
    for (const QString& l : lineas)
        bytes += nrv::toCp1252Lossy(l) + QByteArrayLiteral("\r\n");
    QSaveFile f(QDir::current().filePath(QStringLiteral("err.log")));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw nrv::EInOutError(QStringLiteral("No se puede escribir err.log: %1").arg(f.errorString()));
}

} // namespace

TFLeeF3::TFLeeF3(nrv::TComponent* owner) : TForm(owner)
{
    SetName(QStringLiteral("FLeeF3"));
    SetCaption(QStringLiteral("Lectura del Historico de la versión 3.0"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    GBProgreso = nrv::crea<QGroupBox>("GBProgreso", QStringLiteral("Progreso"), this);
    ProgressBar = nrv::crea<QProgressBar>("ProgressBar", GBProgreso);
    LEstado = nrv::crea<QLabel>("LEstado", GBProgreso);
    auto* lp = new QVBoxLayout(GBProgreso);
    lp->addWidget(ProgressBar);
    lp->addWidget(LEstado);

    Button1 = nrv::crea<QPushButton>("Button1", QStringLiteral("Lee Histórico"), this);
    BSalir = nrv::crea<QPushButton>("BSalir", QStringLiteral("&Salir"), this);
    BSalir->setDefault(true);
    nrv::conecta(Button1, &QPushButton::clicked, this, &TFLeeF3::Button1Click);
    nrv::conecta(BSalir, &QPushButton::clicked, this, &TFLeeF3::BSalirClick);

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(Button1);
    botones->addWidget(BSalir);
    auto* root = new QVBoxLayout(this);
    root->addWidget(GBProgreso);
    root->addLayout(botones);
    root->setSizeConstraint(QLayout::SetFixedSize);
    // Wide enough for the title bar to show the whole caption (in bold, as
    // window managers draw it) beside the window's icon and buttons.
    QFont titulo = font();
    titulo.setBold(true);
    const QMargins m = root->contentsMargins();
    GBProgreso->setMinimumWidth(QFontMetrics(titulo).horizontalAdvance(Caption()) + 8 * fontMetrics().height() -
                                m.left() - m.right());
}

void TFLeeF3::FormShow()
{
    LEstado->clear();
    QPalette p = LEstado->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    LEstado->setPalette(p);
}

void TFLeeF3::Estado(const QString& texto, bool error)
{
    QPalette p = LEstado->palette();
    p.setColor(QPalette::WindowText, error ? Qt::red : Qt::blue);
    LEstado->setPalette(p);
    LEstado->setText(texto);
}

void TFLeeF3::Button1Click()
{
    const QString carpeta = nrv::fromWindowsPath(QStringLiteral("c:\\norve3"));
    // The proposed file as the folder spells it, when it is there.
    const QString propuesto = QFileInfo(nrv::resolvePath(carpeta + QStringLiteral("/FacAr.dbf"))).fileName();
    const QString fichero =
        nrv::GetOpenFileName(QStringLiteral("Fichero Historico versión 3.0"), carpeta,
                             QStringLiteral("Tablas DBASE|*.dbf"), propuesto, QStringLiteral("DBF"));
    if (!fichero.isEmpty())
        Pasa(fichero);
    repaint();
}

void TFLeeF3::BSalirClick()
{
    Cancelado = true;
    ProgressBar->setValue(ProgressBar->minimum());
    SetModalResult(nrv::mrCancel);
    Close();
}

void TFLeeF3::Pasa(const QString& Fichero)
{
    // No bar left full by the last import beside this one's outcome.
    ProgressBar->setValue(ProgressBar->minimum());
    repaint();
    nrv::Application->ProcessMessages();
    ListaErrores.clear();
    Button1->setEnabled(false);
    const auto boton = qScopeGuard([this] { Button1->setEnabled(true); });
    Cancelado = false;
    try {
        if (!Datos)
            throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
        const QString carpeta = nrv::withSlash(QFileInfo(Fichero).absolutePath());
        const auto facar = eng::DbfFile::open(nrv::resolvePath(carpeta + QStringLiteral("FACAR.DBF")), true);
        const auto facre = eng::DbfFile::open(nrv::resolvePath(carpeta + QStringLiteral("FACRE.DBF")), true);
        // A header that counts other records than the file holds: nothing
        // of it is taken.
        facar->checkSize();
        facre->checkSize();
        const CamposFacar c{
            campo(*facar, lineasF3::TIPOV), campo(*facar, lineasF3::NGRUP), campo(*facar, lineasF3::PERIO),
            campo(*facar, lineasF3::NORD),  campo(*facar, lineasF3::NOM),   campo(*facar, lineasF3::PVP),
            campo(*facar, lineasF3::UNI),   campo(*facar, lineasF3::APORT), campo(*facar, lineasF3::CODFA)};
        const CamposFacre r{campo(*facre, gruposF3::NGRUP), campo(*facre, gruposF3::PERIO),
                            campo(*facre, gruposF3::TIPOV), campo(*facre, gruposF3::NUMEN)};

        // The delivery of each group: its first row in FACRE.
        QHash<QString, QString> entregas;
        // A group row whose type does not read cannot be told from another:
        // the deliveries of its lines are unknown, and the history too.
        facre->scanColumns(
            {r.ngrup, r.perio, r.tipov, r.numen},
            [&](quint32 recno, bool borrado, const QList<eng::Value>& v, const QList<eng::DbfUnreadable>& malos) {
                if (borrado)
                    return;
                for (const eng::DbfUnreadable& m : malos)
                    if (m.field == r.tipov)
                        throw nrv::Exception(QStringLiteral("FACRE.DBF, registro %1: el tipo \"%2\" no es un número")
                                                 .arg(recno)
                                                 .arg(m.text));
                const QString k = claveGrupo(v[r.perio].toString(), v[r.tipov].toInt(), v[r.ngrup].toString());
                if (!entregas.contains(k))
                    entregas.insert(k, v[r.numen].toString());
            });

        // The periods in order of first appearance, each with its rows.
        std::vector<Grupo> grupos;
        QHash<QString, int> indice;
        bool contiguos = true;
        int total = 0;
        int ultimo = -1;
        facar->scanColumns(
            {c.perio}, [&](quint32 recno, bool borrado, const QList<eng::Value>& v, const QList<eng::DbfUnreadable>&) {
                if (borrado)
                    return;
                const QString perio = v[c.perio].toString();
                if (ultimo < 0 || perio != grupos[std::size_t(ultimo)].perio) {
                    auto it = indice.constFind(perio);
                    if (it == indice.constEnd()) {
                        it = indice.insert(perio, int(grupos.size()));
                        grupos.push_back({perio, textoMes(perio), {}});
                    } else {
                        contiguos = false;
                    }
                    ultimo = *it;
                }
                grupos[std::size_t(ultimo)].filas.push_back(recno);
                ++total;
            });

        ProgressBar->setRange(0, qMax(total, 1));
        ProgressBar->setValue(0);
        if (!Datos->RecetasH.active())
            Datos->RecetasH.open();
        Importador imp(*this, c, std::move(entregas), mesesDelHistorico(), total);
        if (contiguos) {
            // The usual file: one run per month, read in one pass.
            int actual = -1;
            facar->scanColumns(c.todos(), [&](quint32, bool borrado, const QList<eng::Value>& v,
                                              const QList<eng::DbfUnreadable>& malos) {
                if (borrado)
                    return;
                if (actual < 0 || v[c.perio].toString() != grupos[std::size_t(actual)].perio) {
                    actual = indice.value(v[c.perio].toString());
                    imp.empieza(grupos[std::size_t(actual)]);
                }
                imp.fila(v, malos);
            });
        } else {
            QList<eng::DbfUnreadable> malos;
            for (const Grupo& g : grupos) {
                imp.empieza(g);
                for (quint32 recno : g.filas) {
                    const QList<eng::Value> v = facar->readRecord(recno, &malos);
                    imp.fila(v, malos);
                }
            }
        }
        // A press of "Salir" during the last rows still cancels.
        imp.atiende(true);
        imp.termina();
        ProgressBar->setValue(ProgressBar->maximum());
    } catch (const Cancelacion&) {
        return;
    } catch (const std::exception&) {
        Estado(QStringLiteral("El Histórico no es válido"), true);
        return;
    }
    if (!ListaErrores.isEmpty()) {
        guardaErrores(ListaErrores);
        Estado(QStringLiteral("Se han producido errores"), true);
    } else {
        Estado(QStringLiteral("Lectura del histórico completada"));
    }
}
