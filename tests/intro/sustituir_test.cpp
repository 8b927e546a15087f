// Substitution from the entry window: "&Sustituir" on the current line
// opens the real dialog, which the script below types into; the line is
// replaced in place and the window's running figures follow.
#include "app/Sustituir.h"
#include "tests/intro/IntroFixture.h"

#include <QPushButton>

namespace {

using namespace introtest;

// One step in the dialog: "c" types Texto into ECodigo (cleared first),
// "ok" presses Aceptar, "p" types Texto and Enter into EPVP, "esc" presses
// Esc in ECodigo, "cancel" presses Cancelar. Abierto: whether the dialog
// is still open after it.
struct Paso {
    // This is one of "c", "ok", "p", "esc" or "cancel"; any other text does nothing but still has
    // the dialog's visibility checked.
    const char* accion;
    const char* texto;
    bool abierto;
};

struct CasoSustituye {
    const char* nombre;
    std::vector<Paso> pasos;
    // This is the modal result the dialog must end with. A dialog closed with no result counts as
    // mrCancel.
    int resultado;
    const char* linea;    // the fourth line afterwards, as linea4() gives it
    QStringList mensajes; // shown through Dialogo
    const char* suma;     // ESuma, ETotal, EAport afterwards
    const char* total;
    const char* aport;
    const char* abierto; // "units code" shown after each OK that kept it open, joined by "|"
};

// Bundle 1 of type 10 starts with figures ETotal 45 (3 × 5 + 3 × 10) and EAport 18 (3 × 2 + 12).
// The fourth line accounts for 704 of ESuma's 1.419.
class SustituirTest : public IntroTest {
public:
    void SetUp() override
    {
        IntroTest::SetUp();
        // The article with the national code computed from 222222 (2222229 in the expected
        // message) is added and then marked not billable, for the NotBillable case.
        articuloF(Datos->CalculaCodigoNacional(222222), "NO FACTURABLE", "4", "0");
        ASSERT_TRUE(d->Nomenclator.findKey({Datos->CalculaCodigoNacional(222222)}));
        d->Nomenclator.edit();
        d->Nomenclator.field(QStringLiteral("Facturable")).set(false);
        d->Nomenclator.post();
        // Bundle 1 of type 10: three lines of ARTICULO B, then the line
        // replaced: 1234568, 3 units at 10, contribution 12, a label.
        for (int o = 1; o <= 4; ++o) {
            d->Recetas.append();
            const bool cuarta = o == 4;
            pon(d->Recetas, {{"TipoReceta", 10},
                             {"Paquete", 1},
                             {"Orden", o},
                             {"Codigo", cuarta ? 1234568 : 6543214},
                             {"Nombre", QString::fromLatin1(cuarta ? "ARTICULO A" : "ARTICULO B")},
                             {"Envases", cuarta ? 3 : 1},
                             {"PVP", C(cuarta ? "10" : "5")},
                             {"Aport", C(cuarta ? "12" : "2")},
                             {"AportC", C("0")},
                             {"Entrega", 0},
                             {"TAIR", QString::fromLatin1(cuarta ? "12345678" : "")},
                             {"TSI", QString()},
                             {"NumReceta", QString::fromLatin1(cuarta ? "111111111111" : "")}});
            d->Recetas.post();
        }
    }
    // "orden codigo units pvp aport | nombre | TAIR | NumReceta | TSI | entrega"
    // of the line of order 4 of bundle 1.
    QString linea4()
    {
        eng::Table t(d->BaseDeDatos, QStringLiteral("recetas.DB"));
        t.open();
        for (t.first(); !t.isEmpty() && !t.eof(); t.next()) {
            if (t.field(QStringLiteral("Orden")).asInteger() != 4)
                continue;
            auto txt = [&t](const char* f) { return t.field(QString::fromLatin1(f)).asString(); };
            return QStringLiteral("%1/4 %2 %3 %4 %5|%6|%7|%8|%9|%10")
                .arg(t.field(QStringLiteral("Paquete")).asInteger())
                .arg(t.field(QStringLiteral("Codigo")).asInteger())
                .arg(t.field(QStringLiteral("Envases")).asInteger())
                .arg(nrv::CurrToStr(t.field(QStringLiteral("PVP")).asCurrency()))
                .arg(nrv::CurrToStr(t.field(QStringLiteral("Aport")).asCurrency()))
                .arg(txt("Nombre"), txt("TAIR"), txt("NumReceta"), txt("TSI"), txt("Entrega"));
        }
        return QStringLiteral("<missing>");
    }
    // Runs the dialog through the steps when it is shown; gives its result.
    void guion(const std::vector<Paso>& pasos)
    {
        // Only the substitution dialog is scripted; every other modal goes to the fixture's
        // answers. Each time the dialog is shown, it must start with focus on the code, 1 unit and
        // an all-zero prescription number.
        nrv::ModalScript::SetResponder([this, pasos](const nrv::ModalRequest& r) {
            auto* f = qobject_cast<TFSustituir*>(r.widget);
            if (!f)
                return responde(r);
            ++mostrado;
            f->show();
            QApplication::setActiveWindow(f);
            f->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(f));
            EXPECT_EQ(foco(), f->ECodigo);
            EXPECT_EQ(f->EEnvases->text(), QStringLiteral("1"));
            EXPECT_EQ(f->EReceta->text(), QStringLiteral("000000000000"));
            for (const Paso& p : pasos) {
                SCOPED_TRACE(std::string(p.accion) + " " + p.texto);
                const QString a = QString::fromLatin1(p.accion);
                if (a == QLatin1String("c")) {
                    f->ECodigo->setFocus();
                    f->ECodigo->clear();
                    teclas(QString::fromUtf8(p.texto));
                } else if (a == QLatin1String("ok")) {
                    f->BAceptar->click();
                } else if (a == QLatin1String("p")) {
                    EXPECT_EQ(foco(), f->EPVP);
                    EXPECT_EQ(f->EPVP->text(), QStringLiteral("0"));
                    f->EPVP->clear();
                    teclas(QString::fromUtf8(p.texto) + QStringLiteral("\r"));
                } else if (a == QLatin1String("esc")) {
                    f->ECodigo->setFocus();
                    teclas(QStringLiteral("\x1b"));
                } else if (a == QLatin1String("cancel")) {
                    f->SBCancelar->click();
                }
                // What the modal run does with a result: close, or not.
                if (f->ModalResult() != nrv::mrNone)
                    f->Close();
                // After each step, the dialog's visibility must match abierto; once it closes, the
                // remaining steps are skipped.
                EXPECT_EQ(f->isVisible(), p.abierto);
                // After an OK that keeps the dialog open, the units and code fields are recorded.
                // For example, in UnitsThenCode, typing 2 and pressing OK gives "2 2".
                if (a == QLatin1String("ok") && p.abierto)
                    pasos_ << f->EEnvases->text() + QLatin1Char(' ') + f->ECodigo->text();
                if (!f->isVisible())
                    break;
            }
            // A dialog closed with no result is reported as mrCancel, as a cancelled modal run
            // would be.
            resultado = f->ModalResult() == nrv::mrNone ? nrv::mrCancel : f->ModalResult();
            // The dialog is hidden before answering, so the window gets its focus back.
            f->hide();
            return nrv::ModalAnswer{resultado, {}};
        });
    }
    int mostrado = 0;
    int resultado = nrv::mrNone;
    QStringList pasos_;
};

class Sustituye : public SustituirTest, public ::testing::WithParamInterface<CasoSustituye> {};

TEST_P(Sustituye, ReplacesTheLineInPlace)
{
    const CasoSustituye& c = GetParam();
    empieza(10);
    ASSERT_EQ(w->ESuma->text(), QStringLiteral("1.419"));
    ASSERT_EQ(w->ETotal->text(), QStringLiteral("45"));
    ASSERT_EQ(w->EAport->text(), QStringLiteral("18"));
    // The fourth line is made current, because the substitution acts on the current line.
    ASSERT_TRUE(d->Recetas.locate(QStringLiteral("Orden"), {4}));
    const QString antes = linea4();
    // A No answers the one question a case may raise, the offer to add an unknown article, so
    // nothing is added.
    respuestas = {nrv::mrNo};
    guion(c.pasos);
    w->MSustituir->trigger();
    EXPECT_EQ(mostrado, 1);
    // The expected results trace the figures. In UnitsThenCode, 2 units of ARTICULO B at 5 with
    // contribution 4 replace 3 at 10 with 12, so ETotal goes from 45 to 15 + 10 = 25 and EAport
    // from 18 to 6 + 4 = 10. In CodeWithUnits, the eight digits 65432143 give the code 6543214
    // with 3 units.
    EXPECT_EQ(resultado, c.resultado);
    EXPECT_EQ(pasos_.join(QLatin1Char('|')), QString::fromLatin1(c.abierto));
    // A null linea means the fourth line must read exactly as before the dialog opened.
    EXPECT_EQ(linea4(), c.linea ? QString::fromUtf8(c.linea) : antes);
    EXPECT_EQ(dialogos, c.mensajes) << dialogos.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(w->ESuma->text(), QString::fromLatin1(c.suma));
    EXPECT_EQ(w->ETotal->text(), QString::fromLatin1(c.total));
    EXPECT_EQ(w->EAport->text(), QString::fromLatin1(c.aport));
    // A substitution replaces the line in place, so the bundle still has 4 lines and the next
    // order stays 5.
    EXPECT_EQ(filas().size(), 4) << "nothing added, nothing lost";
    EXPECT_EQ(w->EOrden->text(), QStringLiteral("5"));
    expectSound(QStringLiteral("recetas.DB"));
}

INSTANTIATE_TEST_SUITE_P(
    Intro, Sustituye,
    ::testing::Values(
        // (6543214 x 2) mod 1000 = 428 in place of (1234568 x 3) mod 1000 = 704.
        CasoSustituye{"UnitsThenCode",
                      {{"c", "2", true}, {"ok", "", true}, {"c", "654321", true}, {"ok", "", false}},
                      nrv::mrOk,
                      "1/4 6543214 2 5 4|ARTICULO B|12345678|000000000000||0",
                      {},
                      "1.143",
                      "25",
                      "10",
                      "2 2"},
        CasoSustituye{"CodeWithUnits",
                      {{"c", "65432143", true}, {"ok", "", false}},
                      nrv::mrOk,
                      "1/4 6543214 3 5 6|ARTICULO B|12345678|000000000000||0",
                      {},
                      "1.357",
                      "30",
                      "12",
                      ""},
        CasoSustituye{"SpecialCodeAsksForItsPrice",
                      {{"c", "500123", true}, {"ok", "", true}, {"p", "3,5", false}},
                      nrv::mrOk,
                      "1/4 500123 1 3,5 1,4|OXIGENO|12345678|000000000000||0",
                      {},
                      "838",
                      "18,5",
                      "7,4",
                      "1 500123"},
        CasoSustituye{"EmptyCodeStaysOpen",
                      {{"ok", "", true}, {"cancel", "", false}},
                      nrv::mrCancel,
                      nullptr,
                      {},
                      "1.419",
                      "45",
                      "18",
                      "1 "},
        CasoSustituye{"NotANationalCode",
                      {{"c", "1234567", true}, {"ok", "", true}, {"cancel", "", false}},
                      nrv::mrCancel,
                      nullptr,
                      {"No es Código Nacional\r\n(1234567)|Articulo no aceptado|Aceptar"},
                      "1.419",
                      "45",
                      "18",
                      "1 "},
        CasoSustituye{"NotBillable",
                      {{"c", "222222", true}, {"ok", "", true}, {"c", "654321", true}, {"ok", "", false}},
                      nrv::mrOk,
                      "1/4 6543214 1 5 2|ARTICULO B|12345678|000000000000||0",
                      {"El articulo no es Facturable al S.N.S.\r\n(2222229)|Articulo no aceptado|Aceptar"},
                      "929",
                      "20",
                      "8",
                      "1 "},
        CasoSustituye{"UnknownArticleNotAdded",
                      {{"c", "333333", true}, {"ok", "", true}, {"esc", "", false}},
                      nrv::mrCancel,
                      nullptr,
                      {"Articulo 3333337 no encontrado\n\r¿Desea darlo de alta?|Alta de articulos|SiNo"},
                      "1.419",
                      "45",
                      "18",
                      "1 "},
        CasoSustituye{"EscWithACode",
                      {{"c", "654321", true}, {"esc", "", false}},
                      nrv::mrCancel,
                      nullptr,
                      {},
                      "1.419",
                      "45",
                      "18",
                      ""}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(IntroTest, SubstitutionWithoutALineSaysSo)
{
    empieza(10);
    // With no line in the window, the substitution stops at a warning instead of opening the
    // dialog.
    w->PSustituir->trigger();
    EXPECT_EQ(dialogos, QStringList{"¡No hay ninguna receta selecionada!|Sustituir|Aceptar,Exclamacion"});
}

// A store that fails leaves the line, the figures and the dialog as they were.
TEST_F(SustituirTest, FailedStoreKeepsTheOldLine)
{
    empieza(10);
    ASSERT_TRUE(d->Recetas.locate(QStringLiteral("Orden"), {4}));
    const QString antes = linea4();
    // Every store of the lines throws an I/O error until the hook is removed after the run.
    d->Recetas.beforePost = [](eng::DataSet&) {
        throw eng::EDatabaseError(eng::ErrKind::Io, QStringLiteral("disco lleno"));
    };
    // After the failed store, the dialog must still be open, and Cancel closes it.
    guion({{"c", "654321", true}, {"ok", "", true}, {"cancel", "", false}});
    w->MSustituir->trigger();
    d->Recetas.beforePost = nullptr;
    // The failure is reported once through errores. The dataset is left in Browse, not in edit,
    // and the figures are unchanged.
    ASSERT_EQ(errores.size(), 1);
    EXPECT_TRUE(errores[0].contains(QStringLiteral("disco lleno"))) << errores[0].toStdString();
    EXPECT_EQ(linea4(), antes);
    EXPECT_EQ(d->Recetas.state(), eng::DataSet::Browse);
    EXPECT_EQ(w->ESuma->text(), QStringLiteral("1.419"));
    EXPECT_EQ(w->ETotal->text(), QStringLiteral("45"));
}

// The health-card key on leaving its field.
TEST_F(SustituirTest, HealthCardKeyOnLeaving)
{
    empieza(10);
    ASSERT_TRUE(d->Recetas.locate(QStringLiteral("Orden"), {4}));
    struct Caso {
        const char* texto;
        const char* queda;
        const char* error;
    };
    // An invalid key is cleared, reported and keeps the focus on ETsi. "1234567" is left as
    // "000001", and an empty key stays empty without an error.
    const Caso casos[] = {{"7654321", "", "Codigo 7654321 TSI no valido."},
                          {"12345678", "", "Codigo 12345678 TSI no valido."},
                          {"1234567", "000001", ""},
                          {"", "", ""}};
    QStringList vistos;
    nrv::ModalScript::SetResponder([&](const nrv::ModalRequest& r) {
        auto* f = qobject_cast<TFSustituir*>(r.widget);
        if (!f)
            return responde(r);
        f->show();
        QApplication::setActiveWindow(f);
        f->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(f));
        for (const Caso& c : casos) {
            SCOPED_TRACE(c.texto);
            // Errors are cleared for each key, so each case sees only its own error.
            errores.clear();
            f->ETsi->setFocus();
            f->ETsi->setText(QString::fromLatin1(c.texto));
            f->EReceta->setFocus();
            EXPECT_EQ(f->ETsi->text(), QString::fromLatin1(c.queda));
            EXPECT_EQ(errores, *c.error ? QStringList{QString::fromLatin1(c.error)} : QStringList{});
            EXPECT_EQ(foco(), *c.error ? f->ETsi : f->EReceta);
        }
        // Enter walks the code, the key and the number to Aceptar.
        f->ECodigo->setFocus();
        // Enter moves the focus from the code to the key, then to the prescription number, then to
        // Aceptar.
        teclas(QStringLiteral("654321\r"));
        EXPECT_EQ(foco(), f->ETsi);
        teclas(QStringLiteral("\r"));
        EXPECT_EQ(foco(), f->EReceta);
        teclas(QStringLiteral("\r"));
        EXPECT_EQ(foco(), f->BAceptar);
        // Letters do not go into the code.
        f->ECodigo->setFocus();
        // The code field still holds 654321 from the earlier step, so only the 7 is added and the
        // letter is dropped.
        teclas(QStringLiteral("a7"));
        EXPECT_EQ(f->ECodigo->text(), QStringLiteral("6543217"));
        f->hide();
        // Cancel is returned, so the test's line is never replaced.
        return nrv::ModalAnswer{nrv::mrCancel, {}};
    });
    w->MSustituir->trigger();
}

} // namespace
