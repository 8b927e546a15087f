// The entry window driven by keys: choosing the type and its lock, where
// keying resumes, keying lines and their refusals, prices, special codes,
// health-card keys, full bundles, mutual numbering, deletions and the strip
// prints.
#include "tests/intro/IntroFixture.h"

#include "common/Funciones.h"
#include "data/Rejilla.h"
#include "engine/Database.h"
#include "engine/DatabaseError.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "listings/ImpTiras.h"
#include "tests/support/Puesto.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QStackedWidget>

namespace {

using namespace introtest;

// Dialogs are recorded as "message|caption|buttons", so this is the buttons part shared by every
// error box that offers Aceptar and Stop.
const QString kAS = QStringLiteral("Aceptar,Stop");

// ---- choosing the type ----

TEST_F(IntroTest, ShowsTheEmptyWindowWithTheMonthAndDelivery)
{
    // Opens the window without choosing a type. The expectations describe the state before any
    // type is accepted: type 0, order 0, delivery label 1, and the main page showing.
    abre();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Introducción de Recetas"));
    EXPECT_EQ(w->ETipoReceta->text().trimmed(), QStringLiteral("0"));
    EXPECT_EQ(w->EMes->text(), MesAStr(200203));
    EXPECT_EQ(w->LEntrega->text(), QStringLiteral("1"));
    EXPECT_EQ(w->EOrden->text(), QStringLiteral("0"));
    EXPECT_EQ(w->Notebook->currentWidget()->objectName(), QStringLiteral("Principal"));
    // Deleting stays disabled until a type is accepted. Once type 150 is taken in the test below,
    // MEliminar and PBorrarPaquete both become enabled.
    EXPECT_FALSE(w->MEliminar->isEnabled());
}

TEST_F(IntroTest, UnknownTypeShowsTheMessageThenTheChooser)
{
    abre();
    // The chooser hands back the value of elegido, so 0 means it picks nothing and the type field
    // keeps showing 0.
    elegido = 0;
    elige(999);
    // The unknown type gives one error box, and the next modal shown is the FElegir chooser.
    EXPECT_EQ(dialogos, QStringList{"No existe tipo el tipo de receta 999|Error|" + kAS});
    ASSERT_EQ(nrv::ModalScript::Shown().back().text, QStringLiteral("FElegir"));
    EXPECT_EQ(w->ETipoReceta->text().trimmed(), QStringLiteral("0"));
    EXPECT_FALSE(w->TipoAceptado);
    EXPECT_FALSE(w->MEliminar->isEnabled());
    // The focus stays while no type is accepted.
    w->ECodigo->setFocus();
    // Moving the focus to the code field is undone while TipoAceptado is false.
    EXPECT_EQ(foco(), w->ETipoReceta);
}

TEST_F(IntroTest, EmptyTypeTakesTheChosenOneWithoutAcceptingIt)
{
    abre();
    elegido = 150;
    w->ETipoReceta->selectAll();
    // Backspace clears the selected text, and Enter on the empty field opens the chooser, which
    // writes 150. A second Enter (below) is needed to accept the type.
    teclas(QStringLiteral("\b\r"));
    EXPECT_EQ(w->ETipoReceta->text().trimmed(), QStringLiteral("150"));
    EXPECT_FALSE(w->TipoAceptado);
    teclas(QStringLiteral("\r"));
    EXPECT_TRUE(w->TipoAceptado);
    // Type 150 is a mutual type. MutualEndsOfTheRange shows 150 and 299 numbering as mutual and
    // 300 not.
    EXPECT_TRUE(w->Mutua);
    EXPECT_EQ(w->ENombreTipoRec->text(), QStringLiteral("MUTUA A"));
    EXPECT_EQ(foco(), w->ECodigo);
    EXPECT_TRUE(w->MEliminar->isEnabled());
    EXPECT_TRUE(w->PBorrarPaquete->isEnabled());
}

TEST_F(IntroTest, TabRestoresTheAcceptedType)
{
    empieza(10);
    w->ETipoReceta->setFocus();
    w->ETipoReceta->selectAll();
    // Typing 12 and leaving with Tab does not change the accepted type: the field goes back to 10
    // and the focus moves on.
    teclas(QStringLiteral("12\t"));
    EXPECT_EQ(w->ETipoReceta->text().trimmed(), QStringLiteral("10"));
    EXPECT_NE(foco(), w->ETipoReceta);
}

// Another workstation: a second session on the same data directory.
struct OtroPuesto : nrvtest::Puesto {
    // The type table is opened through the second workstation's own database, so its record locks
    // compete with the window's.
    eng::Table tipos;
    explicit OtroPuesto(const QString& dir)
        : Puesto(dir, QStringLiteral("Otro")), tipos(*db, QStringLiteral("tiporec.db"))
    {
        tipos.open();
    }
    // This is true only when the type's record exists and this session wins its lock. False
    // therefore means the record is held elsewhere or missing.
    bool bloquea(int tipo) { return tipos.findKey({tipo}) && tipos.lockRecord(); }
};

TEST_F(IntroTest, TypeLockedByAnotherWorkstationIsRefused)
{
    OtroPuesto otro(env.dataDir());
    // The other workstation takes type 10 before the window opens, so accepting it must fail.
    ASSERT_TRUE(otro.bloquea(10));
    abre();
    elige(10);
    EXPECT_EQ(dialogos, QStringList{"Este tipo de receta esta siendo utilizado por otro puesto|Aviso|" + kAS});
    EXPECT_FALSE(w->TipoAceptado);
    EXPECT_EQ(foco(), w->ETipoReceta);
    // Frees type 10 again, so no lock from this session is left behind.
    otro.tipos.releaseLocks();
}

TEST_F(IntroTest, OwnLockIsNotAnotherWorkstationAndHidingReleasesIt)
{
    // empieza already accepted 10. Choosing it again must meet the window's own lock and not raise
    // the "other workstation" warning.
    empieza(10);
    elige(10);
    EXPECT_TRUE(w->TipoAceptado);
    EXPECT_TRUE(dialogos.isEmpty()) << dialogos.join(QLatin1Char('\n')).toStdString();
    OtroPuesto otro(env.dataDir());
    EXPECT_FALSE(otro.bloquea(10));
    // Accepting another type releases the first.
    elige(11);
    EXPECT_TRUE(otro.bloquea(10));
    otro.tipos.releaseLocks();
    EXPECT_FALSE(otro.bloquea(11));
    w->Close();
    EXPECT_TRUE(otro.bloquea(11));
}

// ---- where keying resumes ----

struct CasoReanuda {
    const char* nombre;
    int tipo;
    // Stores lines in the data directory before the window opens, so the window has something to
    // resume from.
    std::function<void(IntroTest&)> lineas;
    // Cases that set a non-zero answer are type 60, the only type in these cases that asks about
    // labels.
    int respuesta; // to the T.A.I.R. question; 0 = no question expected
    const char* paquete;
    const char* orden;
    // This is the text LPaqTAIR should show. It is empty when the unlabelled series is chosen.
    const char* tair;
};

// The using-declaration makes IntroTest's lineas public, so the lambdas in the case table can call
// it through a static_cast.
class Reanuda : public IntroTest, public ::testing::WithParamInterface<CasoReanuda> {
public:
    using IntroTest::lineas;
};

TEST_P(Reanuda, BundleAndOrder)
{
    const CasoReanuda& c = GetParam();
    // The seeding runs before abre(), so the window reads these lines when it decides which bundle
    // and order keying resumes at.
    c.lineas(*this);
    // The answer is queued before the window opens, so the T.A.I.R. question asked when the type
    // is accepted takes it.
    if (c.respuesta)
        respuestas.push_back(c.respuesta);
    abre();
    elige(c.tipo);
    ASSERT_TRUE(w->TipoAceptado);
    // Only the question about labels may appear. Every other resume case must stay silent.
    EXPECT_EQ(dialogos.size(), c.respuesta ? 1 : 0);
    if (c.respuesta) {
        EXPECT_EQ(dialogos.value(0), QStringLiteral("¿Son recetas con etiqueta T.A.I.R.?|T.A.I.R.|SiNo,Interrogacion"));
    }
    EXPECT_EQ(w->EPaquete->text(), QString::fromLatin1(c.paquete));
    EXPECT_EQ(w->EOrden->text(), QString::fromLatin1(c.orden));
    EXPECT_EQ(w->LPaqTAIR->text(), QString::fromLatin1(c.tair));
    // Resuming never lands in a full bundle: a full one is passed over to the next bundle, as
    // FullBundleMovesOn shows.
    EXPECT_FALSE(w->PaqueteLleno);
}

// Seeds nothing, for the cases that open on an empty directory.
void nada(IntroTest&)
{
}

// Worked cases for type 10. Bundle 2 with orders 1–25 resumes at bundle 3, order 1, while 1–24
// resumes at bundle 2, order 25, so 25 lines fill an ordinary bundle. With the extra argument,
// stored bundle 3 is passed over and keying starts at bundle 4.
INSTANTIATE_TEST_SUITE_P(
    Intro, Reanuda,
    ::testing::Values(
        CasoReanuda{"Empty", 10, nada, 0, "1", "1", "TAIR"},
        CasoReanuda{"AfterADeliveredBundle", 10,
                    [](IntroTest& fx) { static_cast<Reanuda&>(fx).lineas(10, 3, 1, 7, 1); }, 0, "4", "1", "TAIR"},
        CasoReanuda{"FullBundleMovesOn", 10, [](IntroTest& fx) { static_cast<Reanuda&>(fx).lineas(10, 2, 1, 25); }, 0,
                    "3", "1", "TAIR"},
        CasoReanuda{"BundleOf24", 10, [](IntroTest& fx) { static_cast<Reanuda&>(fx).lineas(10, 2, 1, 24); }, 0, "2",
                    "25", "TAIR"},
        CasoReanuda{"MutualManyLinesPerNumber", 150,
                    [](IntroTest& fx) {
                        // Thirty lines share twelve numbers: i%12 cycles 0..11, so the numbers run
                        // 1..12 and repeat. The highest number is 12, so a mutual type resumes at
                        // order 13 whatever the line count.
                        auto& r = static_cast<Reanuda&>(fx);
                        for (int i = 0; i < 30; ++i)
                            r.lineas(150, 1, 1 + i % 12, 1 + i % 12);
                    },
                    0, "1", "13", "TAIR"},
        CasoReanuda{"MutualNumber100MovesOn", 150,
                    [](IntroTest& fx) { static_cast<Reanuda&>(fx).lineas(150, 1, 1, 100); }, 0, "2", "1", "TAIR"},
        CasoReanuda{"SecondSeriesEmptyNo", 60, nada, nrv::mrNo, "50", "1", ""},
        CasoReanuda{"SecondSeriesEmptyYes", 60, nada, nrv::mrYes, "1", "1", "TAIR"},
        CasoReanuda{"SecondSeriesLabelled", 60,
                    [](IntroTest& fx) {
                        // Bundle 3 (orders 1–7) and bundle 51 (orders 1–4) both exist. Yes resumes
                        // after 3 at order 8, and No resumes after 51 at order 5.
                        auto& r = static_cast<Reanuda&>(fx);
                        r.lineas(60, 3, 1, 7);
                        r.lineas(60, 51, 1, 4);
                    },
                    nrv::mrYes, "3", "8", "TAIR"},
        CasoReanuda{"SecondSeriesUnlabelled", 60,
                    [](IntroTest& fx) {
                        auto& r = static_cast<Reanuda&>(fx);
                        r.lineas(60, 3, 1, 7);
                        r.lineas(60, 51, 1, 4);
                    },
                    nrv::mrNo, "51", "5", ""}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(IntroTest, ControlSumOnReopeningUsesTheCodeDigitsOnly)
{
    empieza(10);
    // The keys are units 3 then code 123456, then units 2 then code 654321. The rows show prices
    // of 10 and 5 and contributions of 4 and 2 per unit.
    teclas(QStringLiteral("3\r123456\r2\r654321\r"));
    // The sum shown while keying (1.132) differs from the one rebuilt on reopening.
    EXPECT_EQ(w->ESuma->text(), QStringLiteral("1.132"));
    EXPECT_EQ(w->ETotal->text(), QStringLiteral("40"));
    w->Close();
    empieza(10);
    // Rebuilt from the code digits alone: 456 from 1234568 plus 321 from 6543214 gives 777.
    EXPECT_EQ(w->ESuma->text(), QStringLiteral("777"));
    // The total survives reopening: 3×10 + 2×5 = 40. The contribution works the same way: 3×4 +
    // 2×2 = 16.
    EXPECT_EQ(w->ETotal->text(), QStringLiteral("40"));
    EXPECT_EQ(w->EAport->text(), QStringLiteral("16"));
    EXPECT_EQ(w->EOrden->text(), QStringLiteral("3"));
}

// ---- keying lines ----

struct CasoLinea {
    const char* nombre;
    int tipo;
    QString teclas;
    // Grid rows read "bundle/order code units price contribution", followed by key and number on
    // type 70.
    QStringList filas;
    QStringList dialogos;
    // An optional hook that runs before the window opens, for cases that need another setting or a
    // queued answer.
    std::function<void(IntroTest&)> prepara = {};
};

class Linea : public IntroTest, public ::testing::WithParamInterface<CasoLinea> {};

TEST_P(Linea, StoresOrRefuses)
{
    const CasoLinea& c = GetParam();
    if (c.prepara)
        c.prepara(*this);
    empieza(c.tipo);
    teclas(c.teclas);
    EXPECT_EQ(filas(), c.filas);
    EXPECT_EQ(dialogos, c.dialogos);
    // No case may raise an error box. Refusals show up in dialogos instead.
    EXPECT_TRUE(errores.isEmpty());
}

void sinBloqueo5(IntroTest&)
{
    // With this lock off, a missing code on type 10 is refused outright instead of the user being
    // offered a new article.
    Config->Bloqueado5 = false;
}
void respondeNo(IntroTest& t)
{
    // Answers No to the offer to add the missing article.
    static_cast<Linea&>(t).respuestas.push_back(nrv::mrNo);
}

// Six-digit entries get a seventh digit appended (123456 becomes 1234568). An eighth digit is read
// as units, with 0 taken as 1. Thirteen- and twelve-digit bar codes keep their last seven digits.
// Five digits, or a wrong check digit, are refused.
INSTANTIATE_TEST_SUITE_P(
    Intro, Linea,
    ::testing::Values(
        CasoLinea{"UnitsThenCode", 10, "3\r123456\r", {"1/1 1234568 3 10 12"}, {}},
        CasoLinea{"SevenDigits", 10, "1234568\r", {"1/1 1234568 1 10 4"}, {}},
        CasoLinea{"CodeWithUnits", 10, "12345683\r", {"1/1 1234568 3 10 12"}, {}},
        CasoLinea{"CodeWithUnits0", 10, "12345680\r", {"1/1 1234568 1 10 4"}, {}},
        CasoLinea{"BarCode13", 10, "8470001234568\r", {"1/1 1234568 1 10 4"}, {}},
        CasoLinea{"BarCode12", 10, "470001234568\r", {"1/1 1234568 1 10 4"}, {}},
        CasoLinea{"OldSixDigitCode", 10, "111111\r", {"1/1 1111111 1 3 1,2"}, {}},
        CasoLinea{"TwoLines", 10, "123456\r654321\r", {"1/1 1234568 1 10 4", "1/2 6543214 1 5 2"}, {}},
        CasoLinea{"LettersAreDropped", 10, "12a3x456\r", {"1/1 1234568 1 10 4"}, {}},
        CasoLinea{"UnknownLength", 10, "12345\r", {}, {"No se reconoce tamaño de la entrada|Error|" + kAS}},
        CasoLinea{"WrongCheckDigit",
                  10,
                  "1234567\r",
                  {},
                  {"No es Código Nacional\r\n(1234567)|Articulo no aceptado|Aceptar"}},
        CasoLinea{"LowerPriceExists",
                  10,
                  "7654322\r",
                  {},
                  {"Medicamento con precio superior al precio menor. Tiene que facturarse en el grupo de PPA-SUST a "
                   "precio bajo. Introduccion Cancelada|Facturacion Recetas|Aceptar"}},
        CasoLinea{"MissingNotAllowed",
                  10,
                  "2222229\r",
                  {},
                  {"Este código no se puede utilizar en este tipo de receta|Introducción|Aceptar,Exclamacion"},
                  sinBloqueo5},
        CasoLinea{"MissingClass5",
                  11,
                  "5001234\r",
                  {},
                  {"Este código no se puede utilizar en este tipo de receta|Introducción|Aceptar,Exclamacion"}},
        CasoLinea{"MissingNotAdded",
                  10,
                  "2222229\r",
                  {},
                  {"Articulo 2222229 no encontrado\n\r¿Desea darlo de alta?|Alta de articulos|SiNo"},
                  respondeNo},
        CasoLinea{"SpecialOverItsUnitLimitFallsThrough",
                  10,
                  "3\r500123\r",
                  {},
                  {"El máximo número de envases para este articulo es 2|Error Envases|Aceptar",
                   "Este código no se puede utilizar en este tipo de receta|Introducción|Aceptar,Exclamacion"}},
        CasoLinea{"UnitsZeroDeletesTheLastLine", 10, "123456\r654321\r0\r", {"1/1 1234568 1 10 4"}, {}},
        CasoLinea{"UnitsZeroOnAnEmptyBundle",
                  10,
                  "0\r",
                  {},
                  {"¡No hay ninguna receta selecionada!|Eliminar receta|Aceptar,Exclamacion"}},
        CasoLinea{"MutualNumbering",
                  150,
                  "123456\r123456\r+123456\r++--123456\r",
                  {"1/1 1234568 1 10 4", "1/1 1234568 1 10 4", "1/2 1234568 1 10 4", "1/2 1234568 1 10 4"},
                  {}},
        CasoLinea{
            "PlusOnAnOrdinaryTypeOnlyClears", 10, "123456\r+654321\r", {"1/1 1234568 1 10 4", "1/2 6543214 1 5 2"}, {}},
        CasoLinea{
            "KeyAndNumber", 70, "654321\r1234567\r987654321012\r", {"1/1 6543214 1 5 0,5 000001 987654321012"}, {}},
        CasoLinea{"EscInTheKeyAbandons", 70, "654321\r12\x1b", {}, {}},
        CasoLinea{"TypedPesetas", 20, "123456\r12p\r", {"1/1 1234568 1 0,07 0,028"}, {}},
        CasoLinea{"TypedPointDecimal", 20, "123456\r12.5\r", {"1/1 1234568 1 12,5 5"}, {}},
        CasoLinea{"TypedPointIsNoThousands", 20, "123456\r1.234\r", {"1/1 1234568 1 1,234 0,4936"}, {}},
        CasoLinea{"TypedHighPrice",
                  20,
                  "123456\r500\r",
                  {"1/1 1234568 1 500 200"},
                  {"La cantidad es muy alta para ser Euros. Por Favor revisela|Aviso|Aceptar,Exclamacion"}},
        CasoLinea{"TypedZero", 20, "123456\r0\r", {}, {"El PVP no puede ser 0|Error PVP|" + kAS}},
        CasoLinea{"TypedNotANumber", 20, "123456\r1,2,3\r", {}, {"No se reconoce la entrada|Error PVP|" + kAS}},
        CasoLinea{"TypedOtherCharactersDropped", 20, "123456\r1x2\r", {"1/1 1234568 1 12 4,8"}, {}}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(IntroTest, OrdinaryLineStoresEveryFieldAndUpdatesTheWindow)
{
    empieza(10);
    teclas(QStringLiteral("3\r123456\r"));
    // A separate table object reads the stored record straight from the database file, not through
    // the window's dataset.
    eng::Table t(d->BaseDeDatos, QStringLiteral("recetas.DB"));
    t.open();
    ASSERT_EQ(t.recordCount(), 1);
    auto texto = [&t](const char* f) { return t.field(QString::fromLatin1(f)).asString(); };
    EXPECT_EQ(texto("TipoReceta"), QStringLiteral("10"));
    EXPECT_EQ(texto("Nombre"), QStringLiteral("ARTICULO A"));
    EXPECT_EQ(texto("Moneda"), QStringLiteral("E"));
    EXPECT_EQ(texto("Situacion"), QStringLiteral("A"));
    EXPECT_EQ(texto("Entrega"), QStringLiteral("0"));
    EXPECT_EQ(t.field(QStringLiteral("AportC")).asCurrency(), nrv::Currency());
    EXPECT_EQ(w->EOrden->text(), QStringLiteral("2"));
    EXPECT_EQ(w->EEnvases->text(), QStringLiteral("1"));
    // The total is 3 units × price 10 = 30, and the contribution is 3 × 4 = 12. Units then reset
    // to 1 for the next line.
    EXPECT_EQ(w->ETotal->text(), QStringLiteral("30"));
    EXPECT_EQ(w->EAport->text(), QStringLiteral("12"));
    EXPECT_EQ(w->ESuma->text(), QStringLiteral("704"));
    EXPECT_EQ(w->ECodigo->text(), QString());
    EXPECT_EQ(foco(), w->ECodigo);
}

TEST_F(IntroTest, UnitsZeroDeletesWithoutAskingAndLogs)
{
    empieza(10);
    teclas(QStringLiteral("3\r123456\r0\r"));
    EXPECT_TRUE(filas().isEmpty());
    // Deleting by units 0 also resets units and order, and empties the total, as if the line had
    // never been keyed.
    EXPECT_EQ(w->EEnvases->text(), QStringLiteral("1"));
    EXPECT_EQ(w->EOrden->text(), QStringLiteral("1"));
    EXPECT_EQ(w->ETotal->text(), QStringLiteral("0"));
    QFile log(DirExe + QStringLiteral("/nrv.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log entry brackets type, bundle, order and code, then gives the article name.
    EXPECT_TRUE(log.readAll().trimmed().endsWith("-> Elimina receta (0): [10 1 1 1234568] ARTICULO A"));
}

TEST_F(IntroTest, MissingCodeAddedThroughTheCatalogueWindow)
{
    // This runs when the catalogue window is shown. The article record is already in Insert state,
    // waiting to be filled.
    alta = [this] {
        // The user fills the new article in and accepts it.
        EXPECT_EQ(d->Nomenclator.state(), eng::DataSet::Insert);
        pon(d->Nomenclator, {{"Nombre", QStringLiteral("NUEVO")},
                             {"PVP", C("3")},
                             {"Envases", 1},
                             {"Familia", 1},
                             {"Situación", QStringLiteral("AB")}});
        // Accepting the catalogue window posts the new article, so the line can then be stored
        // with its price 3 and contribution 1,2.
        FArticulos->BAceptarClick();
        return nrv::mrOk;
    };
    respuestas.push_back(nrv::mrYes);
    empieza(10);
    teclas(QStringLiteral("2222229\r"));
    // These are the first three tones, sounded for the missing code before the question.
    EXPECT_EQ(tonos.mid(0, 3), (QList<int>{500, 500, 700}));
    EXPECT_EQ(dialogos.value(0),
              QStringLiteral("Articulo 2222229 no encontrado\n\r¿Desea darlo de alta?|Alta de articulos|SiNo"));
    EXPECT_EQ(filas(), QStringList{"1/1 2222229 1 3 1,2"});
    EXPECT_TRUE(d->Nomenclator.findKey({2222229}));
}

TEST_F(IntroTest, MissingCodeNotAcceptedInTheCatalogueWindow)
{
    // Cancelling the catalogue window must leave no article and no line, with the code field
    // cleared and focused.
    alta = [] { return nrv::mrCancel; };
    respuestas.push_back(nrv::mrYes);
    empieza(10);
    teclas(QStringLiteral("2222229\r"));
    EXPECT_EQ(nrv::ModalScript::Shown().back().text, QStringLiteral("FArticulos"));
    EXPECT_TRUE(filas().isEmpty());
    EXPECT_FALSE(d->Nomenclator.findKey({2222229}));
    EXPECT_EQ(foco(), w->ECodigo);
    EXPECT_EQ(w->ECodigo->text(), QString());
}

TEST_F(IntroTest, BranchPriceIsRememberedForTheNextLine)
{
    empieza(20);
    teclas(QStringLiteral("123456\r"));
    // Type 20 asks for the price after the code, and the code text stays in its field until the
    // price is given.
    EXPECT_EQ(foco(), w->EPVP);
    EXPECT_EQ(w->ECodigo->text(), QStringLiteral("123456"));
    teclas(QStringLiteral("12p\r"));
    // A typed price is stored under key {1, code}. "12p" is read as pesetas and saved as 0,07
    // euros.
    ASSERT_TRUE(d->NomenclatorB.findKey({1, 1234568}));
    EXPECT_EQ(d->NomenclatorB.field(QStringLiteral("PVP")).asCurrency(), C("0.07"));
    teclas(QStringLiteral("123456\r"));
    // The next time the same code is keyed, the price field is pre-filled from that record, so
    // Enter alone stores it.
    EXPECT_EQ(w->EPVP->text(), QStringLiteral("0,07"));
    teclas(QStringLiteral("\r"));
    EXPECT_EQ(filas(), (QStringList{"1/1 1234568 1 0,07 0,028", "1/2 1234568 1 0,07 0,028"}));
    // The catalogue price is not remembered.
    teclas(QStringLiteral("654321\r5\r"));
    EXPECT_FALSE(d->NomenclatorB.findKey({1, 6543214}));
    EXPECT_EQ(filas().size(), 3);
}

TEST_F(IntroTest, SpecialCodeTakesPriceAndName)
{
    empieza(10);
    ASSERT_TRUE(d->Nomenclator.findKey({1234568}));
    // The special code goes to the price field and then to the name, which can be edited before
    // the line is stored.
    teclas(QStringLiteral("500123\r"));
    EXPECT_EQ(w->ENombre->text(), QStringLiteral("OXIGENO"));
    EXPECT_EQ(foco(), w->EPVP);
    teclas(QStringLiteral("3,5\r"));
    EXPECT_EQ(foco(), w->ENombre);
    w->ENombre->setText(QStringLiteral("OXIGENO MEDICINAL"));
    teclas(QStringLiteral("\r"));
    EXPECT_EQ(filas(), QStringList{"1/1 5001234 1 3,5 1,4"});
    eng::Table t(d->BaseDeDatos, QStringLiteral("recetas.DB"));
    t.open();
    EXPECT_EQ(t.field(QStringLiteral("Nombre")).asString(), QStringLiteral("OXIGENO MEDICINAL"));
    // Special lines are stored with no currency mark, while ordinary lines get "E".
    EXPECT_EQ(t.field(QStringLiteral("Moneda")).asString(), QString());
    EXPECT_EQ(foco(), w->ECodigo);
    EXPECT_EQ(w->EOrden->text(), QStringLiteral("2"));
    EXPECT_TRUE(dialogos.isEmpty()) << dialogos.join(QLatin1Char('\n')).toStdString();
}

TEST_F(IntroTest, FixedKeyAndNumberStoreTheNextLineAtOnce)
{
    empieza(70);
    w->FijaTSI->setChecked(true);
    w->FijaRece->setChecked(true);
    // With both boxes ticked, the key and number keyed with the first line are kept.
    teclas(QStringLiteral("654321\r1234567\r"));
    EXPECT_EQ(w->ETsi->text(), QStringLiteral("000001"));
    EXPECT_EQ(foco(), w->EReceta);
    teclas(QStringLiteral("987654321012\r"));
    EXPECT_EQ(w->ETsi->text(), QStringLiteral("1234567"));
    // The number field holds twelve zeros after the first line is stored, and that value goes into
    // the second line.
    EXPECT_EQ(w->EReceta->text(), QStringLiteral("000000000000"));
    // With the key and number fixed, the second code is stored at once, without asking for either.
    teclas(QStringLiteral("654321\r"));
    EXPECT_EQ(filas(),
              (QStringList{"1/1 6543214 1 5 0,5 000001 987654321012", "1/2 6543214 1 5 0,5 000001 000000000000"}));
    EXPECT_EQ(foco(), w->ECodigo);
}

struct CasoTsi {
    const char* nombre;
    QString clave;
    bool fija;
    QString error;
    const char* foco; // object name of the field focused afterwards
};

class TsiMala : public IntroTest, public ::testing::WithParamInterface<CasoTsi> {};

TEST_P(TsiMala, ShowsTheErrorBox)
{
    const CasoTsi& c = GetParam();
    empieza(70);
    w->FijaTSI->setChecked(c.fija);
    teclas(QStringLiteral("654321\r") + c.clave + QStringLiteral("\r"));
    // Rejected keys go to the error list, not to dialogos, and the key field is emptied.
    EXPECT_EQ(errores, QStringList{c.error});
    EXPECT_EQ(w->ETsi->text(), QString());
    // Focus returns to ETsi unless the key is fixed, in which case it goes back to ECodigo.
    EXPECT_EQ(foco()->objectName(), QString::fromLatin1(c.foco));
    EXPECT_TRUE(filas().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Intro, TsiMala,
    ::testing::Values(CasoTsi{"Unknown", "7654321", false, "Codigo 7654321 TSI no valido.", "ETsi"},
                      CasoTsi{"TooLong", "12345678", false, "Codigo 12345678 TSI no valido.", "ETsi"},
                      CasoTsi{"UnknownWithFixedKey", "7654321", true, "Codigo 7654321 TSI no valido.", "ECodigo"}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

// ---- full bundles ----

struct CasoLleno {
    const char* nombre;
    int tipo;
    // The case keys one more line, so a bundle holding hasta lines becomes full: 24+1 for
    // ordinary, 99+1 for mutual.
    int hasta; // orders already stored in bundle 1
    const char* ordenAntes;
};

class Lleno : public IntroTest, public ::testing::WithParamInterface<CasoLleno> {};

TEST_P(Lleno, LastLineShowsTheNoticeAndAsteriskMovesOn)
{
    const CasoLleno& c = GetParam();
    lineas(c.tipo, 1, 1, c.hasta);
    // The queued answer is given to the full-bundle notice.
    avisosResp = {nrv::mrOk};
    empieza(c.tipo);
    EXPECT_EQ(w->EOrden->text(), QString::fromLatin1(c.ordenAntes));
    teclas(QStringLiteral("123456\r"));
    EXPECT_EQ(filas().size(), c.hasta + 1);
    // The last line keeps the order shown before keying: 25 on type 10 and 100 on the mutual type
    // 150.
    EXPECT_EQ(filas().back(), QStringLiteral("1/%1 1234568 1 10 4").arg(c.ordenAntes));
    EXPECT_EQ(avisos, QStringList{"Aceptar"});
    // These are the first three tones, sounded when the bundle fills.
    EXPECT_EQ(tonos.mid(0, 3), (QList<int>{600, 700, 900}));
    EXPECT_TRUE(w->PaqueteLleno);
    // Any key but '*' shows the notice again and types nothing.
    avisosResp = {nrv::mrOk};
    teclas(QStringLiteral("5"));
    EXPECT_EQ(avisos.size(), 2);
    EXPECT_EQ(w->ECodigo->text(), QString());
    // Only '*' leaves the full state. It opens bundle 2 at order 1 without showing the notice
    // again.
    teclas(QStringLiteral("*"));
    EXPECT_FALSE(w->PaqueteLleno);
    EXPECT_EQ(w->EPaquete->text(), QStringLiteral("2"));
    EXPECT_EQ(w->EOrden->text(), QStringLiteral("1"));
    EXPECT_EQ(avisos.size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Intro, Lleno,
                         ::testing::Values(CasoLleno{"Ordinary25", 10, 24, "25"},
                                           CasoLleno{"Mutual100", 150, 99, "100"}),
                         [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(IntroTest, AsteriskInTheNoticeMovesToTheNextBundle)
{
    // Twenty-four lines are stored, so the next line fills the bundle.
    lineas(10, 1, 1, 24);
    empieza(10);
    teclas(QStringLiteral("123456\r"));
    // No answer is queued for the notice here. After its single showing, the window is already in
    // bundle 2, order 1.
    EXPECT_EQ(avisos.size(), 1);
    EXPECT_FALSE(w->PaqueteLleno);
    EXPECT_EQ(w->EPaquete->text(), QStringLiteral("2"));
    EXPECT_EQ(w->EOrden->text(), QStringLiteral("1"));
    teclas(QStringLiteral("654321\r"));
    EXPECT_EQ(filas().back(), QStringLiteral("2/1 6543214 1 5 2"));
    // Totals restart with the new bundle: only the 654321 line at price 5 counts.
    EXPECT_EQ(w->ETotal->text(), QStringLiteral("5"));
}

TEST_F(IntroTest, MutualEndsOfTheRange)
{
    for (int tipoR : {150, 299, 300}) {
        empieza(tipoR);
        teclas(QStringLiteral("123456\r"));
        // On mutual types the order keeps its number after a line (1). Type 300 numbers like an
        // ordinary type and moves to 2.
        EXPECT_EQ(w->EOrden->text(), tipoR == 300 ? QStringLiteral("2") : QStringLiteral("1")) << tipoR;
        w->Close();
    }
}

// ---- labels and the calculator ----

TEST_F(IntroTest, LabelPageAsksForTwoLabelsAfterEachLine)
{
    // Reading labels and answering Yes to the type-60 question turn on PideTAIR. Each stored line
    // then opens the TAIR page.
    Config->LeerTAIR = true;
    respuestas.push_back(nrv::mrYes);
    abre();
    elige(60);
    ASSERT_TRUE(w->PideTAIR);
    teclas(QStringLiteral("123456\r"));
    EXPECT_EQ(w->Notebook->currentWidget()->objectName(), QStringLiteral("TAIR"));
    EXPECT_EQ(foco(), w->ETAIR);
    EXPECT_EQ(w->LTAIR->text(), QStringLiteral("T.A.I.R. ó Nº Rec:"));
    // Another length does not count, and the focus cannot leave.
    teclas(QStringLiteral("1234567890\r"));
    w->ECodigo->setFocus();
    EXPECT_EQ(foco(), w->ETAIR);
    teclas(QStringLiteral("12345678\r"));
    // An 8-digit entry is taken as the label, and the prompt changes to ask for the prescription
    // number.
    EXPECT_EQ(w->LTAIR->text(), QStringLiteral("Nº de Receta:"));
    EXPECT_EQ(foco(), w->ETAIR);
    // A 12-digit entry is taken as the number. Both are now given, so the window returns to the
    // main page.
    teclas(QStringLiteral("123456789012\r"));
    EXPECT_EQ(w->Notebook->currentWidget()->objectName(), QStringLiteral("Principal"));
    EXPECT_EQ(foco(), w->ECodigo);
    eng::Table t(d->BaseDeDatos, QStringLiteral("recetas.DB"));
    t.open();
    EXPECT_EQ(t.field(QStringLiteral("TAIR")).asString(), QStringLiteral("12345678"));
    // Whichever of the two number fields is filled is compared, so either one may hold it.
    EXPECT_EQ(t.field(QStringLiteral("NumReceta")).asString().isEmpty()
                  ? t.field(QStringLiteral("NReceta")).asString()
                  : t.field(QStringLiteral("NumReceta")).asString(),
              QStringLiteral("123456789012"));
}

struct CasoEtiqueta {
    const char* nombre;
    bool nulo;            // Permite TAIR nulo
    QStringList entradas; // each typed into ETAIR and ended with Enter; "\x1b" is Esc
    const char* tair;
    const char* nreceta;
    // In the cases, "S" marks both label and number, "s" one of them, and empty neither.
    const char* t; // the grid's column T
    bool vuelve;   // back on "Principal" with the focus in ECodigo
};

class Etiqueta : public IntroTest, public ::testing::WithParamInterface<CasoEtiqueta> {};

TEST_P(Etiqueta, TwoLabelsInEitherOrder)
{
    const CasoEtiqueta& c = GetParam();
    Config->LeerTAIR = true;
    Config->PermiteTAIRNulo = c.nulo;
    respuestas.push_back(nrv::mrYes);
    abre();
    elige(60);
    ASSERT_TRUE(w->PideTAIR);
    teclas(QStringLiteral("123456\r"));
    ASSERT_EQ(foco(), w->ETAIR);
    for (const QString& e : c.entradas) {
        ASSERT_EQ(foco(), w->ETAIR) << e.toStdString();
        // Esc is sent on its own, while every other entry is ended with Enter.
        teclas(e == QLatin1String("\x1b") ? e : e + QStringLiteral("\r"));
        // Every entry, accepted or ignored, leaves the label field empty.
        EXPECT_EQ(w->ETAIR->text(), QString());
    }
    // The fields are read from the window's current record, which is the line just stored.
    EXPECT_EQ(d->Recetas.field(QStringLiteral("TAIR")).asString(), QString::fromLatin1(c.tair));
    EXPECT_EQ(d->Recetas.field(QStringLiteral("NReceta")).asString(), QString::fromLatin1(c.nreceta));
    EXPECT_EQ(d->Recetas.field(QStringLiteral("T")).asString(), QString::fromLatin1(c.t));
    EXPECT_EQ(w->Notebook->currentWidget()->objectName(),
              c.vuelve ? QStringLiteral("Principal") : QStringLiteral("TAIR"));
    EXPECT_EQ(foco(), c.vuelve ? w->ECodigo : w->ETAIR);
    // At most the T.A.I.R. question may appear, so the labels themselves raise no dialogs.
    EXPECT_TRUE(dialogos.size() <= 1) << dialogos.join(QLatin1Char('\n')).toStdString();
}

// Eight digits or a 61-character scan are taken as the label, and twelve digits as the number, in
// either order. A 10-digit entry counts as neither. Without null labels the window stays on the
// TAIR page; allowing them brings it back.
INSTANTIATE_TEST_SUITE_P(
    Intro, Etiqueta,
    ::testing::Values(
        CasoEtiqueta{
            "TypedLabelThenNumber", false, {"12345678", "123456789012"}, "12345678", "123456789012", "S", true},
        CasoEtiqueta{"NumberThenLabel", false, {"123456789012", "87654321"}, "87654321", "123456789012", "S", true},
        CasoEtiqueta{"ScannedLabel",
                     false,
                     {"123456789012345678901234567890123456789012345678901234567890X", "123456789012"},
                     "123456789012345678901234567890123456789012345678901234567890X",
                     "123456789012",
                     "S",
                     true},
        CasoEtiqueta{"EscAfterTheFirst", false, {"12345678", "\x1b"}, "12345678", "", "s", true},
        CasoEtiqueta{"EscAtOnce", false, {"\x1b"}, "", "", "", true},
        CasoEtiqueta{"OtherLengthDoesNotCount", false, {"1234567890", "12345678"}, "12345678", "", "s", false},
        CasoEtiqueta{"NullLabelsAllowed", true, {"1234567890", "12345678"}, "12345678", "", "s", true}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(IntroTest, CalculatorButtonPutsTheEuroAmountCutToCents)
{
    // The calculator starts in pesetas: 1000 Ptas are 6,01 euros.
    empieza(20);
    teclas(QStringLiteral("123456\r"));
    ASSERT_EQ(foco(), w->EPVP);
    // The decimal part of "1000,9" is ignored.
    w->EPVP->setText(QStringLiteral("1000,9"));
    w->EPVPBoton->trigger();
    EXPECT_EQ(w->EPVP->text(), QStringLiteral("6,01"));
    // A text the calculator cannot read leaves its display as it was.
    w->EPVP->setText(QStringLiteral("abc"));
    w->EPVPBoton->trigger();
    EXPECT_EQ(w->EPVP->text(), QStringLiteral("6,01"));
    teclas(QStringLiteral("\r"));
    // The calculated price is stored like a typed one, with its contribution at 40%: 6,01 × 0,4 =
    // 2,404.
    EXPECT_EQ(filas(), QStringList{"1/1 1234568 1 6,01 2,404"});
}

// ---- a store that fails ----

TEST_F(IntroTest, FailedStoreLeavesOrderAndTotalsAsTheyWere)
{
    empieza(10);
    teclas(QStringLiteral("123456\r"));
    // Every post now throws, which stands for a disk error during the store.
    d->Recetas.beforePost = [](eng::DataSet&) {
        throw eng::EDatabaseError(eng::ErrKind::Io, QStringLiteral("disco lleno"));
    };
    // Units 3 and code 654321 are keyed while posts fail.
    teclas(QStringLiteral("3\r654321\r"));
    d->Recetas.beforePost = nullptr;
    EXPECT_EQ(dialogos, QStringList{"No se ha podido añadir la receta|Error|" + kAS});
    // The failed insert is cancelled, so the dataset is back in Browse and can take the next line.
    EXPECT_EQ(d->Recetas.state(), eng::DataSet::Browse);
    EXPECT_EQ(w->EOrden->text(), QStringLiteral("2"));
    // Order, total and sum are still those after the first line (order 2, 10, 568). The failed
    // line adds nothing.
    EXPECT_EQ(w->ETotal->text(), QStringLiteral("10"));
    EXPECT_EQ(w->ESuma->text(), QStringLiteral("568"));
    teclas(QStringLiteral("654321\r"));
    // With the hook removed, the same code is stored as order 2 with units back to 1.
    EXPECT_EQ(filas(), (QStringList{"1/1 1234568 1 10 4", "1/2 6543214 1 5 2"}));
    EXPECT_EQ(w->EOrden->text(), QStringLiteral("3"));
}

// ---- deleting a line or the bundle ----

struct CasoBorra {
    const char* nombre;
    int hasta;     // orders stored in bundle 1 of type 10 before the window opens
    bool llenar;   // key one more line, so that the bundle is full
    int linea;     // order of the line acted on
    bool paquete;  // the whole bundle instead of the line
    int respuesta; // to the confirmation
    const char* quedan;
    const char* orden;
    const char* log; // the line "nrv.log" ends with ("" none written)
};

class Borra : public IntroTest, public ::testing::WithParamInterface<CasoBorra> {};

TEST_P(Borra, RenumbersAndRecomputes)
{
    const CasoBorra& c = GetParam();
    lineas(10, 1, 1, c.hasta);
    avisosResp = {nrv::mrOk};
    empieza(10);
    if (c.llenar) {
        teclas(QStringLiteral("123456\r"));
        ASSERT_TRUE(w->PaqueteLleno);
    }
    // Clears what was recorded while opening, so dialogos holds only the confirmation.
    limpiaRegistro();
    // The deletion acts on the current record, so the case's line is located first.
    ASSERT_TRUE(d->Recetas.locate(QStringLiteral("Orden"), {c.linea}));
    respuestas.push_back(c.respuesta);
    // The log is removed, so the file either holds just this deletion's entry or does not exist.
    QFile::remove(DirExe + QStringLiteral("/nrv.log"));
    // Each field gets a value, so the check below can show that the deletion clears them, with
    // units going back to 1.
    for (QLineEdit* e : {w->ECodigo, w->ENombre, w->EPVP, w->ETsi, w->EReceta, w->EEnvases})
        e->setText(QStringLiteral("7"));
    (c.paquete ? w->MBorrarPaquete : w->MEliminar)->trigger();
    QFile log(DirExe + QStringLiteral("/nrv.log"));
    if (*c.log) {
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QByteArray escrito = log.readAll();
        // There must be exactly one entry, ending in "-> " plus the case's text and a CRLF.
        EXPECT_TRUE(escrito.endsWith(QByteArray("-> ") + c.log + "\r\n")) << escrito.toStdString();
        EXPECT_EQ(escrito.count('\n'), 1);
    } else {
        EXPECT_FALSE(log.exists());
    }
    // The fields are cleared whatever the answer.
    for (QLineEdit* e : {w->ECodigo, w->ENombre, w->EPVP, w->ETsi, w->EReceta})
        EXPECT_EQ(e->text(), QString()) << e->objectName().toStdString();
    EXPECT_EQ(w->EEnvases->text(), QStringLiteral("1"));
    EXPECT_EQ(
        dialogos.value(0),
        c.paquete
            ? QStringLiteral("¿Esta seguro de querer borrar el paquete completo?|Borrar Paquetes|SiNo,Interrogacion")
            : QStringLiteral("¿Esta seguro de querer continuar?|Eliminación de recetas|SiNo,Interrogacion"));
    QStringList ordenes;
    for (const QString& f : filas())
        ordenes << f.section(QLatin1Char(' '), 0, 0);
    EXPECT_EQ(ordenes.join(QLatin1Char(' ')), QString::fromLatin1(c.quedan));
    EXPECT_EQ(w->EOrden->text(), QString::fromLatin1(c.orden));
    EXPECT_EQ(w->EPaquete->text(), QStringLiteral("1"));
    // The bundle stays full only when it was full and the deletion was not confirmed.
    EXPECT_EQ(w->PaqueteLleno, c.llenar && c.respuesta != nrv::mrYes);
    // Every stored line has code 1234568: its digits 456 in the control sum.
    EXPECT_EQ(w->ESuma->text(), nrv::FormatCurr(Config->MonedaFormato, nrv::Currency::fromUnits(456 * ordenes.size())));
    EXPECT_EQ(foco(), w->ECodigo);
}

INSTANTIATE_TEST_SUITE_P(
    Intro, Borra,
    ::testing::Values(CasoBorra{"ThirdOfFive", 5, false, 3, false, nrv::mrYes, "1/1 1/2 1/3 1/4", "5",
                                "Elimina receta (0): [10 1 3 1234568] ART 1234568"},
                      CasoBorra{"LastOfFive", 5, false, 5, false, nrv::mrYes, "1/1 1/2 1/3 1/4", "5",
                                "Elimina receta (0): [10 1 5 1234568] ART 1234568"},
                      CasoBorra{"OnlyLine", 1, false, 1, false, nrv::mrYes, "", "1",
                                "Elimina receta (0): [10 1 1 1234568] ART 1234568"},
                      CasoBorra{"LineNotConfirmed", 3, false, 2, false, nrv::mrNo, "1/1 1/2 1/3", "4", ""},
                      CasoBorra{"FromAFullBundle", 24, true, 7, false, nrv::mrYes,
                                "1/1 1/2 1/3 1/4 1/5 1/6 1/7 1/8 1/9 1/10 1/11 1/12 1/13 1/14 1/15 1/16 1/17 1/18 "
                                "1/19 1/20 1/21 1/22 1/23 1/24",
                                "25", "Elimina receta (0): [10 1 7 1234568] ART 1234568"},
                      CasoBorra{"Bundle", 5, false, 2, true, nrv::mrYes, "", "1", "Borrando paquete: 10 1"},
                      CasoBorra{"BundleNotConfirmed", 2, false, 1, true, nrv::mrNo, "1/1 1/2", "3", ""}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

// A deletion that fails half-way (here while renumbering) is rolled back and
// says why; the log keeps the attempt.
TEST_F(IntroTest, FailedDeletionRollsBackAndSaysWhy)
{
    lineas(10, 1, 1, 5);
    empieza(10);
    ASSERT_TRUE(d->Recetas.locate(QStringLiteral("Orden"), {3}));
    respuestas.push_back(nrv::mrYes);
    dialogos.clear();
    QFile::remove(DirExe + QStringLiteral("/nrv.log"));
    // The post that fails is the one that renumbers. The first entry in dialogos is the
    // confirmation, so the error is at index 1.
    d->Recetas.beforePost = [](eng::DataSet&) {
        throw eng::EDatabaseError(eng::ErrKind::Io, QStringLiteral("disco lleno"));
    };
    w->MEliminar->trigger();
    d->Recetas.beforePost = nullptr;
    EXPECT_EQ(dialogos.value(1), QStringLiteral("disco lleno|Eliminar receta|") + kAS);
    EXPECT_EQ(filas().size(), 5);
    QStringList ordenes;
    for (const QString& f : filas())
        ordenes << f.section(QLatin1Char(' '), 0, 0);
    EXPECT_EQ(ordenes.join(QLatin1Char(' ')), QStringLiteral("1/1 1/2 1/3 1/4 1/5"));
    // After the rollback all five lines keep their orders, so keying resumes at 6.
    EXPECT_EQ(w->EOrden->text(), QStringLiteral("6"));
    QFile log(DirExe + QStringLiteral("/nrv.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log entry is written before the failure and stays after the rollback.
    EXPECT_TRUE(log.readAll().contains("Elimina receta (0): [10 1 3 1234568]"));
}

// Without an accepted type, or on an empty bundle, the corrections say so
// and change nothing.
TEST_F(IntroTest, CorrectionsWithoutALineSaySo)
{
    // Two type-11 lines exist, but type 10 is empty, so both passes find no current line.
    lineas(11, 1, 1, 2);
    const std::pair<void (TFIntro::*)(), const char*> casos[] = {
        {&TFIntro::EliminarClick, "¡No hay ninguna receta selecionada!|Eliminar receta|Aceptar,Exclamacion"},
        {&TFIntro::MBorrarPaqueteClick, "¡No tiene ningun paquete seleccionado!|Borrar Paquetes|Aceptar,Exclamacion"},
        {&TFIntro::MSustituirClick, "¡No hay ninguna receta selecionada!|Sustituir|Aceptar,Exclamacion"}};
    abre();
    for (bool conTipo : {false, true}) {
        if (conTipo) {
            elige(10);
            ASSERT_TRUE(w->TipoAceptado);
        }
        for (const auto& [orden, mensaje] : casos) {
            SCOPED_TRACE(std::string(mensaje) + (conTipo ? " with the type" : " without a type"));
            limpiaRegistro();
            (w->*orden)();
            EXPECT_EQ(dialogos, QStringList{QString::fromUtf8(mensaje)});
        }
    }
    // Neither pass removes anything: the two stored lines remain.
    EXPECT_EQ(filas().size(), 2);
}

// ---- prints ----

struct CasoTiras {
    const char* nombre;
    // This is a pointer to the QAction member that opens the print, so each case triggers its own
    // menu item.
    QAction* TFIntro::*accion;
    TTIpoTiras tipo;
};

class Tiras : public IntroTest, public ::testing::WithParamInterface<CasoTiras> {};

TEST_P(Tiras, OpenOnTheCurrentTypeAndBundle)
{
    const CasoTiras& c = GetParam();
    // Stores orders 1–3 in bundle 4 of type 10. The print should open on that type and bundle.
    lineas(10, 4, 1, 3);
    empieza(10);
    QStringList vistos;
    // Replaces the fixture's responder for this test only. The strip form's fields are captured
    // and the form is cancelled, while every other modal still goes to responde.
    nrv::ModalScript::SetResponder([&](const nrv::ModalRequest& r) {
        if (auto* f = qobject_cast<TFImprimeTiras*>(r.widget)) {
            vistos << f->ERecIni->text() << f->ERecFin->text() << f->EGrupIni->text() << f->EGrupFin->text()
                   << QString::number(f->TipoTiras);
            return nrv::ModalAnswer{nrv::mrCancel, {}};
        }
        return responde(r);
    });
    (w->*c.accion)->trigger();
    EXPECT_EQ(vistos, (QStringList{"10", "10", "4", "4", QString::number(c.tipo)}));
}

// MTirasdeGrupo opens the form as ttNormal, and MListarrecetas opens it as ttNombre.
INSTANTIATE_TEST_SUITE_P(Intro, Tiras,
                         ::testing::Values(CasoTiras{"Strips", &TFIntro::MTirasdeGrupo, ttNormal},
                                           CasoTiras{"Groups", &TFIntro::MListarrecetas, ttNombre}),
                         [](const auto& caso) { return std::string(caso.param.nombre); });

// ---- the grid and leaving ----

TEST_F(IntroTest, ArrowsGoToTheGridAndTypingComesBack)
{
    empieza(10);
    teclas(QStringLiteral("123456\r"));
    // Up from the code field moves the focus into the grid.
    QTest::keyClick(foco(), Qt::Key_Up);
    EXPECT_EQ(foco(), static_cast<QWidget*>(w->DBGrid));
    // A digit typed in the grid sends the focus back to the code field, but the digit itself is
    // not kept.
    teclas(QStringLiteral("7"));
    EXPECT_EQ(foco(), w->ECodigo);
    EXPECT_EQ(w->ECodigo->text(), QString());
    // Delete in the grid asks first.
    respuestas.push_back(nrv::mrYes);
    QTest::keyClick(w->ECodigo, Qt::Key_Down);
    // Delete in the grid uses the same confirmation as MEliminar, and Yes removes the current
    // line.
    QTest::keyClick(foco(), Qt::Key_Delete);
    EXPECT_EQ(dialogos.value(0),
              QStringLiteral("¿Esta seguro de querer continuar?|Eliminación de recetas|SiNo,Interrogacion"));
    EXPECT_TRUE(filas().isEmpty());
    EXPECT_EQ(foco(), w->ECodigo);
}

TEST_F(IntroTest, DamagedPrescriptionsTableKeepsTheWindowClosedWithItsError)
{
    // The files are closed first, so the table file can be overwritten with 4096 bytes of junk.
    d->CierraFicheros();
    env.writeFile(QStringLiteral("recetas.DB"), QByteArray(4096, 'x'));
    // Show fails on the unreadable table. The window stays hidden, and exactly one error naming
    // the table is shown.
    w->Show();
    EXPECT_FALSE(w->isVisible());
    ASSERT_EQ(errores.size(), 1) << errores.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(errores[0].contains(QStringLiteral("recetas"), Qt::CaseInsensitive)) << errores[0].toStdString();
    EXPECT_FALSE(errores[0].contains(QStringLiteral("closed dataset")));
    EXPECT_TRUE(dialogos.isEmpty());
    // The article table is left inactive after the failed open.
    EXPECT_FALSE(d->Nomenclator.active());
}

TEST_F(IntroTest, EscClosesTheWindowAndReleasesTheType)
{
    empieza(10);
    // Esc from the code field closes the window. The other workstation can then lock type 10.
    teclas(QStringLiteral("\x1b"));
    EXPECT_FALSE(w->isVisible());
    OtroPuesto otro(env.dataDir());
    EXPECT_TRUE(otro.bloquea(10));
}

} // namespace
