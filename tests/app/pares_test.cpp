// A window used first, an operation run after it, over the staged start-up
// on the ready data directory: whatever the window set on the data module's
// shared tables (a bundle's range, a name index, a filter) it puts back as
// it closes, and the operation sees every line of the month whatever a
// window left there. The month: four bundles of type 10 and one of type 20,
// eleven lines of article 6500033 at 5,75 whose catalogue price has gone up
// to 5,95. An operation may need more of the month: the same lines under
// two mutual-insurer types, or in the history's month before.
#include "app/Articulos.h"
#include "app/DiscoQel.h"
#include "app/Entregas.h"
#include "app/Intro.h"
#include "app/Menu.h"
#include "app/Mes.h"
#include "app/Revisar.h"
#include "app/TipoRec.h"
#include "app/Validarece.h"
#include "common/Config.h"
#include "common/Funciones.h"
#include "data/Datos.h"
#include "data/Filtrar.h"
#include "engine/Query.h"
#include "engine/TableState.h"
#include "listings/EstadilloCastrela.h"
#include "listings/ImpMutuas.h"
#include "listings/ImpRotacion.h"
#include "listings/ImpTiras.h"
#include "listings/ImpTramos.h"
#include "listings/Impreso.h"
#include "listings/templates/Impresos.h"
#include "platform/Application.h"
#include "platform/ClassRegistry.h"
#include "platform/Dialogs.h"
#include "platform/Sound.h"
#include "tests/support/AplicacionTest.h"
#include "tests/support/ImpresionPdf.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace {

using namespace nrv;

constexpr int kLineas = 11;
const nrv::Currency kViejo = nrv::Currency::fromDouble(5.75);
const nrv::Currency kNuevo = nrv::Currency::fromDouble(5.95);

struct Ventana {
    const char* nombre;
    void (*usa)();
    bool dejaSuVista = false; // leaves its view on the shared tables on purpose
};
// The month an operation starts from.
enum class Mes {
    abierto,   // the lines in no delivery
    entregado, // the lines in delivery 1
    mutuas,    // as abierto, and a copy of them under types 110 and 120
    historico, // as abierto, and a copy of them in the history's month before
};
struct Operacion {
    const char* nombre;
    Mes mes;
    int (*corre)(); // the lines the operation saw
};

std::function<ModalAnswer(const ModalRequest&)> formulario; // modal forms, by the running step
QStringList mensajes;
QString elegido;                            // the open dialog's file, once
std::unique_ptr<nrvtest::ImpresionPdf> pdf; // prints, as PDF files

// The shared tables a window may narrow.
std::vector<eng::Table*> Compartidas()
{
    return {&Datos->Recetas, &Datos->RecetasH, &Datos->TipoRec, &Datos->Nomenclator};
}

// What narrows the table's view (index, range, filter); empty when it shows
// every row in key order.
std::string VistaDe(const eng::Table& t)
{
    QStringList v;
    if (!t.indexName().isEmpty())
        v << QStringLiteral("index ") + t.indexName();
    if (t.hasRange())
        v << QStringLiteral("range");
    if (t.filtered() || !t.filter().isEmpty())
        v << QStringLiteral("filter ") + t.filter();
    return v.join(QStringLiteral(", ")).toStdString();
}

ModalAnswer Responde(const ModalRequest& r)
{
    if (r.kind == ModalKind::Form) {
        if (formulario)
            return formulario(r);
        return {mrCancel, QString()};
    }
    if (r.kind == ModalKind::OpenFile) {
        const QString f = std::exchange(elegido, QString());
        return {f.isEmpty() ? mrCancel : mrOk, f};
    }
    if (r.kind == ModalKind::Custom || r.kind == ModalKind::MessageBox)
        mensajes << r.text;
    return {mrYes, QString()};
}

void Espera()
{
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(30);
        QApplication::processEvents();
    }
}

void Dispara(const char* item)
{
    QAction* a = FMenu->Item(QString::fromLatin1(item));
    ASSERT_NE(a, nullptr) << item;
    a->trigger();
    Espera();
}

int Sql(const QString& texto)
{
    eng::Query q(Datos->BaseDeDatos);
    q.setSql(texto);
    q.open();
    const int n = q.fieldCount() == 0 ? 0 : q.fieldAt(0).asInteger();
    q.close();
    return n;
}

void Ejecuta(const QString& texto)
{
    eng::Query q(Datos->BaseDeDatos);
    q.setSql(texto);
    q.execSql();
}

// ---- the windows used first ----

void Introduccion()
{
    Dispara("MIntroduccin");
    ASSERT_TRUE(FIntro && FIntro->isVisible());
    FIntro->ETipoReceta->setText(QStringLiteral("10"));
    QTest::keyClick(FIntro->ETipoReceta, Qt::Key_Return);
    ASSERT_TRUE(FIntro->TipoAceptado);
    ASSERT_GE(FIntro->Paquete, 4); // the last bundle in view, or the next
    FIntro->Close();
}

void Catalogo()
{
    // Modal: found by name while it shows.
    bool buscado = false;
    formulario = [&buscado](const ModalRequest& r) {
        if (r.widget == FArticulos.data()) {
            FArticulos->show();
            FArticulos->EBusca->setText(QStringLiteral("BOLSA"));
            FArticulos->Busca();
            buscado = Datos->Nomenclator.indexName() == QLatin1String("Index Nombre");
            FArticulos->Close();
        }
        return ModalAnswer{mrCancel, QString()};
    };
    Dispara("MArticulos");
    formulario = nullptr;
    ASSERT_TRUE(buscado);
}

void Tipos()
{
    Dispara("MTiposdeRecetas");
    ASSERT_TRUE(FTipoRec && FTipoRec->isVisible());
    FTipoRec->EBusca->setText(QStringLiteral("PENSION"));
    FTipoRec->Busca();
    FTipoRec->Close();
}

void Revision()
{
    Dispara("MRevision");
    ASSERT_TRUE(FRevisar && FRevisar->isVisible());
    formulario = [](const ModalRequest& r) {
        if (r.text != QLatin1String("FFiltrar"))
            return ModalAnswer{mrCancel, QString()};
        FFiltrar->ETR->setText(QStringLiteral("10"));
        FFiltrar->EPaquete->setText(QStringLiteral("2"));
        FFiltrar->EEntrega->setText(QStringLiteral("0"));
        FFiltrar->ECodigo->setText(QStringLiteral("0"));
        FFiltrar->ENumReceta->clear();
        FFiltrar->BBuscarClick();
        return ModalAnswer{mrOk, QString()};
    };
    FRevisar->MFiltrarRecetas->trigger();
    formulario = nullptr;
    ASSERT_TRUE(Datos->Recetas.filtered());
    FRevisar->Close();
}

void Validacion()
{
    Dispara("Validacin1");
    ASSERT_TRUE(FValida && FValida->isVisible());
    FValida->Close();
}

// Not a window: the view a window that does not put it back would leave
// (a bundle's range and a filter that show no line, the types by name from
// "P" on, neither ORDINARIA nor the mutual insurers' in view, the articles
// by name), the tables closed as the windows leave them.
void VistaDejada()
{
    const auto deja = [](eng::Table& t, const std::function<void()>& pon) {
        const bool abierta = t.active();
        if (!abierta)
            t.open();
        pon();
        if (!abierta)
            t.close();
    };
    eng::Table& r = Datos->Recetas;
    deja(r, [&r] {
        r.setRange({10, 4}, {10, 4});
        r.setFilter(QStringLiteral("Orden= 3"));
        r.setFiltered(true);
    });
    deja(Datos->TipoRec, [] {
        Datos->TipoRec.setIndexName(QStringLiteral("Index Nombre"));
        Datos->TipoRec.setRange({QStringLiteral("P")}, {QStringLiteral("Z")});
    });
    deja(Datos->Nomenclator, [] { Datos->Nomenclator.setIndexName(QStringLiteral("Index Nombre")); });
}

// ---- the operations after it ----

int RevisaPVP()
{
    Dispara("MRevisaPVP");
    int n = 0;
    eng::Table t(Datos->BaseDeDatos, QStringLiteral("recetas.DB"));
    t.open();
    for (t.first(); !t.eof(); t.next())
        n += t.field(QStringLiteral("PVP")).asCurrency() == kNuevo;
    return n;
}

int Revisa()
{
    Dispara("MRevision");
    EXPECT_TRUE(FRevisar && FRevisar->isVisible());
    if (!FRevisar)
        return -1;
    const int filas = int(Datos->Recetas.recordCount());
    EXPECT_EQ(FRevisar->ETotalRecetas->text(), QString::number(filas));
    FRevisar->Close();
    return filas;
}

// A button of the deliveries window on delivery 1; false when it did not open.
bool EnEntregas(void (TFEntregas::*boton)())
{
    Dispara("MEntrega");
    EXPECT_TRUE(FEntregas && FEntregas->isVisible());
    if (!FEntregas)
        return false;
    FEntregas->EEntrega->setText(QStringLiteral("1"));
    (FEntregas->*boton)();
    FEntregas->Close();
    return true;
}

int Entrega()
{
    if (!EnEntregas(&TFEntregas::BCierrarClick))
        return -1;
    return Sql(QStringLiteral("SELECT count(*) FROM Recetas WHERE Entrega= 1"));
}

// The college file of delivery 1 written from the deliveries window; empty
// when it was not.
QString FicheroDisco()
{
    // Not the file of an earlier pair.
    if (FDiscoQel)
        QFile::remove(FDiscoQel->NombreFichero(Config->Mes, 1));
    if (!EnEntregas(&TFEntregas::SBDiscoClick) || !FDiscoQel)
        return QString();
    const QString p = FDiscoQel->NombreFichero(Config->Mes, 1);
    return QFile::exists(p) ? p : QString();
}

int LineasDe(const QString& fichero)
{
    QFile f(fichero);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return int(f.readAll().count("\r\n"));
}

int Disco()
{
    const QString fichero = FicheroDisco();
    return fichero.isEmpty() ? -1 : LineasDe(fichero);
}

// A button of the college file window on delivery 1, its open dialog
// choosing fichero; false when the window did not open.
bool EnDisco(QPushButton* TFDiscoQel::*boton, const QString& fichero)
{
    bool abierta = false;
    formulario = [&](const ModalRequest& r) {
        if (r.widget == FDiscoQel.data()) {
            abierta = true;
            FDiscoQel->show();
            Espera(); // its timer opens the data module's files
            FDiscoQel->EEntrega->setText(QStringLiteral("1"));
            elegido = fichero;
            (FDiscoQel->*boton)->click();
            FDiscoQel->hide();
        }
        return ModalAnswer{mrCancel, QString()};
    };
    Dispara("MDisco");
    formulario = nullptr;
    elegido.clear();
    return abierta;
}

// The college file read back into a month that has lost its lines.
int LeeDisco()
{
    const QString fichero = FicheroDisco();
    if (fichero.isEmpty())
        return -1;
    Ejecuta(QStringLiteral("DELETE FROM Recetas"));
    mensajes.clear();
    if (!EnDisco(&TFDiscoQel::BLee, fichero))
        return -1;
    return Sql(QStringLiteral("SELECT count(*) FROM Recetas WHERE Entrega= 1"));
}

// The college file compared with the month: its lines when it agrees.
int ComparaDisco()
{
    const QString fichero = FicheroDisco();
    if (fichero.isEmpty())
        return -1;
    mensajes.clear();
    if (!EnDisco(&TFDiscoQel::BCompara, fichero))
        return -1;
    return mensajes.contains(QStringLiteral("El fichero de recetas es correcto")) ? LineasDe(fichero) : 0;
}

// The delivery statement of delivery 1: the prescriptions of its rows.
int Estadillo()
{
    // The rows of an earlier statement stay until the next.
    if (FEstCastrela)
        FEstCastrela->mtRecetas.close();
    if (!EnEntregas(&TFEntregas::SBEstadilloClick))
        return -1;
    if (!FEstCastrela || !FEstCastrela->mtRecetas.active())
        return -1;
    eng::MemTable& t = FEstCastrela->mtRecetas;
    int n = 0;
    for (t.first(); !t.eof(); t.next())
        n += t.field(QStringLiteral("TotalRecetas")).asInteger();
    return n;
}

// The rotation of the current month from one prescription on: the
// prescriptions of its articles.
int Rotacion()
{
    int n = -1;
    formulario = [&n](const ModalRequest& r) {
        if (r.widget == FImpRotacion.data()) {
            FImpRotacion->show();
            FImpRotacion->EUnidades->setText(QStringLiteral("1"));
            FImpRotacion->EMesIni->setText(MesAStr(Config->Mes));
            FImpRotacion->EMesFin->setText(MesAStr(Config->Mes));
            FImpRotacion->BImprimirClick();
            eng::MemTable& t = FImpRotacion->MT;
            if (t.active())
                for (n = 0, t.first(); !t.eof(); t.next())
                    n += t.field(QStringLiteral("trecetas")).asInteger();
            FImpRotacion->hide();
        }
        return ModalAnswer{mrCancel, QString()};
    };
    Dispara("MRotacion");
    formulario = nullptr;
    return n;
}

// The report printed from the modal dialog that item opens, pulsa pressing
// its button; empty when nothing was printed.
QString ImprimeDesde(const char* item, TForm* (*dialogo)(), void (*pulsa)())
{
    formulario = [dialogo, pulsa](const ModalRequest& r) {
        if (auto a = pdf->responde(r))
            return *a;
        if (TForm* f = dialogo(); f && r.widget == f) {
            f->show();
            pulsa();
            f->Close();
        }
        return ModalAnswer{mrCancel, QString()};
    };
    const qsizetype antes = pdf->impresos().size();
    Dispara(item);
    formulario = nullptr;
    const QString texto = pdf->ultimo();
    return pdf->impresos().size() == antes + 1 ? texto : QString();
}

// The price brackets of the history's month: its lines, from the total
// amount of the brackets.
int Tramos()
{
    const QString texto = ImprimeDesde(
        "MTramos", [] { return static_cast<TForm*>(FImpTramos.data()); }, [] { FImpTramos->BImprimirClick(); });
    const QRegularExpressionMatch total =
        QRegularExpression(QStringLiteral("^\\s*Total\\s+\\d+\\s+([\\d.]+,\\d\\d)\\s"),
                           QRegularExpression::MultilineOption)
            .match(texto);
    EXPECT_TRUE(total.hasMatch()) << texto.toStdString();
    if (!total.hasMatch())
        return -1;
    const qint64 centimos = total.captured(1).remove(QLatin1Char('.')).remove(QLatin1Char(',')).toLongLong();
    const qint64 precio = kViejo.raw() / (nrv::Currency::Scale / 100);
    return centimos % precio == 0 ? int(centimos / precio) : -1;
}

// The mutual insurers' listing of the types the main menu proposes.
int Mutuas()
{
    const QString texto = ImprimeDesde(
        "MMutuas", [] { return static_cast<TForm*>(FImprimeMutuas.data()); },
        [] { FImprimeMutuas->SBImprimirClick(); });
    EXPECT_FALSE(texto.contains(QStringLiteral("Desconocido"))) << "every type named";
    const QRegularExpressionMatch total = QRegularExpression(QStringLiteral("Total: (\\d+) líneas")).match(texto);
    EXPECT_TRUE(total.hasMatch()) << texto.toStdString();
    return total.hasMatch() ? total.captured(1).toInt() : -1;
}

int Tiras()
{
    Config->ImpresoraMatricial = true;
    formulario = [](const ModalRequest& r) {
        if (r.widget == FImprimeTiras.data()) {
            FImprimeTiras->show();
            FImprimeTiras->SBImprimirClick();
            FImprimeTiras->hide();
        }
        return ModalAnswer{mrCancel, QString()};
    };
    Dispara("MTiras");
    formulario = nullptr;
    Config->ImpresoraMatricial = false;
    QFile f(QDir::current().filePath(QStringLiteral("tiras")));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray tiras = f.readAll();
    EXPECT_FALSE(tiras.contains("Desconocido")) << "every type named";
    return int(tiras.count("6500033"));
}

int CierraMes()
{
    Dispara("MControlMeses");
    EXPECT_TRUE(FMes && FMes->isVisible());
    if (!FMes)
        return -1;
    FMes->SBCerrarMesClick();
    FMes->Close();
    return Sql(QStringLiteral("SELECT count(*) FROM RecetasH"));
}

// "Impresos" as the clerk fills it: delivery 1, "Imprimir". The print
// dialog prints to PDF when imprime, else it is cancelled.
ModalAnswer Impresos(const ModalRequest& r, bool imprime)
{
    if (imprime) {
        if (auto a = pdf->responde(r))
            return *a;
    }
    if (r.widget == FImpreso.data()) {
        FImpreso->show();
        FImpreso->EEntrega->setText(QStringLiteral("1"));
        FImpreso->BImprimirClick();
        FImpreso->hide();
    }
    return ModalAnswer{mrCancel, QString()};
}

int ResumenEconomico()
{
    // The summary of an earlier run stays in MT until the next.
    if (FImpreso)
        FImpreso->MT.close();
    formulario = [](const ModalRequest& r) { return Impresos(r, false); };
    Dispara("MEconomico");
    formulario = nullptr;
    if (!FImpreso || !FImpreso->MT.active())
        return -1;
    int n = 0;
    for (FImpreso->MT.first(); !FImpreso->MT.eof(); FImpreso->MT.next())
        n += FImpreso->MT.field(QStringLiteral("trecetas")).asInteger();
    return n;
}

// The billing summary printed: the prescriptions of its total row, every
// type named.
int ResumenFacturacion()
{
    formulario = [](const ModalRequest& r) { return Impresos(r, true); };
    const qsizetype antes = pdf->impresos().size();
    Dispara("MResumen");
    formulario = nullptr;
    if (pdf->impresos().size() != antes + 1)
        return -1;
    const QString texto = pdf->ultimo();
    EXPECT_FALSE(texto.contains(QStringLiteral("Desconocido"))) << texto.toStdString();
    const QRegularExpressionMatch total =
        QRegularExpression(QStringLiteral("^\\s*TOTAL\\s+(\\d+)\\s"), QRegularExpression::MultilineOption).match(texto);
    EXPECT_TRUE(total.hasMatch()) << texto.toStdString();
    return total.hasMatch() ? total.captured(1).toInt() : -1;
}

const Ventana kVentanas[] = {{"entrada", &Introduccion},  {"catalogo", &Catalogo},
                             {"tipos", &Tipos},           {"revision", &Revision},
                             {"validacion", &Validacion}, {"vista dejada", &VistaDejada, true}};
const Operacion kOperaciones[] = {{"revisa pvp", Mes::abierto, &RevisaPVP},
                                  {"revision", Mes::abierto, &Revisa},
                                  {"entrega", Mes::abierto, &Entrega},
                                  {"disco", Mes::entregado, &Disco},
                                  {"lee disco", Mes::entregado, &LeeDisco},
                                  {"compara disco", Mes::entregado, &ComparaDisco},
                                  {"estadillo", Mes::entregado, &Estadillo},
                                  {"tiras", Mes::abierto, &Tiras},
                                  {"mutuas", Mes::mutuas, &Mutuas},
                                  {"rotacion", Mes::abierto, &Rotacion},
                                  {"tramos", Mes::historico, &Tramos},
                                  {"cierre de mes", Mes::entregado, &CierraMes},
                                  {"resumen economico", Mes::entregado, &ResumenEconomico},
                                  {"resumen facturacion", Mes::entregado, &ResumenFacturacion}};

struct Par {
    const Ventana* ventana;
    const Operacion* operacion;
};
void PrintTo(const Par& p, std::ostream* os)
{
    *os << p.ventana->nombre << " / " << p.operacion->nombre;
}

std::vector<Par> Pares()
{
    std::vector<Par> out;
    for (const Ventana& v : kVentanas)
        for (const Operacion& o : kOperaciones)
            out.push_back({&v, &o});
    return out;
}

// One start-up for every pair (the splash alone takes four seconds).
class VentanaYOperacion : public ::testing::TestWithParam<Par> {
protected:
    static void SetUpTestSuite()
    {
        entorno_ = std::make_unique<nrvtest::TempEnv>();
        pdf = std::make_unique<nrvtest::ImpresionPdf>(entorno_->dataDir() + QStringLiteral("impresas"));
        nrvtest::NuevaAplicacion();
        TRegistry().WriteString(QStringLiteral("Datos"), entorno_->dataDir());
        entorno_->writeFile(QStringLiteral("actualiza.ini"), QByteArray());
        SetToneSink([](const ToneRecord&) {});
        ModalScript::SetResponder(&Responde);
        // The ready data directory as staged, its default templates too.
        if (entorno_->seedReadyData()) {
            EscribeImpresosPorDefecto(entorno_->path(QStringLiteral("Impresos.dat")));
            nrvtest::ArrancaConClic();
        }
        if (Config)
            mes_ = Config->Mes;
        cwd_ = QDir::currentPath();
        QDir(entorno_->dataDir()).mkpath(QStringLiteral("colegio"));
        QDir::setCurrent(entorno_->dataDir());
    }
    static void TearDownTestSuite()
    {
        QDir::setCurrent(cwd_);
        Application->DestroyComponents();
        ModalScript::Reset();
        SetToneSink({});
        pdf.reset();
        entorno_.reset();
    }
    void SetUp() override
    {
        ASSERT_TRUE(FMenu) << "the start-up did not reach the menu";
        ASSERT_FALSE(Application->Terminated());
        if (!FMenu->isVisible())
            FMenu->Show();
        mensajes.clear();
        formulario = nullptr;
        Config->Mes = mes_;
        Config->cDisco = entorno_->dataDir() + QStringLiteral("colegio");
        Config->PuertoImpresora = entorno_->dataDir() + QStringLiteral("lpt1");
        Config->EtiquetaDisco = false;
        Config->Escribe();
        siembra(GetParam().operacion->mes);
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<TForm*>(w); f && f != FMenu && f->isVisible())
                f->Close();
        // Every row in key order again for the next pair.
        for (eng::Table* t : Compartidas()) {
            eng::TableState todas(*t);
            todas.whole();
            todas.forget();
        }
    }

    // The month afresh through cursors of the test's own.
    static void siembra(Mes mes)
    {
        const bool entregado = mes == Mes::entregado;
        Ejecuta(QStringLiteral("DELETE FROM Recetas"));
        Ejecuta(QStringLiteral("DELETE FROM RecetasH"));
        Ejecuta(
            QStringLiteral("UPDATE TipoRec SET Entrega= 1, Incompleto= 1, PaqueteN= 0 WHERE TipoReceta IN (10, 20)"));
        eng::Table n(Datos->BaseDeDatos, QStringLiteral("nomenclator.DB"));
        n.open();
        if (n.findKey({6500033})) {
            n.edit();
            n.field(QStringLiteral("PVP")).set(kNuevo);
            n.field(QStringLiteral("PVPM")).set(nrv::Currency());
            n.post();
        }
        n.close();
        const struct {
            int tipo, paquete, lineas;
        } paquetes[] = {{10, 1, 3}, {10, 2, 2}, {10, 3, 2}, {10, 4, 2}, {20, 1, 2}};
        // The month's lines into tabla, their types moved up by tipos, in
        // month mes of the history when it is not 0.
        const auto escribe = [&](const char* tabla, int tipos, int enMes) {
            eng::Table r(Datos->BaseDeDatos, QString::fromLatin1(tabla));
            r.open();
            for (const auto& p : paquetes)
                for (int o = 1; o <= p.lineas; ++o) {
                    r.append();
                    const std::pair<const char*, eng::Value> campos[] = {
                        {"TipoReceta", p.tipo + tipos},
                        {"Paquete", p.paquete},
                        {"Orden", o},
                        {"Codigo", 6500033},
                        {"Nombre", QStringLiteral("ANTIACIDO SUSP 200 ML")},
                        {"Familia", 1},
                        {"PVP", kViejo},
                        {"Envases", o == 1 ? 2 : 1},
                        {"Entrega", entregado || enMes ? 1 : 0},
                        {"Moneda", QStringLiteral("E")}};
                    for (const auto& [campo, valor] : campos)
                        r.field(QString::fromLatin1(campo)).set(valor);
                    if (enMes)
                        r.field(QStringLiteral("Mes")).set(enMes);
                    r.post();
                }
            r.close();
        };
        escribe("recetas.DB", 0, 0);
        if (mes == Mes::mutuas)
            escribe("recetas.DB", 100, 0);
        if (mes == Mes::historico)
            escribe("recetash.db", 0, MesAnterior(mes_));
        Config->Entrega = entregado ? 1 : 0;
    }

    static std::unique_ptr<nrvtest::TempEnv> entorno_;
    static int mes_;
    static QString cwd_;
};

std::unique_ptr<nrvtest::TempEnv> VentanaYOperacion::entorno_;
int VentanaYOperacion::mes_ = 0;
QString VentanaYOperacion::cwd_;

TEST_P(VentanaYOperacion, TheOperationSeesEveryLineOfTheMonth)
{
    const Par& p = GetParam();
    p.ventana->usa();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(FMenu->isVisible()) << "the window did not close";
    if (!p.ventana->dejaSuVista) {
        for (const eng::Table* t : Compartidas())
            EXPECT_EQ(VistaDe(*t), "") << "left on " << t->tableName().toStdString();
    }
    mensajes.clear();
    EXPECT_EQ(p.operacion->corre(), kLineas) << mensajes.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Todas, VentanaYOperacion, ::testing::ValuesIn(Pares()), [](const auto& caso) {
    QString n = QString::fromLatin1(caso.param.ventana->nombre) + QLatin1Char('_') +
                QString::fromLatin1(caso.param.operacion->nombre);
    n.replace(QLatin1Char(' '), QLatin1Char('_'));
    return n.toStdString();
});

} // namespace
