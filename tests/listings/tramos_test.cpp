// The price-bracket report: the brackets' checks, their round trip through
// "nrv.ini" beside the settings and their seal, the totals by bracket, the
// scratch table "tramos.db" and the print.
#include "common/Config.h"
#include "common/Dialogo.h"
#include "listings/ImpTramos.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "tests/listings/InformesFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace informestest;

namespace {

// Tests the price-bracket report's form. Each bracket is an inicial/final pair of texts in a grid:
// CompruebaTramos checks the pairs, and CalculaImpreso totals history lines into the scratch table
// "tramos.db" for a month range and currency. The print button also refuses bad brackets and
// leaves no table behind. SetUp stores nine history lines, including a December 2001 line in
// pesetas and one with month 0, whose prices fall inside, between and on the brackets. rejilla
// fills the grid, tabla reads the table back as texts and ini reads "nrv.ini" as bytes. crea and
// TearDown keep at most one form alive.
class TramosTest : public InformesTest {
protected:
    void SetUp() override
    {
        InformesTest::SetUp();
        // By the expected totals, the sixth number is the line's quantity and the two texts are
        // its price and aportacion. Quantities add up (2 and 1 give 3 in the first bracket), but
        // prices add once per line (1 and 10 give 11), not price times quantity.
        lineas({{200201, 10, 1, 1, 600001, 2, "1", "0.1"},
                {200201, 10, 1, 2, 600002, 1, "10", "1"},
                {200201, 10, 1, 3, 600003, 3, "10.5", "1.05"},
                {200202, 10, 1, 1, 600004, 1, "20", "2"},
                {200202, 10, 1, 2, 600005, 1, "20.5", "2.05"},
                {200202, 150, 1, 1, 600006, 4, "30", "3"},
                {200202, 150, 1, 1, 600007, 1, "31", "3.1"},
                // Pesetas: 1500 is 9.0152 euros.
                {200112, 10, 1, 1, 600008, 1, "1500", "150"},
                {0, 10, 1, 1, 600009, 1, "5", "0.5"}});
    }
    void TearDown() override
    {
        if (FImpTramos)
            FImpTramos->Free();
        InformesTest::TearDown();
    }
    TFImpTramos* crea()
    {
        // The earlier form is freed first, so a second crea in the round-trip test reads the
        // brackets again from "nrv.ini".
        if (FImpTramos)
            FImpTramos->Free();
        return CreaFImpTramos();
    }
    // The grid's rows: the pairs of valores ("" for an empty cell).
    static void rejilla(TFImpTramos* f, const QStringList& valores)
    {
        f->PonTramos(valores);
        // Forces one row per pair, whatever count the form or the previous case left: ten values
        // give five rows, two values give one.
        f->StringGrid->setRowCount(int(valores.size() / 2));
    }
    // The rows of "tramos.db" as texts: Inicial, Final, Cantidad, PVP,
    // Aportacion ("-" for an empty total).
    QList<QStringList> tabla()
    {
        eng::Table t(d->BaseDeDatos, QStringLiteral("tramos.db"));
        t.open();
        QList<QStringList> out;
        for (t.first(); !t.eof(); t.next()) {
            QStringList f;
            for (const char* c : {"Inicial", "Final", "Cantidad", "PVP", "Aportacion"}) {
                eng::Field& x = t.field(QString::fromLatin1(c));
                // A null total becomes "-", so a bracket with no lines keeps its bounds as text
                // and shows "-" in its three totals.
                f << (x.isNull() ? QStringLiteral("-") : x.value().toString());
            }
            out << f;
        }
        t.close();
        return out;
    }
    QByteArray ini() const { return env.readFile(QStringLiteral("nrv.ini")); }
};

TEST_F(TramosTest, ChecksRefuseWithTheirMessages)
{
    TFImpTramos* f = crea();
    struct Caso {
        const char* nombre;
        QStringList valores;
        const char* texto; // nullptr: accepted
        const char* titulo;
    };
    const Caso casos[] = {
        {"default brackets", nrv::SplitCommaText(TFImpTramos::TramosIniciales), nullptr, nullptr},
        {"touching brackets",
         {"1", "1500", "1500", "3000", "3001", "4500", "4501", "6000", "6001", "999999"},
         nullptr,
         nullptr},
        {"a gap between brackets", {"1", "10", "20", "30", "31", "40", "41", "50", "51", "60"}, nullptr, nullptr},
        {"overlap",
         {"1", "1500", "1499", "3000", "3001", "4500", "4501", "6000", "6001", "999999"},
         "El tramo de la línea 2 se solapa con el anterior",
         "Error en tramo"},
        {"final below inicial",
         {"3000", "1500", "3001", "4500", "4501", "6000", "6001", "7000", "7001", "8000"},
         "El tramo de la línea 1 no es correcto",
         "Error en tramo"},
        {"empty cell",
         {"1", "1500", "1501", "", "3001", "4500", "4501", "6000", "6001", "999999"},
         "Error de conversión",
         "Error"},
        {"empty row",
         {"1", "1500", "", "", "3001", "4500", "4501", "6000", "6001", "999999"},
         "Error de conversión",
         "Error"},
        {"overlap on the last line",
         {"1", "10", "11", "20", "21", "30", "31", "40", "39", "50"},
         "El tramo de la línea 5 se solapa con el anterior",
         "Error en tramo"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        rejilla(f, c.valores);
        // Cleared per case, so mensajes() holds only the boxes this case raised.
        nrv::ModalScript::ClearShown();
        // True means accepted. A refusal must show exactly one box, with the flags tdAceptar and
        // tdStop.
        EXPECT_EQ(f->CompruebaTramos(), c.texto == nullptr);
        if (c.texto) {
            EXPECT_EQ(mensajes(),
                      (QList<std::pair<QString, QString>>{{QString::fromUtf8(c.texto), QString::fromUtf8(c.titulo)}}));
            EXPECT_EQ(Dialogo->Flags().Bits(), (TTDialogos{tdAceptar, tdStop}.Bits()));
        } else {
            EXPECT_TRUE(mensajes().isEmpty());
        }
    }
}

TEST_F(TramosTest, LinesGoToTheFirstBracketHoldingTheirPrice)
{
    TFImpTramos* f = crea();
    struct Caso {
        const char* nombre;
        QStringList valores;
        int ini, fin;
        std::int8_t moneda;
        QList<QStringList> filas;
    };
    // First case traced: bracket 1–10 gets 1 (quantity 2) and 10 (1). Bracket 10–20 gets 10.5 (3)
    // and 20 (1), so 4, 30.5 and 3.05. Bracket 21–30 gets only 30 (4). The December peseta line is
    // outside 200201–200202.
    const Caso casos[] = {
        // 10 is in both of the first two brackets: the first takes it. 20.5
        // falls in the gap, 31 above every bracket: not counted.
        {"bounds and a gap",
         {"1", "10", "10", "20", "21", "30", "40", "50", "51", "60"},
         200201,
         200202,
         1,
         {{"1", "10", "3", "11", "1.1"},
          {"10", "20", "4", "30.5", "3.05"},
          {"21", "30", "4", "30", "3"},
          {"40", "50", "-", "-", "-"},
          {"51", "60", "-", "-", "-"}}},
        // December's pesetas printed in euros: the price converts before it
        // is compared with the brackets.
        {"pesetas in euros",
         {"1", "9", "9", "10"},
         200112,
         200201,
         1,
         {{"1", "9", "2", "1", "0.1"}, {"9", "10", "2", "19.0152", "1.9015"}}},
        {"euros in pesetas",
         {"1", "200", "201", "2000"},
         200112,
         200201,
         0,
         {{"1", "200", "2", "166.386", "16.6386"}, {"201", "2000", "5", "4910.913", "491.0913"}}},
        // Lines in the range but in no bracket: every total stays empty.
        {"nothing in the brackets", {"100", "200"}, 200201, 200202, 1, {{"100", "200", "-", "-", "-"}}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        rejilla(f, c.valores);
        // Moneda 0 prints pesetas at 166.386 per euro, and conversion comes before the comparison.
        // So 10 becomes 1663.86 and 10.5 becomes 1747.053; both join the 1500-peseta line in
        // 201–2000, which sums to 4910.913.
        ASSERT_TRUE(f->CalculaImpreso(c.ini, c.fin, c.moneda));
        EXPECT_EQ(tabla(), c.filas);
        expectSound(QStringLiteral("tramos.db"));
    }
    // The current month's lines are not in the history: a range of it alone is empty.
    nrv::ModalScript::ClearShown();
    EXPECT_FALSE(f->CalculaImpreso(200203, 200203, 1));
    EXPECT_EQ(mensajes(), (QList<std::pair<QString, QString>>{{"No hay datos en este intervalo", "Error meses"}}));
}

TEST_F(TramosTest, PrintShowsTheTotalsAndLeavesNoScratchTable)
{
    if (!hayPdf())
        GTEST_SKIP() << "pdftotext missing";
    TFImpTramos* f = crea();
    // Same brackets as the first totals case, so the printed rows match that table.
    rejilla(f, {"1", "10", "10", "20", "21", "30", "40", "50", "51", "60"});
    f->show();
    EXPECT_EQ(f->EMesIni->text(), QStringLiteral("12/2001"));
    EXPECT_EQ(f->EMesFin->text(), QStringLiteral("2/2002"));
    EXPECT_EQ(f->cbMoneda->currentText(), QStringLiteral("Euros"));
    // Starting at 1/2002 leaves out December's 1500-peseta line, which at 9.0152 euros would
    // otherwise fall into the first bracket.
    f->EMesIni->setText(QStringLiteral("1/2002"));
    const QString texto = imprime([&] { f->BImprimir->click(); });
    // Numbers print with a decimal comma, and each row opens with its bracket's position in the
    // grid.
    EXPECT_EQ(fila(texto, QStringLiteral("10,00")), (QStringList{"1", "1,00", "10,00", "3", "11,00", "1,10"}))
        << texto.toStdString();
    EXPECT_EQ(fila(texto, QStringLiteral("20,00")), (QStringList{"2", "10,00", "20,00", "4", "30,50", "3,05"}));
    // The fourth bracket has no lines, so its row ends after its bounds.
    EXPECT_EQ(fila(texto, QStringLiteral("50,00")), (QStringList{"4", "40,00", "50,00"}));
    // 11 = 3 + 4 + 4; 71,50 = 11 + 30,50 + 30; 7,15 = 1,10 + 3,05 + 3,00.
    EXPECT_EQ(fila(texto, QStringLiteral("Total")), (QStringList{"Total", "11", "71,50", "7,15"}));
    EXPECT_TRUE(texto.contains(QStringLiteral("De 1/2002 a 2/2002")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Importes en euros")));
    // Removed after the print, although the totals were just read from it.
    EXPECT_FALSE(env.exists(QStringLiteral("tramos.db")));
    // The currency chosen here, not the settings' one.
    f->cbMoneda->setCurrentIndex(0);
    EXPECT_TRUE(imprime([&] { f->BImprimir->click(); }).contains(QStringLiteral("Importes en pesetas")));
    f->Close();
}

TEST_F(TramosTest, ScratchTableNeverStaysBehind)
{
    TFImpTramos* f = crea();
    f->show();
    struct Caso {
        const char* nombre;
        std::function<void()> prepara;
        const char* ini;
        QString mensaje;
        bool error; // the standard error box
    };
    // The cases depend on their order. "template store missing" deletes "Impresos.dat", and the
    // next case rewrites it. That last case keeps the grid's {"1", "10"} from the case before it.
    const Caso casos[] = {
        {"refused brackets create nothing",
         [&] {
             rejilla(f, {"5", "1"});
         },
         "1/2002", "El tramo de la línea 1 no es correcto", false},
        {"empty range",
         [&] {
             rejilla(f, {"1", "10"});
         },
         "1/2005", "No hay datos en este intervalo", false},
        {"template store missing",
         [&] {
             rejilla(f, {"1", "10"});
             QFile::remove(env.path(QStringLiteral("Impresos.dat")));
         },
         "1/2002", QString(), true},
        // A crash left a damaged "tramos.db": it is replaced, and deleted after the print.
        {"stale file replaced",
         [&] {
             EscribeImpresosPorDefecto(env.path(QStringLiteral("Impresos.dat")));
             // Both spellings are checked afterwards, because on a case-sensitive file system the
             // upper-case name is a separate file.
             env.writeFile(QStringLiteral("TRAMOS.DB"), "basura de un corte de luz");
         },
         "1/2002", QString(), false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        c.prepara();
        f->EMesIni->setText(QString::fromLatin1(c.ini));
        const QString texto = imprime([&] { f->BImprimir->click(); });
        // The PDF text is empty exactly when a message or the error box is expected.
        EXPECT_EQ(texto.isEmpty(), !c.mensaje.isEmpty() || c.error);
        bool error = false;
        QStringList vistos;
        // Only Custom boxes count as messages; an ErrorBox sets the flag instead.
        for (const nrv::ModalRequest& q : nrv::ModalScript::Shown()) {
            error |= q.kind == nrv::ModalKind::ErrorBox;
            if (q.kind == nrv::ModalKind::Custom)
                vistos << q.text;
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(vistos, c.mensaje.isEmpty() ? QStringList() : QStringList{c.mensaje});
        EXPECT_FALSE(env.exists(QStringLiteral("tramos.db")));
        EXPECT_FALSE(env.exists(QStringLiteral("TRAMOS.DB")));
    }
    f->Close();
}

TEST_F(TramosTest, BracketsRoundTripBesideTheSealedSettings)
{
    // Points the settings at the test's data folder and turns the seal on, so Escribe writes the
    // [Hash] section that is compared later.
    nrv::TRegistry().WriteString(QStringLiteral("Datos"), env.dataDir());
    Config->Datos = env.dataDir();
    Config->Seguridad = true;
    Config->Escribe();
    const QByteArray antes = ini();
    // Returns a section from its header through the CRLF before the next header, or to the end of
    // the file, and empty if absent. For "[A]\r\nx=1\r\n[B]" and "A", it gives "[A]\r\nx=1\r\n".
    const auto seccion = [](const QByteArray& bytes, const char* nombre) {
        const QByteArray cab = QByteArray("[") + nombre + "]\r\n";
        const qsizetype i = bytes.indexOf(cab);
        const qsizetype j = bytes.indexOf("\r\n[", i + 1);
        return i < 0 ? QByteArray() : bytes.mid(i, j < 0 ? -1 : j + 2 - i);
    };
    ASSERT_FALSE(seccion(antes, "Configuracion").isEmpty());

    // No key: the five default brackets.
    TFImpTramos* f = crea();
    EXPECT_EQ(f->Tramos(), nrv::SplitCommaText(TFImpTramos::TramosIniciales));
    EXPECT_EQ(f->StringGrid->rowCount(), 5);
    // A sixth bracket added, a cell emptied: both come back in place.
    f->BAnadirClick();
    // The new sixth row gets its bounds, and row 2's final is emptied.
    f->StringGrid->item(5, 0)->setText(QStringLiteral("1000000"));
    f->StringGrid->item(5, 1)->setText(QStringLiteral("1999999"));
    f->StringGrid->item(2, 1)->setText(QString());
    f->Free();
    const QByteArray despues = ini();
    // Writing the brackets leaves [Configuracion] and [Hash] byte for byte as Escribe left them.
    EXPECT_EQ(seccion(despues, "Configuracion"), seccion(antes, "Configuracion"));
    EXPECT_EQ(seccion(despues, "Hash"), seccion(antes, "Hash"));
    EXPECT_EQ(seccion(despues, "Datos"),
              QByteArray("[Datos]\r\nTramos=1,1500,1501,3000,3001,,4501,6000,6001,999999,1000000,1999999\r\n"));
    f = crea();
    EXPECT_EQ(f->StringGrid->rowCount(), 6);
    EXPECT_EQ(f->Tramos(), (QStringList{"1", "1500", "1501", "3000", "3001", "", "4501", "6000", "6001", "999999",
                                        "1000000", "1999999"}));
    // The settings still read with their seal.
    nrv::ModalScript::ClearShown();
    TConfig leido(nullptr);
    // A sealed read that fails would show a box, so the empty mensajes() means the seal still
    // matches.
    leido.Lee();
    EXPECT_TRUE(leido.Seguridad);
    EXPECT_TRUE(mensajes().isEmpty());
    // The settings written again keep the brackets.
    Config->Escribe();
    EXPECT_EQ(seccion(ini(), "Datos"), seccion(despues, "Datos"));
    // A file that cannot be read leaves the grid's rows empty; one that
    // cannot be written is left as it is.
    f->Free();
    QFile::remove(env.path(QStringLiteral("nrv.ini")));
    // A folder in place of "nrv.ini" makes the file neither readable nor writable.
    QDir().mkpath(env.path(QStringLiteral("nrv.ini")));
    f = crea();
    // Ten empty texts, five rows with every cell empty.
    EXPECT_EQ(f->Tramos(), QStringList(10, QString()));
    f->Free();
    EXPECT_TRUE(QFileInfo(env.path(QStringLiteral("nrv.ini"))).isDir());
}

} // namespace
