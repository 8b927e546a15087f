// The entry window keying lines while another workstation writes to the same
// table without pause: every line of both is kept, and nothing is refused.
#include "tests/intro/IntroFixture.h"

#include "engine/Table.h"
#include "tests/support/OtroPuesto.h"

namespace {

using namespace introtest;

// The other workstation (run by LinesAreKeptWhileAnotherWorkstationWrites).
TEST(OtroPuestoHijo, WritesWithoutPause)
{
    if (qEnvironmentVariableIsEmpty(nrvtest::kOtroPuestoDir))
        GTEST_SKIP() << "run by the tests of two workstations";
    ::_exit(nrvtest::escribeSinParar(qEnvironmentVariable(nrvtest::kOtroPuestoDir), 99));
}

TEST_F(IntroTest, LinesAreKeptWhileAnotherWorkstationWrites)
{
    empieza(10);
    nrvtest::OtroPuesto otro(env.dataDir(), QStringLiteral("OtroPuestoHijo.WritesWithoutPause"));
    ASSERT_TRUE(otro.escribe()) << otro.salida().toStdString();
    const int nuestras = 20;
    for (int i = 0; i < nuestras; ++i)
        teclas(QStringLiteral("123456\r"));
    const int suyas = otro.termina();
    ASSERT_GT(suyas, 0) << otro.salida().toStdString();
    EXPECT_TRUE(dialogos.isEmpty()) << dialogos.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(errores.isEmpty()) << errores.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(w->EOrden->text(), QString::number(nuestras + 1));

    eng::Table t(d->BaseDeDatos, QStringLiteral("recetas.DB"));
    t.open();
    int deTipo10 = 0, deTipo99 = 0;
    for (t.first(); !t.eof(); t.next())
        (t.field(QStringLiteral("TipoReceta")).asInteger() == 10 ? deTipo10 : deTipo99)++;
    EXPECT_EQ(deTipo10, nuestras);
    EXPECT_EQ(deTipo99, suyas);
    expectSound(QStringLiteral("recetas.DB"));
}

} // namespace
