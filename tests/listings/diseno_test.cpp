// Designing templates from the template list window: a new template from
// an empty name, stored through the designer's "Guardar", read back by a
// new window and printed with the same layout; every default template
// previews from the designer on the report of the form that prints it.
#include "ImpresosMesFixture.h"

#include "listings/ImpMutuas.h"
#include "listings/ImpRotacion.h"
#include "listings/ImpTramos.h"
#include "listings/InformesImpresos.h"
#include "listings/LImp.h"
#include "listings/Listados.h"
#include "report/TemplateDesigner.h"

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace nrv::report;

namespace {

// Adds a responder for the designer and its preview, and TearDown deletes the forms reached
// through FListados, FImpRotacion, FImpTramos and FImprimeMutuas, which previews may create,
// before the base tear-down runs.
class DisenoTest : public impresostest::ImpresosMesTest {
protected:
    void TearDown() override
    {
        delete FListados.data();
        delete FImpRotacion.data();
        delete FImpTramos.data();
        delete FImprimeMutuas.data();
        ImpresosMesTest::TearDown();
    }

    // Answers the designer with paso and the preview with its caption kept.
    void alDisenar(std::function<int(TemplateDesigner&)> paso)
    {
        // The designer gets paso's return as its modal result after paso drives it; previews are
        // recorded by caption and cancelled; any other request goes to the fixture's responde.
        nrv::ModalScript::SetResponder([this, paso](const nrv::ModalRequest& r) {
            if (r.kind == nrv::ModalKind::Form && r.text == QLatin1String("TemplateDesigner"))
                return nrv::ModalAnswer{paso(*qobject_cast<TemplateDesigner*>(r.widget)), {}};
            if (r.kind == nrv::ModalKind::Form && r.text == QLatin1String("PrintPreview")) {
                vistas << r.caption;
                return nrv::ModalAnswer{nrv::mrCancel, {}};
            }
            return responde(r);
        });
    }
    // Double-clicks the first entry named entrada in the designer's Fields tree, searching nested
    // items too; a failed ASSERT returns only from picker, so the caller carries on.
    static void picker(TemplateDesigner& d, const QString& entrada)
    {
        auto* t = d.findChild<QTreeWidget*>(QStringLiteral("Fields"));
        const auto items = t->findItems(entrada, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(items.isEmpty()) << entrada.toStdString();
        emit t->itemDoubleClicked(items.first(), 0);
    }
    // Read directly from disk, so the count shows what previews left in the store.
    QStringList nombresAlmacen()
    {
        nrv::TVXStreams s;
        s.LoadFromFile(env.path(QStringLiteral("Impresos.dat")));
        return s.StreamList().Names();
    }

    // Captions of the previews shown, filled by the alDisenar responder.
    QStringList vistas;
};

TEST_F(DisenoTest, EveryDefaultTemplatePreviewsWithItsFormsData)
{
    // Three lines of types 10 and 20, so the forms have data; 7123450 is looked for later in the
    // strips' prepared report.
    lineas({{10, 1, 1, 6543210, 1, "12.50"}, {10, 1, 2, 7123450, 2, "3.00"}, {20, 1, 1, 6500010, 1, "4.00"}});
    // The forms that print these are built: their report, sources and all.
    const QStringList conDatos = {"Tipos de Receta",        "Listado",        "Artículos",         "Tiras Normales",
                                  "Tiras Nombre",           "Etiqueta Disco", "Resumen Económico", "ResEcocondes",
                                  "Resumen de Facturación", "Estadillo"};
    TFLImp w(nullptr);
    w.AfterConstruction();
    w.show();
    // Each opening of the designer previews once and is cancelled, so nothing is saved.
    alDisenar([](TemplateDesigner& dis) {
        dis.preview();
        return int(nrv::mrCancel);
    });
    // NombresImpresos lists the default templates; each must yield exactly one preview.
    for (const QString& nombre : NombresImpresos()) {
        SCOPED_TRACE(nombre.toStdString());
        vistas.clear();
        avisos.clear();
        w.Edit->setText(nombre);
        w.BDisena->click();
        // On failure, the warnings and errors gathered so far are printed to show why no preview
        // came.
        ASSERT_EQ(vistas.size(), 1) << avisos.join(u'\n').toStdString() << errores.join(u'\n').toStdString();
        if (conDatos.contains(nombre)) {
            EXPECT_FALSE(vistas[0].contains(QStringLiteral("sin datos"))) << vistas[0].toStdString();
        }
        EXPECT_EQ(avisos, QStringList());
    }
    EXPECT_EQ(errores, QStringList());
    // The strips previewed the month's lines through the listings form.
    ASSERT_TRUE(FListados);
    EXPECT_TRUE(rt::allText(FListados->frReportTiras.prepared()).join(u' ').contains(QStringLiteral("7123450")));
    // Previews store nothing: the store still holds exactly the default names.
    EXPECT_EQ(nombresAlmacen().size(), NombresImpresos().size()) << "previews store nothing";
}

TEST_F(DisenoTest, NewTemplateStoredReadBackAndPrintedAlike)
{
    // pdftoppm is needed as well as pdftotext, to turn the page into an image and find the
    // picture.
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (rt::pdftotext().isEmpty() || pdftoppm.isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    const QString nombre = QStringLiteral("Receta de Prueba");
    MemoryTable tabla({QStringLiteral("Codigo"), QStringLiteral("Nombre")});
    tabla.append({Value(6543210), Value(QStringLiteral("ASPIRINA"))});
    tabla.append({Value(7123450), Value(QStringLiteral("IBUPROFENO"))});
    MemoryRowSource fuente(tabla);
    Report suyo;
    suyo.setDataSource(QStringLiteral("frDBPrueba"), &fuente);
    suyo.setOnGetValue([](const QString& n, Value& v) { VariablesInforme(n, v); });
    suyo.setVariableNames(NombresVariablesInforme());
    // registro ties nombre to suyo while it lives, so the designer works on frDBPrueba's two rows
    // and the common report variables.
    const RegistroInformeImpreso registro(nombre, [&] { return &suyo; });

    TFLImp w(nullptr);
    w.AfterConstruction();
    w.show();
    ReportTemplate disenado;
    bool vacia = false;
    alDisenar([&](TemplateDesigner& dis) {
        // A name not yet stored must open an empty template.
        vacia = dis.workingTemplate() == ReportTemplate{};
        dis.select(-1, -1);
        auto* orient = dis.findChild<QComboBox*>(QStringLiteral("Orientation"));
        orient->setCurrentIndex(1);
        // activated is emitted by hand because setCurrentIndex does not emit it.
        emit orient->activated(1);
        auto* papel = dis.findChild<QComboBox*>(QStringLiteral("Paper"));
        papel->setCurrentIndex(1); // A5
        emit papel->activated(1);
        dis.addBand(BandKind::PageHeader);
        dis.addMemo(QStringLiteral("Receta de prueba"));
        dis.select(0, -1);
        picker(dis, QStringLiteral("MES"));
        dis.moveSelected(50, 0);
        dis.select(0, -1);
        dis.addPicture(rt::pngBytes(60, 40, Qt::red));
        dis.moveSelected(100, 0);
        dis.addBand(BandKind::MasterData);
        dis.findChild<QComboBox*>(QStringLiteral("BandDataset"))->setEditText(QStringLiteral("frDBPrueba"));
        picker(dis, QStringLiteral("Codigo"));
        dis.select(1, -1);
        picker(dis, QStringLiteral("Nombre"));
        dis.moveSelected(45, 0);
        dis.findChild<QPushButton*>(QStringLiteral("BStore"))->click();
        disenado = dis.workingTemplate();
        return int(QDialog::Accepted);
    });
    w.Edit->setText(nombre);
    w.BDisena->click();
    EXPECT_TRUE(vacia) << "a name not stored starts an empty template";
    // The empty template is on A4, 210 by 297 mm with 10 mm margins; landscape A5 makes the
    // designed page 210 wide and 148 high.
    EXPECT_EQ(ReportTemplate{}.page, (PageSetup{210, 297, 10, 10, 10, 10})) << "on A4";
    ASSERT_EQ(disenado.bands.size(), 2u);
    EXPECT_EQ(disenado.page.width, 210);
    EXPECT_EQ(disenado.page.height, 148);
    ASSERT_FALSE(avisos.isEmpty());
    // GuardaImpreso's message starts with every stored name, one per line.
    EXPECT_TRUE(avisos.back().startsWith(nombresAlmacen().join(u'\n') + u'\n')) << "GuardaImpreso lists the names";
    EXPECT_TRUE(nombresAlmacen().contains(nombre));
    EXPECT_TRUE(w.frReport.templ() == disenado);
    QStringList enLista;
    for (int i = 0; i < w.ListBox->count(); ++i)
        enLista << w.ListBox->item(i)->text();
    EXPECT_EQ(enLista, nombresAlmacen()) << "the list follows the store";

    // After a restart: a new window lists it, the store reads it back alike.
    TFLImp otra(nullptr);
    // A second window reads the store anew, as after a restart.
    otra.AfterConstruction();
    otra.show();
    EXPECT_FALSE(otra.ListBox->findItems(nombre, Qt::MatchExactly).isEmpty());
    Report leido;
    leido.setDataSource(QStringLiteral("frDBPrueba"), &fuente);
    leido.setOnGetValue([](const QString& n, Value& v) { VariablesInforme(n, v); });
    LeeImpreso(nombre, leido);
    EXPECT_TRUE(leido.templ() == disenado);
    leido.prepare();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("prueba.pdf"));
    leido.exportPdf(pdf);
    const QString texto = rt::pdfText(pdf);
    for (const char* t : {"Receta de prueba", "6/2010", "6543210", "IBUPROFENO"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(t))) << t << "\n" << texto.toStdString();
    // The picture where it was placed: 100 mm right of the margin, at the top.
    QProcess p;
    p.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"),
                       QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("pagina"))});
    ASSERT_TRUE(p.waitForFinished(30000));
    QImage pagina(dir.filePath(QStringLiteral("pagina.png")));
    ASSERT_FALSE(pagina.isNull());
    EXPECT_GT(pagina.width(), pagina.height()) << "landscape";
    // At 50 dpi a millimetre is 50/25.4, about 1.97 px. The picture starts at the 10 mm margin
    // plus the 100 mm move, so x = 125 mm (about 246 px) lies inside it and must be red, while x =
    // 150 mm must be white; y = 20 mm is 10 mm below the top margin.
    const double px = 50 / 25.4;
    const QColor dentro = pagina.pixelColor(int((10 + 100 + 15) * px), int((10 + 10) * px));
    const QColor fuera = pagina.pixelColor(int((10 + 100 + 40) * px), int((10 + 10) * px));
    EXPECT_GT(dentro.red(), 200);
    EXPECT_LT(dentro.green(), 60);
    EXPECT_GT(fuera.green(), 200) << "white beside it";
}

// Saving from the designer with an empty Edit asks once for a name; a typed name stores the
// template and fills Edit, while an empty answer leaves the store as it was.
TEST_F(DisenoTest, GuardarWithoutANameAsksForOne)
{
    struct Caso {
        const char* nombre;
        QString tecleado;
        bool guarda;
    };
    const Caso casos[] = {{"named", QStringLiteral("Nuevo Impreso"), true}, {"no name given", QString(), false}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        TFLImp w(nullptr);
        w.AfterConstruction();
        w.show();
        const QStringList antes = nombresAlmacen();
        tecleo = c.tecleado;
        entradas.clear();
        alDisenar([](TemplateDesigner& dis) {
            dis.addBand(BandKind::Title);
            dis.addMemo(QStringLiteral("Hola"));
            dis.findChild<QPushButton*>(QStringLiteral("BStore"))->click();
            // The designer closes as rejected, so any stored template can only come from the
            // BStore click.
            return int(QDialog::Rejected);
        });
        w.Edit->clear();
        w.BDisena->click();
        EXPECT_EQ(entradas, QStringList{QStringLiteral("Nombre del Impreso||")});
        if (c.guarda) {
            EXPECT_TRUE(nombresAlmacen().contains(c.tecleado));
            EXPECT_EQ(w.Edit->text(), c.tecleado);
            Report r;
            LeeImpreso(c.tecleado, r);
            // The first object of the first band is the memo added, which shows the stored
            // template is the one designed.
            EXPECT_EQ(r.templ().bands.at(0).objects.at(0).text, QStringLiteral("Hola"));
        } else {
            EXPECT_EQ(nombresAlmacen(), antes);
        }
    }
}

} // namespace
