// The staged host program, run as the launcher runs it: it starts, reads the
// settings of the data directory the registry names, stays up with its
// background form and ends cleanly when asked to terminate.
#include "common/Config.h"
#include "common/Funciones.h"

#include "platform/IniFile.h"
#include "platform/Registry.h"

#include "tests/app/modulos/Traza.h"
#include "tests/support/TestEnv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

struct CasoSenal {
    const char* nombre;
    int senal;
};
void PrintTo(const CasoSenal& c, std::ostream* os)
{
    *os << c.nombre;
}

class HostEscenificado : public ::testing::TestWithParam<CasoSenal> {
protected:
    nrvtest::TempEnv env;
};

// The staged installation's folder; env's data directory made ready for a
// first start and named in the registry, as the launcher leaves it.
QString preparaEscenario(const nrvtest::TempEnv& env)
{
    QString stage = qEnvironmentVariable("NRV_STAGE");
    if (stage.isEmpty())
        stage = nrvtest::buildBin() + QStringLiteral("/../stage");
    nrv::TRegistry().WriteString(QStringLiteral("Datos"), env.dataDir());
    env.writeFile(QStringLiteral("actualiza.ini"), QByteArray());
    return stage;
}

TEST_P(HostEscenificado, StartsSealsTheSettingsAndEndsCleanly)
{
    const QString stage = preparaEscenario(env);
    const QString host = stage + QStringLiteral("/Datos/nrvshell.exe");
    ASSERT_TRUE(QFile::exists(host)) << host.toStdString();
    ASSERT_TRUE(env.seedReadyData());
    // The staged formulation module, in the data directory as installed.
    ASSERT_TRUE(QFile::copy(stage + QStringLiteral("/Datos/nrvfm.bpl"), env.path(QStringLiteral("nrvfm.bpl"))));

    QProcess p;
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    pe.insert(QStringLiteral("NRV_TRACE_FREE"), QStringLiteral("1"));
    p.setProcessEnvironment(pe);
    p.setWorkingDirectory(env.dataDir());
    p.start(host, {});
    ASSERT_TRUE(p.waitForStarted(10000));

    // The first start seals "nrv.ini" and removes the marker.
    QDeadlineTimer limite(20000);
    while ((env.exists(QStringLiteral("actualiza.ini")) || !env.exists(QStringLiteral("nrv.ini"))) &&
           p.state() == QProcess::Running && !limite.hasExpired())
        p.waitForFinished(50);
    ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
    EXPECT_FALSE(env.exists(QStringLiteral("actualiza.ini")));

    // Still up past the splash window's 4 s, so the whole start-up has run:
    // nothing ends it but a termination request.
    EXPECT_FALSE(p.waitForFinished(5000));
    // The seal covers the record that the ready users file is sealed.
    nrv::TIniFile ini(env.path(QStringLiteral("nrv.ini")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Hash"), QStringLiteral("Seguridad"), QString()),
              Sha(PalabraSello() + QStringLiteral("Usuarios Sellados")));
    ::kill(pid_t(p.processId()), GetParam().senal);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);

    // The whole start-up ran (menu, data module, dialog, the package
    // manager with the module's entry form), and owned objects are freed
    // newest first: the settings before the form that made them.
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    qsizetype anterior = -1;
    for (const char* nombre : {"FNRVFM", "FPaquetes", "FMenu", "Datos", "Dialogo", "Config", "Fondo"}) {
        const qsizetype at = err.indexOf(QStringLiteral("freed %1\n").arg(QLatin1String(nombre)));
        ASSERT_GE(at, 0) << nombre << "\n" << err.toStdString();
        EXPECT_GT(at, anterior) << nombre;
        anterior = at;
    }
}

INSTANTIATE_TEST_SUITE_P(Host, HostEscenificado,
                         ::testing::Values(CasoSenal{"Sigterm", SIGTERM}, CasoSenal{"Sigint", SIGINT}),
                         [](const ::testing::TestParamInfo<CasoSenal>& i) { return std::string(i.param.nombre); });

// The host runs under Spanish (Spain) whatever the session's locale, so
// that Qt's own dialogs show dates and numbers as a Spanish desktop does: a
// test package in the data directory reads the locale as it loads.
TEST(HostEscenificadoLocale, RunsUnderTheSpanishLocale)
{
    nrvtest::TempEnv env;
    const QString host = preparaEscenario(env) + QStringLiteral("/Datos/nrvshell.exe");
    ASSERT_TRUE(QFile::exists(host)) << host.toStdString();
    ASSERT_TRUE(env.seedReadyData());
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(NRV_TEST_MODULOS "/nrvprueba.bpl"), env.path(QStringLiteral("nrvprueba.bpl"))));

    const QString traza = env.path(QStringLiteral("traza.txt"));
    QProcess p;
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char* v : {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LANGUAGE"})
        pe.remove(QString::fromLatin1(v));
    pe.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    pe.insert(QStringLiteral("NRV_PRUEBA_TRAZA"), traza);
    pe.insert(QStringLiteral("NRV_PRUEBA_LOCALE"), QStringLiteral("1"));
    p.setProcessEnvironment(pe);
    p.setWorkingDirectory(env.dataDir());
    p.start(host, {});
    ASSERT_TRUE(p.waitForStarted(10000));
    QDeadlineTimer limite(20000);
    while (nrvtest::LeeTraza(traza).size() < 2 && p.state() == QProcess::Running && !limite.hasExpired())
        p.waitForFinished(50);
    ::kill(pid_t(p.processId()), SIGTERM);
    p.waitForFinished(10000);
    EXPECT_EQ(nrvtest::LeeTraza(traza).value(1).toStdString(), "Locale es_ES es_ES")
        << p.readAllStandardError().toStdString();
}

} // namespace

namespace {

// Without libOrbane.so beside it the host says so and ends with an error.
TEST(HostSinAplicacion, EndsWithAnErrorNamingTheLibrary)
{
    nrvtest::TempEnv env;
    const QString host = env.path(QStringLiteral("nrvshell.exe"));
    ASSERT_TRUE(QFile::copy(nrvtest::buildBin() + QStringLiteral("/nrvshell.exe"), host));
    QProcess p;
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    pe.insert(QStringLiteral("LD_LIBRARY_PATH"), nrvtest::buildBin());
    p.setProcessEnvironment(pe);
    p.start(host, {});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("libOrbane.so"));
}

} // namespace
