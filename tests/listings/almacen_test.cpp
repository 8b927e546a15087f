// The template store (LeeImpreso, GuardaImpreso), the list window and the
// common report variables.
#include "common/Config.h"
#include "components/VXStreamCol.h"
#include "listings/Impresora.h"
#include "listings/LImp.h"
#include "platform/Dialogs.h"
#include "report/TemplateKit.h"
#include "tests/support/TestEnv.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace nrv;
using namespace nrv::report;

namespace {

// Builds a template whose title and only Title band memo both carry titulo, so a template read
// back can be told apart by its title alone.
ReportTemplate plantilla(const QString& titulo)
{
    ReportTemplate t;
    t.title = titulo;
    t.bands.push_back(kit::band(BandKind::Title, {kit::memo(0, 0, 40, 5, titulo)}));
    return t;
}

// Points DirDatos at the test's data folder, so Impresos.dat lives there, and answers every modal
// with 1 so the store's message boxes never block; ModalScript still records each request, which
// mensajes() reads back.
class AlmacenTest : public nrvtest::EnvTest {
protected:
    void SetUp() override
    {
        DirDatos = env.dataDir();
        ModalScript::SetResponder([](const ModalRequest&) { return ModalAnswer{1, {}}; });
    }
    void TearDown() override
    {
        // Clearing DirDatos and resetting the script keeps one test's folder and responder from
        // reaching the next test.
        DirDatos.clear();
        ModalScript::Reset();
    }
    // Saves a report built from plantilla(titulo) under nombre; GuardaImpreso also shows a message
    // listing the stored names, which the tests check.
    void guarda(const QString& nombre, const QString& titulo)
    {
        Report r;
        r.setTemplate(plantilla(titulo));
        GuardaImpreso(nombre, r);
    }
    // Loads nombre into a fresh Report and returns its title, so the result matches the titulo
    // last passed to guarda for that name; a failing LeeImpreso throws and the exception passes
    // straight up.
    QString lee(const QString& nombre)
    {
        Report r;
        LeeImpreso(nombre, r);
        return r.templ().title;
    }
    // Texts of every modal shown since the last ClearShown, in the order shown.
    static QStringList mensajes()
    {
        QStringList out;
        for (const ModalRequest& r : ModalScript::Shown())
            out << r.text;
        return out;
    }
    // Reads Impresos.dat straight from disk with TVXStreams rather than through LeeImpreso, so the
    // names are what the file holds.
    QStringList nombresAlmacen()
    {
        TVXStreams s;
        s.LoadFromFile(env.path(QStringLiteral("Impresos.dat")));
        return s.StreamList().Names();
    }
};

// Three saves in a row, each checked by its message and by the names on disk: the first creates
// the store, the second lands in sorted order, and the third, differing only in case from the
// first, replaces that entry with its own spelling, so two names remain.
TEST_F(AlmacenTest, SavesAndReadsBackByNameInAnyCase)
{
    struct Paso {
        const char* nombre;
        const char* titulo;
        QStringList lista; // names listed after the save
    };
    const Paso pasos[] = {
        {"Tiras Normales", "uno", {"Tiras Normales"}},               // no store yet: created with one name
        {"Artículos", "dos", {"Artículos", "Tiras Normales"}},       // sorted
        {"TIRAS NORMALES", "tres", {"Artículos", "TIRAS NORMALES"}}, // other case replaces, one entry
    };
    for (const Paso& p : pasos) {
        SCOPED_TRACE(p.nombre);
        ModalScript::ClearShown();
        guarda(QString::fromUtf8(p.nombre), QString::fromUtf8(p.titulo));
        // The message is the names joined by newlines with a trailing newline; after the second
        // save it is "Artículos\nTiras Normales\n".
        EXPECT_EQ(mensajes(), QStringList{p.lista.join(u'\n') + u'\n'});
        EXPECT_EQ(nombresAlmacen(), p.lista);
    }
    // Lookups ignore case, the accented Í included: each name gives the title of its latest save,
    // "tres" for the replaced entry.
    EXPECT_EQ(lee(QStringLiteral("tiras normales")), QStringLiteral("tres"));
    EXPECT_EQ(lee(QStringLiteral("ARTÍCULOS")), QStringLiteral("dos"));
    // The file GuardaImpreso writes starts with these two bytes; the failures test changes the
    // first one to break the signature check.
    const QByteArray bytes = env.readFile(QStringLiteral("Impresos.dat"));
    EXPECT_EQ(bytes.left(2), QByteArray("& "));
}

// The store read last is kept decoded; a store file with other bytes, however
// it was written, is read anew.
TEST_F(AlmacenTest, AStoreWrittenElsewhereIsReadAnew)
{
    // Two saves under one name give two different store files, uno and dos, which the loop then
    // swaps in directly on disk.
    guarda(QStringLiteral("Listado"), QStringLiteral("uno"));
    const QByteArray uno = env.readFile(QStringLiteral("Impresos.dat"));
    EXPECT_EQ(lee(QStringLiteral("Listado")), QStringLiteral("uno"));
    guarda(QStringLiteral("Listado"), QStringLiteral("dos"));
    const QByteArray dos = env.readFile(QStringLiteral("Impresos.dat"));
    // Equal bytes would leave the cases below unable to tell a fresh read from a kept one.
    ASSERT_NE(uno, dos);
    const struct {
        const char* nombre;
        QByteArray almacen;
        const char* titulo;
    } casos[] = {
        {"saved here", dos, "dos"},
        {"an older store copied over it", uno, "uno"},
        {"the same bytes again", uno, "uno"},
        {"the newer one back", dos, "dos"},
    };
    // Each case overwrites Impresos.dat and reads through LeeImpreso; the expected title shows the
    // current bytes were decoded, also when an older copy replaces the store last read and when
    // the same bytes are written twice.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        env.writeFile(QStringLiteral("Impresos.dat"), c.almacen);
        EXPECT_EQ(lee(QStringLiteral("listado")), QString::fromUtf8(c.titulo));
    }
}

// For each broken store a single read or save must throw nrv::Exception, show exactly one message
// starting with its Spanish prefix, leave the report's template as it was and leave any store file
// byte for byte unchanged.
TEST_F(AlmacenTest, FailuresShowTheirMessageRaiseAndKeepTheStore)
{
    struct Caso {
        const char* nombre;
        QByteArray almacen;  // store file before (empty: none)
        bool guardar;        // GuardaImpreso, else LeeImpreso
        const char* mensaje; // message beginning
    };
    // A valid store with one template, made once.
    guarda(QStringLiteral("Listado"), QStringLiteral("x"));
    // bueno holds only "Listado"; truncado keeps its first half, and firma differs only in its
    // first byte.
    const QByteArray bueno = env.readFile(QStringLiteral("Impresos.dat"));
    QByteArray truncado = bueno.left(bueno.size() / 2);
    QByteArray firma = bueno;
    firma[0] = ' '; // uncompressed flag: the signature check fails
    const Caso casos[] = {
        {"store missing", {}, false, "Error leyendo impreso: "},
        {"name not stored", bueno, false, "Error leyendo impreso: formato no reconocido"},
        {"truncated store read", truncado, false, "Error leyendo impreso: File is corrupt."},
        {"bad signature read", firma, false, "Error leyendo impreso: File is corrupt."},
        {"truncated store saved", truncado, true, "Error guardando impreso: File is corrupt."},
        {"bad signature saved", firma, true, "Error guardando impreso: File is corrupt."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each case starts with no store file and writes the case's bytes only if it has some, so
        // "store missing" really has none.
        QFile::remove(env.path(QStringLiteral("Impresos.dat")));
        if (!c.almacen.isEmpty())
            env.writeFile(QStringLiteral("Impresos.dat"), c.almacen);
        ModalScript::ClearShown();
        Report r;
        r.setTemplate(plantilla(QStringLiteral("antes")));
        // Only "name not stored" asks for a name absent from a valid store, giving "formato no
        // reconocido"; the other cases ask for Listado, the name saved in bueno.
        const QString nombre =
            c.nombre == std::string("name not stored") ? QStringLiteral("Nada") : QStringLiteral("Listado");
        // Saving a new name into a damaged store fails with the same reason a read gives, behind
        // the "Error guardando impreso: " prefix.
        if (c.guardar) {
            EXPECT_THROW(GuardaImpreso(QStringLiteral("Otro"), r), nrv::Exception);
        } else {
            EXPECT_THROW(LeeImpreso(nombre, r), nrv::Exception);
        }
        ASSERT_EQ(ModalScript::Shown().size(), 1u);
        EXPECT_TRUE(ModalScript::Shown()[0].text.startsWith(QString::fromUtf8(c.mensaje)))
            << ModalScript::Shown()[0].text.toStdString();
        EXPECT_EQ(r.templ().title, QStringLiteral("antes")); // a failed load leaves the report alone
        // Checked only where a file existed; "store missing" has nothing to compare.
        if (!c.almacen.isEmpty()) {
            EXPECT_EQ(env.readFile(QStringLiteral("Impresos.dat")), c.almacen); // never lost nor rewritten
        }
    }
}

// Drives TFLImp's buttons against the store; after every step both ListBox and the names on disk
// must match.
TEST_F(AlmacenTest, ListWindowAddsReplacesRemovesAndExtracts)
{
    guarda(QStringLiteral("Listado"), QStringLiteral("uno"));
    TFLImp w(nullptr);
    w.AfterConstruction();
    w.show();
    // After show, ListBox holds the single name saved above.
    EXPECT_EQ(w.ListBox->count(), 1);
    // In the middle of the screen.
    const QRect zona = w.screen()->availableGeometry();
    // Centred within one pixel on each axis, which allows for integer rounding of the frame's
    // centre.
    EXPECT_LE(std::abs(w.frameGeometry().center().x() - zona.center().x()), 1);
    EXPECT_LE(std::abs(w.frameGeometry().center().y() - zona.center().y()), 1);

    // A template file made by extracting, then added under a new name.
    const QString fichero = env.path(QStringLiteral("plantilla.json"));
    // BExtraer writes the template named in Edit to the file in FilenameEdit as JSON; the add and
    // replace steps below read that same file.
    w.Edit->setText(QStringLiteral("Listado"));
    w.FilenameEdit->setText(fichero);
    w.BExtraer->click();
    ASSERT_TRUE(QFile::exists(fichero));
    EXPECT_EQ(ReportTemplate::fromJson(env.readFile(QStringLiteral("plantilla.json"))).title, QStringLiteral("uno"));

    struct Paso {
        const char* nombre;
        QPushButton* boton;
        const char* editNombre;
        QStringList lista;
    };
    // Adding a name that differs only in case keeps a single entry spelled "Copia"; replacing an
    // absent name adds it; removing an absent name changes nothing.
    const Paso pasos[] = {
        {"add new", w.BAnadir, "Copia", {"Copia", "Listado"}},
        {"add over existing", w.BAnadir, "copia", {"Copia", "Listado"}},
        {"replace absent adds", w.BSustituir, "Mutuas", {"Copia", "Listado", "Mutuas"}},
        {"remove", w.BEliminar, "Listado", {"Copia", "Mutuas"}},
        {"remove absent", w.BEliminar, "Nada", {"Copia", "Mutuas"}},
    };
    // Disk and ListBox are compared after each click, so every button must refresh the window's
    // list.
    for (const Paso& p : pasos) {
        SCOPED_TRACE(p.nombre);
        w.Edit->setText(QString::fromUtf8(p.editNombre));
        p.boton->click();
        EXPECT_EQ(nombresAlmacen(), p.lista);
        QStringList enLista;
        for (int i = 0; i < w.ListBox->count(); ++i)
            enLista << w.ListBox->item(i)->text();
        EXPECT_EQ(enLista, p.lista);
    }
    // Mutuas was added by BSustituir from the extracted file, so it carries Listado's title "uno".
    EXPECT_EQ(lee(QStringLiteral("Mutuas")), QStringLiteral("uno"));

    // "Guarda" stores the window's report under the name in Edit.
    w.frReport.setTemplate(plantilla(QStringLiteral("nuevo")));
    w.Edit->setText(QStringLiteral("Nuevo"));
    w.BGuarda->click();
    EXPECT_EQ(lee(QStringLiteral("Nuevo")), QStringLiteral("nuevo"));

    // A damaged store file keeps the window's list and is not rewritten.
    env.writeFile(QStringLiteral("Impresos.dat"), QByteArray("& \x01"));
    ModalScript::ClearShown();
    // Hiding and showing again makes the window read the store anew, which is when it meets the
    // damaged file.
    w.hide();
    w.show();
    EXPECT_EQ(w.ListBox->count(), 3);
    ASSERT_FALSE(ModalScript::Shown().empty());
    // Here the last message is the bare reason, with no "Error leyendo" or "Error guardando"
    // prefix.
    EXPECT_EQ(ModalScript::Shown().back().text, QStringLiteral("File is corrupt."));
    EXPECT_EQ(env.readFile(QStringLiteral("Impresos.dat")), QByteArray("& \x01"));
}

// The file buttons with no file named do nothing (no message, no warning
// of Qt's); a file that cannot be read or written is said in Spanish; the
// store stays as it was.
TEST_F(AlmacenTest, FileButtonsWithoutAUsableFile)
{
    // The folder gives a path that exists but is not a regular file; almacen is what every case
    // must leave on disk.
    guarda(QStringLiteral("Listado"), QStringLiteral("uno"));
    QDir().mkpath(env.path(QStringLiteral("carpeta")));
    const QByteArray almacen = env.readFile(QStringLiteral("Impresos.dat"));
    TFLImp w(nullptr);
    w.AfterConstruction();
    w.show();
    w.Edit->setText(QStringLiteral("Listado"));
    struct Caso {
        const char* nombre;
        QPushButton* boton;
        QString fichero;
        QString mensaje; // "" none
    };
    const QString falta = env.path(QStringLiteral("no-esta.json"));
    const QString carpeta = env.path(QStringLiteral("carpeta"));
    // Cases with no file name expect no message at all; the others expect one Spanish message
    // quoting the path.
    const Caso casos[] = {
        {"add, no file", w.BAnadir, QString(), QString()},
        {"replace, no file", w.BSustituir, QString(), QString()},
        {"extract, no file", w.BExtraer, QString(), QString()},
        {"add, a missing file", w.BAnadir, falta, QStringLiteral("No existe el fichero \"%1\"").arg(falta)},
        {"replace, a folder", w.BSustituir, carpeta, QStringLiteral("No se puede leer el fichero \"%1\"").arg(carpeta)},
        {"extract into a folder", w.BExtraer, carpeta,
         QStringLiteral("No se puede crear el fichero \"%1\"").arg(carpeta)},
    };
    // Static because a lambda must capture nothing to convert to QtMessageHandler; it collects
    // Qt's log output so the test can see no QFSFileEngine warning appears.
    static QStringList avisos;
    const QtMessageHandler previo =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { avisos << m; });
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        avisos.clear();
        ModalScript::ClearShown();
        w.FilenameEdit->setText(c.fichero);
        c.boton->click();
        // Joining with '|' makes an empty expectation mean that no message was shown.
        EXPECT_EQ(mensajes().join(u'|').toStdString(), c.mensaje.toStdString());
        EXPECT_TRUE(avisos.filter(QStringLiteral("QFSFileEngine")).isEmpty()) << avisos.join(u'\n').toStdString();
        EXPECT_EQ(env.readFile(QStringLiteral("Impresos.dat")), almacen);
    }
    // The earlier handler is put back for later tests; the loop uses only EXPECT checks, so it
    // always reaches here.
    qInstallMessageHandler(previo);
    // Adding from a missing file must not create it.
    EXPECT_FALSE(QFile::exists(falta));
}

// The template list's file chooser is Qt's own: under the host's locale its
// list shows dates and sizes as a Spanish desktop does, while the C
// runtime still reads and writes numbers with a point.
TEST_F(AlmacenTest, FileChooserListsTheSpanishWay)
{
    // 1536 bytes is 1.5 KiB, shown as "1,50 KiB" with a comma under the Spanish locale; the fixed
    // modification time fills the date column.
    env.writeFile(QStringLiteral("plantilla.json"), QByteArray(1536, 'x'));
    {
        QFile f(env.path(QStringLiteral("plantilla.json")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2024, 12, 16), QTime(22, 8)), QFileDevice::FileModificationTime));
    }
    // Qt's widget dialog rather than the platform's, so its QFileSystemModel can be found as a
    // child.
    QFileDialog d(nullptr, QString(), env.dataDir());
    d.setOption(QFileDialog::DontUseNativeDialog);
    auto* m = d.findChild<QFileSystemModel*>();
    ASSERT_NE(m, nullptr);
    const QModelIndex i = m->index(env.path(QStringLiteral("plantilla.json")));
    // The model fills in file details asynchronously; this waits up to 100 rounds of 20 ms, about
    // 2 s, for column 3, the modification date, to appear.
    for (int k = 0; k < 100 && m->data(i.siblingAtColumn(3)).toString().isEmpty(); ++k)
        QTest::qWait(20);
    EXPECT_EQ(m->data(i.siblingAtColumn(3)).toString(), QStringLiteral("16/12/24 22:08"));
    EXPECT_EQ(m->data(i.siblingAtColumn(1)).toString(), QStringLiteral("1,50 KiB"));
    // QLocale uses a comma while strtod and snprintf keep a point; the two locales must hold
    // together.
    EXPECT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    EXPECT_EQ(std::strtod("0.5", nullptr), 0.5);
    char texto[16];
    std::snprintf(texto, sizeof texto, "%.2f", 1.5);
    EXPECT_STREQ(texto, "1.50");
}

TEST(VariablesInformeTest, CommonNamesInAnyCase)
{
    // VariablesInforme reads the global Config, so it is pointed at this local TConfig and set
    // back to null at the end.
    TConfig cfg(nullptr);
    cfg.NumeroFarmacia = 123;
    cfg.Nombre = QStringLiteral("FARMACIA CENTRAL");
    cfg.Telefono = QStringLiteral("988 000 000");
    cfg.Direccion = QStringLiteral("Calle Mayor 1");
    cfg.NIF = QStringLiteral("B12345678");
    cfg.CodigoPostal = QStringLiteral("32001");
    cfg.Poblacion = QStringLiteral("Ourense");
    cfg.Moneda = QLatin1Char('E');
    cfg.MonedaFormato = QStringLiteral(",0.##");
    cfg.Mes = 200203;
    cfg.Entrega = 2;
    Config = &cfg;
    // Names match in any case; Mes 200203 is given as "3/2002", with no leading zero, and ENTREGA
    // stays an integer while the other values, NumeroFarmacia included, are text.
    const std::pair<const char*, Value> casos[] = {
        {"NUMEROFARMACIA", Value(QStringLiteral("123"))},
        {"nombreFarmacia", Value(QStringLiteral("FARMACIA CENTRAL"))},
        {"TELFARMACIA", Value(QStringLiteral("988 000 000"))},
        {"DirFarmacia", Value(QStringLiteral("Calle Mayor 1"))},
        {"NIFFARMACIA", Value(QStringLiteral("B12345678"))},
        {"CPFARMACIA", Value(QStringLiteral("32001"))},
        {"POBLACIONFARMACIA", Value(QStringLiteral("Ourense"))},
        {"MONEDA", Value(QStringLiteral("E"))},
        {"MONEDAFORMATO", Value(QStringLiteral(",0.##"))},
        {"mes", Value(QStringLiteral("3/2002"))},
        {"Mes", Value(QStringLiteral("3/2002"))},
        {"ENTREGA", Value(2)},
    };
    for (const auto& [nombre, esperado] : casos) {
        Value v;
        EXPECT_TRUE(VariablesInforme(QString::fromUtf8(nombre), v)) << nombre;
        EXPECT_EQ(v, esperado) << nombre << " " << v.toString().toStdString();
    }
    // An unknown name, a known name with extra letters and the empty name all return false and
    // leave the value untouched.
    for (const char* otro : {"TITULO", "MESI", "", "NUMEROFARMACIAS"}) {
        Value v(QStringLiteral("sin tocar"));
        EXPECT_FALSE(VariablesInforme(QString::fromUtf8(otro), v)) << otro;
        EXPECT_EQ(v, Value(QStringLiteral("sin tocar"))) << otro;
    }
    Config = nullptr;
}

} // namespace
