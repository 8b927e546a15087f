/*
 * Tests the launcher, which looks for the host program in the folder held by the "Datos" registry
 * value or in its own Datos folder. When the host file is missing, it shows an error box and a
 * folder chooser, then writes back the folder it settled on and starts the host. The parameterised
 * cases queue dialog answers through ModalScript and run TLanzador with a callback that records
 * the started path. They then compare that start, the final registry value and the sequence of
 * requests shown. Two further tests cover a registry store that cannot be written and the built
 * program starting a real host script detached.
 */
#include "launcher/Lanzador.h"

#include "platform/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/Registry.h"

#include "tests/support/TestEnv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <optional>

using namespace nrv;

namespace {

// Each folder chooser is expected to carry this title, as its caption or, when the caption is
// empty, as its text.
const QString kTitulo = QStringLiteral("Indique el directorio del Programa Norvela para Windows");

// The expected error text when the host is not in folder, with "\n\r" in that order.
QString noEncontrado(const QString& folder)
{
    return QStringLiteral("No se pudo encontrar el programa Norvela en el directorio ") + folder +
           QStringLiteral("\n\rPor Favor indique la dirección correcta");
}

// Creates an empty file, making its parent folders first; a failed ASSERT returns from this helper
// only and records a fatal failure in the test.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Paths in the cases are relative to a temporary root written "@":
// "@/own" is the launcher's folder.
struct Caso {
    const char* nombre;
    // nullopt leaves the value unwritten; an empty string writes an empty value, which the cases
    // expect to mean the own Datos folder.
    std::optional<QString> registro;                     // "Datos" before the run; nullopt: no value
    QStringList hosts;                                   // host files that exist
    // Each pair is queued to ModalScript as a result and a text: IDOK answers an error box, while
    // for a chooser the cases pair 1 with the chosen folder and 2 with cancelling.
    std::vector<std::pair<int, QString>> respuestas;     // boxes and choosers, in order
    QString arrancado;                                   // host started; "" none
    // nullopt means the value must not exist after the run.
    std::optional<QString> registroFinal;                // "Datos" after the run
    // Box texts are compared after "@" expansion; choosers are checked only for their title.
    std::vector<std::pair<ModalKind, QString>> mostrado; // requests seen (kind, text)
    // The value Ejecuta must return; every case here expects 0, even after cancelling.
    int codigo = 0;
};
void PrintTo(const Caso& c, std::ostream* os)
{
    *os << c.nombre;
}

// Each case gets a fresh TempEnv and its own temporary root, so registry values and files do not
// carry over between cases.
class LanzadorCasos : public ::testing::TestWithParam<Caso> {
protected:
    nrvtest::TempEnv env;
    QTemporaryDir root;
    // Copies s before replace, which edits in place; every '@' becomes the root path, so "@/own"
    // turns into "<root>/own".
    QString at(const QString& s) const { return QString(s).replace(QLatin1Char('@'), root.path()); }
};

TEST_P(LanzadorCasos, FindsRemembersAndStartsTheHost)
{
    const Caso& c = GetParam();
    // The registry is written before the launcher is built, so Ejecuta reads this value.
    if (c.registro)
        TRegistry().WriteString(QStringLiteral("Datos"), at(*c.registro));
    for (const QString& h : c.hosts)
        touch(at(h));
    // Answers are queued before the run because the launcher consumes them in the order its
    // dialogs appear.
    for (const auto& [result, text] : c.respuestas)
        ModalScript::Queue(result, at(text));

    QStringList arrancados;
    // The start callback records paths instead of spawning, so a case expects exactly one entry or
    // none.
    TLanzador lanzador(at(QStringLiteral("@/own")), [&](const QString& p) { arrancados << p; });
    EXPECT_EQ(lanzador.Ejecuta(), c.codigo);

    if (c.arrancado.isEmpty())
        EXPECT_TRUE(arrancados.isEmpty());
    else
        EXPECT_EQ(arrancados, QStringList{at(c.arrancado)});

    TRegistry reg;
    if (c.registroFinal) {
        ASSERT_TRUE(reg.ValueExists(QStringLiteral("Datos")));
        EXPECT_EQ(reg.ReadString(QStringLiteral("Datos")), at(*c.registroFinal));
    } else {
        EXPECT_FALSE(reg.ValueExists(QStringLiteral("Datos")));
    }

    const auto& shown = ModalScript::Shown();
    // The count is asserted first so the indexed loop below stays within both lists.
    ASSERT_EQ(shown.size(), c.mostrado.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].kind, c.mostrado[i].first) << i;
        if (shown[i].kind == ModalKind::MessageBox) {
            EXPECT_EQ(shown[i].text, at(c.mostrado[i].second)) << i;
            EXPECT_EQ(shown[i].caption, QStringLiteral("Error")) << i;
            EXPECT_EQ(shown[i].icon, ModalIcon::Error) << i;
        } else {
            // A chooser's title may arrive as caption or as text, so the non-empty one is
            // compared.
            EXPECT_EQ(shown[i].caption.isEmpty() ? shown[i].text : shown[i].caption, kTitulo) << i;
        }
    }
}

// Short names keep the case table readable.
const ModalKind Box = ModalKind::MessageBox;
const ModalKind Dir = ModalKind::SelectDirectory;

// The cases show the registry folder kept as written, trailing slash included, and the host name
// matched whatever its case. A folder named like the host is rejected, and cancelling leaves the
// old value or writes none.
INSTANTIATE_TEST_SUITE_P(
    Lanzador, LanzadorCasos,
    ::testing::Values(Caso{"NoRegistryHostInOwnDatos",
                           std::nullopt,
                           {"@/own/Datos/nrvshell.exe"},
                           {},
                           "@/own/Datos/nrvshell.exe",
                           QStringLiteral("@/own/Datos"),
                           {}},
                      Caso{"RegistryFolderWithFinalSlashKeptAsIs",
                           QStringLiteral("@/inst/"),
                           {"@/inst/nrvshell.exe"},
                           {},
                           "@/inst/nrvshell.exe",
                           QStringLiteral("@/inst/"),
                           {}},
                      Caso{"EmptyRegistryValueMeansOwnDatos",
                           QStringLiteral(""),
                           {"@/own/Datos/nrvshell.exe"},
                           {},
                           "@/own/Datos/nrvshell.exe",
                           QStringLiteral("@/own/Datos"),
                           {}},
                      Caso{"HostNameFoundWhateverItsCase",
                           QStringLiteral("@/inst"),
                           {"@/inst/NRVSHELL.EXE"},
                           {},
                           "@/inst/NRVSHELL.EXE",
                           QStringLiteral("@/inst"),
                           {}},
                      Caso{"HostMissingChooseRightFolder",
                           QStringLiteral("@/viejo"),
                           {"@/nuevo/nrvshell.exe"},
                           {{IDOK, QString()}, {1, QStringLiteral("@/nuevo")}},
                           "@/nuevo/nrvshell.exe",
                           QStringLiteral("@/nuevo"),
                           {{Box, noEncontrado(QStringLiteral("@/viejo"))}, {Dir, QString()}}},
                      Caso{"HostMissingTwiceThenCancel",
                           QStringLiteral("@/viejo"),
                           {},
                           {{IDOK, QString()}, {1, QStringLiteral("@/otro")}, {IDOK, QString()}, {2, QString()}},
                           "",
                           QStringLiteral("@/viejo"),
                           {{Box, noEncontrado(QStringLiteral("@/viejo"))},
                            {Dir, QString()},
                            {Box, noEncontrado(QStringLiteral("@/otro"))},
                            {Dir, QString()}}},
                      Caso{"NoRegistryHostMissingCancelWritesNothing",
                           std::nullopt,
                           {},
                           {{IDOK, QString()}, {2, QString()}},
                           "",
                           std::nullopt,
                           {{Box, noEncontrado(QStringLiteral("@/own/Datos"))}, {Dir, QString()}}},
                      Caso{"FolderOfThatNameIsNotTheHost",
                           QStringLiteral("@/inst"),
                           {"@/inst/nrvshell.exe/x"},
                           {{IDOK, QString()}, {2, QString()}},
                           "",
                           QStringLiteral("@/inst"),
                           {{Box, noEncontrado(QStringLiteral("@/inst"))}, {Dir, QString()}}}),
    [](const ::testing::TestParamInfo<Caso>& caso) { return std::string(caso.param.nombre); });

// The registry store cannot be written (its file is a folder): the message,
// and the host is not started.
TEST(LanzadorRegistro, UnwritableStoreShowsTheMessageAndStartsNothing)
{
    nrvtest::TempEnv env;
    QTemporaryDir root;
    // A folder at the store file's path makes every write to the store fail.
    ASSERT_TRUE(QDir().mkpath(TRegistry::StoreFile()));
    touch(root.path() + QStringLiteral("/own/Datos/nrvshell.exe"));
    // One IDOK answers the single error box.
    ModalScript::Queue(IDOK);

    QStringList arrancados;
    TLanzador lanzador(root.path() + QStringLiteral("/own"), [&](const QString& p) { arrancados << p; });
    // A failed write ends with code 1 before any start.
    EXPECT_EQ(lanzador.Ejecuta(), 1);
    EXPECT_TRUE(arrancados.isEmpty());
    ASSERT_EQ(ModalScript::Shown().size(), 1u);
    EXPECT_EQ(ModalScript::Shown()[0].text,
              QStringLiteral("No se pudo escribir el directorio de datos en el registro"));
    EXPECT_EQ(ModalScript::Shown()[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(ModalScript::Shown()[0].icon, ModalIcon::Error);
}

// The real program: the host is started detached in the launcher's current
// directory and the launcher ends without waiting for it.
TEST(LanzadorPrograma, StartsTheHostInItsCurrentDirectory)
{
    nrvtest::TempEnv env;
    QTemporaryDir root;
    const QString inst = root.path() + QStringLiteral("/inst");
    const QString cwd = root.path() + QStringLiteral("/cwd");
    QDir().mkpath(inst);
    QDir().mkpath(cwd);
    const QString host = inst + QStringLiteral("/nrvshell.exe");
    {
        QFile f(host);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Waits for "go" (which the test writes only once the launcher has
        // ended), then notes its working directory and argument count.
        f.write("#!/bin/sh\nd=\"$(dirname \"$0\")\"\ni=0\n"
                "while [ ! -e \"$d/go\" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\n"
                "pwd > \"$d/arrancado.tmp\"\necho \"$#\" >> \"$d/arrancado.tmp\"\n"
                "mv \"$d/arrancado.tmp\" \"$d/arrancado\"\n");
        f.close();
        // The owner execute bit lets the system run the file through its "#!/bin/sh" line.
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }
    TRegistry().WriteString(QStringLiteral("Datos"), inst);

    QProcess p;
    p.setWorkingDirectory(cwd);
    // The built launcher runs with no arguments from cwd, which the host must inherit.
    p.start(nrvtest::buildBin() + QStringLiteral("/nrv"), {});
    // If the launcher waited for the host, the host would loop up to 300 × 0.1 s for "go", so this
    // 10 s wait would time out.
    ASSERT_TRUE(p.waitForFinished(10000)) << "the launcher waited for the host";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    // "go" is written only after the launcher has exited, so the host can only get past its loop
    // if it outlived the launcher.
    touch(inst + QStringLiteral("/go"));

    const QString marca = inst + QStringLiteral("/arrancado");
    // Polls up to 10 s; the script's mv makes "arrancado" appear only once both lines are written.
    QDeadlineTimer limite(10000);
    while (!QFile::exists(marca) && !limite.hasExpired())
        QThread::msleep(50);
    QFile f(marca);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "host not started";
    const QStringList lineas = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lineas.size(), 2);
    // Canonical paths make the comparison hold when the temporary root sits behind a symlink.
    EXPECT_EQ(QFileInfo(lineas[0]).canonicalFilePath(), QFileInfo(cwd).canonicalFilePath());
    // "0" is the script's $#, meaning the host got no arguments.
    EXPECT_EQ(lineas[1], QStringLiteral("0"));
    // A host found at the registered folder leaves the value as it was.
    EXPECT_EQ(TRegistry().ReadString(QStringLiteral("Datos")), inst);
}

} // namespace
