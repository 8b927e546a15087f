// The mutual-insurer listing: the range of types, the refusal below 110,
// the filtered lines in print and the types table left as found.
#include "engine/FaultInjection.h"
#include "listings/ImpMutuas.h"
#include "listings/ImpTiras.h"
#include "tests/listings/InformesFixture.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace informestest;

namespace {

// Fixture with five prescription types around the 110 threshold and six lines. Each line gives the
// type, bundle, order, code, units, price and contribution, and one also gives a name.
class MutuasTest : public InformesTest {
protected:
    void SetUp() override
    {
        InformesTest::SetUp();
        tipo(10, {{"Nombre", QStringLiteral("ACTIVOS")}});
        tipo(110, {{"Nombre", QStringLiteral("MUTUA PRIMERA")}});
        tipo(150, {{"Nombre", QStringLiteral("MUFACE")}});
        tipo(196, {{"Nombre", QStringLiteral("ISFAS")}});
        tipo(300, {{"Nombre", QStringLiteral("PARTICULAR")}});
        // The type-150 lines give the worked totals. Price counts per unit but the contribution
        // does not: 2 × 10 + 2,5 = 22,50 and 3 + 0,75 = 3,75.
        lineas({{0, 10, 1, 1, 600010, 1, "5"},
                {0, 110, 1, 1, 600110, 1, "4", "0.4"},
                {0, 150, 1, 1, 600150, 2, "10", "3", "ASPIRINA"},
                {0, 150, 1, 1, 600151, 1, "2.5", "0.75"},
                {0, 196, 2, 7, 600196, 1, "1", "0"},
                {0, 300, 1, 1, 600300, 1, "8", "0"}});
        f = CreaFImprimeMutuas();
    }
    void TearDown() override
    {
        delete FImprimeMutuas.data();
        InformesTest::TearDown();
    }
    // Sets both ends of the type range through the same helper the form uses.
    void rango(int a, int b)
    {
        TFImprimeTiras::PonValor(f->ERecIni, a);
        TFImprimeTiras::PonValor(f->ERecFin, b);
    }
    // Collects only the texts of message boxes captioned "Error T. Receta", the type-range
    // warning, from everything ModalScript has shown.
    QStringList avisos() const
    {
        QStringList out;
        for (const nrv::ModalRequest& q : nrv::ModalScript::Shown())
            if (q.kind == nrv::ModalKind::MessageBox && q.caption == QLatin1String("Error T. Receta"))
                out << q.text;
        return out;
    }

    TFImprimeMutuas* f = nullptr;
};

TEST_F(MutuasTest, RangesPrintTheirLines)
{
    if (!hayPdf())
        GTEST_SKIP() << "pdftotext missing";
    struct Caso {
        const char* nombre;
        int a, b;
        QStringList muestra, oculta;
        QStringList total;
    };
    // "110 to 196" takes 4 lines and 5 units. Its totals are 4 + 20 + 2,5 + 1 = 27,50 for price
    // and 0,4 + 3 + 0,75 + 0 = 4,15 for contribution. "last below first" prints an empty listing
    // with no warning.
    const Caso casos[] = {
        {"110 to 196",
         110,
         196,
         {"Tipo 110 - MUTUA PRIMERA", "Tipo 150 - MUFACE", "Tipo 196 - ISFAS"},
         {"600010", "600300", "PARTICULAR"},
         {"Total:", "4", "líneas", "5", "27,50", "4,15"}},
        {"one type",
         150,
         150,
         {"Tipo 150 - MUFACE"},
         {"600110", "600196"},
         {"Total:", "2", "líneas", "3", "22,50", "3,75"}},
        // No upper bound: 300 is taken as a mutual insurer's type here.
        {"300 and above",
         300,
         999,
         {"Tipo 300 - PARTICULAR"},
         {"600150"},
         {"Total:", "1", "líneas", "1", "8,00", "0,00"}},
        {"last below first", 196, 110, {}, {"600110", "600150", "600196"}, {"Total:", "0", "líneas"}},
    };
    f->show();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        rango(c.a, c.b);
        const QString texto = imprime([&] { f->SBImprimir->click(); });
        ASSERT_FALSE(texto.isEmpty());
        for (const QString& m : c.muestra)
            EXPECT_TRUE(texto.contains(m)) << m.toStdString() << "\n" << texto.toStdString();
        for (const QString& o : c.oculta)
            EXPECT_FALSE(texto.contains(o)) << o.toStdString();
        // fila splits the row that holds "Total:" into fields. Only the first c.total.size()
        // fields are compared.
        EXPECT_EQ(fila(texto, QStringLiteral("Total:")).mid(0, c.total.size()), c.total) << texto.toStdString();
        EXPECT_TRUE(avisos().isEmpty());
        EXPECT_TRUE(f->SBImprimir->isEnabled());
        // After every print the button is enabled again and the prescription lines are closed.
        EXPECT_FALSE(f->Recetas().active());
    }
    // A line of a mutual prescription: bundle, order, code, name, units, price, contribution.
    rango(150, 150);
    const QString texto = imprime([&] { f->SBImprimir->click(); });
    // Row 1 1 is bundle 1, order 1. Price and contribution are printed with a decimal comma.
    EXPECT_EQ(fila(texto, QStringLiteral("600150")),
              (QStringList{"1", "1", "600150", "ASPIRINA", "2", "10,00", "3,00"}));
    EXPECT_TRUE(texto.contains(QStringLiteral("Mes 3/2002")));
    f->Close();
}

TEST_F(MutuasTest, TypeBelow110IsRefusedOnLeavingTheField)
{
    rango(150, 196);
    f->show();
    QApplication::setActiveWindow(f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    // Showing the form fills the name labels from the range set before, 150 and 196.
    EXPECT_EQ(f->MutuaIni->text(), QStringLiteral("MUFACE"));
    EXPECT_EQ(f->MutuaFin->text(), QStringLiteral("ISFAS"));
    // campo is a pointer to the field member under test. tecleo ends in "\r", which is cut off and
    // sent as a real Return key.
    struct Caso {
        const char* nombre;
        QLineEdit* TFImprimeMutuas::*campo;
        const char* tecleo;
        QStringList avisos;
        const char* queda; // the field afterwards
        const char* nombreTipo;
        bool focoVuelve;
    };
    const Caso casos[] = {
        {"105 then Enter: one message, the value back",
         &TFImprimeMutuas::ERecIni,
         "105\r",
         {"El valor no corresponde a una Mutua"},
         "150",
         "MUFACE",
         true},
        {"110 is a mutual insurer's", &TFImprimeMutuas::ERecIni, "110\r", {}, "110", "MUTUA PRIMERA", false},
        {"the last type too",
         &TFImprimeMutuas::ERecFin,
         "0\r",
         {"El valor no corresponde a una Mutua"},
         "196",
         "ISFAS",
         true},
        {"no upper bound", &TFImprimeMutuas::ERecFin, "300\r", {}, "300", "PARTICULAR", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        QLineEdit* e = f->*c.campo;
        e->setFocus();
        // Selecting all makes the typed value replace the old one.
        e->selectAll();
        // Clears the record of shown boxes so avisos() sees only this case's messages.
        nrv::ModalScript::ClearShown();
        QTest::keyClicks(e, QString::fromLatin1(c.tecleo).chopped(1));
        QTest::keyClick(e, Qt::Key_Return);
        EXPECT_EQ(avisos(), c.avisos);
        EXPECT_EQ(e->text(), QString::fromLatin1(c.queda));
        // Each field has its own name label: MutuaIni for ERecIni, MutuaFin for ERecFin.
        EXPECT_EQ((e == f->ERecIni ? f->MutuaIni : f->MutuaFin)->text(), QString::fromLatin1(c.nombreTipo));
        // After a refusal, focus is put back on the field. An accepted value lets the focus move
        // on.
        EXPECT_EQ(QApplication::focusWidget() == e, c.focoVuelve);
        // Every box shown in the case must carry the error icon.
        for (const nrv::ModalRequest& q : nrv::ModalScript::Shown())
            EXPECT_EQ(q.icon, nrv::ModalIcon::Error);
    }
    f->Close();
}

// A print that fails (no template store, the engine failing at any call):
// the error reaches the standard box, "&Imprimir" can be pressed again and
// the lines are closed.
TEST_F(MutuasTest, FailedPrintEnablesImprimirAgain)
{
    if (!hayPdf())
        GTEST_SKIP() << "pdftotext missing";
    rango(110, 196);
    f->show();
    auto comprueba = [&](const char* que) {
        SCOPED_TRACE(que);
        ASSERT_FALSE(nrv::ModalScript::Shown().empty());
        EXPECT_EQ(nrv::ModalScript::Shown().back().kind, nrv::ModalKind::ErrorBox);
        EXPECT_TRUE(f->SBImprimir->isEnabled());
        EXPECT_FALSE(f->Recetas().active());
    };

    // The store's bytes are kept and later written back, so the engine-failure part runs with
    // templates again.
    const QByteArray impresos = env.readFile(QStringLiteral("Impresos.dat"));
    QFile::remove(env.path(QStringLiteral("Impresos.dat")));
    EXPECT_TRUE(imprime([&] { f->SBImprimir->click(); }).isEmpty());
    // The first box shown carries the template-reading error.
    EXPECT_TRUE(nrv::ModalScript::Shown().front().text.startsWith(QLatin1String("Error leyendo impreso: ")));
    comprueba("no template store");
    env.writeFile(QStringLiteral("Impresos.dat"), impresos);

    int fallos = 0;
    // Each round fails the engine's I/O at a later point, n. When a round fires no fault, the
    // print has run to the end and the loop stops. A round that fired a fault but still printed is
    // skipped; every other round must show the error box.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        const int disparados = eng::faults::fired();
        const QString texto = imprime([&] {
            eng::faults::failIoAfter(n);
            f->SBImprimir->click();
            // Set back to 0 right after the click, so only the print itself runs under the
            // injected fault.
            eng::faults::failIoAfter(0);
        });
        if (eng::faults::fired() == disparados) {
            EXPECT_FALSE(texto.isEmpty()) << "printed once the engine works";
            break;
        }
        if (!texto.isEmpty())
            continue; // a probe of the engine's own that it does without
        ++fallos;
        comprueba("engine");
    }
    // At least one injected failure must reach the error box.
    EXPECT_GT(fallos, 0);
    f->Close();
}

TEST_F(MutuasTest, TypesTableLeftAsFound)
{
    // The main menu's range comes from MutuaPrimeraUltima; neither it nor
    // the dialog changes the view another window left on the types.
    const QString dejado = QStringLiteral("TipoReceta< 200");
    // Leaves the types table closed under another window's filter, which the dialog must restore.
    d->TipoRec.setFilter(dejado);
    d->TipoRec.setFiltered(true);
    d->TipoRec.close();
    std::int32_t primera = 0, ultima = 0;
    // In this fixture the range runs from 110 to 300, the first and last types at or above 110,
    // and reading it leaves the filter unchanged.
    d->MutuaPrimeraUltima(primera, ultima);
    EXPECT_EQ(primera, 110);
    EXPECT_EQ(ultima, 300);
    EXPECT_EQ(d->TipoRec.filter(), dejado);
    rango(primera, ultima);
    f->show();
    // The dialog opens the table while it is shown.
    EXPECT_TRUE(d->TipoRec.active());
    EXPECT_EQ(f->MutuaFin->text(), QStringLiteral("PARTICULAR"));
    f->Close();
    // Closing the dialog puts back the filter and the closed state it found.
    EXPECT_TRUE(d->TipoRec.filtered());
    EXPECT_EQ(d->TipoRec.filter(), dejado);
    EXPECT_FALSE(d->TipoRec.active());
    d->TipoRec.setFiltered(false);
    d->TipoRec.setFilter({});
    // Open before: it stays open.
    d->TipoRec.open();
    f->show();
    f->Close();
    EXPECT_TRUE(d->TipoRec.active());
}

TEST_F(MutuasTest, NameFunctionQuotesTheTypeName)
{
    tipo(120, {{"Nombre", QStringLiteral("O'HARA")}});
    nrv::report::Value v;
    // The argument is an expression, evaluated to 120. The name comes back as a quoted literal
    // with its apostrophe doubled.
    f->frReportUserFunction(QStringLiteral("NOMBRETIPORECETA"), {QStringLiteral("100 + 20")}, v);
    EXPECT_EQ(v.toString(), QStringLiteral("'O''HARA'"));
    nrv::report::Value otro;
    // Names the form does not handle leave the value null.
    f->frReportUserFunction(QStringLiteral("PIE"), {QStringLiteral("1")}, otro);
    EXPECT_TRUE(otro.isNull());
}

} // namespace
