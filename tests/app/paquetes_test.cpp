// Module packages: the package manager loads the data directory's
// "nrv*.bpl" and the host's arguments, creates each package's "TF" class
// (whose creation grafts its menu before "Utilidades"), lists them, unloads
// one on "Descargar" (its objects freed first) and all at its destruction;
// and the formulation module itself through the whole start-up.
#include "app/Menu.h"
#include "app/Paquetes.h"
#include "common/Clave.h"
#include "common/Config.h"
#include "common/Dialogo.h"

#include "platform/Application.h"
#include "platform/ClassRegistry.h"
#include "platform/Dialogs.h"
#include "platform/Text1252.h"

#include "tests/app/modulos/Ajeno.h"
#include "tests/app/modulos/Traza.h"
#include "tests/support/AplicacionTest.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace nrv;

namespace {

// Joins the folder of built test modules, a string literal macro, with a module's file name; for
// example "nrva.bpl" becomes that folder followed by "/nrva.bpl".
QString modulo(const QString& nombre)
{
    return QStringLiteral(NRV_TEST_MODULOS "/") + nombre;
}

// Each test creates FPaquetes itself, and so decides what is in the data directory and the host
// arguments before the manager loads anything at that form's creation.
class Paquetes : public nrvtest::AplicacionTest {
protected:
    void SetUp() override
    {
        AplicacionTest::SetUp();
        // The temporary folder must exist before its path becomes DirExe and the trace file.
        ASSERT_TRUE(fuera_.isValid());
        ASSERT_TRUE(env.seedReadyData()); // the sealed users file the login window reads
        DirDatos = env.dataDir();
        // DirExe is saved so TearDown can restore it; meanwhile it points at fuera_, which is
        // where the test later reads "nrv.log".
        dirExe_ = DirExe;
        DirExe = fuera_.path();
        // Set before any package loads so that Initialize and Finalize lines reach this file;
        // Traza writes nothing while the variable is unset.
        qputenv("NRV_PRUEBA_TRAZA", QFile::encodeName(fuera_.filePath(QStringLiteral("traza.txt"))));
        // Open-file requests get elegido as the chosen path, so BAdd loads whatever the test put
        // there; every other modal is accepted with an empty text.
        ModalScript::SetResponder([this](const ModalRequest& r) {
            if (r.kind == ModalKind::OpenFile)
                return ModalAnswer{mrOk, elegido};
            return ModalAnswer{mrOk, QString()};
        });
        Config = new TConfig(Application);
        // FMenu must exist before FPaquetes: a package's FormCreate finds "FMenu" and its
        // "MainMenu" bar, and without them the menu is simply not grafted.
        Application->CreateForm(Dialogo);
        Application->CreateForm(FClave);
        Application->CreateForm(FMenu);
    }
    void TearDown() override
    {
        // Globals go back after the base tear-down; unsetting the trace variable keeps later
        // tests' packages from writing here.
        AplicacionTest::TearDown();
        Config = nullptr;
        DirDatos.clear();
        DirExe = dirExe_;
        qunsetenv("NRV_PRUEBA_TRAZA");
    }

    // Copies a built module into the data directory under como when given; enDatos("nrva.bpl",
    // "nrvotro.bpl") puts nrva's code under the name nrvotro.
    void enDatos(const QString& nombre, const QString& como = QString()) const
    {
        ASSERT_TRUE(QFile::copy(modulo(nombre), env.path(como.isEmpty() ? nombre : como)));
    }
    // One entry per listed package as "name|description", such as "nrvprueba|Paquete de prueba
    // nrvprueba".
    QStringList lista() const
    {
        QStringList n;
        for (int i = 0; i < FPaquetes->ListView->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* it = FPaquetes->ListView->topLevelItem(i);
            n << it->text(0) + QLatin1Char('|') + it->text(1);
        }
        return n;
    }
    // The top items of the main menu bar, by their menus' names.
    QStringList barra() const
    {
        QStringList n;
        for (QAction* a : FMenu->MainMenu->actions())
            n << (a->menu() ? a->menu()->objectName() : a->objectName());
        return n;
    }
    // Only message boxes count; other recorded modals such as open-file requests are left out.
    QStringList mensajes() const
    {
        QStringList r;
        for (const ModalRequest& m : mostrados(ModalKind::MessageBox))
            r << m.text;
        return r;
    }
    // Empty when the file does not exist yet, since LeeTraza returns an empty list if it cannot
    // open it.
    QStringList traza() const { return nrvtest::LeeTraza(fuera_.filePath(QStringLiteral("traza.txt"))); }
    // Making a row current is what fills LDesc and gives BDescargar its target.
    void selecciona(int fila) const { FPaquetes->ListView->setCurrentItem(FPaquetes->ListView->topLevelItem(fila)); }

    QTemporaryDir fuera_;
    QString dirExe_;
    // Path handed back to the next open-file dialog.
    QString elegido;
};

// The bar's menus with no package grafted.
const QStringList kBarra = {"MRecetas", "MInformes", "MMantenimientos", "MUtilidades", "MAyuda"};

TEST_F(Paquetes, LoadsTheDataDirectoryAndGraftsBeforeUtilidades)
{
    enDatos(QStringLiteral("nrvprueba.bpl"));
    Application->CreateForm(FPaquetes);

    EXPECT_TRUE(mensajes().isEmpty());
    EXPECT_EQ(lista(), QStringList{"nrvprueba|Paquete de prueba nrvprueba"});
    EXPECT_EQ(FPaquetes->ListView->topLevelItem(0)->data(0, TFPaquetes::kSubItems).toStringList(),
              (QStringList{"Paquete de prueba nrvprueba", "Comments= Comentario de nrvprueba",
                           "Fichero= (" + env.path(QStringLiteral("nrvprueba.bpl")) + ")"}));
    // The package registers "TF" plus its base upper-cased, "TFNRVPRUEBA"; finding it by
    // "TFnrvprueba" expects GetClass to match names regardless of case.
    EXPECT_NE(GetClass(QStringLiteral("TFnrvprueba")), nullptr);
    // The object is named "F" plus the base, as the package's constructor sets.
    TComponent* objeto = Application->FindComponent(QStringLiteral("Fnrvprueba"));
    ASSERT_NE(objeto, nullptr);
    EXPECT_EQ(objeto->Owner(), Application);
    // "MPrueba" sits right before "MUtilidades", where FormCreate inserts it.
    EXPECT_EQ(barra(), (QStringList{"MRecetas", "MInformes", "MMantenimientos", "MPrueba", "MUtilidades", "MAyuda"}));

    // Selecting shows the comments and the file.
    selecciona(0);
    // The Comments value keeps its leading space from "Comments= ...", then two spaces and the
    // file in parentheses.
    EXPECT_EQ(FPaquetes->LDesc->text(),
              QStringLiteral(" Comentario de nrvprueba  (") + env.path(QStringLiteral("nrvprueba.bpl")) + ")");
    // The hidden menu item shows the window; the menu stays.
    FMenu->Show();
    FMenu->Item(QStringLiteral("MPaquetes"))->trigger();
    EXPECT_TRUE(FPaquetes->isVisible());
    EXPECT_TRUE(FMenu->isVisible());
}

TEST_F(Paquetes, HostArgumentsNamingExistingFilesLoad)
{
    QTemporaryDir otro;
    ASSERT_TRUE(QFile::copy(modulo(QStringLiteral("nrva.bpl")), otro.filePath(QStringLiteral("nrva.bpl"))));
    QDir().mkpath(otro.filePath(QStringLiteral("sub")));
    ASSERT_TRUE(QFile::copy(modulo(QStringLiteral("nrvb.bpl")), otro.filePath(QStringLiteral("sub/nrvb.bpl"))));
    // Only the existing files load: "/no/such.bpl" is missing and "sub" is a folder; the relative
    // "sub/nrvb.bpl" is resolved against the second argument, otro's path, as the listed file
    // shows.
    Application->SetHostInfo({QStringLiteral("/no/such.bpl"), otro.filePath(QStringLiteral("nrva.bpl")),
                              QStringLiteral("sub/nrvb.bpl"), QStringLiteral("sub")},
                             otro.path());
    Application->CreateForm(FPaquetes);

    // Skipped arguments raise no box.
    EXPECT_TRUE(mensajes().isEmpty());
    EXPECT_EQ(lista(), (QStringList{"nrva|Paquete de prueba nrva", "nrvb|Paquete de prueba nrvb"}));
    EXPECT_EQ(FPaquetes->ListView->topLevelItem(1)->data(0, TFPaquetes::kSubItems).toStringList().value(2),
              "Fichero= (" + otro.filePath(QStringLiteral("sub/nrvb.bpl")) + ")");
}

TEST_F(Paquetes, UnloadFreesTheModulesObjectsAndTakesTheMenuOut)
{
    enDatos(QStringLiteral("nrvprueba.bpl"));
    Application->CreateForm(FPaquetes);
    QPointer<QObject> objeto = dynamic_cast<QObject*>(Application->FindComponent(QStringLiteral("Fnrvprueba")));
    ASSERT_TRUE(objeto);
    // Counted before unloading, to prove that exactly one component, the module's object, is
    // freed.
    const int componentes = Application->ComponentCount();

    selecciona(0);
    FPaquetes->BDescargar->click();

    // The QPointer turns null only if the object was deleted.
    EXPECT_FALSE(objeto);
    EXPECT_EQ(Application->ComponentCount(), componentes - 1) << "only the module's object";
    // Taking the graft out must leave the main window alive.
    EXPECT_TRUE(FMenu);
    EXPECT_EQ(barra(), kBarra);
    EXPECT_TRUE(lista().isEmpty());
    EXPECT_EQ(FPaquetes->LDesc->text(), QString());
    EXPECT_EQ(GetClass(QStringLiteral("TFNRVPRUEBA")), nullptr);
    // Finalize runs once, after the object was freed and the class unregistered.
    EXPECT_EQ(traza(), (QStringList{"Initialize nrvprueba", "Finalize nrvprueba"}));

    // Loaded again: listed and grafted once; a second load of it is refused.
    elegido = env.path(QStringLiteral("nrvprueba.bpl"));
    // The first click loads the file again; the second finds it loaded and is refused with a box.
    FPaquetes->BAdd->click();
    FPaquetes->BAdd->click();
    const auto& pedidos = ModalScript::Shown();
    ASSERT_FALSE(pedidos.empty());
    EXPECT_EQ(pedidos.front().kind, ModalKind::OpenFile);
    // The open-file request carries the filter "Paquetes|*.bpl".
    EXPECT_EQ(pedidos.front().text, QStringLiteral("Paquetes|*.bpl"));
    EXPECT_EQ(lista(), QStringList{"nrvprueba|Paquete de prueba nrvprueba"});
    EXPECT_EQ(barra().count(QStringLiteral("MPrueba")), 1);
    EXPECT_EQ(mensajes(), QStringList{"Error cargando nrvprueba: el paquete ya está cargado"});
    EXPECT_TRUE(Application->FindComponent(QStringLiteral("Fnrvprueba")));
}

// Files that are listed without an object, or not listed at all.
struct CasoFichero {
    // Used as the case's name in test output and in the generated test name.
    const char* nombre;
    QString como;      // name in the data directory ("" none)
    QString modulo;    // test package copied under that name, "" a text file
    QStringList lista; // besides nrvprueba
    QString mensaje;   // start of the box's text, "" none
};
// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const CasoFichero& c, std::ostream* os)
{
    *os << c.nombre;
}

class FicheroPaquete : public Paquetes, public ::testing::WithParamInterface<CasoFichero> {};

TEST_P(FicheroPaquete, ListsOrRefuses)
{
    const CasoFichero& c = GetParam();
    // nrvprueba is always loaded too, showing that a bad or odd file does not stop the other
    // packages.
    enDatos(QStringLiteral("nrvprueba.bpl"));
    // An empty modulo writes a plain text file under como.
    if (c.modulo.isEmpty())
        env.writeFile(c.como, "no soy un paquete\r\n");
    else
        enDatos(c.modulo, c.como);
    Application->CreateForm(FPaquetes);

    QStringList esperada = c.lista;
    esperada << QStringLiteral("nrvprueba|Paquete de prueba nrvprueba");
    // The window is expected to list packages in case-insensitive name order, so "nrvotro" comes
    // before "nrvprueba".
    esperada.sort(Qt::CaseInsensitive);
    EXPECT_EQ(lista(), esperada);
    EXPECT_TRUE(Application->FindComponent(QStringLiteral("Fnrvprueba")));
    const QStringList m = mensajes();
    if (c.mensaje.isEmpty()) {
        EXPECT_TRUE(m.isEmpty()) << m.join(QLatin1Char('\n')).toStdString();
    } else {
        ASSERT_EQ(m.size(), 1);
        EXPECT_TRUE(m[0].startsWith(c.mensaje)) << m[0].toStdString();
        // A message longer than its expected start shows that a reason follows the prefix.
        EXPECT_GT(m[0].size(), c.mensaje.size()) << "the reason follows";
    }
}

// nrvsin registers no class and is listed without an object; a text file and a plug-in renamed to
// .bpl are refused; nrva copied as nrvotro is listed by its file name with nrva's description.
INSTANTIATE_TEST_SUITE_P(
    Paquetes, FicheroPaquete,
    ::testing::Values(
        CasoFichero{"WithoutItsClass", "nrvsin.bpl", "nrvsin.bpl", {"nrvsin|Paquete de prueba nrvsin"}, ""},
        CasoFichero{"NotAnElfFile", "nrvbad.bpl", "", {}, "Error cargando nrvbad: "},
        CasoFichero{"NotAPackage", "nrvlib.bpl", "nrvN.dll", {}, "Error cargando nrvlib: "},
        CasoFichero{"ClassOfAnotherName", "nrvotro.bpl", "nrva.bpl", {"nrvotro|Paquete de prueba nrva"}, ""}),
    [](const ::testing::TestParamInfo<CasoFichero>& i) { return std::string(i.param.nombre); });

// The loading rule: a refused package is never opened (its Initialize does
// not run), says why in its box and in "nrv.log"; a data folder the
// workstations share may be writable by its group.
struct CasoRegla {
    const char* nombre;
    std::function<void(const QString& fichero)> prepara;
    // Expanded with the canonical data folder before comparing.
    QString motivo; // after "Error cargando nrva: ", "%1" the data folder; "" it loads
    // True when the case must hand a file to another user, which needs root.
    bool daFicheros = false;
};
void PrintTo(const CasoRegla& c, std::ostream* os)
{
    *os << c.nombre;
}

class ReglaPaquete : public Paquetes, public ::testing::WithParamInterface<CasoRegla> {};

TEST_P(ReglaPaquete, RefusesWhatOthersCouldHaveChanged)
{
    const CasoRegla& c = GetParam();
    if (c.daFicheros && !nrvtest::PuedeDarFicheros())
        GTEST_SKIP() << "only root can give a file to another user";
    enDatos(QStringLiteral("nrva.bpl"));
    // The file is changed after copying and before FPaquetes exists, so the rule is checked at
    // load time.
    c.prepara(env.path(QStringLiteral("nrva.bpl")));
    Application->CreateForm(FPaquetes);

    // Messages name the resolved folder, so the expected text uses the canonical path, which may
    // differ from dataDir() when the temporary folder sits behind a symbolic link.
    const QString carpeta = QDir(env.dataDir()).canonicalPath();
    if (c.motivo.isEmpty()) {
        EXPECT_EQ(lista(), QStringList{"nrva|Paquete de prueba nrva"});
        EXPECT_TRUE(mensajes().isEmpty());
        return;
    }
    const QString motivo = c.motivo.arg(carpeta);
    EXPECT_TRUE(lista().isEmpty());
    EXPECT_EQ(GetClass(QStringLiteral("TFnrva")), nullptr);
    // A refused package is never opened, so its Initialize leaves no trace line.
    EXPECT_FALSE(traza().contains(QStringLiteral("Initialize nrva")));
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("Error cargando nrva: ") + motivo});
    // The log is in DirExe, which SetUp pointed at fuera_.
    const QByteArray log = nrvtest::readAll(fuera_.filePath(QStringLiteral("nrv.log")));
    // The log is written in Windows-1252, so the expected text is converted before searching the
    // raw bytes.
    EXPECT_TRUE(log.contains(toCp1252(QStringLiteral("Paquete rechazado: ") + motivo))) << log.toStdString();
}

// Mode 0664 makes the file group-writable and is refused, while a data folder at 0775 still loads;
// only the folder at 0777 is refused.
INSTANTIATE_TEST_SUITE_P(
    Paquetes, ReglaPaquete,
    ::testing::Values(CasoRegla{"WritableByItsGroup", [](const QString& f) { ASSERT_TRUE(nrvtest::PonModo(f, 0664)); },
                                QStringLiteral("%1/nrva.bpl puede ser modificado por otros usuarios")},
                      CasoRegla{"SymbolicLink",
                                [](const QString& f) {
                                    // The copy is replaced by a link to the genuine module, so the
                                    // refusal comes from the link alone and not from the content.
                                    ASSERT_TRUE(QFile::remove(f));
                                    ASSERT_TRUE(QFile::link(modulo(QStringLiteral("nrva.bpl")), f));
                                },
                                QStringLiteral("%1/nrva.bpl no es un fichero normal")},
                      CasoRegla{"OwnedByAnotherUser", [](const QString& f) { ASSERT_TRUE(nrvtest::DaANobody(f)); },
                                QStringLiteral("%1/nrva.bpl pertenece a otro usuario"), true},
                      CasoRegla{"DataFolderOfAnotherUser",
                                [](const QString& f) { ASSERT_TRUE(nrvtest::DaANobody(QFileInfo(f).path())); },
                                QStringLiteral("la carpeta %1 pertenece a otro usuario"), true},
                      CasoRegla{"DataFolderWritableByAnyone",
                                [](const QString& f) { ASSERT_TRUE(nrvtest::PonModo(QFileInfo(f).path(), 0777)); },
                                QStringLiteral("la carpeta %1 puede ser modificada por otros usuarios")},
                      CasoRegla{"DataFolderWritableByItsGroup",
                                [](const QString& f) { ASSERT_TRUE(nrvtest::PonModo(QFileInfo(f).path(), 0775)); },
                                QString()}),
    [](const ::testing::TestParamInfo<CasoRegla>& i) { return std::string(i.param.nombre); });

// Copied b before a, yet loaded a then b, so loading follows name order and not copy order.
TEST_F(Paquetes, ShutDownUnloadsInReverseNameOrderAfterFreeingTheirObjects)
{
    enDatos(QStringLiteral("nrvb.bpl"));
    enDatos(QStringLiteral("nrva.bpl"));
    Application->CreateForm(FPaquetes);
    ASSERT_EQ(lista().size(), 2);

    // Destroying the components must finalize in reverse order: nrvb first, then nrva.
    Application->DestroyComponents();
    EXPECT_EQ(traza(), (QStringList{"Initialize nrva", "Initialize nrvb", "Finalize nrvb", "Finalize nrva"}));
    EXPECT_EQ(GetClass(QStringLiteral("TFNRVA")), nullptr);
    EXPECT_EQ(GetClass(QStringLiteral("TFNRVB")), nullptr);
}

// ---- The formulation module, loaded by the start-up from the data directory ----

class Formulacion : public nrvtest::AplicacionTest {
protected:
    void SetUp() override
    {
        AplicacionTest::SetUp();
        ASSERT_TRUE(env.seedReadyData());
        env.writeFile(QStringLiteral("actualiza.ini"), QByteArray());
        ASSERT_TRUE(env.seedFormulacion());
        // Each modal form records its name, whether the main menu was visible and, when it has
        // "cbGrupo", that combo's count; Cancel closes it at once.
        ModalScript::SetResponder([this](const ModalRequest& r) {
            if (r.kind == ModalKind::Form) {
                vistos << r.text;
                menuVisible << (FMenu && FMenu->isVisible());
                if (auto* grupo = r.widget ? r.widget->findChild<QComboBox*>(QStringLiteral("cbGrupo")) : nullptr)
                    formas = grupo->count();
            }
            return ModalAnswer{mrCancel, QString()};
        });
        // Start-up runs only once the responder is set, so the forms it opens are recorded.
        nrvtest::ArrancaConClic();
    }
    // Unlike Paquetes::barra, this lists the visible texts, shortcuts included.
    QStringList barra() const
    {
        QStringList n;
        for (QAction* a : FMenu->MainMenu->actions())
            n << a->text();
        return n;
    }
    // Null when the formulation menu is not grafted.
    QMenu* formulacion() const
    {
        for (QAction* a : FMenu->MainMenu->actions())
            if (a->menu() && a->menu()->objectName() == QLatin1String("MFormulacion"))
                return a->menu();
        return nullptr;
    }
    // Any modal that is not a form, such as a message box, counts as an error.
    QStringList errores() const
    {
        QStringList r;
        for (const ModalRequest& m : ModalScript::Shown())
            if (m.kind != ModalKind::Form)
                r << m.text;
        return r;
    }

    QStringList vistos;
    QList<bool> menuVisible;
    // Stays -1 until a form with "cbGrupo" is shown.
    int formas = -1;
};

TEST_F(Formulacion, StartUpGraftsTheModulesMenuAndItsEntriesOpenTheirWindows)
{
    ASSERT_TRUE(FMenu && FPaquetes);
    EXPECT_FALSE(Application->Terminated());
    // The formulation package is the first row.
    EXPECT_EQ(FPaquetes->ListView->topLevelItem(0)->text(0), QStringLiteral("nrvfm"));
    EXPECT_EQ(FPaquetes->ListView->topLevelItem(0)->text(1), QStringLiteral("Formulación magistral"));
    EXPECT_EQ(barra(),
              (QStringList{"&Recetas", "In&formes", "&Mantenimientos", "&Formulación", "&Utilidades", "&Ayuda"}));
    QMenu* m = formulacion();
    ASSERT_NE(m, nullptr);
    QStringList entradas;
    for (QAction* a : m->actions())
        entradas << a->objectName() + QLatin1Char('=') + (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(entradas, (QStringList{"MNuevaFormula=&Valoración MUGEJU", "MPGalnicos=P. &Galénicos", "N1=-",
                                     "N3=Valoración KDV, ISFAS y Muface", "N4=-", "MFormulas=&Formulas",
                                     "MComponentes=&Componentes", "MFactorP=Factor &P", "N2=-"}));

    // Triggers every action of the menu with that object name.
    auto dispara = [m](const char* nombre) {
        for (QAction* a : m->actions())
            if (a->objectName() == QLatin1String(nombre))
                a->trigger();
    };
    dispara("MFactorP");
    dispara("MNuevaFormula");
    dispara("MComponentes");
    EXPECT_EQ(vistos, (QStringList{"FFactorP", "FValora", "FComponentes"}));
    // The bar is hidden only while FValora is shown and is visible again afterwards.
    EXPECT_EQ(menuVisible, (QList<bool>{true, false, true})) << "only the valuation hides the menu";
    EXPECT_TRUE(FMenu->isVisible());
    EXPECT_EQ(formas, 9) << "the demo rules' forms";
    EXPECT_TRUE(errores().isEmpty()) << errores().join(QLatin1Char('\n')).toStdString();
}

TEST_F(Formulacion, UnloadingFreesItsWindowsAndLeavesTheMenuAsItWas)
{
    ASSERT_TRUE(FMenu && FPaquetes);
    QMenu* m = formulacion();
    ASSERT_NE(m, nullptr);
    for (QAction* a : m->actions())
        if (a->objectName() == QLatin1String("MPGalnicos"))
            a->trigger();
    EXPECT_EQ(vistos, QStringList{"FGalenicos"});
    // Opening the entry creates both its window and "DatosFM".
    ASSERT_TRUE(Application->FindComponent(QStringLiteral("FGalenicos")));
    ASSERT_TRUE(Application->FindComponent(QStringLiteral("DatosFM")));

    FPaquetes->ListView->setCurrentItem(FPaquetes->ListView->topLevelItem(0));
    FPaquetes->BDescargar->click();
    EXPECT_EQ(barra(), (QStringList{"&Recetas", "In&formes", "&Mantenimientos", "&Utilidades", "&Ayuda"}));
    // Unloading frees the module's form, the window it opened and its data module.
    for (const char* n : {"FNRVFM", "FGalenicos", "DatosFM"})
        EXPECT_FALSE(Application->FindComponent(QLatin1String(n))) << n;
    // The application's own "Datos" survives the unload.
    EXPECT_TRUE(Application->FindComponent(QStringLiteral("Datos")));
    EXPECT_EQ(GetClass(QStringLiteral("TFNRVFM")), nullptr);

    // And back, once.
    FPaquetes->Carga(env.path(QStringLiteral("nrvfm.bpl")));
    EXPECT_EQ(barra().count(QStringLiteral("&Formulación")), 1);
    vistos.clear();
    for (QAction* a : formulacion()->actions())
        if (a->objectName() == QLatin1String("MPGalnicos"))
            a->trigger();
    EXPECT_EQ(vistos, QStringList{"FGalenicos"});
    EXPECT_TRUE(errores().isEmpty()) << errores().join(QLatin1Char('\n')).toStdString();
}

} // namespace
