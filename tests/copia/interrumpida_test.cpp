// Backups and restores that die half-way: a restore killed at every rename
// of its step (and at its marker) leaves, once the next start has settled
// it, the old files or the new ones, never a mix, and the start-up settles
// it before the data module opens a table; what dead backups and restores
// leave in the data folder goes at the next backup, restore or start, but
// not while another workstation's backup or restore runs.
#include "common/Copia.h"

#include "tests/copia/CopiaTest.h"
#include "tests/support/AplicacionTest.h"
#include "tests/support/CasoHijo.h"

#include "data/Datos.h"
#include "platform/ClassRegistry.h"

#include <fcntl.h>

namespace {

using namespace copiatest;

const char* const kPasoHijo = "NRV_RESTAURA_PASO";

// The child: the restore of the window on the data directory of its
// settings, killed at the k-th step it reaches (it prints the step's name
// first); "acabado" when it reaches no k-th step.
TEST(RestauraHijo, DISABLED_DiesAtAStep)
{
    const int k = qEnvironmentVariableIntValue(kPasoHijo);
    new nrv::TApplication();
    Config = new TConfig(nrv::Application);
    Config->Lee();
    nrv::ModalScript::SetResponder([](const nrv::ModalRequest&) { return nrv::ModalAnswer{nrv::mrOk, {}}; });
    int n = 0;
    TFCopia::PuntoDeRestauracion = [k, &n](const QString& paso) {
        if (++n == k) {
            std::printf("paso %s\n", paso.toUtf8().constData());
            std::fflush(stdout);
            ::kill(::getpid(), SIGKILL);
        }
    };
    nrv::Application->CreateForm(FCopia);
    FCopia->Show();
    FCopia->BRestaura->click();
    std::puts("acabado");
    std::fflush(stdout);
    ::_exit(0);
}

class Interrumpida : public CopiaTest {
protected:
    // The files of the data folder a restore's step or a dead operation
    // may leave.
    QStringList pendientes() const
    {
        return QDir(env.dataDir())
            .entryList({QStringLiteral(".copia-*"), QStringLiteral(".restaura-*"), QStringLiteral("datos.zip.*"),
                        QStringLiteral(".restauracion"), QStringLiteral("..restauracion.*")},
                       QDir::AllEntries | QDir::Hidden);
    }
    // Puts the files back as they were, with the data module's tables closed.
    void pon(const QMap<QString, QByteArray>& ficheros)
    {
        for (auto it = ficheros.begin(); it != ficheros.end(); ++it)
            env.writeFile(it.key(), it.value());
    }
    QStringList tablas() const
    {
        QStringList t;
        for (const QString& n : kTablas)
            t << QFileInfo(env.path(n)).absoluteFilePath();
        return t;
    }
};

TEST_F(Interrumpida, ARestoreKilledAtEveryStepIsFinishedByTheNextStart)
{
    copiar();
    const QMap<QString, QByteArray> nuevo = datos();
    // What the data folder holds when the restore starts: another month.
    linea(11, 1, 1, 1234567);
    historico(5, 200);
    Config->Mes = 202406;
    Config->Escribe();
    const QMap<QString, QByteArray> viejo = datos();
    ASSERT_NE(viejo, nuevo);

    QStringList pasos;
    for (int k = 1; k < 40; ++k) {
        SCOPED_TRACE(k);
        TFCopia::SueltaTablas(tablas());
        pon(viejo);
        QProcess p;
        nrvtest::lanzaCaso(p, QStringLiteral("RestauraHijo.DISABLED_DiesAtAStep"),
                           {{QString::fromLatin1(kPasoHijo), QString::number(k)}});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString salida = QString::fromUtf8(p.readAllStandardOutput());
        if (salida.contains(QLatin1String("acabado"))) {
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(datos(), nuevo);
            TFCopia::RecogeTablas();
            break;
        }
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("paso ([^\n]*)")).match(salida);
        ASSERT_TRUE(m.hasMatch()) << salida.toStdString() << p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        pasos << m.captured(1);

        vistos.clear();
        // What the start-up runs before anything opens a table.
        TFCopia::Recupera();
        TFCopia::RecogeTablas();
        EXPECT_TRUE(pendientes().isEmpty()) << pendientes().join(u' ').toStdString();
        if (k == 1) {
            // Killed before its marker was written: nothing was touched.
            EXPECT_EQ(datos(), viejo);
            EXPECT_TRUE(vistos.empty());
            EXPECT_EQ(Config->Mes, 202406);
        } else if (m.captured(1) == QLatin1String("hecho")) {
            // Killed once the marker was gone: the step was whole.
            EXPECT_EQ(datos(), nuevo);
            EXPECT_TRUE(vistos.empty());
        } else {
            EXPECT_EQ(datos(), nuevo) << m.captured(1).toStdString();
            EXPECT_EQ(textosVistos(), QStringList{QStringLiteral(
                                          "Se ha terminado de restaurar la copia de seguridad que quedó a medias.")});
            EXPECT_EQ(Config->Mes, 202405) << "the settings read again";
        }
        ASSERT_TRUE(d->Recetas.active());
        expectSound(QStringLiteral("recetas.DB"));
        expectSound(QStringLiteral("recetash.db"));
    }
    EXPECT_EQ(pasos,
              (QStringList{QStringLiteral("escribe la marca"), QStringLiteral("aparta recetas.DB"),
                           QStringLiteral("pone recetas.DB"), QStringLiteral("aparta recetash.db"),
                           QStringLiteral("pone recetash.db"), QStringLiteral("aparta nrv.ini"),
                           QStringLiteral("pone nrv.ini"), QStringLiteral("quita la marca"), QStringLiteral("hecho")}));
}

TEST_F(Interrumpida, AStepThatFailsHalfWayPutsEveryFileBack)
{
    copiar();
    linea(11, 1, 1, 1234567);
    const QMap<QString, QByteArray> viejo = datos();
    // The second table cannot be moved: the step fails after the first.
    const QString fija = env.path(QStringLiteral("recetash.db"));
    if (::geteuid() != 0 || QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), fija}) != 0)
        GTEST_SKIP() << "nothing makes a file that cannot be renamed here";
    auto suelta = qScopeGuard([&] { QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), fija}); });
    vistos.clear();
    restaurar();
    ASSERT_EQ(vistos.size(), 1u);
    EXPECT_TRUE(
        vistos[0].texto.startsWith(QStringLiteral("No se han podido restaurar todos los ficheros\r\nrecetash.db: ")))
        << vistos[0].texto.toStdString();
    EXPECT_EQ(vistos[0].titulo, QStringLiteral("Descomprimir"));
    EXPECT_EQ(datos(), viejo);
    EXPECT_TRUE(pendientes().isEmpty()) << pendientes().join(u' ').toStdString();
    ASSERT_TRUE(d->Recetas.active());
    EXPECT_EQ(d->Recetas.recordCount(), 31);
    expectSound(QStringLiteral("recetas.DB"));
}

enum class Cuando { Copia, Restaura, Arranque };

struct CasoRestos {
    const char* nombre;
    Cuando cuando;
    bool vivo; // another workstation's backup or restore runs meanwhile
};

class Restos : public Interrumpida, public ::testing::WithParamInterface<CasoRestos> {};

TEST_P(Restos, WhatADeadOperationLeftGoesButNotWhileAnotherRuns)
{
    const CasoRestos& c = GetParam();
    if (c.cuando == Cuando::Restaura)
        copiar();
    // A killed backup's copies of the tables and half-made archive, a
    // killed restore's folder and the marker it was writing.
    for (const char* f : {".copia-Ab12Cd/recetas.DB", ".copia-Ab12Cd/recetash.db", ".restaura-9xYz0Q/datos.zip",
                          ".restaura-9xYz0Q/x/nrv.ini", "datos.zip.q1W2e3", "..restauracion.Zx81Qe"}) {
        QDir().mkpath(QFileInfo(env.path(QString::fromLatin1(f))).absolutePath());
        env.writeFile(QString::fromLatin1(f), "datos de pacientes");
    }
    QDir().mkpath(env.path(QStringLiteral("Net")));
    const int otro = ::open(QFile::encodeName(env.path(QStringLiteral("Net/copia.lck"))).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(otro, 0);
    if (c.vivo) {
        struct flock fl {};
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        fl.l_len = 1;
        ASSERT_EQ(::fcntl(otro, F_OFD_SETLK, &fl), 0);
    }
    vistos.clear();
    switch (c.cuando) {
    case Cuando::Copia: copiar(); break;
    case Cuando::Restaura: restaurar(); break;
    case Cuando::Arranque: TFCopia::Recupera(); break;
    }
    ::close(otro);
    const QStringList esperados =
        c.vivo ? QStringList{QStringLiteral("..restauracion.Zx81Qe"), QStringLiteral(".copia-Ab12Cd"),
                             QStringLiteral(".restaura-9xYz0Q"), QStringLiteral("datos.zip.q1W2e3")}
               : QStringList();
    EXPECT_EQ(pendientes(), esperados);
    if (c.cuando == Cuando::Copia) {
        EXPECT_EQ(textosVistos(), QStringList{QStringLiteral("Copia de seguridad terminada.")});
    }
    if (c.cuando == Cuando::Restaura) {
        EXPECT_EQ(textosVistos(), QStringList{QStringLiteral("Copia de seguridad restaurada con exito")});
    }
}

INSTANTIATE_TEST_SUITE_P(Casos, Restos,
                         ::testing::Values(CasoRestos{"en_la_copia", Cuando::Copia, false},
                                           CasoRestos{"en_la_copia_con_otra_en_marcha", Cuando::Copia, true},
                                           CasoRestos{"en_la_restauracion", Cuando::Restaura, false},
                                           CasoRestos{"en_la_restauracion_con_otra_en_marcha", Cuando::Restaura, true},
                                           CasoRestos{"al_arrancar", Cuando::Arranque, false},
                                           CasoRestos{"al_arrancar_con_otra_en_marcha", Cuando::Arranque, true}),
                         [](const auto& i) { return std::string(i.param.nombre); });

} // namespace

namespace {

// The start-up, as the host runs it, over a data directory where a restore
// died in its step and a backup left its copies.
class ArranqueTrasRestauracion : public nrvtest::AplicacionTest {};

TEST_F(ArranqueTrasRestauracion, TheStepIsFinishedBeforeTheDataModuleOpensItsTables)
{
    env.writeFile(QStringLiteral("actualiza.ini"), QByteArray());
    ASSERT_TRUE(env.seedReadyData());
    // The restored table: the ready one with a line.
    QTemporaryDir otra;
    ASSERT_TRUE(QFile::copy(env.path(QStringLiteral("recetas.DB")), otra.filePath(QStringLiteral("recetas.DB"))));
    {
        const nrvtest::Puesto p(nrv::withSlash(otra.path()));
        eng::Table t(*p.db, QStringLiteral("recetas.DB"));
        t.open();
        t.append();
        t.field(QStringLiteral("TipoReceta")).set(10);
        t.field(QStringLiteral("Paquete")).set(1);
        t.field(QStringLiteral("Orden")).set(1);
        t.field(QStringLiteral("Codigo")).set(1234567);
        t.post();
    }
    const QString paso = QStringLiteral(".restaura-Ab12Cd");
    QDir().mkpath(env.path(paso + QStringLiteral("/x")));
    QDir().mkpath(env.path(paso + QStringLiteral("/viejos")));
    ASSERT_TRUE(
        QFile::copy(otra.filePath(QStringLiteral("recetas.DB")), env.path(paso + QStringLiteral("/x/recetas.DB"))));
    env.writeFile(QStringLiteral(".restauracion"), "Carpeta=.restaura-Ab12Cd\r\nrecetas.DB=recetas.DB\r\n");
    QDir().mkpath(env.path(QStringLiteral(".copia-Zz99Yy")));
    env.writeFile(QStringLiteral(".copia-Zz99Yy/recetash.db"), "datos de pacientes");

    QStringList pasos;
    TFCopia::PuntoDeRestauracion = [&pasos](const QString& p) {
        pasos << p + (Datos ? QStringLiteral(" con Datos") : QString());
    };
    auto quita = qScopeGuard([] { TFCopia::PuntoDeRestauracion = nullptr; });
    // The host never frees it; the test does.
    const std::unique_ptr<nrv::TComponent> aplicacion(nrv::FindClass(QStringLiteral("TAplicacion"))(nullptr));

    EXPECT_FALSE(nrv::Application->Terminated());
    EXPECT_EQ(pasos, (QStringList{QStringLiteral("aparta recetas.DB"), QStringLiteral("pone recetas.DB"),
                                  QStringLiteral("quita la marca")}))
        << "finished before the data module is made";
    ASSERT_TRUE(Datos);
    Datos->Recetas.open();
    EXPECT_EQ(Datos->Recetas.recordCount(), 1);
    EXPECT_EQ(nrvtest::readAll(env.path(QStringLiteral("recetas.DB"))),
              nrvtest::readAll(otra.filePath(QStringLiteral("recetas.DB"))));
    EXPECT_EQ(
        QDir(env.dataDir())
            .entryList({QStringLiteral(".restaura*"), QStringLiteral(".copia-*")}, QDir::AllEntries | QDir::Hidden),
        QStringList());
    const auto avisos = mostrados(nrv::ModalKind::MessageBox);
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0].text, QStringLiteral("Se ha terminado de restaurar la copia de seguridad que quedó a medias."));
    EXPECT_EQ(avisos[0].caption, QStringLiteral("Restaurar"));
}

} // namespace
