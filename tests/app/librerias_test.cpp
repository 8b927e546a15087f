// Plug-in libraries and external menu files: what the background form
// loads from the start directory, what the main menu grafts, the order
// they are freed in, and libraries or files that are refused.
#include "app/Fondo.h"
#include "app/Librerias.h"
#include "app/Menu.h"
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
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace nrv;

namespace {

// Folder of the built test libraries, fixed when the tests are compiled; each library and menu
// helper below copies from here.
QString modulos()
{
    return QStringLiteral(NRV_TEST_MODULOS);
}

// The start directory (the host's current one), the host's folder (DirExe)
// and the libraries' trace, each test its own.
class Librerias : public nrvtest::AplicacionTest {
protected:
    // Base set-up runs first so that Application exists before SetHostInfo, CreateForm and the
    // config creator use it.
    void SetUp() override
    {
        AplicacionTest::SetUp();
        ASSERT_TRUE(inicio_.isValid() && exe_.isValid());
        ASSERT_TRUE(env.seedReadyData()); // the sealed users file the login window reads
        // Registers inicio_ as the start directory, the folder the background form scans for
        // libraries and the menu scans for menu files.
        Application->SetHostInfo({}, inicio_.path());
        // The global DirExe is saved here and restored in TearDown, so that no later test sees
        // this test's temporary folder as the host's folder.
        dirExe_ = DirExe;
        DirExe = exe_.path();
        // The test libraries append their trace lines to this file. It lives in exe_, so each test
        // reads only its own lines.
        qputenv("NRV_PRUEBA_TRAZA", QFile::encodeName(exe_.filePath(QStringLiteral("traza.txt"))));
        // The background form builds the settings through this creator, owned by Application.
        // InicioFailureStopsTheLoadingButNotTheStartUp clears it to run the start-up's own path.
        TFondo::SetCreadorConfig([] { Config = new TConfig(Application); });
        DirDatos = env.dataDir();
    }
    void TearDown() override
    {
        // The menu is freed before the base teardown, in the same order
        // BothFoldersLoadInOrderAndAreFreedLastFirst uses before DestroyComponents.
        delete FMenu.data();
        AplicacionTest::TearDown();
        DirExe = dirExe_;
        DirDatos.clear();
        qunsetenv("NRV_PRUEBA_TRAZA");
        // Only some tests inject a failure, but it is cleared every time so that none reaches the
        // next test.
        qunsetenv("NRV_PRUEBA_FALLA");
    }

    // A built test library copied into the start directory (or below it).
    void libreria(const QString& nombre, const QString& como) const
    {
        const QString destino = inicio_.filePath(como);
        // Creates any subfolder in the name, such as "dll" in "dll/nrvB.dll", before the copy.
        // QFile::copy does not create folders or overwrite files.
        QDir().mkpath(QFileInfo(destino).path());
        ASSERT_TRUE(QFile::copy(modulos() + QLatin1Char('/') + nombre, destino)) << nombre.toStdString();
    }
    void escribe(const QTemporaryDir& dir, const QString& nombre, const QByteArray& bytes) const
    {
        // Raw bytes with no encoding. The file is closed when f goes out of scope.
        QFile f(dir.filePath(nombre));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // An item needs both copies: the start directory gets a bare "[Menu]" section and the host's
    // folder gets the real content in CP1252. The MenuExterno cases with only one copy get no
    // item.
    void menuIni(const QString& nombre, const QString& contenido, bool enInicio = true, bool enExe = true) const
    {
        if (enInicio)
            escribe(inicio_, nombre, "[Menu]\r\n");
        if (enExe)
            escribe(exe_, nombre, toCp1252(contenido));
    }

    // The background form's creation, then the menu's, as the start-up runs them.
    void arranca()
    {
        // This is the start-up's order. Fondo loads the libraries and calls their Inicio, and
        // FMenu later asks each one for its menu. The trace therefore shows every "Inicio" line
        // before any "IniMenu" line.
        Application->CreateForm(Fondo);
        Application->CreateForm(Dialogo);
        Application->CreateForm(FClave);
        Application->CreateForm(FMenu);
    }
    QStringList traza() const { return nrvtest::LeeTraza(exe_.filePath(QStringLiteral("traza.txt"))); }
    // Only libraries whose Inicio ran are listed. A library without one, such as nrvN.dll, stays
    // out.
    QStringList nombresLibs() const
    {
        QStringList n;
        for (const TLibDin& l : IdLibs)
            n << l.Nombre;
        return n;
    }
    // Texts of the Utilidades menu, top first. The items from menu files come before the built-in
    // ones.
    QStringList utilidades() const
    {
        QStringList n;
        for (QAction* a : FMenu->MUtilidades->actions())
            n << a->text();
        return n;
    }

    // Each QTemporaryDir deletes its folder when the fixture ends. Set-up asserts that both were
    // created.
    QTemporaryDir inicio_, exe_;
    QString dirExe_;
};

TEST_F(Librerias, BothFoldersLoadInOrderAndAreFreedLastFirst)
{
    // B sits in the "dll" subfolder and A in the start directory itself. The expected load order
    // is A then B.
    libreria(QStringLiteral("nrvB.dll"), QStringLiteral("dll/nrvB.dll"));
    libreria(QStringLiteral("nrvA.dll"), QStringLiteral("nrvA.dll"));
    arranca();

    EXPECT_EQ(nombresLibs(), (QStringList{"A", "B"}));
    // A clean load shows no modal of any kind.
    EXPECT_TRUE(ModalScript::Shown().empty());
    ASSERT_TRUE(FMenu);
    EXPECT_NE(FMenu->MainMenu->findChild<QAction*>(QStringLiteral("PluginA")), nullptr);
    EXPECT_NE(FMenu->MainMenu->findChild<QAction*>(QStringLiteral("PluginB")), nullptr);
    // Each load is logged in the host's folder.
    QFile log(exe_.filePath(QStringLiteral("nrv.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray lineas = log.readAll();
    EXPECT_TRUE(lineas.contains(QFile::encodeName(inicio_.filePath(QStringLiteral("nrvA.dll")))));
    EXPECT_TRUE(lineas.contains(QFile::encodeName(inicio_.filePath(QStringLiteral("dll/nrvB.dll")))));

    // Freeing the menu and then the components unloads every library and empties IdLibs. The trace
    // shows the unloads in reverse load order: "Descarga B" before "Descarga A".
    delete FMenu.data();
    Application->DestroyComponents();
    EXPECT_TRUE(IdLibs.empty());
    EXPECT_EQ(traza(), (QStringList{"Inicio A app=1 config=1", "Inicio B app=1 config=1", "IniMenu A", "IniMenu B",
                                    "Descarga B", "Descarga A"}));
}

// Files the loader refuses: each gives a box captioned "Error Libreria" and
// the libraries around it still load. A file the loading rule refuses is
// never opened, and the reason goes to "nrv.log" too.
struct CasoRechazo {
    const char* nombre;
    std::function<void(const QTemporaryDir& inicio)> prepara;
    // The "%1" is replaced with inicio_'s path before the comparison. Only the start of the text
    // is matched.
    QString texto;           // expected at the start of the box's text ("%1" the start directory)
    // When false, the file passed the rule and the loader itself failed, so the log must not hold
    // a "Librería rechazada" line for it.
    bool regla = true;       // refused by the rule, not by the loader
    bool daFicheros = false; // needs to give a file to another user
};
void PrintTo(const CasoRechazo& c, std::ostream* os)
{
    *os << c.nombre;
}

// Inherits the Librerias set-up, so every case runs with the same folders, trace and settings
// creator.
class RechazoLibreria : public Librerias, public ::testing::WithParamInterface<CasoRechazo> {};

TEST_P(RechazoLibreria, ShowsTheBoxAndLoadsTheOthers)
{
    const CasoRechazo& c = GetParam();
    // Changing a file's owner needs privileges, so the cases that do it are skipped when they
    // cannot.
    if (c.daFicheros && !nrvtest::PuedeDarFicheros())
        GTEST_SKIP() << "only root can give a file to another user";
    libreria(QStringLiteral("nrvA.dll"), QStringLiteral("nrvA.dll"));
    // B is copied as nrvZ.dll. Each refused file here is named nrvM or nrvX, so by name it falls
    // between nrvA and nrvZ, and both libraries must still load around it.
    libreria(QStringLiteral("nrvB.dll"), QStringLiteral("nrvZ.dll"));
    c.prepara(inicio_);
    arranca();

    EXPECT_EQ(nombresLibs(), (QStringList{"A", "B"}));
    const auto cajas = mostrados(ModalKind::MessageBox);
    // Exactly one box, so the refusal is reported once and no other library raised a box.
    ASSERT_EQ(cajas.size(), 1u);
    EXPECT_EQ(cajas[0].caption, QStringLiteral("Error Libreria"));
    EXPECT_EQ(cajas[0].icon, ModalIcon::None);
    EXPECT_FALSE(cajas[0].text.isEmpty());
    EXPECT_TRUE(cajas[0].text.startsWith(c.texto.arg(inicio_.path()))) << cajas[0].text.toStdString();
    const QByteArray log = nrvtest::readAll(exe_.filePath(QStringLiteral("nrv.log")));
    // The log is CP1252, so the expected line is encoded the same way. The line is present exactly
    // when the case's regla flag is true.
    EXPECT_EQ(log.contains(toCp1252(QStringLiteral("Librería rechazada: ") + cajas[0].text)), c.regla)
        << log.toStdString();
}

// A copy of the library without "Inicio" in dir under name, with mode.
void copia(const QString& dir, const QString& nombre, mode_t modo = 0644)
{
    // Uses nrvN.dll, which has no Inicio. If a refused copy were loaded anyway, the listed names
    // would still be A and B, so the box is what tells the cases apart.
    const QString destino = dir + QLatin1Char('/') + nombre;
    QDir().mkpath(QFileInfo(destino).path());
    ASSERT_TRUE(QFile::copy(modulos() + QStringLiteral("/nrvN.dll"), destino));
    // The mode is set after the copy so that neither the umask nor the source file's mode decides
    // it.
    ASSERT_TRUE(nrvtest::PonModo(destino, modo));
}

INSTANTIATE_TEST_SUITE_P(
    Librerias, RechazoLibreria,
    ::testing::Values(
        CasoRechazo{"TextFile",
                    [](const QTemporaryDir& d) {
                        // The file has a library's name but text content: it passes the rule and
                        // fails only when loaded, hence regla false.
                        QFile f(d.filePath(QStringLiteral("nrvX.dll")));
                        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                        f.write("esto no es una biblioteca\r\n");
                    },
                    QStringLiteral("%1/nrvX.dll"), false},
        CasoRechazo{"WritableByItsGroup",
                    [](const QTemporaryDir& d) { copia(d.path(), QStringLiteral("nrvM.dll"), 0664); },
                    QStringLiteral("%1/nrvM.dll puede ser modificado por otros usuarios")},
        CasoRechazo{"WritableByAnyone",
                    [](const QTemporaryDir& d) { copia(d.path(), QStringLiteral("nrvM.dll"), 0646); },
                    QStringLiteral("%1/nrvM.dll puede ser modificado por otros usuarios")},
        CasoRechazo{"SymbolicLink",
                    [](const QTemporaryDir& d) {
                        QFile::link(modulos() + QStringLiteral("/nrvN.dll"), d.filePath(QStringLiteral("nrvM.dll")));
                    },
                    QStringLiteral("%1/nrvM.dll no es un fichero normal")},
        CasoRechazo{"OwnedByAnotherUser",
                    [](const QTemporaryDir& d) {
                        copia(d.path(), QStringLiteral("nrvM.dll"));
                        ASSERT_TRUE(nrvtest::DaANobody(d.filePath(QStringLiteral("nrvM.dll"))));
                    },
                    QStringLiteral("%1/nrvM.dll pertenece a otro usuario"), true, true},
        CasoRechazo{"HardLinkToAnotherUsersFile",
                    [](const QTemporaryDir& d) {
                        // The file lives in a separate folder. When fuera is deleted at the end of
                        // the lambda, the hard link in the start directory still reaches the same
                        // file, owned by nobody.
                        QTemporaryDir fuera;
                        copia(fuera.path(), QStringLiteral("ajena.dll"));
                        ASSERT_TRUE(nrvtest::DaANobody(fuera.filePath(QStringLiteral("ajena.dll"))));
                        // link() returns 0 on success. It fails if the two temporary folders are
                        // on different file systems, and the assert stops the case there.
                        ASSERT_EQ(::link(QFile::encodeName(fuera.filePath(QStringLiteral("ajena.dll"))).constData(),
                                         QFile::encodeName(d.filePath(QStringLiteral("nrvM.dll"))).constData()),
                                  0);
                    },
                    QStringLiteral("%1/nrvM.dll pertenece a otro usuario"), true, true},
        CasoRechazo{"DllFolderOfAnotherUser",
                    [](const QTemporaryDir& d) {
                        copia(d.path(), QStringLiteral("dll/nrvM.dll"));
                        // Only the folder is given away, while the library inside stays the
                        // tester's. The refusal therefore names the folder, not the file.
                        ASSERT_TRUE(nrvtest::DaANobody(d.filePath(QStringLiteral("dll"))));
                    },
                    QStringLiteral("la carpeta %1/dll pertenece a otro usuario"), true, true},
        CasoRechazo{"DllFolderWritableByAnyone",
                    [](const QTemporaryDir& d) {
                        copia(d.path(), QStringLiteral("dll/nrvM.dll"));
                        // The folder is writable by everyone. Compare
                        // GroupWritableFoldersAreAccepted, where 0775 folders pass.
                        ASSERT_TRUE(nrvtest::PonModo(d.filePath(QStringLiteral("dll")), 0777));
                    },
                    QStringLiteral("la carpeta %1/dll puede ser modificada por otros usuarios")}),
    [](const ::testing::TestParamInfo<CasoRechazo>& i) { return std::string(i.param.nombre); });

// The folders a pharmacy's workstations share are usually writable by their group.
TEST_F(Librerias, GroupWritableFoldersAreAccepted)
{
    libreria(QStringLiteral("nrvA.dll"), QStringLiteral("nrvA.dll"));
    libreria(QStringLiteral("nrvB.dll"), QStringLiteral("dll/nrvB.dll"));
    // Group write is accepted for folders (0775) but refused for library files, as the 0664 case
    // shows.
    ASSERT_TRUE(nrvtest::PonModo(inicio_.path(), 0775));
    ASSERT_TRUE(nrvtest::PonModo(inicio_.filePath(QStringLiteral("dll")), 0775));
    arranca();

    EXPECT_EQ(nombresLibs(), (QStringList{"A", "B"}));
    EXPECT_TRUE(ModalScript::Shown().empty());
}

// nrvN.dll has no Inicio: it is neither listed nor asked for a menu, and it raises no box.
TEST_F(Librerias, WithoutInicioStaysUnlistedAndIsNeverAskedForItsMenu)
{
    libreria(QStringLiteral("nrvN.dll"), QStringLiteral("nrvN.dll"));
    libreria(QStringLiteral("nrvA.dll"), QStringLiteral("nrvA.dll"));
    arranca();

    EXPECT_EQ(nombresLibs(), QStringList{"A"});
    EXPECT_TRUE(ModalScript::Shown().empty());
    EXPECT_FALSE(traza().contains(QStringLiteral("IniMenu N")));
    EXPECT_EQ(FMenu->MainMenu->findChild<QAction*>(QStringLiteral("PluginN")), nullptr);
}

TEST_F(Librerias, IniMenuFailureEndsTheLoopButTheMenuFilesStillGraft)
{
    // Makes A's IniMenu fail. The menu loop stops there, so B's IniMenu is never called, yet both
    // libraries stay listed.
    qputenv("NRV_PRUEBA_FALLA", "IniMenu:A");
    libreria(QStringLiteral("nrvA.dll"), QStringLiteral("nrvA.dll"));
    libreria(QStringLiteral("nrvB.dll"), QStringLiteral("nrvB.dll"));
    menuIni(QStringLiteral("nrvcalc.ini"), QStringLiteral("[Menu]\r\nNombre=Calculadora\r\nExe=calc\r\n"));
    arranca();

    EXPECT_EQ(nombresLibs(), (QStringList{"A", "B"}));
    EXPECT_TRUE(traza().contains(QStringLiteral("IniMenu A")));
    EXPECT_FALSE(traza().contains(QStringLiteral("IniMenu B")));
    // The failure shows no box of any kind.
    EXPECT_TRUE(ModalScript::Shown().empty()) << "swallowed";
    // The menu file's item is still grafted on top even though the library menu loop ended early.
    EXPECT_EQ(utilidades().value(0), QStringLiteral("Calculadora"));
}

// Inicio that throws: the standard error box, nothing after it is loaded
// (no further library, no menu file), and the whole start-up still reaches
// the menu.
TEST_F(Librerias, InicioFailureStopsTheLoadingButNotTheStartUp)
{
    qputenv("NRV_PRUEBA_FALLA", "Inicio:A");
    // The marker and the cleared creator make the start-up build its settings itself, as on a
    // first start.
    env.writeFile(QStringLiteral("actualiza.ini"), QByteArray());
    TFondo::SetCreadorConfig({});
    libreria(QStringLiteral("nrvA.dll"), QStringLiteral("nrvA.dll"));
    libreria(QStringLiteral("nrvB.dll"), QStringLiteral("dll/nrvB.dll"));
    menuIni(QStringLiteral("nrvcalc.ini"), QStringLiteral("[Menu]\r\nNombre=Calculadora\r\nExe=calc\r\n"));
    // Runs the whole start-up rather than the four forms of arranca, so the test can check that
    // the menu still shows.
    nrvtest::ArrancaConClic();

    const auto errores = mostrados(ModalKind::ErrorBox);
    ASSERT_EQ(errores.size(), 1u);
    EXPECT_TRUE(errores[0].text.startsWith(QStringLiteral("Fallo en Inicio de A"))) << errores[0].text.toStdString();
    // A failed and so is not listed, and B is never loaded. No menu file is read either, so
    // MenuUtil stays empty.
    EXPECT_TRUE(IdLibs.empty());
    EXPECT_FALSE(traza().contains(QStringLiteral("Inicio B app=1 config=1")));
    EXPECT_TRUE(MenuUtil.empty());
    EXPECT_FALSE(Application->Terminated());
    ASSERT_TRUE(FMenu);
    EXPECT_TRUE(FMenu->isVisible());
    EXPECT_FALSE(utilidades().contains(QStringLiteral("Calculadora")));
}

// ---- External menu files ----

struct CasoMenu {
    const char* nombre;
    // The two flags say which folders get a copy, in the order menuIni takes them: start
    // directory, then host's folder.
    std::vector<std::tuple<QString, QString, bool, bool>> ficheros; // name, content in DirExe, in start dir, in DirExe
    QStringList items;                                              // on top of "Utilidades", top first
};
void PrintTo(const CasoMenu& c, std::ostream* os)
{
    *os << c.nombre;
}

class MenuExterno : public Librerias, public ::testing::WithParamInterface<CasoMenu> {};

TEST_P(MenuExterno, ItemsOnTopOfUtilidades)
{
    for (const auto& [nombre, contenido, enInicio, enExe] : GetParam().ficheros)
        menuIni(nombre, contenido, enInicio, enExe);
    arranca();

    // Takes one item beyond the expected ones so the next line can check that the built-in item
    // follows directly.
    QStringList arriba = utilidades().mid(0, GetParam().items.size() + 1);
    EXPECT_EQ(arriba.mid(0, GetParam().items.size()), GetParam().items);
    EXPECT_EQ(arriba.value(GetParam().items.size()), QStringLiteral("Compara &Facturación"))
        << "the built-in items follow";
    // Each action's data is its reading index. In ReadAThenBShowsBOnTop, Agenda (nrva.ini) is read
    // first and gets 0. Bloc gets 1 (2-1-0) and is shown on top.
    for (int i = 0; i < int(GetParam().items.size()); ++i)
        EXPECT_EQ(FMenu->MUtilidades->actions()[i]->data().toInt(), int(GetParam().items.size()) - 1 - i);
}

// The CRLF line ends and the two keys are what an item needs. WithoutExe and WithoutNombre each
// drop one key and get no item.
const QString kCalc = QStringLiteral("[Menu]\r\nNombre=Calculadora\r\nExe=calc\r\n");

INSTANTIATE_TEST_SUITE_P(
    Librerias, MenuExterno,
    ::testing::Values(CasoMenu{"InBothFolders", {{"nrvcalc.ini", kCalc, true, true}}, {"Calculadora"}},
                      CasoMenu{"OnlyInTheStartDirectory", {{"nrvcalc.ini", kCalc, true, false}}, {}},
                      CasoMenu{"OnlyInTheHostFolder", {{"nrvcalc.ini", kCalc, false, true}}, {}},
                      CasoMenu{"WithoutExe", {{"nrvcalc.ini", "[Menu]\r\nNombre=Calculadora\r\n", true, true}}, {}},
                      CasoMenu{"WithoutNombre", {{"nrvcalc.ini", "[Menu]\r\nExe=calc\r\n", true, true}}, {}},
                      CasoMenu{"ReadAThenBShowsBOnTop",
                               {{"nrvB.ini", "[Menu]\r\nNombre=Bloc\r\nExe=bloc\r\n", true, true},
                                {"nrva.ini", "[Menu]\r\nNombre=Agenda\r\nExe=agenda\r\n", true, true}},
                               {"Bloc", "Agenda"}},
                      CasoMenu{"TheSystemsOwnFilesGiveNoItem",
                               {{"nrv.ini", "[Configuracion]\r\nMes=200201\r\n", true, false},
                                {"nrvusu.ini", "[Zonas]\r\nEntrada=0\r\n", true, true},
                                {"nrvfm.ini", "[Formulacion]\r\nIVA=4\r\n", true, true}},
                               {}}),
    [](const ::testing::TestParamInfo<CasoMenu>& i) { return std::string(i.param.nombre); });

// A menu file that would give an item but that the loading rule refuses
// gives none, and says why in the box and in "nrv.log".
struct CasoMenuRechazado {
    const char* nombre;
    std::function<void(const QTemporaryDir& exe)> prepara;
    // The "%1" here is exe_'s path, because the refused copy is the one in the host's folder.
    QString texto; // start of the box's text ("%1" the host's folder)
    bool daFicheros = false;
};
void PrintTo(const CasoMenuRechazado& c, std::ostream* os)
{
    *os << c.nombre;
}

class MenuRechazado : public Librerias, public ::testing::WithParamInterface<CasoMenuRechazado> {};

TEST_P(MenuRechazado, GivesNoItemAndSaysWhy)
{
    const CasoMenuRechazado& c = GetParam();
    if (c.daFicheros && !nrvtest::PuedeDarFicheros())
        GTEST_SKIP() << "only root can give a file to another user";
    menuIni(QStringLiteral("nrvcalc.ini"), kCalc);
    menuIni(QStringLiteral("nrvagenda.ini"), QStringLiteral("[Menu]\r\nNombre=Agenda\r\nExe=agenda\r\n"));
    // Acts only on the host folder's copy, which holds the content. The start directory's copy
    // stays normal.
    c.prepara(exe_);
    arranca();

    // Only the refused file's item is missing: Agenda is still first, followed by the built-in
    // item.
    EXPECT_EQ(utilidades().mid(0, 2), (QStringList{"Agenda", "Compara &Facturación"}));
    const auto cajas = mostrados(ModalKind::MessageBox);
    ASSERT_EQ(cajas.size(), 1u);
    EXPECT_EQ(cajas[0].caption, QStringLiteral("Error Libreria"));
    EXPECT_TRUE(cajas[0].text.startsWith(c.texto.arg(exe_.path()))) << cajas[0].text.toStdString();
    const QByteArray log = nrvtest::readAll(exe_.filePath(QStringLiteral("nrv.log")));
    EXPECT_TRUE(log.contains(toCp1252(QStringLiteral("Menú rechazado: ") + cajas[0].text))) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Librerias, MenuRechazado,
    ::testing::Values(CasoMenuRechazado{"WritableByItsGroup",
                                        [](const QTemporaryDir& d) {
                                            ASSERT_TRUE(
                                                nrvtest::PonModo(d.filePath(QStringLiteral("nrvcalc.ini")), 0664));
                                        },
                                        QStringLiteral("%1/nrvcalc.ini puede ser modificado por otros usuarios")},
                      CasoMenuRechazado{"WritableByAnyone",
                                        [](const QTemporaryDir& d) {
                                            ASSERT_TRUE(
                                                nrvtest::PonModo(d.filePath(QStringLiteral("nrvcalc.ini")), 0646));
                                        },
                                        QStringLiteral("%1/nrvcalc.ini puede ser modificado por otros usuarios")},
                      CasoMenuRechazado{"SymbolicLink",
                                        [](const QTemporaryDir& d) {
                                            // The real file is renamed and a link takes its name,
                                            // so the content is unchanged and only the file type
                                            // differs.
                                            ASSERT_TRUE(QFile::rename(d.filePath(QStringLiteral("nrvcalc.ini")),
                                                                      d.filePath(QStringLiteral("calc.txt"))));
                                            ASSERT_TRUE(QFile::link(d.filePath(QStringLiteral("calc.txt")),
                                                                    d.filePath(QStringLiteral("nrvcalc.ini"))));
                                        },
                                        QStringLiteral("%1/nrvcalc.ini no es un fichero normal")},
                      CasoMenuRechazado{"OwnedByAnotherUser",
                                        [](const QTemporaryDir& d) {
                                            ASSERT_TRUE(nrvtest::DaANobody(d.filePath(QStringLiteral("nrvcalc.ini"))));
                                        },
                                        QStringLiteral("%1/nrvcalc.ini pertenece a otro usuario"), true}),
    [](const ::testing::TestParamInfo<CasoMenuRechazado>& i) { return std::string(i.param.nombre); });

// Clicking an item runs its command line without a shell: the program found
// in the host's folder first, then in PATH, never in the start directory;
// one that cannot start is reported and logged.
struct CasoOrden {
    const char* nombre;
    // The "@" is replaced with exe_'s path before the line is written into the menu file.
    QString exe; // "@" is the test's folder
    bool arranca;
};
void PrintTo(const CasoOrden& c, std::ostream* os)
{
    *os << c.nombre;
}

class OrdenMenu : public Librerias, public ::testing::WithParamInterface<CasoOrden> {};

TEST_P(OrdenMenu, RunsTheCommandLine)
{
    // A program that writes the marker its argument names, in the host's
    // folder and (as a trap) in the start directory.
    const QByteArray guion = "#!/bin/sh\necho \"$2\" > \"$1\"\n";
    // "marca" is placed in both folders and "solo" only in the start directory. Running "solo"
    // would mean the start directory was searched.
    for (const QTemporaryDir* d : {&exe_, &inicio_}) {
        for (const char* n : {"marca", "solo"}) {
            if (d == &exe_ && QByteArray(n) == "solo")
                continue;
            escribe(*d, QLatin1String(n), guion);
            // Owner read, write and execute only, so no group or other write bit is set on the
            // script.
            QFile(d->filePath(QLatin1String(n))).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    // The space in the name checks that quoted arguments reach the script whole.
    const QString marca = exe_.filePath(QStringLiteral("con espacio.txt"));
    QString exe = GetParam().exe;
    exe.replace(QLatin1Char('@'), exe_.path());
    menuIni(QStringLiteral("nrvprog.ini"),
            QStringLiteral("[Menu]\r\nNombre=Programa\r\nExe=") + exe + QStringLiteral("\r\n"));
    arranca();
    ASSERT_EQ(utilidades().value(0), QStringLiteral("Programa"));
    // Clears the boxes from the start-up so that only what the click shows is counted.
    ModalScript::ClearShown();

    FMenu->MUtilidades->actions()[0]->trigger();

    if (GetParam().arranca) {
        // Waits up to 5 s for the marker. The short wait after it lets the script finish writing
        // before the file is read.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marca); }, 5000));
        QTest::qWait(50);
        QFile f(marca);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // "uno dos" arrives as one argument, which shows the quotes were kept and no shell split
        // it.
        EXPECT_EQ(f.readAll(), QByteArray("uno dos\n"));
        EXPECT_TRUE(ModalScript::Shown().empty());
    } else {
        const auto avisos = mostrados(ModalKind::Custom);
        ASSERT_EQ(avisos.size(), 1u);
        // The notice repeats the item's whole command line, and its caption is the item's name.
        EXPECT_EQ(avisos[0].text, QStringLiteral("No se pudo ejecutar ") + exe);
        EXPECT_EQ(avisos[0].caption, QStringLiteral("Programa"));
        QFile log(exe_.filePath(QStringLiteral("nrv.log")));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(log.readAll().contains(toCp1252(QStringLiteral("No se pudo ejecutar: ") + exe)));
        // Gives a misplaced start time to act, then checks that nothing ran, not even the trap in
        // the start directory.
        QTest::qWait(100);
        EXPECT_FALSE(QFile::exists(marca));
    }
}

// "FromPath" finds sh in PATH, which then runs the script by its absolute path.
// "OnlyInTheStartDirectory" shows that a bare name is not looked up in the start directory.
INSTANTIATE_TEST_SUITE_P(
    Librerias, OrdenMenu,
    ::testing::Values(CasoOrden{"InTheHostFolder", "marca \"@/con espacio.txt\" \"uno dos\"", true},
                      CasoOrden{"AbsolutePath", "@/marca \"@/con espacio.txt\" \"uno dos\"", true},
                      CasoOrden{"FromPath", "sh @/marca \"@/con espacio.txt\" \"uno dos\"", true},
                      CasoOrden{"OnlyInTheStartDirectory", "solo \"@/con espacio.txt\" \"uno dos\"", false},
                      CasoOrden{"Missing", "no-existe-este-programa \"@/con espacio.txt\"", false}),
    [](const ::testing::TestParamInfo<CasoOrden>& i) { return std::string(i.param.nombre); });

} // namespace
