// The strip file "tiras" and the printer port, and the strip templates
// printed through the listings form.
#include "data/Tiras.h"
#include "listings/ImpTiras.h"
#include "listings/Impresora.h"
#include "listings/Listados.h"
#include "listings/templates/Impresos.h"
#include "platform/FileNames.h"
#include "tests/data/DatosFixture.h"
#include "tests/report/ReportTestUtil.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

using namespace nrv;

namespace {

// Tests strip printing. TirasDeGrupo writes the selected prescription lines as fixed-width text to
// a "tiras" file in the current directory, then sends the same bytes to the configured printer
// port. The fixture moves the current directory into an "actual" folder, stores prescription types
// and lines, and reads "tiras" back as CRLF lines; TearDown restores the directory. The tests
// cover the exact bytes and page layout, the filters and the caller's table state, the mapping of
// port settings to device paths, and the refusal of bad ports and symbolic links.
// TirasPlantillaTest adds the dialog path, where a scripted responder answers the print dialog and
// captures the previewed template text.
struct Linea {
    int tipo, paquete, orden, codigo, envases;
    bool cicero = false;
    int entrega = 0;
};

class TirasTest : public datostest::DatosTest {
protected:
    void SetUp() override
    {
        DatosTest::SetUp();
        // The old directory is kept for TearDown; "tiras" is written to the current directory, so
        // each test writes it inside the data directory's "actual" folder.
        oldDir_ = QDir::currentPath();
        QDir().mkpath(env.dataDir() + QStringLiteral("actual"));
        QDir::setCurrent(env.dataDir() + QStringLiteral("actual"));
        // 123 appears in every strip header as "NF: 123".
        Config->NumeroFarmacia = 123;
        // The port is a plain file in the data directory, so a test can read what reached it.
        Config->PuertoImpresora = env.dataDir() + QStringLiteral("puerto");
        // Types get their names here; 150, named MUTUA, is left out of the strips in the tests
        // below.
        tipo(10, {{"Nombre", QStringLiteral("ACTIVOS")}});
        tipo(20, {{"Nombre", QStringLiteral("PENSIONISTAS Y JUBILADOS")}});
        tipo(150, {{"Nombre", QStringLiteral("MUTUA")}});
        tipo(300, {{"Nombre", QStringLiteral("OTROS")}});
    }
    void TearDown() override
    {
        QDir::setCurrent(oldDir_);
        DatosTest::TearDown();
    }
    // Each Linea becomes one appended and posted record; the article name "ART " plus the code is
    // what the group list shows, as in "ART 712345".
    void lineas(const std::vector<Linea>& ls)
    {
        for (const Linea& l : ls) {
            d->Recetas.append();
            pon(d->Recetas, {{"TipoReceta", l.tipo},
                             {"Paquete", l.paquete},
                             {"Orden", l.orden},
                             {"Codigo", l.codigo},
                             {"Envases", l.envases},
                             {"Cicero", l.cicero},
                             {"Entrega", l.entrega},
                             {"Nombre", QStringLiteral("ART %1").arg(l.codigo)}});
            d->Recetas.post();
        }
    }
    // A bundle of n lines of code 654321 with one unit each.
    static std::vector<Linea> paquete(int tipoR, int p, int n)
    {
        std::vector<Linea> out;
        for (int o = 1; o <= n; ++o)
            out.push_back({tipoR, p, o, 654321, 1});
        return out;
    }
    // Zero for the delivery and for the type and bundle bounds selects everything, as the "all"
    // case shows; type names are looked up in d->TipoRec while printing.
    void imprime(int entrega = 0, int ti = 0, int tf = 0, int pi = 0, int pf = 0)
    {
        TirasDeGrupo(
            d->Recetas, [this](std::int32_t t) { return NombreTipoReceta(d->TipoRec, t); }, 123,
            Config->PuertoImpresora, entrega, ti, tf, pi, pf);
    }
    QByteArray tiras() const
    {
        // A missing file reads as empty.
        QFile f(QDir::current().filePath(QStringLiteral("tiras")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QList<QByteArray> lineasTiras() const
    {
        // Every line ends in CRLF, so the split on \n leaves an empty last piece, which is
        // dropped, and each line's \r is checked and chopped. size() then counts the file's lines:
        // 65 for one page.
        QList<QByteArray> l = tiras().split('\n');
        if (!l.isEmpty() && l.back().isEmpty())
            l.removeLast();
        for (QByteArray& x : l) {
            EXPECT_TRUE(x.endsWith('\r')) << x.toStdString();
            x.chop(1);
        }
        return l;
    }

    QString oldDir_;
};

TEST_F(TirasTest, ExactFileAndPortBytes)
{
    // Two lines of bundle 7; the second is marked cicero and prints with a * before its code.
    lineas({{10, 7, 1, 654321, 2, false}, {10, 7, 2, 100999, 3, true}});
    imprime();
    // A \x0F line comes first, then the type name, the header, the column titles and the rules,
    // each padded to a 16-character cell. Suma adds each code's last three digits times its units:
    // 321 × 2 + 999 × 3 = 642 + 2997 = 3639.
    QByteArray esperado = "\x0F\r\n"
                          "ACTIVOS         \r\n"
                          "NF: 123 P:  7   \r\n"
                          "Or  Codigo U    \r\n"
                          "-------------   \r\n"
                          " 1  654321 2    \r\n"
                          " 2 *100999 3    \r\n"
                          "------------    \r\n"
                          "Suma:   3639    \r\n";
    for (int i = 10; i <= 32; ++i)
        esperado += QByteArray(16, ' ') + "\r\n";
    for (int i = 33; i <= 64; ++i)
        esperado += "\r\n";
    esperado += "\x0C\r\n";
    // The port receives exactly the bytes of "tiras".
    EXPECT_EQ(tiras(), esperado);
    EXPECT_EQ(env.readFile(QStringLiteral("puerto")), esperado);
    EXPECT_TRUE(mensajes().isEmpty());
}

TEST_F(TirasTest, BundlesFillColumnsAndPages)
{
    struct Caso {
        const char* nombre;
        std::vector<Linea> datos;
        std::vector<std::pair<int, QByteArray>> lineas; // file line (1-based) -> content
        int total;                                      // lines of the file
    };
    // tres holds three bundles of two lines, once eleven bundles of one line, largo one type 20
    // bundle of 26 lines, and sieteCifras a bundle with a seven-digit code.
    std::vector<Linea> tres, once, largo, sieteCifras;
    for (int p = 1; p <= 3; ++p)
        for (const Linea& l : paquete(10, p, 2))
            tres.push_back(l);
    for (int p = 1; p <= 11; ++p)
        for (const Linea& l : paquete(10, p, 1))
            once.push_back(l);
    // Type 20's name is cut to the cell's 16 characters, "PENSIONISTAS Y J".
    largo = paquete(20, 4, 26);
    // 1234568 widens its cell to 17 characters and adds 568 to the sum: 642 + 568 = 1210.
    sieteCifras = {{10, 1, 1, 654321, 2}, {10, 1, 2, 1234568, 1}};
    const QByteArray b16(16, ' ');
    const Caso casos[] = {
        {"three bundles",
         tres,
         {{2, "ACTIVOS         ACTIVOS         "},
          {3, "NF: 123 P:  1   NF: 123 P:  3   "},
          {34, "ACTIVOS         "},
          {35, "NF: 123 P:  2   "},
          {8, "------------    ------------    "},
          {9, "Suma:    642    Suma:    642    "}},
         65},
        {"eleven bundles: two pages",
         once,
         {{2, QByteArray("ACTIVOS         ").repeated(5)},
          {65, "\x0C"},
          {66, "ACTIVOS         "},
          {67, "NF: 123 P: 11   "},
          {98, ""},
          {129, "\x0C"}},
         129},
        {"26 lines continue in the next column",
         largo,
         {{2, "PENSIONISTAS Y J"},
          {30, "25  654321 1    "},
          {31, "------------    "},
          {32, "Suma:   8025    "},
          {34, "PENSIONISTAS Y J"},
          {35, "NF: 123 P:  4   "},
          {38, "26  654321 1    "},
          {39, "------------    "},
          {40, "Suma:    321    "},
          {41, b16}},
         65},
        {"seven-digit code widens its cell", sieteCifras, {{7, " 2  1234568 1    "}, {9, "Suma:   1210    "}}, 65},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each case starts from an empty table: records are removed from the first until none is
        // left.
        d->Recetas.first();
        while (!d->Recetas.isEmpty())
            d->Recetas.remove();
        lineas(c.datos);
        imprime();
        const QList<QByteArray> l = lineasTiras();
        // ASSERT so the indexed reads below stay in range.
        ASSERT_EQ(l.size(), c.total);
        for (const auto& [n, texto] : c.lineas)
            EXPECT_EQ(l.at(n - 1), texto) << "line " << n;
    }
}

TEST_F(TirasTest, FilterLeavesOutMutualTypesAndRestoresTheCallersState)
{
    // Type 10 lines in deliveries 1 and 2 and bundles 1 and 2, plus one line each of types 150,
    // 300 and 109, in delivery 0.
    lineas({{10, 1, 1, 654321, 1, false, 1},
            {10, 2, 1, 654321, 1, false, 2},
            {150, 1, 1, 654321, 1},
            {300, 1, 1, 654321, 1},
            {109, 1, 1, 654321, 1}});
    // Type 109 is named after its line is stored; the name still shows, since it is looked up
    // while printing.
    tipo(109, {{"Nombre", QStringLiteral("CIENNUEVE")}});
    struct Caso {
        const char* nombre;
        int entrega, ti, tf, pi, pf;
        QByteArray cabecera; // names heading the first block
        bool vacio;
    };
    const Caso casos[] = {
        {"all", 0, 0, 0, 0, 0, QByteArray("ACTIVOS         CIENNUEVE       "), false},
        {"delivery 2", 2, 0, 0, 0, 0, QByteArray("ACTIVOS         "), false},
        {"bundle 2 to 2", 0, 0, 0, 2, 2, QByteArray("ACTIVOS         "), false},
        {"types from 100", 0, 100, 0, 0, 0, QByteArray("CIENNUEVE       "), false},
        {"types from 110", 0, 110, 0, 0, 0, {}, true},
    };
    // The caller's filter hides the type 10 lines, yet the "all" case prints them: the print
    // applies its own selection, and this filter must be back after every print.
    d->Recetas.setFilter(QStringLiteral("Entrega= 0"));
    d->Recetas.setFiltered(true);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each case starts with no port file and no recorded messages.
        QFile::remove(env.path(QStringLiteral("puerto")));
        nrv::ModalScript::ClearShown();
        if (c.vacio) {
            // With nothing to print, the call shows the message and throws EAbort; "tiras" holds
            // only its \x0F line, and the port file is never created.
            EXPECT_THROW(imprime(c.entrega, c.ti, c.tf, c.pi, c.pf), nrv::EAbort);
            EXPECT_EQ(mensajes(), (QList<std::pair<QString, QString>>{{QStringLiteral("No hay recetas que imprimir"),
                                                                       QStringLiteral("Imprimir Tiras")}}));
            EXPECT_EQ(tiras(), QByteArray("\x0F\r\n"));
            EXPECT_FALSE(env.exists(QStringLiteral("puerto")));
        } else {
            imprime(c.entrega, c.ti, c.tf, c.pi, c.pf);
            EXPECT_EQ(lineasTiras().at(1), c.cabecera);
        }
        // Whether the case printed or threw, the table keeps the caller's filter, stays open and
        // has its controls enabled.
        EXPECT_EQ(d->Recetas.filter(), QStringLiteral("Entrega= 0"));
        EXPECT_TRUE(d->Recetas.filtered());
        EXPECT_TRUE(d->Recetas.active());
        EXPECT_FALSE(d->Recetas.controlsDisabled());
    }
    // A port that cannot be written: the error after "tiras" is saved and the state restored.
    Config->PuertoImpresora = env.dataDir() + QStringLiteral("no/existe/lp0");
    EXPECT_THROW(imprime(), nrv::EInOutError);
    EXPECT_EQ(lineasTiras().size(), 65);
    EXPECT_EQ(d->Recetas.filter(), QStringLiteral("Entrega= 0"));
    EXPECT_TRUE(d->Recetas.filtered());
    // A closed table is closed again.
    d->Recetas.close();
    Config->PuertoImpresora = env.dataDir() + QStringLiteral("puerto");
    imprime();
    EXPECT_FALSE(d->Recetas.active());
}

TEST(PuertoImpresoraTest, SettingNamesTheDevice)
{
    // Drive-letter settings map under driveRoot(), read here so the expectations match the
    // platform.
    const QString unidades = nrv::driveRoot();
    // LPTn maps to /dev/lp(n−1), with or without the colon and in either case. A device path is
    // kept as it is, a "cups:" name maps to an empty path, and a drive path becomes a lower-case
    // directory under driveRoot() with / separators.
    const std::pair<const char*, QString> casos[] = {
        {"LPT1:", QStringLiteral("/dev/lp0")},
        {"lpt2", QStringLiteral("/dev/lp1")},
        {"/dev/usb/lp0", QStringLiteral("/dev/usb/lp0")},
        {"cups:Matricial", QString()},
        {"C:\\matricial.prn", unidades + QStringLiteral("/c/matricial.prn")},
        {"d:/cola/tiras.txt", unidades + QStringLiteral("/d/cola/tiras.txt")},
    };
    for (const auto& [puerto, ruta] : casos)
        EXPECT_EQ(RutaPuertoImpresora(QString::fromLatin1(puerto)), ruta) << puerto;
    // Windows device names, relative paths and climbing paths name nothing
    // here: refused with the message, never a file somewhere.
    for (const char* puerto : {"COM1:", "PRN", "LPT0", "LPT10", "..\\..\\..\\etc\\x", "tiras.prn", "C:\\..\\..\\x",
                               "/dev/../etc/x", "C:\\", "cups:", "cups:a/b", ""}) {
        try {
            RutaPuertoImpresora(QString::fromLatin1(puerto));
            ADD_FAILURE() << "accepted " << puerto;
        } catch (const nrv::EInOutError& e) {
            // The message quotes the setting exactly as given, the empty one included.
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("El puerto de la impresora matricial \"") +
                                               QString::fromLatin1(puerto) + QStringLiteral("\" no es válido.")))
                << e.Message().toStdString();
        }
    }
}

TEST_F(TirasTest, RefusedPortWritesNoFile)
{
    // One bundle of three lines.
    lineas(paquete(10, 1, 3));
    // A Windows device name and a path climbing out of "actual" must both be refused.
    for (const QString& puerto : {QStringLiteral("COM1:"), QStringLiteral("..\\puerto")}) {
        SCOPED_TRACE(puerto.toStdString());
        Config->PuertoImpresora = puerto;
        EXPECT_THROW(imprime(), nrv::EInOutError);
        EXPECT_EQ(lineasTiras().size(), 65) << "\"tiras\" is saved all the same";
        // Nothing named like COM1 or "puerto" appears in the data directory, and "actual" holds
        // only "tiras".
        EXPECT_EQ(QDir(env.dataDir()).entryList({QStringLiteral("*COM1*"), QStringLiteral("puerto")}), QStringList());
        EXPECT_EQ(QDir(env.path(QStringLiteral("actual"))).entryList(QDir::Files),
                  QStringList{QStringLiteral("tiras")});
    }
}

// A link planted at the port's name or at "tiras" is refused, not followed.
TEST_F(TirasTest, LinksAtThePortOrTheStripFileAreNotFollowed)
{
    lineas(paquete(10, 1, 3));
    // victima's content must survive each attempt.
    env.writeFile(QStringLiteral("victima"), "intacto");
    for (const char* nombre : {"puerto", "actual/tiras"}) {
        SCOPED_TRACE(nombre);
        const QString enlace = env.path(QLatin1String(nombre));
        // Both names are cleared so that only one link exists in each case.
        QFile::remove(env.path(QStringLiteral("puerto")));
        QFile::remove(env.path(QStringLiteral("actual/tiras")));
        // The link points at victima, so following it would overwrite victima.
        ASSERT_TRUE(QFile::link(env.path(QStringLiteral("victima")), enlace));
        try {
            imprime();
            ADD_FAILURE() << "the link was followed";
        } catch (const nrv::EInOutError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("es un enlace simbólico"))) << e.Message().toStdString();
        }
        EXPECT_EQ(env.readFile(QStringLiteral("victima")), QByteArray("intacto"));
        // The link itself is left in place.
        EXPECT_TRUE(QFileInfo(enlace).isSymLink());
    }
}

// The template path: the strip dialog with the matrix printer off prints
// "Tiras Normales" or "Tiras Nombre" from the listings form's table.
class TirasPlantillaTest : public TirasTest {
protected:
    void SetUp() override
    {
        TirasTest::SetUp();
        // The templates are written to Impresos.dat before any dialog reads them.
        EscribeImpresosPorDefecto(env.path(QStringLiteral("Impresos.dat")));
        // The printer list and the default printer both answer "Laser", so the print dialog has
        // exactly one printer to offer.
        FijaListaImpresoras([] { return QStringList{QStringLiteral("Laser")}; },
                            [] { return QStringLiteral("Laser"); });
        // With the matrix printer off, the strip dialog takes the template path.
        Config->ImpresoraMatricial = false;
        Config->Nombre = QStringLiteral("FARMACIA CENTRAL");
    }
    void TearDown() override
    {
        // The three forms are deleted through their global pointers before the printer list
        // functions are unset.
        delete FImprimeTiras.data();
        delete FListados.data();
        delete FImpresora.data();
        FijaListaImpresoras(nullptr, nullptr);
        TirasTest::TearDown();
    }
    // Runs the strip dialog's print with the print dialog answered "Pantalla"
    // once; returns the text of the previewed pages.
    QString imprimeDialogo(TTIpoTiras tipoT, int ti, int tf)
    {
        QString texto;
        // reloj records whether an override cursor was set when the printer dialog appeared;
        // vistas counts its appearances.
        bool reloj = false;
        int vistas = 0;
        nrv::ModalScript::SetResponder([&](const nrv::ModalRequest& q) {
            if (q.widget && q.widget == FImpresora.data()) {
                // Only the first printer dialog is answered with Pantalla; any later one is
                // cancelled.
                if (vistas++ > 0)
                    return nrv::ModalAnswer{nrv::mrCancel, {}};
                reloj = QApplication::overrideCursor() != nullptr;
                FImpresora->show();
                FImpresora->BPantalla->click();
                FImpresora->Close();
                return nrv::ModalAnswer{nrv::mrOk, {}};
            }
            // A form shown while FListados exists is taken as the preview: the text of its
            // prepared pages is captured and the form cancelled.
            if (q.kind == nrv::ModalKind::Form && FListados) { // the preview
                texto = rt::allText(FListados->frReportTiras.prepared()).join(u'\n');
                return nrv::ModalAnswer{nrv::mrCancel, {}};
            }
            // Every other box is accepted.
            return nrv::ModalAnswer{nrv::mrOk, {}};
        });
        CreaFImprimeTiras();
        FImprimeTiras->TipoTiras = tipoT;
        // PonValor fills the type range fields; 0 and 0 select all types, as the "strips of all"
        // case shows.
        TFImprimeTiras::PonValor(FImprimeTiras->ERecIni, ti);
        TFImprimeTiras::PonValor(FImprimeTiras->ERecFin, tf);
        FImprimeTiras->show();
        FImprimeTiras->SBImprimir->click();
        // Copied to the fixture so the test can check it after the call.
        ultimoReloj = reloj;
        return texto;
    }
    bool ultimoReloj = false;
};

TEST_F(TirasPlantillaTest, TemplatesPrintTheFilteredBundles)
{
    // Bundle 10/1 holds the worked 1210; bundles 10/2, 150/1, 300/5 and 109/1 hold one line each.
    std::vector<Linea> datos = {{10, 1, 1, 654321, 2, false}, {10, 1, 2, 1234568, 1, true}, {10, 2, 1, 712345, 1},
                                {150, 1, 1, 600001, 1},       {300, 5, 1, 600002, 1},       {109, 1, 1, 600003, 1}};
    // A name with an apostrophe must come through the templates as written.
    tipo(109, {{"Nombre", QStringLiteral("O'DONNELL")}});
    lineas(datos);
    // celdas must each be drawn and celdasNo must not. "Control: 1098" would be 642 + 456, with
    // 456 taken from the middle of 1234568 rather than its last three digits; it must not appear.
    struct Caso {
        const char* nombre;
        TTIpoTiras tipoT;
        int ti, tf;
        bool imprimirReloj;
        QStringList muestra, oculta;
        const char* caption;
        // Whole texts of drawn objects, blanks trimmed: the control column
        // of each line adds up to the sum, as on the matrix strip.
        QStringList celdas = {}, celdasNo = {};
    };
    // Bundle 10/1: 654321 x 2 and 1234568 x 1 give 321 x 2 + 568 = 1210,
    // the column's 642 and 568.
    const Caso casos[] = {
        {"strips of all",
         ttNormal,
         0,
         0,
         true,
         {"ACTIVOS", "NF: 123   P: 1", "Suma: 1210", "654321", "O'DONNELL", "OTROS", "P: 5"},
         {"600001", "MUTUA"},
         "Impresión de Tiras",
         {"642", "568", "345"},
         {"456", "321"}},
        {"group list of type 10",
         ttNombre,
         10,
         10,
         false,
         {"10 - ACTIVOS", "Grupo 2", "ART 712345", "Control: 1210"},
         {"600003", "OTROS", "Control: 1098"},
         "Impresión de Grupos"},
        {"mutual range alone is empty", ttNormal, 110, 299, true, {}, {"MUTUA", "600001"}, "Impresión de Tiras"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Config->Imprimir decides whether the override cursor is up when the printer dialog
        // shows, seen through ultimoReloj.
        Config->Imprimir = c.imprimirReloj;
        const QString texto = imprimeDialogo(c.tipoT, c.ti, c.tf);
        EXPECT_EQ(FImprimeTiras->Caption(), QString::fromUtf8(c.caption));
        for (const QString& t : c.muestra)
            EXPECT_TRUE(texto.contains(t)) << t.toStdString() << "\n" << texto.toStdString();
        for (const QString& t : c.oculta)
            EXPECT_FALSE(texto.contains(t)) << t.toStdString();
        // Cells are matched as whole trimmed lines, so "642" matches a drawn object and not part
        // of "Suma: 1210" or of a code.
        QStringList dibujados;
        for (const QString& t : texto.split(u'\n'))
            dibujados << t.trimmed();
        for (const QString& t : c.celdas)
            EXPECT_TRUE(dibujados.contains(t)) << t.toStdString() << "\n" << texto.toStdString();
        for (const QString& t : c.celdasNo)
            EXPECT_FALSE(dibujados.contains(t)) << t.toStdString();
        EXPECT_EQ(ultimoReloj, c.imprimirReloj);
        // After each run, the cursor is restored, the print button enabled again and the listings
        // table closed.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(FImprimeTiras->SBImprimir->isEnabled());
        EXPECT_FALSE(FListados->Recetas().active());
        FImprimeTiras->Close();
    }
}

TEST_F(TirasPlantillaTest, FooterPadsEachStripToTwentyFiveLines)
{
    // A bare TFListados runs the footer handler outside any report.
    TFListados l(nullptr);
    struct Caso {
        const char* nombre;
        QStringList texto;
        int nlinea;
        int lineas; // -1: text kept
    };
    // The expected lines are 25 − NLinea + 3 blanks, never fewer than 3: NLinea 2 gives 23 + 3 =
    // 26, while 25 and 40 give 3. Only a first line containing "Pie", matched case-sensitively, is
    // replaced.
    const Caso casos[] = {
        {"two lines", {"Pie"}, 2, 26},
        {"25 lines", {"Pie de tira"}, 25, 3},
        {"more than 25", {"xPiex", "otra"}, 40, 3},
        {"lower case keeps its text", {"pie"}, 2, -1},
        {"only the first line counts", {"texto", "Pie"}, 2, -1},
        {"empty", {}, 2, -1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        l.NLinea = c.nlinea;
        QStringList t = c.texto;
        l.frReportTirasEnterRect(t);
        if (c.lineas < 0) {
            EXPECT_EQ(t, c.texto);
        } else {
            EXPECT_EQ(t, QStringList(c.lineas, QStringLiteral(" ")));
        }
    }
}

TEST_F(TirasPlantillaTest, UserFunctionsAnswerTheTemplates)
{
    tipo(109, {{"Nombre", QStringLiteral("O'DONNELL")}});
    // r's user functions are routed to l, so expressions see l's NLinea and type table.
    TFListados l(nullptr);
    nrv::report::Report r;
    r.setOnUserFunction(
        [&](const QString& n, const QStringList& a, nrv::report::Value& v) { l.frReportUserFunction(r, n, a, v); });
    struct Caso {
        const char* expresion;
        nrv::report::Value valor;
        int nlinea; // NLinea afterwards (-1: unchanged from 7)
    };
    const Caso casos[] = {
        {"NOMBRETIPORECETA(10)", QStringLiteral("ACTIVOS"), -1},
        {"NOMBRETIPORECETA(5 + 5)", QStringLiteral("ACTIVOS"), -1},
        {"NOMBRETIPORECETA(0)", QStringLiteral("Todos"), -1},
        {"NOMBRETIPORECETA(99)", QStringLiteral("Desconocido"), -1},
        {"NOMBRETIPORECETA(109)", QStringLiteral("O'DONNELL"), -1},
        {"U3('7123456')", nrv::report::Value(345), -1},
        {"U3(654321)", nrv::report::Value(321), -1},
        {"PIE(2 * 3)", nrv::report::Value(6), -1},
        {"NLINEA(12)", QStringLiteral(" "), 12},
        {"NLINEA(1 div 0)", QStringLiteral(" "), 7},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.expresion);
        // NLinea is reset before each case so that any change shows.
        l.NLinea = 7;
        EXPECT_EQ(r.evaluate(QString::fromUtf8(c.expresion)), c.valor)
            << r.evaluate(QString::fromUtf8(c.expresion)).toString().toStdString();
        EXPECT_EQ(l.NLinea, c.nlinea < 0 ? 7 : c.nlinea);
    }
}

} // namespace

namespace {

TEST_F(TirasPlantillaTest, MatrixPrinterPathThroughTheDialog)
{
    // The same two lines as the exact-bytes test, in bundle 7.
    lineas({{10, 7, 1, 654321, 2, false}, {10, 7, 2, 100999, 3, true}});
    // With the matrix printer on, the dialog prints the strips straight to the port.
    Config->ImpresoraMatricial = true;
    struct Caso {
        const char* nombre;
        int ti, tf;
        const char* nombreIni;
        const char* nombreFin;
        bool puerto; // bytes reach the port
        int errores; // standard error boxes
    };
    // Types 120 to 130 have no name, so both fields show Desconocido, no port file is written and
    // no error box appears.
    const Caso casos[] = {
        {"all types", 0, 0, "Todos", "Todos", true, 0},
        {"unknown type, none below 110", 120, 130, "Desconocido", "Desconocido", false, 0}, // silent abort
        {"type 10", 10, 10, "ACTIVOS", "ACTIVOS", true, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        QFile::remove(env.path(QStringLiteral("puerto")));
        // Every box is accepted.
        nrv::ModalScript::SetResponder([](const nrv::ModalRequest&) { return nrv::ModalAnswer{nrv::mrOk, {}}; });
        CreaFImprimeTiras();
        TFImprimeTiras::PonValor(FImprimeTiras->ERecIni, c.ti);
        TFImprimeTiras::PonValor(FImprimeTiras->ERecFin, c.tf);
        FImprimeTiras->show();
        EXPECT_EQ(FImprimeTiras->TRecetaIni->text(), QString::fromUtf8(c.nombreIni));
        EXPECT_EQ(FImprimeTiras->TRecetaFin->text(), QString::fromUtf8(c.nombreFin));
        nrv::ModalScript::ClearShown();
        FImprimeTiras->SBImprimir->click();
        EXPECT_EQ(env.exists(QStringLiteral("puerto")), c.puerto);
        if (c.puerto) {
            // What reached the port equals "tiras".
            EXPECT_EQ(env.readFile(QStringLiteral("puerto")), tiras());
        }
        // Only standard error boxes are counted; other boxes may appear.
        int errores = 0;
        for (const nrv::ModalRequest& q : nrv::ModalScript::Shown())
            errores += q.kind == nrv::ModalKind::ErrorBox;
        EXPECT_EQ(errores, c.errores);
        EXPECT_TRUE(FImprimeTiras->SBImprimir->isEnabled());
        FImprimeTiras->Close();
    }
    // A port that fails shows the standard error box; the dialog stays usable.
    Config->PuertoImpresora = env.dataDir() + QStringLiteral("no/existe/lp0");
    nrv::ModalScript::ClearShown();
    FImprimeTiras->show();
    FImprimeTiras->SBImprimir->click();
    ASSERT_EQ(nrv::ModalScript::Shown().size(), 1u);
    EXPECT_EQ(nrv::ModalScript::Shown()[0].kind, nrv::ModalKind::ErrorBox);
    EXPECT_TRUE(FImprimeTiras->SBImprimir->isEnabled());
}

} // namespace
