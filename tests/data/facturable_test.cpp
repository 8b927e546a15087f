// The billing tests of a line: each refusal with its exact text and caption.
#include "DatosFixture.h"

using datostest::Campos;
using datostest::DatosTest;

namespace {

using Mensajes = QList<std::pair<QString, QString>>;

// Fixture whose codigosDat gives two CRLF-ended rows, one for code 5123456 and one for 5000123.
// SpecialCodes tests both codes and expects a unit limit of 2 for 5123456.
class FacturableTest : public DatosTest {
protected:
    QByteArray codigosDat() const override
    {
        return "A,5123456,0,0,2,TIRAS,False\r\nB,5000123,0,0,1,LANCETAS,True\r\n";
    }
};

// Each case gets a fresh catalogue row and type row of its own, so no case sees another's fields.
// Each case checks the return value, every message shown with its caption in order, and the units
// left in the record.
TEST_F(FacturableTest, EachTestRefusesWithItsMessage)
{
    // Taken once, so "withdrawn today" refuses when the withdrawal date equals the run's date,
    // while "withdrawn tomorrow", one day later, still bills.
    const QDate hoy = QDate::currentDate();
    // articulo and tipo are the fields set on the case's catalogue and type rows, and codigo,
    // clase, envases and tipoReceta fill the TReceta. mensajes lists (text, caption) pairs in the
    // order shown, and envasesDespues is the Envases the record must hold afterwards.
    struct Case {
        const char* nombre;
        Campos articulo;
        Campos tipo;
        int codigo;
        char clase;
        int envases;
        int tipoReceta;
        QList<int> respuestas; // answers to the questions, in order
        bool resultado;
        Mensajes mensajes;
        int envasesDespues;
    };
    // The family and group refusals share this text, with the code 1234568 after a CRLF, and
    // differ only in caption: "Familia no aceptada" or "Grupo no aceptado".
    const QString grupo = QStringLiteral("El articulo no es facturable en este grupo\r\n(1234568)");
    const QString noAceptado = QStringLiteral("Articulo no aceptado");
    // Family 3 on a family-1 type asks the under-75 question; with 7 queued it is refused for its
    // group, and with 2 queued it bills. On a family-2 type it asks the over-75 question and bills
    // with 6 queued. An included group with an empty type group refuses, and an excluded one
    // bills. Type 110 bills an article that type 109 refuses as not billable to the S.N.S. A PVP
    // of 10.5 over a reference of 10 is printed with comma decimals, "10,5".
    const Case cases[] = {
        {"family 3 on a family-1 type, answer No",
         {{"Familia", 3}},
         {{"Familia", 1}},
         1234568,
         '1',
         1,
         10,
         {7},
         false,
         {{QStringLiteral("Revisar edad paciente menor de 75 años"), QStringLiteral("Edad Paciente")},
          {grupo, QStringLiteral("Familia no aceptada")}},
         1},
        {"family 3 on a family-2 type, answer Yes",
         {{"Familia", 3}},
         {{"Familia", 2}},
         1234568,
         '1',
         1,
         10,
         {6},
         true,
         {{QStringLiteral("Revisar edad paciente mayor de 75 años"), QStringLiteral("Edad Paciente")}},
         1},
        {"family 3, question closed",
         {{"Familia", 3}},
         {{"Familia", 1}},
         1234568,
         '1',
         1,
         10,
         {2},
         true,
         {{QStringLiteral("Revisar edad paciente menor de 75 años"), QStringLiteral("Edad Paciente")}},
         1},
        {"family differs",
         {{"Familia", 2}},
         {{"Familia", 1}},
         1234568,
         '1',
         1,
         10,
         {},
         false,
         {{grupo, QStringLiteral("Familia no aceptada")}},
         1},
        {"type family 0 admits any", {{"Familia", 2}}, {{"Familia", 0}}, 1234568, '1', 1, 10, {}, true, {}, 1},
        {"class out of range, units over the limit too",
         {{"Envases", 1}},
         {{"CodigosDispensables", "123"}},
         5123457,
         '5',
         3,
         10,
         {},
         false,
         {{QStringLiteral("Código fuera de rango\r\n(5123457)"), noAceptado}},
         3},
        {"group included, empty type group",
         {{"Grupo", "G1"}},
         {{"GrupoIX", "I"}},
         1234568,
         '1',
         1,
         10,
         {},
         false,
         {{grupo, QStringLiteral("Grupo no aceptado")}},
         1},
        {"group excluded, empty type group",
         {{"Grupo", "G1"}},
         {{"GrupoIX", "X"}},
         1234568,
         '1',
         1,
         10,
         {},
         true,
         {},
         1},
        {"group excluded by prefix",
         {{"Grupo", "G12"}},
         {{"GrupoIX", "X"}, {"Grupo", "G1"}},
         1234568,
         '1',
         1,
         10,
         {},
         false,
         {{grupo, QStringLiteral("Grupo no aceptado")}},
         1},
        {"group included by prefix",
         {{"Grupo", "G12"}},
         {{"GrupoIX", "I"}, {"Grupo", "G1"}},
         1234568,
         '1',
         1,
         10,
         {},
         true,
         {},
         1},
        {"not T.L.D.",
         {{"Situación", "XY"}},
         {{"TLD", "X"}},
         1234568,
         '1',
         1,
         10,
         {},
         false,
         {{QStringLiteral("El articulo no es T.L.D.\r\n(1234568)"), noAceptado}},
         1},
        {"T.L.D. situation BV", {{"Situación", "BV"}}, {{"TLD", "X"}}, 1234568, '1', 1, 10, {}, true, {}, 1},
        {"units over the limit",
         {{"Envases", 2}},
         {},
         1234568,
         '1',
         3,
         10,
         {},
         false,
         {{QStringLiteral("El máximo número de envases para este articulo es 2"), QStringLiteral("Error Envases")}},
         1},
        {"blank unit limit refuses",
         {{"Envases", eng::Value()}},
         {},
         1234568,
         '1',
         1,
         10,
         {},
         false,
         {{QStringLiteral("El máximo número de envases para este articulo es 0"), QStringLiteral("Error Envases")}},
         1},
        {"not billable to the health service",
         {{"Facturable", false}},
         {},
         1234568,
         '1',
         1,
         109,
         {},
         false,
         {{QStringLiteral("El articulo no es Facturable al S.N.S.\r\n(1234568)"), noAceptado}},
         1},
        {"mutual insurer skips the health-service test",
         {{"Facturable", false}},
         {},
         1234568,
         '1',
         1,
         110,
         {},
         true,
         {},
         1},
        {"withdrawn today",
         {{"Fecha retirada", hoy}},
         {},
         1234568,
         '1',
         1,
         10,
         {},
         false,
         {{QStringLiteral("El articulo ha dejado de ser Facturable al S.N.S.\r\n(1234568)"), noAceptado}},
         1},
        {"withdrawn tomorrow", {{"Fecha retirada", hoy.addDays(1)}}, {}, 1234568, '1', 1, 10, {}, true, {}, 1},
        {"price above the reference price",
         {{"PVP", C("10.5")}, {"PVPRef", C("10")}},
         {},
         1234568,
         '1',
         1,
         10,
         {},
         false,
         {{QStringLiteral("El Articulo (1234568) no es Facturable su PVP (10,5)\r\nSupera a su PVP de Referencia (10)"),
           noAceptado}},
         1},
        {"reference price 0 never refuses",
         {{"PVP", C("10.5")}, {"PVPRef", C("0")}},
         {},
         1234568,
         '1',
         1,
         10,
         {},
         true,
         {},
         1},
        {"four decimals in the price text",
         {{"PVP", C("1234.5678")}, {"PVPRef", C("1000.25")}},
         {},
         1234568,
         '1',
         1,
         10,
         {},
         false,
         {{QStringLiteral(
               "El Articulo (1234568) no es Facturable su PVP (1234,5678)\r\nSupera a su PVP de Referencia (1000,25)"),
           noAceptado}},
         1},
    };
    // n numbers the cases from 1, so case n gets article 4000000+n and type 2000+n: the first case
    // uses 4000001 and 2001.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nombre);
        const int codigoArt = 4000000 + ++n;
        Campos art = c.articulo;
        articulo(codigoArt, art);
        Campos t = c.tipo;
        tipo(2000 + n, t);
        situa(codigoArt, 2000 + n);
        TReceta r;
        // The record carries the case's code, which the messages print (1234568), not codigoArt,
        // the key under which the article row was made.
        r.Codigo = c.codigo;
        r.Clase = c.clase;
        r.Envases = c.envases;
        r.TipoReceta = c.tipoReceta;
        // Cleared first so that mensajes() holds only what this case shows; a case with an empty
        // list queues nothing.
        nrv::ModalScript::ClearShown();
        for (int a : c.respuestas)
            nrv::ModalScript::Queue(a);
        EXPECT_EQ(d->EsFacturable(r), c.resultado);
        EXPECT_EQ(mensajes(), c.mensajes);
        // After the unit-limit refusal Envases is 1 though 3 were asked. The out-of-range refusal
        // is the only message in its case and leaves the 3 untouched, though 3 units also exceed
        // that case's limit of 1.
        EXPECT_EQ(r.Envases, c.envasesDespues);
    }
}

// All three cases run against type 10, whose restrictions (family 1, included group "ZZ", T.L.D.
// "X") the earlier cases show refuse articles that do not meet them.
TEST_F(FacturableTest, SpecialCodes)
{
    // A special code is tested against its own catalogue row when the
    // catalogue holds it, else against blank catalogue fields.
    articulo(4000001, {{"Familia", 3}, {"PVP", C("20")}, {"PVPRef", C("10")}});
    // 5000123 has a catalogue row of family 3, so its case meets the age question; 5123456 has no
    // row.
    articulo(5000123, {{"Familia", 3}});
    tipo(10, {{"Familia", 1},
              {"CodigosEspeciales", "AB"},
              {"CodigosDispensables", "5"},
              {"GrupoIX", "I"},
              {"Grupo", "ZZ"},
              {"TLD", "X"}});
    struct Case {
        const char* nombre;
        int codigo;
        int envases;
        QList<int> respuestas;
        bool resultado;
        Mensajes mensajes;
    };
    // 5123456 bills with 2 units despite the type's restrictions, but with 3 units it is refused
    // with a limit of 2. 5000123, answered 7, gets the age question and the family refusal with
    // its own code in the text.
    const Case cases[] = {
        {"no catalogue row: no family, group, T.L.D. or price test", 5123456, 2, {}, true, {}},
        {"the special code's unit limit",
         5123456,
         3,
         {},
         false,
         {{QStringLiteral("El máximo número de envases para este articulo es 2"), QStringLiteral("Error Envases")}}},
        {"its own catalogue row asks the age question",
         5000123,
         1,
         {7},
         false,
         {{QStringLiteral("Revisar edad paciente menor de 75 años"), QStringLiteral("Edad Paciente")},
          {QStringLiteral("El articulo no es facturable en este grupo\r\n(5000123)"),
           QStringLiteral("Familia no aceptada")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nombre);
        // The previous line left another article current.
        ASSERT_TRUE(d->Nomenclator.findKey({4000001}));
        ASSERT_TRUE(d->TipoRec.findKey({10}));
        TReceta r;
        r.Clase = '5';
        r.Codigo = c.codigo;
        r.Envases = c.envases;
        r.TipoReceta = 10;
        // The record must count as special before the billing test; ASSERT ends the case
        // otherwise.
        ASSERT_TRUE(d->EsEspecial(r));
        nrv::ModalScript::ClearShown();
        for (int a : c.respuestas)
            nrv::ModalScript::Queue(a);
        // Unlike the first test, the units left in the record are not checked here.
        EXPECT_EQ(d->EsFacturable(r), c.resultado);
        EXPECT_EQ(mensajes(), c.mensajes);
    }
}

} // namespace
