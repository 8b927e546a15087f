// Re-pricing the month from the catalogue: the changed lines and their
// contributions, the lines left alone, "dif.log", and a walk that fails
// (an engine fault, a lock another workstation holds) leaving the month as
// it was.
#include "app/Procesos.h"
#include "engine/FaultInjection.h"
#include "listings/templates/Impresos.h"
#include "tests/intro/IntroFixture.h"
#include "tests/support/ImpresionPdf.h"
#include "tests/support/Zonas.h"

#include <QDir>

namespace {

using namespace introtest;

// The tests run with the data directory as the current directory, so the relative "dif.log" the
// process writes is the file env reads. Any earlier copy is removed so that each test starts
// without one.
class RevisaPVPTest : public IntroTest {
public:
    void SetUp() override
    {
        IntroTest::SetUp();
        // A users file grants the zone "Revisa PVP". The refused-zone test relies on this zone
        // existing.
        env.writeFile(QStringLiteral("nrvusu.ini"), nrvtest::usuariosConZonas({QStringLiteral("Revisa PVP")}));
        previo_ = QDir::currentPath();
        QDir::setCurrent(env.dataDir());
        QFile::remove(QStringLiteral("dif.log"));
        // Type 12 is marked SnPB, so its lines are priced from PVPB rather than PVP.
        tipoF(12, {{"SnPB", true}});
    }
    void TearDown() override
    {
        // The injected fault count is reset so that a case that armed it does not carry over to
        // later tests.
        eng::faults::failIoAfter(0);
        QDir::setCurrent(previo_);
        IntroTest::TearDown();
    }
    // Each line goes into bundle 1 with 1 unit and AportC 0. Prices and contributions are given as
    // currency text through C().
    void pone(int tipoR, int orden, int codigo, const char* nombre, const char* pvp, const char* aport, int entrega = 0)
    {
        d->Recetas.append();
        pon(d->Recetas, {{"TipoReceta", tipoR},
                         {"Paquete", 1},
                         {"Orden", orden},
                         {"Codigo", codigo},
                         {"Nombre", QString::fromLatin1(nombre)},
                         {"Envases", 1},
                         {"PVP", C(pvp)},
                         {"Aport", C(aport)},
                         {"AportC", C("0")},
                         {"Entrega", entrega}});
        d->Recetas.post();
    }
    // The article must already be in the catalogue; only the one named field is changed.
    void precio(int codigo, const char* campo, const char* valor)
    {
        ASSERT_TRUE(d->Nomenclator.findKey({codigo}));
        d->Nomenclator.edit();
        d->Nomenclator.field(QString::fromLatin1(campo)).set(C(valor));
        d->Nomenclator.post();
    }
    // "type/order PVP Aport AportC" of every line, in key order.
    QStringList mes()
    {
        eng::Table t(d->BaseDeDatos, QStringLiteral("recetas.DB"));
        t.open();
        QStringList out;
        // The isEmpty check lets an empty table yield an empty list.
        for (t.first(); !t.isEmpty() && !t.eof(); t.next())
            out << QStringLiteral("%1/%2 %3 %4 %5")
                       .arg(t.field(QStringLiteral("TipoReceta")).asInteger())
                       .arg(t.field(QStringLiteral("Orden")).asInteger())
                       .arg(nrv::CurrToStr(t.field(QStringLiteral("PVP")).asCurrency()),
                            nrv::CurrToStr(t.field(QStringLiteral("Aport")).asCurrency()),
                            nrv::CurrToStr(t.field(QStringLiteral("AportC")).asCurrency()));
        return out;
    }
    // A month after a catalogue update that raises, lowers, leaves (in
    // whole cents) and withdraws prices, with a type the table lacks.
    void mesConCambios()
    {
        // The expected results keep each contribution at the same share of the price. For example,
        // 4 on 10 becomes 4,4 on 11, and 4,8 on 12 becomes 4 on 10.
        pone(10, 1, 1234568, "ARTICULO A", "10", "4");    // 10 -> 11
        pone(10, 2, 6543214, "ARTICULO B", "5.004", "2"); // 5.004 vs 5.009: same cents
        pone(10, 3, 7654322, "ARTICULO C", "12", "4.8");  // 12 -> 10, delivered
        pone(10, 4, 4000001, "RETIRADO", "7", "2.8");     // not in the catalogue
        pone(12, 1, 1234568, "ARTICULO A", "10", "4");    // SnPB: PVPB 9
        pone(99, 1, 1234568, "ARTICULO A", "10", "4");    // no such type
        precio(1234568, "PVP", "11");
        precio(1234568, "PVPB", "9");
        precio(6543214, "PVP", "5.009");
        d->Recetas.first();
    }
    QString dir() const { return env.dataDir(); }
    eng::Database& base() { return d->BaseDeDatos; }
    QString previo_;
};

// This confirmation text is the first dialog of every run that gets as far as asking.
const QString pregunta = QStringLiteral(
    "Este proceso corrige el P.V.P. de las recetas facturadas con datos del Nomenclator\n\r¿Desea continuar?|"
    "Revisar PVP|SiNo,Interrogacion");

TEST_F(RevisaPVPTest, RepricesTheChangedLinesAndSavesTheReport)
{
    mesConCambios();
    const QStringList antes = mes();
    // The first answer is Yes to the question; the second is No to seeing the changes, so nothing
    // is printed.
    respuestas = {nrv::mrYes, nrv::mrNo};
    ActualizaPVP();
    EXPECT_EQ(dialogos, (QStringList{pregunta, QStringLiteral("Corrección finalizada\n\r3 recetas modificadas\n\r"
                                                              "¿Desea ver los cambios?|Revisar PVP|SiNo")}));
    // Unchanged are antes[1] (5.004 and 5.009 round to the same cents), antes[3] (not in the
    // catalogue) and antes[5] (type 99). That leaves the 3 changed lines the dialog counts, and
    // type 12 takes PVPB 9 with contribution 3,6.
    EXPECT_EQ(mes(), (QStringList{"10/1 11 4,4 0", antes[1], "10/3 10 4 0", antes[3], "12/1 9 3,6 0", antes[5]}));
    // The report has one CRLF-ended line per changed line, in the same key order.
    EXPECT_EQ(env.readFile(QStringLiteral("dif.log")),
              QByteArray("TR:  10 Ord:  1 (1234568)  PVP.A.: 10 PVP.N.: 11 Nombre: ARTICULO A.\r\n"
                         "TR:  10 Ord:  3 (7654322)  PVP.A.: 12 PVP.N.: 10 Nombre: ARTICULO C.\r\n"
                         "TR:  12 Ord:  1 (1234568)  PVP.A.: 10 PVP.N.: 9 Nombre: ARTICULO A.\r\n"));
}

TEST_F(RevisaPVPTest, AMonthWithoutChangesSaysSoAndSavesAnEmptyReport)
{
    pone(10, 1, 1234568, "ARTICULO A", "10", "4");
    respuestas = {nrv::mrYes};
    // With no price differences, the report file is still created, empty.
    ActualizaPVP();
    EXPECT_EQ(dialogos.value(1),
              QStringLiteral("Corrección finalizada\n\rNo se han detectado diferencias|Revisar PVP|Aceptar"));
    EXPECT_TRUE(env.exists(QStringLiteral("dif.log")));
    EXPECT_EQ(env.readFile(QStringLiteral("dif.log")), QByteArray());
}

TEST_F(RevisaPVPTest, ANoToTheQuestionChangesNothing)
{
    mesConCambios();
    const QStringList antes = mes();
    respuestas = {nrv::mrNo};
    ActualizaPVP();
    // A No ends the run after the question: no line is changed and no report is written.
    EXPECT_EQ(dialogos, QStringList{pregunta});
    EXPECT_EQ(mes(), antes);
    EXPECT_FALSE(env.exists(QStringLiteral("dif.log")));
}

TEST_F(RevisaPVPTest, ARefusedZoneAsksNothingAndChangesNothing)
{
    mesConCambios();
    const QStringList antes = mes();
    // Logins on, and the one asked for "Revisa PVP" cancelled.
    Config->Seguridad = true;
    int logins = 0;
    nrv::ModalScript::SetResponder([this, &logins](const nrv::ModalRequest& r) {
        if (r.text == QLatin1String("FClave")) {
            ++logins;
            return nrv::ModalAnswer{nrv::mrCancel, {}};
        }
        // Every other modal falls back to the fixture's scripted answers.
        return responde(r);
    });
    ActualizaPVP();
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(dialogos.isEmpty()) << dialogos.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(mes(), antes);
    EXPECT_FALSE(env.exists(QStringLiteral("dif.log")));
}

TEST_F(RevisaPVPTest, ALineWhoseCodeTheCatalogueLacksIsPricedByItsNationalCode)
{
    // Six digits: the code with its check digit; eight: the code without its
    // last digit; a code of neither kind stays as it was.
    pone(10, 1, 123456, "SEIS", "10", "4");
    pone(10, 2, 12345680, "OCHO", "10", "4");
    pone(10, 3, 4000001, "RETIRADO", "7", "2.8");
    precio(1234568, "PVP", "11");
    d->Recetas.first();
    const QStringList antes = mes();
    respuestas = {nrv::mrYes, nrv::mrNo};
    ActualizaPVP();
    // Both resolved codes take 11 from 1234568, with the contribution moving from 4 to 4,4; the
    // line whose code fits neither rule is left as it was.
    EXPECT_EQ(mes(), (QStringList{"10/1 11 4,4 0", "10/2 11 4,4 0", antes[2]}));
    EXPECT_EQ(env.readFile(QStringLiteral("dif.log")),
              QByteArray("TR:  10 Ord:  1 (123456)  PVP.A.: 10 PVP.N.: 11 Nombre: SEIS.\r\n"
                         "TR:  10 Ord:  2 (12345680)  PVP.A.: 10 PVP.N.: 11 Nombre: OCHO.\r\n"));
}

TEST_F(RevisaPVPTest, TheChangesPrintWhenTheUserAsksToSeeThem)
{
    // The printed PDF is read back as text, so the test cannot run without pdftotext.
    if (!nrvtest::ImpresionPdf::hayPdftotext())
        GTEST_SKIP() << "pdftotext missing";
    EscribeImpresosPorDefecto(env.path(QStringLiteral("Impresos.dat")));
    nrvtest::ImpresionPdf pdf(env.dataDir() + QStringLiteral("impresas"));
    // Print dialogs go to the PDF helper first; anything it does not handle gets the fixture's
    // answers.
    nrv::ModalScript::SetResponder([this, &pdf](const nrv::ModalRequest& r) {
        if (auto a = pdf.responde(r))
            return *a;
        return responde(r);
    });
    mesConCambios();
    // Yes to continue and Yes to seeing the changes produces exactly one printed listing.
    respuestas = {nrv::mrYes, nrv::mrYes};
    ActualizaPVP();
    ASSERT_EQ(pdf.impresos().size(), 1u);
    const QString texto = pdf.ultimo();
    for (const char* t : {"LISTADO DE ARTÍCULOS CORREGIDOS", "(1234568)", "PVP.N.: 11 Nombre: ARTICULO A.",
                          "PVP.N.: 10 Nombre: ARTICULO C.", "PVP.N.: 9 Nombre: ARTICULO A."})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(t))) << t << "\n" << texto.toStdString();
    // Lines that were not repriced must not appear in the listing.
    for (const char* t : {"RETIRADO", "ARTICULO B"})
        EXPECT_FALSE(texto.contains(QString::fromUtf8(t))) << t;
    // Printed or not, the report is saved.
    EXPECT_EQ(env.readFile(QStringLiteral("dif.log")).count("\r\n"), 3);
}

// How the walk is made to fail after the first line is stored.
struct CasoFallo {
    const char* nombre;
    // prepara gets the fixture and three empty owners it may fill. The test body keeps them alive
    // until after the run, so a lock taken inside stays held throughout.
    std::function<void(RevisaPVPTest&, std::unique_ptr<eng::Session>&, std::unique_ptr<eng::Database>&,
                       std::unique_ptr<eng::Table>&)>
        prepara;
};

class FalloPVP : public RevisaPVPTest, public ::testing::WithParamInterface<CasoFallo> {};

TEST_P(FalloPVP, LeavesEveryLineAsItWasAndSaysSo)
{
    mesConCambios();
    const QStringList antes = mes();
    std::unique_ptr<eng::Session> s;
    std::unique_ptr<eng::Database> db;
    std::unique_ptr<eng::Table> t;
    // The failure is prepared after the month is seeded and its lines are recorded, so antes holds
    // the state the failure must leave.
    GetParam().prepara(*this, s, db, t);
    respuestas = {nrv::mrYes};
    // The fault counter is read before the run so the engine-fault case can check that exactly one
    // fault fired during it.
    const int disparos = eng::faults::fired();
    ActualizaPVP();
    // The fault is disarmed immediately after the run so that reading the month back and the
    // rollback are not hit by it.
    eng::faults::failIoAfter(0);
    // When the other workstation was opened, its transaction is rolled back. This drops its
    // uncommitted rename of the first line, so the month can be compared with antes.
    if (t)
        db->rollback();
    ASSERT_EQ(errores, QStringList());
    // Two dialogs are expected: the question, then the error saying no line was modified.
    ASSERT_EQ(dialogos.size(), 2) << dialogos.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(dialogos[1].contains(QStringLiteral("\n\rNo se ha modificado ninguna receta|Error|")))
        << dialogos[1].toStdString();
    // Only the engine-fault case arms a fault, so only it checks the counter.
    if (!t) {
        EXPECT_EQ(eng::faults::fired(), disparos + 1);
    }
    // Even though the walk fails after one line is stored, every line must read as before, so the
    // stores already made are undone.
    EXPECT_EQ(mes(), antes);
    EXPECT_FALSE(env.exists(QStringLiteral("dif.log")));
}

INSTANTIATE_TEST_SUITE_P(
    RevisaPVP, FalloPVP,
    ::testing::Values(CasoFallo{"EngineFault",
                                [](RevisaPVPTest&, auto&, auto&, auto&) {
                                    // Past the first stored line, inside the walk.
                                    eng::faults::failIoAfter(21);
                                }},
                      CasoFallo{"LockOfAnotherWorkstation",
                                [](RevisaPVPTest& x, std::unique_ptr<eng::Session>& s,
                                   std::unique_ptr<eng::Database>& db, std::unique_ptr<eng::Table>& tabla) {
                                    // The other workstation uses its own session, named "Otra",
                                    // with a network directory under the data directory. It opens
                                    // a database over the same path as the test's data.
                                    s = std::make_unique<eng::Session>(QStringLiteral("Otra"));
                                    s->setNetDir(x.dir() + QStringLiteral("Net/"));
                                    db = std::make_unique<eng::Database>(*s, QStringLiteral("Otra"));
                                    db->setParams({QStringLiteral("PATH=") + x.dir()});
                                    db->open();
                                    tabla = std::make_unique<eng::Table>(*db, QStringLiteral("recetas.DB"));
                                    tabla->open();
                                    // Inside an open transaction, the first line is edited and
                                    // posted but not committed, so the other workstation keeps
                                    // holding that line.
                                    db->startTransaction();
                                    tabla->first();
                                    tabla->edit();
                                    tabla->field(QStringLiteral("Nombre")).set(QStringLiteral("OTRO"));
                                    tabla->post();
                                    // A busy timeout of 50 on the test's own database makes the
                                    // process give up on the held line instead of waiting on it.
                                    x.base().setBusyTimeout(50);
                                }}),
    [](const ::testing::TestParamInfo<CasoFallo>& i) { return std::string(i.param.nombre); });

} // namespace
