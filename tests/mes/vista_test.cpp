// What the month control window shows once its list is loaded: the latest
// month chosen and in view, however long the history.
#include "app/Mes.h"
#include "data/Rejilla.h"
#include "platform/Application.h"

#include "tests/data/DatosFixture.h"
#include "tests/support/Guion.h"

#include <QCoreApplication>
#include <QLabel>

namespace {

// Holds one case: nombre also names the test instance through the generator below, and meses is
// how many history rows are made, one per month.
struct CasoVista {
    const char* nombre;
    int meses; // history months from January 2024 on
};

void PrintTo(const CasoVista& c, std::ostream* os)
{
    *os << c.nombre;
}

class MesVistaTest : public datostest::DatosTest, public ::testing::WithParamInterface<CasoVista> {
protected:
    void SetUp() override
    {
        DatosTest::SetUp();
        new nrv::TApplication();
    }
    void TearDown() override
    {
        delete nrv::Application;
        nrv::Application = nullptr;
        DatosTest::TearDown();
    }
};

TEST_P(MesVistaTest, TheLatestMonthIsChosenAndInView)
{
    const CasoVista& c = GetParam();
    d->RecetasH.open();
    int sorden = 0;
    for (int i = 0; i < c.meses; ++i) {
        // Turns the row index into a year-month number: i = 0 gives 202401, i = 13 gives (2024 +
        // 1) * 100 + 1 + 1 = 202502, and for 48 months the last row, i = 47, gives 202712.
        const int mes = (2024 + i / 12) * 100 + i % 12 + 1;
        d->RecetasH.append();
        // SOrden counts up across all rows, so each row gets its own value while the other key
        // fields stay the same.
        pon(d->RecetasH, {{"Mes", mes},
                          {"TipoReceta", 10},
                          {"Paquete", 1},
                          {"Orden", 1},
                          {"SOrden", ++sorden},
                          {"Codigo", 1000001},
                          {"Entrega", 1}});
        d->RecetasH.post();
    }
    d->RecetasH.close();

    nrv::Application->CreateForm(FMes);
    FMes->Show();
    ASSERT_TRUE(nrvtest::esperaTexto(FMes->LEstado, QStringLiteral("Meses ya entregados.")));
    // Lets queued events run before the grid's current row and scroll position are read.
    QCoreApplication::processEvents();

    ASSERT_EQ(FMes->DBGrid->model()->rowCount(), c.meses);
    const QModelIndex actual = FMes->DBGrid->currentIndex();
    EXPECT_EQ(actual.row(), c.meses - 1);
    // A rect that lies inside the viewport means the grid has scrolled the last month into view;
    // on failure the row's y position is printed.
    EXPECT_TRUE(FMes->DBGrid->viewport()->rect().contains(FMes->DBGrid->visualRect(actual)))
        << FMes->DBGrid->visualRect(actual).y();
    FMes->hide();
}

const CasoVista kVistas[] = {
    {"OneMonth", 1},
    {"FourYears", 48},
};

// The case's nombre becomes the test name suffix, such as Lista/MesVistaTest.FourYears/....
INSTANTIATE_TEST_SUITE_P(Lista, MesVistaTest, ::testing::ValuesIn(kVistas),
                         [](const auto& i) { return std::string(i.param.nombre); });

} // namespace
