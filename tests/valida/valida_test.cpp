// The validation window keyed as the pharmacist keys it: the verdicts of a
// check and the validarec row each stores, the code errors that keep the
// focus, a click that runs the check once; the lookup window in the
// current and the history table; both windows opened from their menu items
// of the started application, and the validation window from the entry
// window, where it closes after one check.
#include "app/Intro.h"
#include "app/Menu.h"
#include "app/Validarece.h"
#include "app/Valireccons.h"

#include "data/Datos.h"
#include "engine/Table.h"
#include "platform/Application.h"
#include "platform/ClassRegistry.h"
#include "platform/Dialogs.h"
#include "platform/Format.h"

#include "tests/data/DatosFixture.h"
#include "tests/support/AplicacionTest.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

namespace {

using nrv::ModalIcon;

// A message as the window showed it, printable in a failure.
struct Mensaje {
    // Text of the box, converted to std::string so gtest can print and compare it.
    std::string texto;
    ModalIcon icono = ModalIcon::None;
    // Defaulted equality lets whole vectors of messages be compared in one EXPECT_EQ.
    bool operator==(const Mensaje&) const = default;
};

// gtest finds this overload through argument-dependent lookup and uses it in failure output; the
// icon is printed as its integer value.
void PrintTo(const Mensaje& m, std::ostream* os)
{
    *os << '"' << m.texto << "\" icon " << int(m.icono);
}

// Converts every request ModalScript recorded since the last ClearShown into a Mensaje, keeping
// the order and only the text and icon.
std::vector<Mensaje> mostrados()
{
    std::vector<Mensaje> out;
    for (const nrv::ModalRequest& r : nrv::ModalScript::Shown())
        out.push_back({r.text.toStdString(), r.icon});
    return out;
}

// Types text into the control with the focus, then Enter.
void teclea(const QString& texto)
{
    // An ASSERT inside a void helper returns only from the helper, so a missing focus widget fails
    // the test without stopping the caller.
    QWidget* w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr);
    QTest::keyClicks(w, texto);
    // The focus widget is read again so that Return goes to whichever control holds the focus once
    // the text has been typed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// Shows w and waits until it is the active window.
void activa(QWidget* w)
{
    w->show();
    // Both calls are made and then waited on because the keyboard helpers send keys to
    // QApplication::focusWidget(), which stays null until the window is really active.
    QApplication::setActiveWindow(w);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// A validarec or validarecH row as a peer reads it.
struct Registro {
    // String fields are compared as std::string so PrintTo can print them.
    std::string receta, presc, gpresc;
    double pvppresc = 0;
    std::string medica, gmedica;
    double pvpmedica = 0;
    QDate fecha;
    std::string periodo;
    // Defaults to false, so a case has to expect a valid row explicitly.
    bool valido = false;
    bool operator==(const Registro&) const = default;
};

void PrintTo(const Registro& r, std::ostream* os)
{
    *os << "{" << r.receta << " P=" << r.presc << " [" << r.gpresc << "] " << r.pvppresc << " M=" << r.medica << " ["
        << r.gmedica << "] " << r.pvpmedica << " " << r.fecha.toString(Qt::ISODate).toStdString() << " " << r.periodo
        << (r.valido ? " valido" : " no valido") << "}";
}

// Each test gets a new validation window, opened and active, with the focus in Receta and no
// messages recorded.
class ValidaTest : public datostest::DatosTest {
protected:
    void SetUp() override
    {
        DatosTest::SetUp();
        // The pinned clock makes every stored row carry 7 May 2002 and the period "05/2002", which
        // registro() below expects.
        TDatos::Reloj = [] { return QDateTime(QDate(2002, 5, 7), QTime(10, 0)); };
        f = new TFValida(nullptr);
        f->AfterConstruction();
        // Control "1" is the value the menu gives the window; with it the window stays open after
        // a check.
        f->control->setText(QStringLiteral("1"));
        activa(f);
        // Cleared after activation so that only the messages raised by the keys the test types
        // count.
        nrv::ModalScript::ClearShown();
    }
    void TearDown() override
    {
        // The window is deleted before the clock is restored and before the database fixture is
        // torn down.
        delete f;
        TDatos::Reloj = [] { return QDateTime::currentDateTime(); };
        DatosTest::TearDown();
    }
    // Appends one tvalida.DB row linking article code cn to group cagru at price pvp; an empty
    // presc ties an article to its group, while a code such as "P12345" ties a group prescription
    // to the group.
    void grupo(const char* presc, const char* cagru, const char* cn, double pvp)
    {
        eng::Table t(d->BaseDeDatos, QStringLiteral("tvalida.DB"));
        t.open();
        t.append();
        pon(t, {{"Presc", QString::fromLatin1(presc)},
                {"Cagru", QString::fromLatin1(cagru)},
                {"Nagru", QStringLiteral("GRUPO")},
                {"CN", QString::fromLatin1(cn)},
                {"PVP", pvp}});
        t.post();
        t.close();
    }
    // Reads every row of the table in table order; the default table holds the current checks, and
    // "validarecH.DB" holds the history.
    std::vector<Registro> registros(const char* tabla = "validarec.DB")
    {
        std::vector<Registro> out;
        eng::Table t(d->BaseDeDatos, QString::fromLatin1(tabla));
        t.open();
        // s reads a field as text, and x reads it as a floating-point number.
        auto s = [&](const char* n) { return t.field(QString::fromLatin1(n)).asString().toStdString(); };
        auto x = [&](const char* n) { return t.field(QString::fromLatin1(n)).asFloat(); };
        for (t.first(); !t.eof(); t.next())
            out.push_back({s("Receta"), s("Presc"), s("Gpresc"), x("Pvppresc"), s("Medica"), s("Gmedica"),
                           x("Pvpmedica"), t.field(QStringLiteral("Fecha")).asDate(), s("Periodo"),
                           t.field(QStringLiteral("Valido")).asBool()});
        t.close();
        return out;
    }
    // Keys a whole check: identifier, prescribed code, dispensed code.
    void valida(const char* receta, const char* presc, const char* medica)
    {
        ASSERT_EQ(QApplication::focusWidget(), f->Receta);
        teclea(QString::fromLatin1(receta));
        ASSERT_EQ(QApplication::focusWidget(), f->Presc);
        teclea(QString::fromLatin1(presc));
        // Streaming the number of messages shown tells whether a box interrupted the move to
        // Medica.
        ASSERT_EQ(QApplication::focusWidget(), f->Medica) << mostrados().size();
        teclea(QString::fromLatin1(medica));
    }

    TFValida* f = nullptr;
};

// ---- the verdicts ----

struct Articulo {
    // Article code as it is stored in the catalog; pvp and pvpRef are the catalog prices, written
    // as decimal text.
    int codigo;
    const char* pvp;
    const char* pvpRef;
};

// One tvalida.DB row, with the arguments in the same order grupo() takes them.
struct Fila {
    const char* presc;
    const char* cagru;
    const char* cn;
    double pvp;
};

struct CasoVeredicto {
    const char* nombre;
    std::vector<Articulo> catalogo;
    std::vector<Fila> grupos;
    const char* presc;
    const char* medica;
    Mensaje mensaje;
    Registro registro;
};

class VeredictoTest : public ValidaTest, public ::testing::WithParamInterface<CasoVeredicto> {};

// Every verdict, correct or not, must show exactly one message and store exactly one row, clear
// the three fields and put the focus back on Receta.
TEST_P(VeredictoTest, EveryCheckIsStored)
{
    const CasoVeredicto& c = GetParam();
    for (const Articulo& a : c.catalogo)
        articulo(a.codigo, {{"PVP", C(a.pvp)}, {"PVPRef", C(a.pvpRef)}});
    for (const Fila& g : c.grupos)
        grupo(g.presc, g.cagru, g.cn, g.pvp);
    valida("R1", c.presc, c.medica);
    EXPECT_EQ(mostrados(), std::vector<Mensaje>{c.mensaje});
    EXPECT_EQ(registros(), std::vector<Registro>{c.registro});
    for (QLineEdit* e : {f->Receta, f->Presc, f->Medica})
        EXPECT_TRUE(e->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), f->Receta);
    // The window stays because control is "1"; the entry window uses "2" and closes.
    EXPECT_TRUE(f->isVisible()) << "from the menu the window stays";
    expectSound(QStringLiteral("validarec.DB"));
}

// The code-error cases below show the layout: the prefix 847000 must be present, six article
// digits follow, and the final digit is checked.
const char* const kP123456 = "P8470001234566"; // prescribed 123456
const char* const kP654321 = "P8470006543212";
// Entering this code leaves "P12345" in Presc, the group prescription that tvalida rows are
// matched against.
const char* const kPGrupo = "1847000P123455"; // the group kind P12345
const char* const kM123456 = "8470001234568"; // dispensed 123456
const char* const kM654321 = "8470006543214";

// The generic error for a dispensed code that matches the prescribed one neither by article nor by
// group; its spacing is part of the text that is compared.
const Mensaje kRevisar{
    "¡ATENCIÓN!, REVISAR DISPENSACION      (Verificar: Dosis, Forma Farmaceutica y/o Tamaño del envase)",
    ModalIcon::Error};

// Expected row for a check of prescription R1 keyed on the pinned date; "05/2002" is that date's
// month and year.
Registro registro(const char* presc, const char* gpresc, double pvppresc, const char* medica, const char* gmedica,
                  double pvpmedica, bool valido)
{
    return {"R1", presc, gpresc, pvppresc, medica, gmedica, pvpmedica, QDate(2002, 5, 7), "05/2002", valido};
}

// Where no group applies, the group fields are stored as a single space, and a price that the
// verdict does not use is stored as 0. In "c5", 11 is over the reference 10.2, so the message
// prints "10,2" with a comma and the row is not valid. A PVPRef of 0 sets no limit, so the price
// of 50 passes. In "c6" the message is correct, yet Valido stays false and Pvppresc is 0. In "c7",
// 3.5 does not exceed the prescribed article's reference of 4, while 4.5 does; Pvppresc then holds
// the group row price, 2.
INSTANTIATE_TEST_SUITE_P(
    Casos, VeredictoTest,
    ::testing::Values(
        CasoVeredicto{"c4_mismo_articulo",
                      {{123456, "9.5", "10.2"}},
                      {},
                      kP123456,
                      kM123456,
                      {"Receta correcta", ModalIcon::Information},
                      registro("123456", " ", 9.5, "123456", " ", 0, true)},
        CasoVeredicto{"mismo_articulo_en_un_catalogo_de_siete_cifras",
                      {{1234568, "9.5", "10.2"}},
                      {{"", "G7", "123456", 1}},
                      kP123456,
                      kM123456,
                      {"Receta correcta", ModalIcon::Information},
                      registro("123456", "G7", 9.5, "123456", "G7", 0, true)},
        CasoVeredicto{"mismo_articulo_sin_precio_de_referencia",
                      {{123456, "50", "0"}},
                      {},
                      kP123456,
                      kM123456,
                      {"Receta correcta", ModalIcon::Information},
                      registro("123456", " ", 50, "123456", " ", 0, true)},
        CasoVeredicto{"c5_mismo_articulo_por_encima_de_la_referencia",
                      {{123456, "11", "10.2"}},
                      {},
                      kP123456,
                      kM123456,
                      {"¡ATENCIÓN!, PVP Dispensación : 11 superior a PVP de referencia : 10,2. REVISAR RECETA!. "
                       "¡NO FACTURABLE!",
                       ModalIcon::Error},
                      registro("123456", " ", 11, "123456", " ", 0, false)},
        CasoVeredicto{"c6_prescripcion_de_grupo",
                      {{654321, "3.5", "0"}},
                      {{"P12345", "G1", "654321", 3.1}},
                      kPGrupo,
                      kM654321,
                      {"Validación correcta.  Precio Menor del Grupo = 3,1. Precio del Medicamento = 3,5",
                       ModalIcon::Information},
                      registro("P12345", "G1", 0, "654321", "G1", 3.5, false)},
        CasoVeredicto{"prescripcion_de_grupo_que_no_lo_admite",
                      {{654321, "3.5", "0"}},
                      {{"P99999", "G1", "654321", 3.1}},
                      kPGrupo,
                      kM654321,
                      kRevisar,
                      registro("P12345", " ", 0, "654321", "G1", 3.5, false)},
        CasoVeredicto{"c7_mismo_grupo_precio_admisible",
                      {{123456, "5", "4"}, {654321, "3.5", "0"}},
                      {{"", "G1", "123456", 2.0}, {"", "G1", "654321", 2.0}},
                      kP123456,
                      kM654321,
                      {"Validación correcta: PVP Menor: 2. PVP Dispensación: 3,5", ModalIcon::Information},
                      registro("123456", "G1", 2, "654321", "G1", 3.5, false)},
        CasoVeredicto{"c7_mismo_grupo_por_encima_de_la_referencia",
                      {{123456, "5", "4"}, {654321, "4.5", "0"}},
                      {{"", "G1", "123456", 2.0}, {"", "G1", "654321", 2.0}},
                      kP123456,
                      kM654321,
                      {"¡ATENCIÓN!, PVP Dispensación : 4,5 superior a PVP de referencia : 4. REVISAR RECETA!. "
                       "¡NO FACTURABLE!",
                       ModalIcon::Error},
                      registro("123456", "G1", 2, "654321", "G1", 4.5, false)},
        CasoVeredicto{"grupos_distintos",
                      {{123456, "5", "4"}, {654321, "3.5", "0"}},
                      {{"", "G1", "123456", 2.0}, {"", "G2", "654321", 2.0}},
                      kP123456,
                      kM654321,
                      kRevisar,
                      registro("123456", "G1", 2, "654321", "G2", 3.5, false)},
        CasoVeredicto{"c8_prescrito_sin_grupo",
                      {{123456, "5", "4"}, {654321, "3.5", "0"}},
                      {{"", "G1", "654321", 2.0}},
                      kP123456,
                      kM654321,
                      kRevisar,
                      registro("123456", " ", 0, "654321", "G1", 3.5, false)},
        CasoVeredicto{
            "prescrito_fuera_del_catalogo",
            {{654321, "3.5", "0"}},
            {{"", "G1", "123456", 2.0}, {"", "G1", "654321", 2.0}},
            kP123456,
            kM654321,
            {"¡ATENCIÓN!, CODIGO NACIONAL DE PRESCRIPCIÓN NO ESTA EN NOMENCLATOR. REVISAR RECETA!", ModalIcon::Error},
            registro("123456", "G1", 0, "654321", "G1", 3.5, false)}),
    [](const auto& i) { return std::string(i.param.nombre); });

// ---- code errors keep the focus and store nothing ----

struct CasoCodigo {
    const char* nombre;
    const char* presc;  // typed in Presc
    const char* medica; // typed in Medica after a good Presc, or nullptr
    const char* mensaje;
    bool enPresc; // the focus stays in Presc (else in Medica)
};

class CodigoTest : public ValidaTest, public ::testing::WithParamInterface<CasoCodigo> {};

// A code error must show one Error box and store nothing. It must leave the focus in the field
// that is wrong, and Receta keeps "R1".
TEST_P(CodigoTest, TheErrorLeavesTheFocusInItsField)
{
    const CasoCodigo& c = GetParam();
    // Article 123456 exists, so a correct prescribed code gets past the check and the dispensed
    // code is the one tested.
    articulo(123456, {{"PVP", C("9.5")}});
    teclea(QStringLiteral("R1"));
    teclea(QString::fromLatin1(c.presc));
    if (c.medica)
        teclea(QString::fromLatin1(c.medica));
    EXPECT_EQ(mostrados(), (std::vector<Mensaje>{{c.mensaje, ModalIcon::Error}}));
    EXPECT_EQ(QApplication::focusWidget(), c.enPresc ? f->Presc : f->Medica);
    EXPECT_TRUE(registros().empty());
    EXPECT_EQ(f->Receta->text(), QStringLiteral("R1"));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, CodigoTest,
    ::testing::Values(
        CasoCodigo{"c1_digito_de_la_prescripcion", "P8470001234565", nullptr, "Digito de control erroneo", true},
        CasoCodigo{"c1_prescripcion_no_valida", "P8480001234566", nullptr, "Codigo prescipción no valido", true},
        CasoCodigo{"prescripcion_corta", "P847000123456", nullptr, "Codigo prescipción no valido", true},
        CasoCodigo{"c3_digito_del_medicamento", kP123456, "8470001234567", "Digito de control erroneo", false},
        CasoCodigo{"c3_medicamento_de_doce", kP123456, "847000123456", "Codigo de medicamento no valido", false},
        CasoCodigo{"medicamento_que_no_esta", kP123456, "8470009999995", "El medicamento no esta en Nomenclator",
                   false}),
    [](const auto& i) { return std::string(i.param.nombre); });

// Enter turns the group prescription "1847000P123455" into "P12345" in the field. No message is
// shown, because nothing is checked before Medica.
TEST_F(ValidaTest, CodesAreCutToTheirSixDigits)
{
    teclea(QStringLiteral("R1"));
    teclea(QString::fromLatin1(kPGrupo));
    EXPECT_EQ(f->Presc->text(), QStringLiteral("P12345")) << "C2";
    EXPECT_EQ(QApplication::focusWidget(), f->Medica);
    EXPECT_TRUE(mostrados().empty());
}

const Mensaje kSinCodigos{"Indique la prescripción y el medicamento.", ModalIcon::Error};

// A click on the button runs the check once: the press that focuses it
// leaves the check to the click.
TEST_F(ValidaTest, OneClickValidatesOnce)
{
    articulo(123456, {{"PVP", C("9.5")}});
    teclea(QStringLiteral("R1"));
    teclea(QString::fromLatin1(kP123456));
    QTest::keyClicks(f->Medica, QString::fromLatin1(kM123456));
    QTest::mouseClick(f->Button1, Qt::LeftButton);
    EXPECT_EQ(mostrados(), (std::vector<Mensaje>{{"Receta correcta", ModalIcon::Information}}));
    EXPECT_EQ(registros().size(), 1u);
    EXPECT_EQ(QApplication::focusWidget(), f->Receta);
    // A click with nothing typed says so and stores nothing.
    nrv::ModalScript::ClearShown();
    QTest::mouseClick(f->Button1, Qt::LeftButton);
    EXPECT_EQ(mostrados(), std::vector<Mensaje>{kSinCodigos});
    EXPECT_EQ(registros().size(), 1u);
    EXPECT_EQ(QApplication::focusWidget(), f->Receta);
}

// A check with a field left empty is stored like any other, after a check
// whose price must not leak into it; with neither code it is refused.
struct CasoVacio {
    const char* nombre;
    const char* receta;
    const char* presc;
    const char* medica;
    Mensaje mensaje;
    std::optional<Registro> registro;
    QLineEdit* TFValida::*foco;
};

class VacioTest : public ValidaTest, public ::testing::WithParamInterface<CasoVacio> {};

// The first check, R0, stores a row with Pvppresc 9.5. In "sin_medicamento" the second row expects
// Pvppresc 0, so a value left over from R0 would fail.
TEST_P(VacioTest, IsStoredOrSaysWhyNot)
{
    const CasoVacio& c = GetParam();
    articulo(123456, {{"PVP", C("9.5")}});
    valida("R0", kP123456, kM123456);
    nrv::ModalScript::ClearShown();
    valida(c.receta, c.presc, c.medica);
    EXPECT_EQ(mostrados(), std::vector<Mensaje>{c.mensaje});
    const std::vector<Registro> filas = registros();
    // Two rows when the case stores a check, otherwise only R0's row.
    ASSERT_EQ(filas.size(), c.registro ? 2u : 1u);
    if (c.registro) {
        EXPECT_EQ(filas.back(), *c.registro);
    }
    EXPECT_EQ(QApplication::focusWidget(), f->*c.foco);
}

// Takes the row by value and returns a copy with an empty Receta.
Registro sinReceta(Registro r)
{
    r.receta.clear();
    return r;
}

// valida() needs Enter to move the focus even from an empty field. The refused cases differ only
// in where the focus ends: in Presc after "R1", and in Receta when nothing was typed. In
// "sin_prescripcion" the dispensed article's 9.5 is stored as Pvpmedica.
INSTANTIATE_TEST_SUITE_P(
    Casos, VacioTest,
    ::testing::Values(CasoVacio{"sin_receta",
                                "",
                                kP123456,
                                kM123456,
                                {"Receta correcta", ModalIcon::Information},
                                sinReceta(registro("123456", " ", 9.5, "123456", " ", 0, true)),
                                &TFValida::Receta},
                      CasoVacio{"sin_prescripcion", "R1", "", kM123456, kRevisar,
                                registro("", " ", 0, "123456", " ", 9.5, false), &TFValida::Receta},
                      CasoVacio{"sin_medicamento", "R1", kP123456, "", kRevisar,
                                registro("123456", " ", 0, "", " ", 0, false), &TFValida::Receta},
                      CasoVacio{"sin_codigos", "R1", "", "", kSinCodigos, std::nullopt, &TFValida::Presc},
                      CasoVacio{"nada", "", "", "", kSinCodigos, std::nullopt, &TFValida::Receta}),
    [](const auto& i) { return std::string(i.param.nombre); });

// Escape in the middle of a code empties all three fields, not just the one being typed, and sends
// the focus back to Receta.
TEST_F(ValidaTest, EscEmptiesTheFields)
{
    teclea(QStringLiteral("R1"));
    QTest::keyClicks(f->Presc, QStringLiteral("P847"));
    QTest::keyClick(f->Presc, Qt::Key_Escape);
    for (QLineEdit* e : {f->Receta, f->Presc, f->Medica})
        EXPECT_TRUE(e->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), f->Receta);
}

// Coming back from a modal box keeps what was typed; coming from another
// window empties the fields.
TEST_F(ValidaTest, OnlyActivationByTheUserEmptiesTheFields)
{
    // Typed without Enter, so "R1" stays in Receta while the windows change.
    QTest::keyClicks(f->Receta, QStringLiteral("R1"));
    {
        // The dialog lives in its own scope, so it is destroyed before the window is activated
        // again.
        QDialog caja;
        caja.setModal(true);
        activa(&caja);
        caja.close();
    }
    activa(f);
    EXPECT_EQ(f->Receta->text(), QStringLiteral("R1"));
    QWidget otra;
    // A plain top-level widget is treated as another window, and coming back from it empties the
    // fields.
    activa(&otra);
    otra.close();
    activa(f);
    EXPECT_TRUE(f->Receta->text().isEmpty());
}

// ---- the lookup ----

class ConsultaTest : public datostest::DatosTest {
protected:
    void SetUp() override
    {
        DatosTest::SetUp();
        // No clock is pinned here, because guarda() writes the dates itself.
        f = new TFValreccons(nullptr);
        f->AfterConstruction();
        activa(f);
        nrv::ModalScript::ClearShown();
    }
    void TearDown() override
    {
        delete f;
        DatosTest::TearDown();
    }
    // Appends one row with Medica fixed at "654321", so each case tells its rows apart by Presc
    // and Fecha.
    void guarda(const char* tabla, const char* receta, const char* presc, const QDate& fecha, bool valido)
    {
        eng::Table t(d->BaseDeDatos, QString::fromLatin1(tabla));
        t.open();
        t.append();
        pon(t, {{"Receta", QString::fromLatin1(receta)},
                {"Presc", QString::fromLatin1(presc)},
                {"Medica", QStringLiteral("654321")},
                {"Fecha", fecha},
                {"Valido", valido}});
        t.post();
        t.close();
    }
    // The four result fields in display order: date, prescribed code, dispensed code, verdict.
    std::vector<std::string> campos() const
    {
        std::vector<std::string> out;
        for (QLineEdit* e : {f->fecha, f->presc, f->medica, f->resul})
            out.push_back(e->text().toStdString());
        return out;
    }

    TFValreccons* f = nullptr;
};

struct CasoConsulta {
    const char* nombre;
    const char* receta;
    bool historico;
    std::vector<std::string> campos;
    const char* mensaje; // or nullptr
};

class BuscaTest : public ConsultaTest, public ::testing::WithParamInterface<CasoConsulta> {};

// R1 exists only in the current table, R2 in both tables (twice in the history), and R3 only in
// the history; the check box chooses which table is searched.
TEST_P(BuscaTest, SearchesTheTableHistoricoNames)
{
    const CasoConsulta& c = GetParam();
    guarda("validarec.DB", "R1", "123456", QDate(2002, 5, 7), true);
    guarda("validarec.DB", "R2", "111111", QDate(2002, 5, 8), false);
    guarda("validarecH.DB", "R2", "222222", QDate(2002, 4, 1), false);
    guarda("validarecH.DB", "R2", "333333", QDate(2002, 4, 2), true);
    guarda("validarecH.DB", "R3", "444444", QDate(2002, 4, 3), true);
    f->historico->setChecked(c.historico);
    f->receta->setFocus();
    teclea(QString::fromLatin1(c.receta));
    // Dates are shown as dd/MM/yyyy, and Valido maps to "Correcto" or "INCORRECTO"; a failed
    // search leaves all four fields empty.
    EXPECT_EQ(campos(), c.campos);
    if (c.mensaje)
        EXPECT_EQ(mostrados(), (std::vector<Mensaje>{{c.mensaje, ModalIcon::Error}}));
    else
        EXPECT_TRUE(mostrados().empty());
    EXPECT_EQ(QApplication::focusWidget(), f->receta);
    // The result field stays disabled even after it has been filled.
    EXPECT_FALSE(f->resul->isEnabled());
}

// With two matches in the history, the first row in table order is shown: the one from 01/04/2002
// with 222222.
INSTANTIATE_TEST_SUITE_P(
    Casos, BuscaTest,
    ::testing::Values(
        CasoConsulta{"l1_pendiente_buscada_en_el_historico",
                     "R1",
                     true,
                     {"", "", "", ""},
                     "RECETA NO ENCONTRADA. Pruebe en actual"},
        CasoConsulta{"l2_pendiente_en_la_actual", "R1", false, {"07/05/2002", "123456", "654321", "Correcto"}, nullptr},
        CasoConsulta{"incorrecta_en_la_actual", "R2", false, {"08/05/2002", "111111", "654321", "INCORRECTO"}, nullptr},
        CasoConsulta{"l3_dos_veces_en_el_historico_la_primera",
                     "R2",
                     true,
                     {"01/04/2002", "222222", "654321", "INCORRECTO"},
                     nullptr},
        CasoConsulta{"enviada_buscada_en_la_actual",
                     "R3",
                     false,
                     {"", "", "", ""},
                     "RECETA NO ENCONTRADA. Pruebe en historico"}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST_F(ConsultaTest, StartsOnTheHistoryAndOnlyRecetaTakesTyping)
{
    // The window opens on the history table, and only the receta field is enabled for typing.
    EXPECT_TRUE(f->historico->isChecked());
    for (QLineEdit* e : {f->fecha, f->presc, f->medica, f->resul})
        EXPECT_FALSE(e->isEnabled());
    EXPECT_TRUE(f->receta->isEnabled());
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Consulta validación de recetas"));
}

// ---- reached from the started application ----

class ArranqueValida : public nrvtest::AplicacionTest {
protected:
    void SetUp() override
    {
        AplicacionTest::SetUp();
        // Every modal request is answered with IDOK; when the modal is the FValida form, alValidar
        // runs while that form is up.
        nrv::ModalScript::SetResponder([this](const nrv::ModalRequest& r) {
            // Comparing the widget keeps other forms from running the callback, and an empty
            // alValidar is skipped.
            if (r.kind == nrv::ModalKind::Form && r.widget && r.widget == FValida.data() && alValidar)
                alValidar();
            return nrv::ModalAnswer{nrv::IDOK, QString()};
        });
        // A first start: the settings are sealed anew.
        env.writeFile(QStringLiteral("actualiza.ini"), QByteArray());
        // Both the data seeding and the start have to succeed before the test can reach FMenu.
        ASSERT_TRUE(env.seedReadyData());
        nrvtest::ArrancaConClic();
        ASSERT_FALSE(nrv::Application->Terminated());
        ASSERT_TRUE(FMenu);
        ASSERT_TRUE(FMenu->isVisible());
    }
    QAction* item(const char* nombre) const
    {
        // Menu actions are found by object name. EXPECT rather than ASSERT lets the helper return
        // the pointer, and the failure message carries the name.
        auto* a = FMenu->findChild<QAction*>(QString::fromLatin1(nombre));
        EXPECT_NE(a, nullptr) << nombre;
        return a;
    }

    std::function<void()> alValidar;
};

TEST_F(ArranqueValida, TheMenuOpensTheValidationAndTheQuery)
{
    // From the menu, FValida opens non-modal with control "1" and hides the menu until it is
    // closed.
    item("Validacin1")->trigger();
    ASSERT_TRUE(FValida);
    EXPECT_TRUE(FValida->isVisible());
    EXPECT_EQ(FValida->control->text(), QStringLiteral("1"));
    EXPECT_EQ(FValida->windowTitle(), QStringLiteral("Validación de recetas"));
    EXPECT_FALSE(FMenu->isVisible());
    FValida->Close();
    EXPECT_FALSE(FValida->isVisible());
    EXPECT_TRUE(FMenu->isVisible());

    item("ValidacionesdeRecetas1")->trigger();
    ASSERT_TRUE(FValreccons);
    EXPECT_TRUE(FValreccons->isVisible());
    EXPECT_FALSE(FMenu->isVisible());
    FValreccons->Close();
    EXPECT_TRUE(FMenu->isVisible());
}

// C9: from the entry window the window is modal with control "2" and
// closes once the check is stored.
TEST_F(ArranqueValida, FromTheEntryWindowClosesAfterOneCheck)
{
    ASSERT_TRUE(FIntro);
    QString control;
    bool cerrada = false;
    alValidar = [&] {
        // Runs inside the modal show, so FValida already exists and is shown when the callback
        // starts.
        TFValida* v = FValida;
        control = v->control->text();
        // The window is activated so that the keys typed next reach its fields.
        activa(v);
        teclea(QStringLiteral("R9"));
        teclea(QString::fromLatin1(kP123456));
        teclea(QString::fromLatin1(kM123456));
        // Read right after the last Enter, this shows that the window closed itself once the check
        // was stored.
        cerrada = !v->isVisible();
    };
    {
        eng::Table n(Datos->BaseDeDatos, QStringLiteral("nomenclator.DB"));
        n.open();
        n.append();
        n.field(QStringLiteral("Codigo")).set(123456);
        // With a PVP of 2 and no reference price set here, prescribing and dispensing the same
        // article makes the check valid.
        n.field(QStringLiteral("PVP")).set(nrv::Currency::fromUnits(2));
        n.post();
        n.close();
    }
    FIntro->Validacinon->trigger();
    EXPECT_EQ(control, QStringLiteral("2"));
    EXPECT_TRUE(cerrada);
    eng::Table t(Datos->BaseDeDatos, QStringLiteral("validarec.DB"));
    t.open();
    // Exactly one row, so the entry window stored R9 once and did not run a second check.
    ASSERT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.field(QStringLiteral("Receta")).asString(), QStringLiteral("R9"));
    EXPECT_TRUE(t.field(QStringLiteral("Valido")).asBool());
    t.close();
}

} // namespace
