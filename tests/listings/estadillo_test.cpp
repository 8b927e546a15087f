// The delivery statement: its rows for the whole month, one delivery and a
// month of the history (ordinary types by group, mutual types in group 2
// with their highest order), the report printed to PDF with its own
// variables, and the maintenance page.
#include "ImpresosMesFixture.h"

#include "data/Rejilla.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <algorithm>

namespace {

using namespace impresostest;

// Types 10, 20 and 21 in group 1, 300 in group 3; 110 and 120 are mutual
// types of one concept whose traconce groups differ (7 and 8): a row for
// each, both shown in group 2.
const std::vector<L> kMes = {
    {10, 1, 1, 6500019, 2, "10", "4", "0", "0", 1},   {10, 1, 2, 6500026, 1, "20", "8", "0", "0", 1},
    {10, 1, 2, 1234567, 1, "5", "2", "0", "0", 1},    {20, 1, 1, 6500033, 3, "3.33", "0", "0", "0", 2},
    {21, 1, 1, 6500019, 1, "10", "0", "0", "0", 0},   {110, 1, 1, 6500019, 1, "7.5", "2.25", "0", "0", 2},
    {120, 1, 2, 6500019, 1, "2.5", "0", "0", "0", 2}, {300, 1, 1, 6500019, 2, "1", "0", "0", "0", 1},
};

// grupo/entidad/orden/descripcio/TotalRecetas/Precintos/TotalPVP/SumaCodigos;
// the mutual rows (group 2, after the others) sorted, since rows of one
// concept in several groups tie in the statement's order.
QStringList filasDe(eng::MemTable& mt)
{
    QStringList out;
    for (mt.first(); !mt.eof(); mt.next()) {
        QStringList c;
        for (const char* n : {"grupo", "entidad", "orden", "descripcio", "TotalRecetas", "Precintos"})
            c << mt.field(QString::fromLatin1(n)).asString();
        c << mt.field(QStringLiteral("TotalPVP")).asCurrency().toPlainString()
          << mt.field(QStringLiteral("SumaCodigos")).asString();
        out << c.join(u'/');
    }
    auto mutuas =
        std::find_if(out.begin(), out.end(), [](const QString& f) { return f.startsWith(QLatin1String("2/")); });
    std::sort(mutuas, out.end());
    return out;
}

class EstadilloTest : public ImpresosMesTest {
protected:
    void SetUp() override
    {
        ImpresosMesTest::SetUp();
        lineas(kMes);
        // May 2010 in the history: its mutual line has order 0, so its
        // first mutual row counts no prescription and is left out.
        lineas({{10, 1, 1, 6500019, 2, "10", "4", "0", "0", 1}, {110, 1, 0, 6500019, 1, "7.5", "0", "0", "0", 2}},
               201005);
    }
};

TEST_F(EstadilloTest, RowsOfTheMonthAndOfOneDelivery)
{
    struct Caso {
        const char* nombre;
        int mes, entrega;
        QStringList filas;
    };
    const Caso casos[] = {
        {"whole month",
         201006,
         0,
         {"1/1/1/ACTIVOS/3/4/45/460", "1/1/2/PENSIONISTAS/2/4/19.99/10", "3/5/1/OTROS/1/2/2/2",
          "2/2/1/MUFACE ACTIVOS/1/1/7.5/0", "2/2/1/MUFACE ACTIVOS/2/1/2.5/0"}},
        {"delivery 1", 201006, 1, {"1/1/1/ACTIVOS/3/4/45/460", "3/5/1/OTROS/1/2/2/2"}},
        {"delivery 2",
         201006,
         2,
         {"1/1/2/PENSIONISTAS/1/3/9.99/9", "2/2/1/MUFACE ACTIVOS/1/1/7.5/0", "2/2/1/MUFACE ACTIVOS/2/1/2.5/0"}},
        {"history month", 201005, 0, {"1/1/1/ACTIVOS/1/2/20/2"}},
        {"history delivery without lines", 201005, 1, {"1/1/1/ACTIVOS/1/2/20/2"}},
        {"month without lines", 200901, 0, {}},
    };
    TFEstCastrela* f = CreaFEstCastrela();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        f->Prepara(c.mes, c.entrega);
        EXPECT_EQ(filasDe(f->mtRecetas), c.filas);
        EXPECT_EQ(f->Mes, c.mes);
        EXPECT_EQ(f->Entrega, c.entrega);
        EXPECT_FALSE(f->Recetas().active());
        EXPECT_FALSE(f->QMutuas().active());
        EXPECT_TRUE(f->Grupo().active());
        // The query text names its parameters only when it uses them.
        EXPECT_EQ(f->Recetas().paramNames().contains(QStringLiteral("mes")), c.mes != Config->Mes);
        EXPECT_EQ(f->QMutuas().paramNames().contains(QStringLiteral("entrega")), c.entrega != 0);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(EstadilloTest, PrintsWithItsOwnVariables)
{
    struct Caso {
        int mes, entrega;
        QStringList muestra, oculta;
    };
    const Caso casos[] = {
        {201006,
         0,
         {"Estadillo de Entrega", "6/2010", "Todas", "Grupo 1: SEGURIDAD SOCIAL", "Grupo 2: MUTUAS",
          "Grupo 3: OTROS GRUPOS", "PENSIONISTAS", "64,99", "MUFACE ACTIVOS", "10,00", "76,99", "FARMACIA CENTRAL"},
         {}},
        {201005, 1, {"5/2010", "ACTIVOS", "20,00"}, {"6/2010", "Todas", "MUTUAS"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mes);
        trabajos = 1;
        CreaFEstCastrela()->Listado(c.mes, c.entrega);
        EXPECT_EQ(dialogos, 2) << "printed, then the dialog again until Cancelar";
        dialogos = 0;
        const QStringList pdf = impresos();
        ASSERT_EQ(pdf.size(), 1);
        const QString t = pdf[0].simplified();
        for (const QString& s : c.muestra)
            EXPECT_TRUE(t.contains(s)) << s.toStdString() << "\n" << pdf[0].toStdString();
        for (const QString& s : c.oculta)
            EXPECT_FALSE(t.contains(s)) << s.toStdString();
        EXPECT_FALSE(FEstCastrela->isVisible());
        EXPECT_TRUE(FEstCastrela->mtRecetas.active());
    }
    EXPECT_TRUE(errores.isEmpty()) << errores.join(u'\n').toStdString();

    struct Variable {
        const char* nombre;
        nrv::report::Value valor;
    };
    FEstCastrela->Mes = 200112;
    FEstCastrela->Entrega = 0;
    const Variable variables[] = {
        {"PRUEBA", QStringLiteral("Esto es una prueba")},
        {"nombrefarmacia", QStringLiteral("FARMACIA CENTRAL")},
        {"NUMEROFARMACIA", QStringLiteral("123")},
        {"MONEDA", QStringLiteral("E")},
        {"MES", QStringLiteral("12/2001")},
        {"ENTREGA", QStringLiteral("Todas")},
        {"TITULO", nrv::report::Value()},
        {"DESCONOCIDA", nrv::report::Value()},
    };
    for (const Variable& v : variables) {
        nrv::report::Value valor;
        FEstCastrela->frEstadilloCastrelaGetValue(QString::fromLatin1(v.nombre), valor);
        EXPECT_EQ(valor, v.valor) << v.nombre;
    }
    FEstCastrela->Entrega = 2;
    nrv::report::Value valor;
    FEstCastrela->frEstadilloCastrelaGetValue(QStringLiteral("ENTREGA"), valor);
    EXPECT_EQ(valor, nrv::report::Value(std::int64_t(2)));
}

// A report table missing or damaged, or no template store: the error
// reaches the caller, the cursor is restored, nothing prints and the form
// (whose page is the maintenance one) is not left on the screen.
TEST_F(EstadilloTest, BadConceptTableOrTemplatesPrintNothing)
{
    const struct {
        const char* nombre;
        const char* fichero;
        QByteArray bytes; // empty: the file is removed
    } casos[] = {
        {"concepts missing", "concepto.dbf", {}},
        {"concepts damaged", "concepto.dbf", "no es una tabla dBase"},
        {"no template store", "Impresos.dat", {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const QString fichero = env.path(QString::fromLatin1(c.fichero));
        const QByteArray antes = env.readFile(QString::fromLatin1(c.fichero));
        QFile::remove(fichero);
        if (!c.bytes.isEmpty())
            env.writeFile(QString::fromLatin1(c.fichero), c.bytes);
        trabajos = 1;
        EXPECT_ANY_THROW(CreaFEstCastrela()->Listado(Config->Mes, 0));
        EXPECT_EQ(dialogos, 0);
        EXPECT_TRUE(impresos().isEmpty());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(FEstCastrela->Recetas().active());
        EXPECT_FALSE(FEstCastrela->isVisible());
        QFile::remove(fichero);
        env.writeFile(QString::fromLatin1(c.fichero), antes);
    }
}

TEST_F(EstadilloTest, MaintenancePage)
{
    TFEstCastrela* f = CreaFEstCastrela();
    EXPECT_EQ(f->Caption(), QStringLiteral("Estadillo"));
    EXPECT_EQ(f->Notebook1->currentWidget(), f->Grid) << "the page the form was stored with";
    f->Show();
    f->Notebook1->setCurrentWidget(f->Default);
    QTest::mouseClick(f->Default, Qt::RightButton, Qt::ControlModifier);
    EXPECT_EQ(f->Notebook1->currentWidget(), f->Default);
    QTest::mouseClick(f->Label1, Qt::RightButton, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(f->Notebook1->currentWidget(), f->Grid);

    tecleo = QStringLiteral("201005");
    f->Button3->click();
    EXPECT_EQ(entradas, QStringList{QStringLiteral("Mes||")});
    EXPECT_EQ(filasDe(f->mtRecetas), QStringList{QStringLiteral("1/1/1/ACTIVOS/1/2/20/2")});
    EXPECT_EQ(f->Entrega, 0);
    EXPECT_EQ(f->DBGrid1->model()->rowCount(), 1);

    tecleo = QStringLiteral("x");
    f->Button3->click();
    ASSERT_EQ(errores.size(), 1);
    EXPECT_EQ(errores[0], QStringLiteral("'x' no es un número entero válido."));
    EXPECT_EQ(f->Mes, 201005) << "nothing prepared";

    f->Button5->click();
    EXPECT_FALSE(f->mtRecetas.active());
    EXPECT_FALSE(f->Grupo().active());
    f->Close();
}

} // namespace
