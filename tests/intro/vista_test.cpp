// What the entry window shows: Tab follows the keying order of a line, the
// grid's columns stand in their order and fit without scrolling, and the
// newest line of a long bundle is in view.
#include "tests/intro/IntroFixture.h"

#include "data/Rejilla.h"

#include <QHeaderView>
#include <QScrollBar>

namespace {

using namespace introtest;

// The control Tab moves to from w.
QWidget* TrasTab(QWidget* w)
{
    for (QWidget* x = w->nextInFocusChain(); x && x != w; x = x->nextInFocusChain())
        if ((x->focusPolicy() & Qt::TabFocus) && x->isVisible() && x->isEnabled())
            return x;
    return nullptr;
}

TEST_F(IntroTest, TabFollowsTheKeyingOrderOfALine)
{
    abre();
    const std::pair<QWidget*, QWidget*> pasos[] = {
        {w->ECodigo, w->ETsi}, {w->ETsi, w->EReceta}, {w->EReceta, w->EPVP}, {w->EPVP, w->ENombre}};
    for (const auto& [desde, hasta] : pasos) {
        QWidget* t = TrasTab(desde);
        EXPECT_EQ(t, hasta) << desde->objectName().toStdString() << " -> "
                            << (t ? t->objectName().toStdString() : std::string("none"));
    }
}

TEST_F(IntroTest, GridShowsItsColumnsInOrderWithoutScrolling)
{
    lineas(10, 1, 1, 3);
    empieza(10);
    QApplication::processEvents();
    const QStringList esperado{"Or", "Codigo", "Nombre", "U", "PVP", "Aport.", "Ap.Cli.", "T", "TSI", "NumReceta"};
    QHeaderView* h = w->DBGrid->horizontalHeader();
    QStringList vistos;
    for (int v = 0; v < h->count(); ++v) {
        const int col = h->logicalIndex(v);
        if (!w->DBGrid->isColumnHidden(col))
            vistos << w->DBGrid->model()->headerData(col, Qt::Horizontal).toString();
    }
    EXPECT_EQ(vistos, esperado);
    EXPECT_EQ(w->DBGrid->horizontalScrollBar()->maximum(), 0);

    // The code of a line reads whole ("123456.8").
    const QModelIndex codigo = w->DBGrid->model()->index(0, h->logicalIndex(1));
    const QString texto = codigo.data().toString();
    EXPECT_EQ(texto, QStringLiteral("123456.8"));
    EXPECT_GE(w->DBGrid->columnWidth(codigo.column()), w->DBGrid->fontMetrics().horizontalAdvance(texto));
}

// The grid's shown titles in their on-screen order.
QStringList Titulos(const TRejilla* g)
{
    const QHeaderView* h = g->horizontalHeader();
    QStringList out;
    for (int v = 0; v < h->count(); ++v)
        if (const int col = h->logicalIndex(v); !g->isColumnHidden(col))
            out << g->model()->headerData(col, Qt::Horizontal).toString();
    return out;
}

// The window opens over the tables as they are: open (a test's data
// module), or closed (as the menu leaves them, the grid without columns
// until the tables open).
struct CasoTamano {
    const char* nombre;
    bool cerradas;
    int guardadas; // lines of type 60 stored before
};

void PrintTo(const CasoTamano& c, std::ostream* os)
{
    *os << c.nombre;
}

class TamanoTest : public IntroTest, public ::testing::WithParamInterface<CasoTamano> {};

TEST_P(TamanoTest, KeepsItsSizeAndColumnsFromTheFirstTypeToTheLastLine)
{
    const CasoTamano& c = GetParam();
    if (c.guardadas > 0)
        lineas(60, 1, 1, c.guardadas);
    if (c.cerradas)
        d->CierraFicheros();
    abre();
    QApplication::processEvents();
    const QSize tam = w->size();
    // Fits a 1280 x 1024 screen with room for the frame.
    EXPECT_LE(tam.width(), 1240);
    EXPECT_LE(tam.height(), 940);
    const QStringList columnas{"Or", "Codigo", "Nombre", "U", "PVP", "Aport.", "Ap.Cli.", "T", "TSI", "NumReceta"};
    auto igual = [&](const char* paso) {
        QApplication::processEvents();
        EXPECT_EQ(w->size(), tam) << paso;
        EXPECT_EQ(Titulos(w->DBGrid), columnas) << paso;
        EXPECT_EQ(w->DBGrid->horizontalScrollBar()->maximum(), 0) << paso;
    };
    elige(10);
    igual("a type without lines accepted");
    teclas(QStringLiteral("123456\r"));
    igual("its first line stored");
    elige(20);
    igual("a branch-price type accepted");
    teclas(QStringLiteral("123456\r"));
    igual("waiting for the typed price");
    EXPECT_EQ(QApplication::focusWidget(), w->EPVP);
    if (c.guardadas > 0)
        respuestas = {nrv::mrYes};
    elige(60);
    igual("another type accepted");
}

const CasoTamano kTamanos[] = {
    {"TablesOpenWithLinesStored", false, 3},
    {"TablesClosedAndNoLine", true, 0},
    {"TablesClosedWithLinesStored", true, 3},
};

INSTANTIATE_TEST_SUITE_P(Ventana, TamanoTest, ::testing::ValuesIn(kTamanos),
                         [](const auto& i) { return std::string(i.param.nombre); });

struct CasoUltima {
    const char* nombre;
    int guardadas; // lines stored before the window opens
    int tecleadas; // lines keyed afterwards
};

void PrintTo(const CasoUltima& c, std::ostream* os)
{
    *os << c.nombre;
}

class UltimaTest : public IntroTest, public ::testing::WithParamInterface<CasoUltima> {};

TEST_P(UltimaTest, TheNewestLineOfTheBundleIsInView)
{
    const CasoUltima& c = GetParam();
    lineas(10, 1, 1, c.guardadas);
    empieza(10);
    for (int i = 0; i < c.tecleadas; ++i)
        teclas(QStringLiteral("6543214\r"));
    QApplication::processEvents();
    const int n = c.guardadas + c.tecleadas;
    ASSERT_EQ(w->DBGrid->model()->rowCount(), n);
    const int or_ = w->DBGrid->horizontalHeader()->logicalIndex(0);
    const QRect ultima = w->DBGrid->visualRect(w->DBGrid->model()->index(n - 1, or_));
    EXPECT_TRUE(w->DBGrid->viewport()->rect().contains(ultima)) << ultima.y();
}

const CasoUltima kUltimas[] = {
    {"ResumingAfterLine24", 24, 0},
    {"KeyedLine24", 20, 4},
};

INSTANTIATE_TEST_SUITE_P(Rejilla, UltimaTest, ::testing::ValuesIn(kUltimas),
                         [](const auto& i) { return std::string(i.param.nombre); });

} // namespace
