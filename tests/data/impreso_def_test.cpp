// Printed-form definitions: the boxes CalculaImpreso fills into the
// per-delivery record (deliveries, kinds, bundle limits, identity fields,
// a field the record lacks), and the definitions window: the field list,
// picking a field, the listing "campos.txt" and the calculation.
#include "DatosFixture.h"

#include "data/DefEnt.h"
#include "data/RejillaEdita.h"
#include "platform/Application.h"

#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

namespace {

// One box of a form definition as `define` stores it: the box id, the delivery it counts (0, 1 or
// 2 in the cases below), the record field it fills, the value kind letter, and the recipe types
// that feed it, one `TiposD` row each.
struct Definicion {
    int idCampo;
    int entrega;
    const char* campo;
    const char* valor;
    std::vector<int> tipos;
};

// One `Recetas` row: recipe type, bundle, order inside the bundle, packs, and the three money
// texts. `Entrega` is the delivery the line belongs to, and 0 is a line that no calculation below
// counts.
struct Linea {
    int tipo, paquete, orden, envases;
    const char* pvp;
    const char* aport;
    const char* aportc;
    int entrega;
};

class ImpresoDefTest : public datostest::DatosTest {
protected:
    // Each test starts from month 200203 with a known pharmacy identity. `CreaEntrega` builds the
    // per-delivery record in `mt`, and `caja` then reads its boxes.
    void SetUp() override
    {
        DatosTest::SetUp();
        // The month is kept as year times 100 plus month, so 200203 shows in the record's `Mes`
        // field as "3/2002".
        Config->Mes = 200203;
        Config->NIF = QStringLiteral("12345678Z");
        Config->NumeroFarmacia = 123;
        Config->Nombre = QStringLiteral("FARMACIA CENTRAL");
        Config->Direccion = QStringLiteral("Calle Mayor 1");
        Config->Poblacion = QStringLiteral("Ourense");
        Config->CodigoPostal = QStringLiteral("32001");
        d->CreaEntrega(mt);
    }
    // Writes one `CamposD` row per box and one `TiposD` row per type of that box, both keyed by
    // form and `IdCampo`. Both tables are closed again on return.
    void define(const std::vector<Definicion>& defs, const char* impreso = "E1")
    {
        d->CamposD.open();
        d->TiposD.open();
        for (const Definicion& c : defs) {
            d->CamposD.append();
            pon(d->CamposD, {{"Impreso", QString::fromLatin1(impreso)},
                             {"IdCampo", c.idCampo},
                             {"Entrega", c.entrega},
                             {"Campo", QString::fromLatin1(c.campo)},
                             {"Valor", QString::fromLatin1(c.valor)}});
            d->CamposD.post();
            for (int t : c.tipos) {
                d->TiposD.append();
                pon(d->TiposD, {{"Impreso", QString::fromLatin1(impreso)}, {"IdCampo", c.idCampo}, {"Tipo", t}});
                d->TiposD.post();
            }
        }
        d->CamposD.close();
        d->TiposD.close();
    }
    // Every line gets the same product code 6500019. Only type, bundle, order, packs, money and
    // delivery vary between cases.
    void lineas(const std::vector<Linea>& ls)
    {
        for (const Linea& l : ls) {
            d->Recetas.append();
            pon(d->Recetas, {{"TipoReceta", l.tipo},
                             {"Paquete", l.paquete},
                             {"Orden", l.orden},
                             {"Codigo", 6500019},
                             {"Envases", l.envases},
                             {"PVP", C(l.pvp)},
                             {"Aport", C(l.aport)},
                             {"AportC", C(l.aportc)},
                             {"Entrega", l.entrega}});
            d->Recetas.post();
        }
    }
    // Reads a box of the calculated record as an integer.
    qint64 caja(const char* campo) { return mt.field(QString::fromLatin1(campo)).asInt(); }

    eng::MemTable mt;
};

// Acceptance: type 5 with lines of deliveries 1, 1, 2 and 0.
TEST_F(ImpresoDefTest, DeliveriesCountByTheRule)
{
    // The four boxes differ only in their delivery: 0, 1, 2, and 7, which is outside the range.
    define({{1, 0, "A_T_Activos_1", "N", {5}},
            {2, 1, "A_T_Activos_NPR", "N", {5}},
            {3, 2, "A_T_Activos_2", "N", {5}},
            {4, 7, "A_T_Activos_Tld_1", "N", {5}}});
    lineas({{5, 1, 1, 1, "1", "0", "0", 1},
            {5, 1, 2, 1, "1", "0", "0", 1},
            {5, 1, 3, 1, "1", "0", "0", 2},
            {5, 1, 4, 1, "1", "0", "0", 0}});
    // `ambas`, `primera` and `segunda` are the expected counts for boxes of delivery 0, 1 and 2
    // when calculating for `entrega`, with or without accumulation.
    struct Caso {
        int entrega;
        bool acumulado;
        qint64 ambas, primera, segunda;
    };
    // Tracing {2, true, 3, 2, 1}: accumulating to delivery 2 takes the lines of deliveries 1, 1
    // and 2. Box 0 counts all three, box 1 the two first-delivery lines, and box 2 the one
    // second-delivery line. Without accumulation only the delivery-2 line is read, giving 1, 0, 1.
    // The line of delivery 0 never counts, so delivery 0 gives zeros.
    const Caso casos[] = {
        {2, false, 1, 0, 1}, {2, true, 3, 2, 1}, {1, false, 2, 2, 0}, {1, true, 2, 2, 0}, {0, true, 0, 0, 0}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.entrega) + (c.acumulado ? " accumulated" : ""));
        // Arguments: form, month, delivery, target record, the bundle-limit switch (see
        // `IdentityFieldsAndTheBundleLimit`) and accumulation.
        d->CalculaImpreso(QStringLiteral("E1"), 200203, c.entrega, mt, false, c.acumulado);
        EXPECT_EQ(mt.recordCount(), 1);
        EXPECT_EQ(caja("A_T_Activos_1"), c.ambas);
        EXPECT_EQ(caja("A_T_Activos_NPR"), c.primera);
        EXPECT_EQ(caja("A_T_Activos_2"), c.segunda);
        EXPECT_EQ(caja("A_T_Activos_Tld_1"), 0) << "a delivery outside 0-2 adds nothing";
    }
}

TEST_F(ImpresoDefTest, KindsTypesAndRepeatedFields)
{
    // Kinds over two counted lines: 10 x 2 with Aport 8, 5 x 1 with Aport 2,
    // only the first of order 1. Type 7 is in no definition; two rows add
    // into B_C_Sanitaria_D.
    define({{1, 0, "B_T_Activos_D", "P", {5}},
            {2, 0, "B_T_Activos_E", "A", {5}},
            {3, 0, "B_T_Activos_NPR", "Q", {5}},
            {4, 0, "C_Accidentes", "X", {5}},
            {5, 0, "B_Pensionistas_D", "C", {5}},
            {6, 0, "B_C_Sanitaria_D", "N", {5}},
            {7, 1, "B_C_Sanitaria_D", "N", {5, 6}}});
    // The type 7 line, with its 99 and 9, feeds no box, so none of the expected values below
    // include it.
    lineas({{5, 1, 1, 2, "10", "8", "3", 1},
            {5, 1, 2, 1, "5", "2", "0", 2},
            {6, 1, 1, 1, "4", "1", "0", 1},
            {7, 1, 1, 1, "99", "9", "0", 1}});
    d->CalculaImpreso(QStringLiteral("E1"), 200203, 2, mt, false, true);
    // Worked values: P gives 25 = 10×2 + 5×1, PVP times packs. A gives 10 = 8 + 2 from `Aport`. C
    // gives 3 = 3 + 0 from `AportC`. `B_C_Sanitaria_D` gives 4: box 6 counts the two type-5 lines
    // of both deliveries, and box 7 adds the two delivery-1 lines of types 5 and 6.
    const std::pair<const char*, qint64> casos[] = {
        {"B_T_Activos_D", 25},   {"B_T_Activos_E", 10},  {"B_T_Activos_NPR", 1}, {"C_Accidentes", 0},
        {"B_Pensionistas_D", 3}, {"B_C_Sanitaria_D", 4}, {"Ar_Camp_C", 0}};
    for (const auto& [campo, valor] : casos)
        EXPECT_EQ(caja(campo), valor) << campo;
    // Another form's definitions are not read.
    define({{1, 0, "Ar_Camp_C", "N", {5}}}, "E2");
    d->CalculaImpreso(QStringLiteral("E1"), 200203, 2, mt, false, true);
    EXPECT_EQ(caja("Ar_Camp_C"), 0);
    d->CalculaImpreso(QStringLiteral("E2"), 200203, 2, mt, false, true);
    // Two type-5 lines, of deliveries 1 and 2, are accumulated to delivery 2.
    EXPECT_EQ(caja("Ar_Camp_C"), 2);
    EXPECT_EQ(caja("B_T_Activos_D"), 0) << "the record is cleared first";
}

TEST_F(ImpresoDefTest, IdentityFieldsAndTheBundleLimit)
{
    // `PaqueteN` 3 for type 5, so with the limit on only bundles 1 and 2 count. Type 6 has 0, and
    // type 8 has no type row at all.
    tipo(5, {{"PaqueteN", 3}});
    tipo(6, {{"PaqueteN", 0}});
    define({{1, 0, "A_T_Activos_1", "N", {5, 6, 8}}});
    lineas({{5, 1, 1, 1, "1", "0", "0", 1},
            {5, 2, 1, 1, "1", "0", "0", 1},
            {5, 3, 1, 1, "1", "0", "0", 1},
            {6, 1, 1, 1, "1", "0", "0", 1},
            {8, 1, 1, 1, "1", "0", "0", 1}});
    // Closed beforehand to check that the calculation closes the type table again after using it.
    d->TipoRec.close();
    d->CalculaImpreso(QStringLiteral("E1"), 200203, 1, mt, true, false);
    EXPECT_EQ(caja("A_T_Activos_1"), 2) << "bundles below PaqueteN of type 5; types 6 and 8 left out";
    EXPECT_FALSE(d->TipoRec.active()) << "closed again";
    // Without the limit, all five lines count, whatever their type row says.
    d->CalculaImpreso(QStringLiteral("E1"), 200203, 1, mt, false, false);
    EXPECT_EQ(caja("A_T_Activos_1"), 5);

    // The record has no Telefono: the identity fields it has are filled;
    // field names match without regard to case.
    const std::pair<const char*, const char*> identidad[] = {{"NIF", "12345678Z"},
                                                             {"N_Farmacia", "123"},
                                                             {"Licenciado", "FARMACIA CENTRAL"},
                                                             {"Nombre", "FARMACIA CENTRAL"},
                                                             {"Domicilio", "Calle Mayor 1"},
                                                             {"Localidad", "Ourense"},
                                                             {"codigopos", "32001"},
                                                             {"Mes", "3/2002"},
                                                             {"Entrega", "1"}};
    // `N_Farmacia` comes from `NumeroFarmacia` 123. `Licenciado` and `Nombre` both take
    // `Config->Nombre`. `Mes` is 200203 formatted as month/year, and `Entrega` is the delivery
    // passed in.
    for (const auto& [campo, valor] : identidad)
        EXPECT_EQ(mt.field(QString::fromLatin1(campo)).asString(), QString::fromUtf8(valor)) << campo;
    EXPECT_EQ(mt.findField(QStringLiteral("Telefono")), nullptr);
}

TEST_F(ImpresoDefTest, UnknownFieldIsReported)
{
    define({{1, 0, "NOEXISTE", "N", {5}}});
    lineas({{5, 1, 1, 1, "1", "0", "0", 1}});
    // The bad field name must surface as a `NotFound` database error whose message names it.
    try {
        d->CalculaImpreso(QStringLiteral("E1"), 200203, 1, mt, false, false);
        ADD_FAILURE() << "no error";
    } catch (const eng::EDatabaseError& e) {
        EXPECT_EQ(e.kind(), eng::ErrKind::NotFound);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("NOEXISTE"))) << e.Message().toStdString();
    }
    // After the error the busy cursor is gone and both queries are closed, while `mt` stays in
    // `Insert` state.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(mt.state(), eng::DataSet::Insert) << "left in edit mode";
    EXPECT_FALSE(d->IRecetas.active());
    EXPECT_FALSE(d->QImpreso.active());
}

// ---- the window ----

class DefEntTest : public ImpresoDefTest {
protected:
    void SetUp() override
    {
        ImpresoDefTest::SetUp();
        // The working directory is moved to the data directory and restored in `TearDown`.
        // `campos.txt` is then checked with `env.readFile`.
        oldDir_ = QDir::currentPath();
        QDir::setCurrent(env.dataDir());
        // The application object is created per test. `TearDown` deletes the form first, then the
        // application, and clears the global pointer.
        new nrv::TApplication();
    }
    void TearDown() override
    {
        delete FDefEnt.data();
        delete nrv::Application;
        nrv::Application = nullptr;
        QDir::setCurrent(oldDir_);
        ImpresoDefTest::TearDown();
    }
    // Creates the definitions form through the application and shows it.
    void abre()
    {
        nrv::Application->CreateForm(FDefEnt);
        FDefEnt->Show();
    }
    QString oldDir_;
};

TEST_F(DefEntTest, ListsTheRecordFieldsAndPicksOne)
{
    define({{1, 0, "", "N", {1, 3}}, {2, 2, "A_T_Activos_2", "P", {}}});
    abre();
    EXPECT_EQ(FDefEnt->Caption(), QStringLiteral("Definición de Estadillo"));
    ASSERT_NE(d->Entrega, nullptr) << "the record is made for the list";
    QTableWidget* sg = FDefEnt->SGCampos;
    EXPECT_EQ(sg->horizontalHeaderItem(0)->text(), QStringLiteral("Campos"));
    // One grid row per record field, 259 in all, from `N_Farmacia` down to `Ar_Camp_C`.
    ASSERT_EQ(sg->rowCount(), 259);
    EXPECT_EQ(sg->item(0, 0)->text(), QStringLiteral("N_Farmacia"));
    EXPECT_EQ(sg->item(258, 0)->text(), QStringLiteral("Ar_Camp_C"));
    EXPECT_TRUE(d->CamposD.active());
    EXPECT_EQ(d->CamposD.indexName(), QStringLiteral("Define"));
    // The index orders by form and field: "" first.
    EXPECT_EQ(d->CamposD.field(QStringLiteral("IdCampo")).asInt(), 1);
    // `TiposD` follows the current box: box 1 has types 1 and 3, while box 2 has none.
    EXPECT_EQ(d->TiposD.recordCount(), 2) << "the types of the current box";

    // Double-clicking a grid row writes that row's field name into the current box and posts it,
    // leaving `CamposD` in `Browse`.
    sg->selectRow(99);
    FDefEnt->SGCamposDblClick();
    EXPECT_EQ(d->CamposD.state(), eng::DataSet::Browse);
    d->CamposD.refresh();
    EXPECT_EQ(d->CamposD.field(QStringLiteral("Campo")).asString(), QStringLiteral("Ss_Gral_Tox_Esp"));

    // Hiding the window closes both tables and drops the `CamposD` index.
    FDefEnt->Hide();
    EXPECT_FALSE(d->CamposD.active());
    EXPECT_TRUE(d->CamposD.indexName().isEmpty());
    EXPECT_FALSE(d->TiposD.active());
}

TEST_F(DefEntTest, ListingWritesCamposTxt)
{
    define({{1, 0, "A_T_Activos_1", "N", {1, 3}}, {2, 2, "B_T_Activos_D", "P", {}}});
    define({{1, 1, "Mu_Esp", "A", {110}}}, "E2");
    abre();
    FDefEnt->BListar->click();
    // Each box is one CRLF-ended line: form, delivery, field, then kind followed by a colon. Each
    // type follows with ", " after it, and a box without types ends in ": ". The E1 rows come
    // before the E2 row.
    EXPECT_EQ(env.readFile(QStringLiteral("campos.txt")),
              QByteArray("E1 0 A_T_Activos_1 N: 1, 3, \r\nE1 2 B_T_Activos_D P: \r\nE2 1 Mu_Esp A: 110, \r\n"));
}

TEST_F(DefEntTest, GridsAddBoxesAndTypes)
{
    define({{4, 0, "A_T_Activos_1", "N", {1}}});
    abre();
    TNavegador* nav1 = FDefEnt->DBNavigator1;
    ASSERT_NE(nav1->Boton(TBotonNav::Insert), nullptr);
    // The lower navigator has no `Insert` button, so types are added with the grid's `Inserta`.
    EXPECT_EQ(FDefEnt->DBNavigator2->Boton(TBotonNav::Insert), nullptr);
    ASSERT_NE(FDefEnt->DBNavigator2->Boton(TBotonNav::Post), nullptr);

    nav1->Boton(TBotonNav::Insert)->click();
    QAbstractItemModel* m1 = FDefEnt->DBGrid1->model();
    // The unposted new box shows as a second row, where cells 0, 2 and 3 take form, field and
    // kind.
    ASSERT_EQ(m1->rowCount(), 2) << "the new box shows until it is posted";
    EXPECT_TRUE(m1->setData(m1->index(1, 0), QStringLiteral("E1")));
    EXPECT_TRUE(m1->setData(m1->index(1, 2), QStringLiteral("A_T_Activos_2")));
    EXPECT_TRUE(m1->setData(m1->index(1, 3), QStringLiteral("Q")));
    EXPECT_EQ(m1->data(m1->index(1, 2)).toString(), QStringLiteral("A_T_Activos_2"));
    nav1->Boton(TBotonNav::Post)->click();
    EXPECT_EQ(d->CamposD.state(), eng::DataSet::Browse);
    // The new box takes 5, one past the highest existing `IdCampo`, 4.
    EXPECT_EQ(d->CamposD.field(QStringLiteral("IdCampo")).asInt(), 5) << "the next free number";

    // A type for the new box through the lower grid (Insert key there).
    FDefEnt->DBGrid2->Inserta();
    QAbstractItemModel* m2 = FDefEnt->DBGrid2->model();
    ASSERT_EQ(m2->rowCount(), 1);
    EXPECT_TRUE(m2->setData(m2->index(0, 0), QStringLiteral("20")));
    FDefEnt->DBNavigator2->Boton(TBotonNav::Post)->click();

    // A cell edit of a stored row.
    d->CamposD.first();
    // Column 1 is the delivery. Changing it on the stored first row turns box 4 into a delivery-2
    // box in the listing below.
    EXPECT_TRUE(m1->setData(m1->index(0, 1), QStringLiteral("2")));
    nav1->Boton(TBotonNav::Post)->click();

    FDefEnt->BListar->click();
    // The new box got no delivery, so it lists as 0. Its type 20 came from the lower grid.
    EXPECT_EQ(env.readFile(QStringLiteral("campos.txt")),
              QByteArray("E1 2 A_T_Activos_1 N: 1, \r\nE1 0 A_T_Activos_2 Q: 20, \r\n"));
}

TEST_F(DefEntTest, CalculationFillsTheRecord)
{
    // The window's calculation takes month and delivery from `Config`, and they are set before the
    // window opens.
    Config->Mes = 200203;
    Config->Entrega = 2;
    define({{1, 0, "A_T_Activos_1", "N", {5}}, {2, 0, "B_T_Activos_D", "P", {5}}});
    lineas({{5, 1, 1, 2, "10", "0", "0", 1}, {5, 1, 2, 1, "5", "0", "0", 2}});
    abre();
    // After calculating, the grid gains a value column. Row 2 is `Mes`, and row 9 is
    // `A_T_Activos_1`, whose value 2 counts both type-5 lines.
    FDefEnt->BCalcular->click();
    QTableWidget* sg = FDefEnt->SGCampos;
    ASSERT_EQ(sg->columnCount(), 2);
    EXPECT_EQ(sg->item(9, 0)->text(), QStringLiteral("A_T_Activos_1"));
    EXPECT_EQ(sg->item(9, 1)->text(), QStringLiteral("2"));
    EXPECT_EQ(sg->item(2, 1)->text(), QStringLiteral("3/2002"));
    // 25 = 10×2 + 5×1, the two lines' PVP times packs.
    EXPECT_EQ(d->Entrega->field(QStringLiteral("B_T_Activos_D")).asInt(), 25);

    // A definition naming a field the record lacks: the error box, no value.
    FDefEnt->Hide();
    // The window is hidden so its tables close. The extra box is then added and the window shown
    // again, reopening them.
    define({{3, 0, "NOEXISTE", "N", {5}}});
    FDefEnt->Show();
    QStringList errores;
    // Each error box's text is collected, and every modal request is answered `mrOk`, so none
    // waits for a user.
    nrv::ModalScript::SetResponder([&](const nrv::ModalRequest& r) {
        if (r.kind == nrv::ModalKind::ErrorBox)
            errores << r.text;
        return nrv::ModalAnswer{nrv::mrOk, {}};
    });
    FDefEnt->BCalcular->click();
    ASSERT_EQ(errores.size(), 1);
    EXPECT_TRUE(errores[0].contains(QStringLiteral("NOEXISTE"))) << errores[0].toStdString();
}

} // namespace
