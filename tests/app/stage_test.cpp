// The staging step: programs and libraries are refreshed every time, a fresh
// data directory gets its "actualiza.ini", and one that holds data is left
// as it is.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace {

// One staging run to check: nombre is the test name, datos lists the files written into Datos/
// beforehand, existe makes Datos/ hold an older "nrvshell.exe" before the run, and actualiza is
// whether the marker must exist afterwards.
struct CasoStage {
    const char* nombre;
    std::map<QString, QByteArray> datos; // files in Datos/ before; empty map and !existe: no folder
    bool existe;
    bool actualiza; // "actualiza.ini" expected afterwards
};
// Lets gtest print a case as its name in failure output instead of dumping the struct's bytes.
void PrintTo(const CasoStage& c, std::ostream* os)
{
    *os << c.nombre;
}

class Stage : public ::testing::TestWithParam<CasoStage> {};

// Creates any missing parent folders before writing; the ASSERT_TRUE returns only from this
// helper, so a failed open is recorded and the calling test goes on.
void escribe(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as an empty array, so a missing file never equals any of the
// non-empty expected contents.
QByteArray lee(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_P(Stage, RefreshesProgramsAndNeverTouchesData)
{
    const CasoStage& c = GetParam();
    // All paths live under this temporary directory, which is removed when tmp goes out of scope,
    // so cases never see each other's files.
    QTemporaryDir tmp;
    const QString stage = tmp.path() + QStringLiteral("/stage");
    const QString datos = stage + QStringLiteral("/Datos");
    const QString bin = tmp.path() + QStringLiteral("/bin");
    // The three "v2" files in bin/ are the fresh build; each must reach the stage, replacing the
    // "host v1" copy that existe puts in Datos/.
    escribe(bin + QStringLiteral("/nrvshell.exe"), "host v2");
    escribe(bin + QStringLiteral("/libOrbane.so"), "lib v2");
    escribe(bin + QStringLiteral("/nrv"), "launcher v2");
    // Only NoDataDirectoryYet leaves existe false; all other cases start with Datos/ holding at
    // least the old program copy, plus whatever datos adds.
    if (c.existe) {
        QDir().mkpath(datos);
        escribe(datos + QStringLiteral("/nrvshell.exe"), "host v1");
    }
    for (const auto& [name, bytes] : c.datos)
        escribe(datos + QLatin1Char('/') + name, bytes);

    // NRV_SOURCE_DIR is a compile definition joined to the literal by string-literal
    // concatenation, so the script path is fixed at build time.
    const QString script = QStringLiteral(NRV_SOURCE_DIR "/cmake/Stage.cmake");
    const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
    ASSERT_FALSE(cmake.isEmpty());
    QProcess p;
    // The -D definitions must come before -P for cmake to set them while the script runs in script
    // mode.
    p.start(cmake,
            {QStringLiteral("-DSTAGE_DIR=") + stage, QStringLiteral("-DSTAGE_LAUNCHER=") + bin + QStringLiteral("/nrv"),
             QStringLiteral("-DSTAGE_PROGRAMS=") + bin + QStringLiteral("/nrvshell.exe"),
             QStringLiteral("-DSTAGE_LIBRARIES=") + bin + QStringLiteral("/libOrbane.so"), QStringLiteral("-P"),
             script});
    ASSERT_TRUE(p.waitForFinished(60000));
    // A non-zero exit shows cmake's stderr in the failure message.
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    // The launcher lands at the stage root, while programs and libraries go into Datos/ and
    // replace older copies there.
    EXPECT_EQ(lee(stage + QStringLiteral("/nrv")), QByteArray("launcher v2"));
    EXPECT_EQ(lee(datos + QStringLiteral("/nrvshell.exe")), QByteArray("host v2"));
    EXPECT_EQ(lee(datos + QStringLiteral("/libOrbane.so")), QByteArray("lib v2"));
    // The marker is expected where Datos/ holds no data: no folder, only the program copy, or the
    // marker itself; any table or settings file means no marker.
    EXPECT_EQ(QFile::exists(datos + QStringLiteral("/actualiza.ini")), c.actualiza);
    // Every file placed before the run must come out byte for byte, including "actualiza.ini" in
    // MarkerAlreadyThere, which keeps its "x".
    for (const auto& [name, bytes] : c.datos)
        EXPECT_EQ(lee(datos + QLatin1Char('/') + name), bytes) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Stage, Stage,
    ::testing::Values(CasoStage{"NoDataDirectoryYet", {}, false, true}, CasoStage{"OnlyProgramsInIt", {}, true, true},
                      CasoStage{"HoldsATable", {{QStringLiteral("recetas.DB"), QByteArray("rows")}}, true, false},
                      CasoStage{"HoldsADbaseTable", {{QStringLiteral("FACAR.DBF"), QByteArray("rows")}}, true, false},
                      CasoStage{"HoldsSettingsWhateverTheirCase",
                                {{QStringLiteral("NRV.INI"), QByteArray("[Configuracion]\r\nMes=200201\r\n")}},
                                true,
                                false},
                      CasoStage{
                          "MarkerAlreadyThere", {{QStringLiteral("actualiza.ini"), QByteArray("x")}}, true, true}),
    [](const ::testing::TestParamInfo<CasoStage>& i) { return std::string(i.param.nombre); });

} // namespace
