// The field-name constants against the tables they are declared for: every
// constant names a field of its table's declared structure (spelt as
// declared), and the calculated ones a field of the module's tables.
#include "DatosFixture.h"

#include <vector>

namespace {

using datostest::DatosTest;

// Pairs a table file name, as passed to BuscaEstructura, with the constants that must name its
// fields.
struct CamposDe {
    const char* fichero;
    std::vector<eng::FieldName> campos;
};

// Collects the declared field names in declaration order.
QStringList nombres(const QList<eng::FieldDef>& defs)
{
    QStringList n;
    for (const eng::FieldDef& f : defs)
        n << f.name;
    return n;
}

// QStringList::contains matches case-sensitively by default, so a constant whose case differs from
// the declared field fails. EXPECT rather than ASSERT reports every missing constant by name, not
// only the first.
void esperaCampos(const QList<eng::FieldDef>& defs, const std::vector<eng::FieldName>& campos)
{
    const QStringList declarados = nombres(defs);
    for (const eng::FieldName& c : campos)
        EXPECT_TRUE(declarados.contains(QString(c))) << c.view().toString().toStdString();
}

TEST(CamposDeTablas, EveryConstantNamesADeclaredFieldOfItsTable)
{
    namespace c = campos;
    // The prescription line fields, then what each table adds.
    const std::vector<eng::FieldName> linea = {
        c::linea::TipoReceta, c::linea::Paquete,   c::linea::Orden,   c::linea::SOrden, c::linea::Codigo,
        c::linea::Nombre,     c::linea::Familia,   c::linea::PVP,     c::linea::PVPRef, c::linea::Cicero,
        c::linea::Envases,    c::linea::Situacion, c::linea::Entrega, c::linea::Aport,  c::linea::AportC,
        c::linea::Moneda,     c::linea::TAIR,      c::linea::NReceta, c::linea::PB,     c::linea::NumReceta};
    // Appends a table's own fields to the shared line fields, because recetas.DB and recetash.db
    // must each declare every prescription line field as well as their own.
    auto con = [&linea](std::initializer_list<eng::FieldName> propios) {
        std::vector<eng::FieldName> v = linea;
        v.insert(v.end(), propios);
        return v;
    };
    // The same list is checked against validarec.DB and validarecH.DB, so the two structures must
    // declare the same fields.
    const std::vector<eng::FieldName> valida = {
        c::valida::Receta,  c::valida::Presc,     c::valida::Gpresc, c::valida::Pvppresc, c::valida::Medica,
        c::valida::Gmedica, c::valida::Pvpmedica, c::valida::Fecha,  c::valida::Periodo,  c::valida::Valido};
    const CamposDe tablas[] = {
        {"recetas.DB", con({c::recetas::TSI})},
        {"recetash.db", con({c::recetash::Mes, c::recetash::Tsi})},
        {"nomenclator.DB",
         {c::nomenclator::Codigo, c::nomenclator::Nombre, c::nomenclator::Familia, c::nomenclator::Cicero,
          c::nomenclator::Grupo, c::nomenclator::PVP, c::nomenclator::PVPRef, c::nomenclator::Envases,
          c::nomenclator::Situacion, c::nomenclator::FechaBaja, c::nomenclator::Facturable,
          c::nomenclator::FechaRetirada, c::nomenclator::Estado, c::nomenclator::PVPB, c::nomenclator::PVPM}},
        {"nomenclatorb.db",
         {c::nomenclatorb::Rama, c::nomenclatorb::Codigo, c::nomenclatorb::PVP, c::nomenclatorb::PVPRef}},
        {"tiporec.db",
         {c::tiporec::TipoReceta,
          c::tiporec::Nombre,
          c::tiporec::Paquete,
          c::tiporec::PaqueteN,
          c::tiporec::Aport,
          c::tiporec::AportMax,
          c::tiporec::AportCicero,
          c::tiporec::AportCiceroMax,
          c::tiporec::Entrega,
          c::tiporec::Incompleto,
          c::tiporec::CodigosDispensables,
          c::tiporec::Familia,
          c::tiporec::GrupoIX,
          c::tiporec::Grupo,
          c::tiporec::TLD,
          c::tiporec::CodigosEspeciales,
          c::tiporec::PVPRef,
          c::tiporec::Rama,
          c::tiporec::SNTSI,
          c::tiporec::SnPB,
          c::tiporec::SnNumRec,
          c::tiporec::SnExento}},
        {"Tsi.db", {c::tsi::Codigo, c::tsi::Clave, c::tsi::Aporta}},
        {"campos.db",
         {c::camposd::Impreso, c::camposd::IdCampo, c::camposd::Entrega, c::camposd::Campo, c::camposd::Valor}},
        {"tipos.db", {c::tiposd::Impreso, c::tiposd::IdCampo, c::tiposd::Tipo}},
        {"validarec.DB", valida},
        {"validarecH.DB", valida},
        {"tvalida.DB", {c::tvalida::Presc, c::tvalida::Cagru, c::tvalida::Nagru, c::tvalida::CN, c::tvalida::PVP}},
        {"trapdt.dbf", {c::trapdt::tr, c::trapdt::concepto}},
        {"concepto.dbf",
         {c::concepto::clave, c::concepto::entidad, c::concepto::orden, c::concepto::descripcio, c::concepto::trs}},
        {"entidades.dbf", {c::entidades::entidad, c::entidades::descripcio}},
        {"traconce.DB", {c::traconce::tr, c::traconce::claveconce, c::traconce::grupo}},
        {"grupo.DB", {c::grupo::IDGRUPO, c::grupo::Descripcion}},
        {"nomendes.DB", {c::nomendes::codigo, c::nomendes::huerfano}},
    };
    for (const CamposDe& t : tablas) {
        SCOPED_TRACE(t.fichero);
        // ASSERT_NE ends the whole test at the first file that has no declared structure;
        // SCOPED_TRACE names that file in the failure.
        const TEstructura* e = BuscaEstructura(QString::fromLatin1(t.fichero));
        ASSERT_NE(e, nullptr);
        esperaCampos(e->desc.fields, t.campos);
    }
}

TEST_F(DatosTest, TheDeliveryRecordConstantsNameFieldsOfTheRecord)
{
    namespace e = campos::entrega;
    // The delivery record has no entry among the declared structures, so its fields are taken from
    // the in-memory table that CreaEntrega builds.
    eng::MemTable mt;
    d->CreaEntrega(mt);
    esperaCampos(mt.fieldDefs(), {e::N_Farmacia, e::Licenciado, e::Mes, e::Entrega, e::Nif, e::Nombre, e::Domicilio,
                                  e::Localidad, e::CODIGOPOS});
}

TEST_F(DatosTest, TheCalculatedFieldConstantsNameFieldsOfTheModuleTables)
{
    namespace k = campos::calculado;
    // Codigo7 must be a calculated field in all three tables; T is checked in Recetas only.
    const std::pair<eng::Table*, eng::FieldName> casos[] = {
        {&d->Recetas, k::Codigo7}, {&d->Recetas, k::T}, {&d->RecetasH, k::Codigo7}, {&d->Nomenclator, k::Codigo7}};
    for (const auto& [tabla, campo] : casos) {
        SCOPED_TRACE(campo.view().toString().toStdString());
        // The field must exist, be calculated, and carry exactly the constant's text as its name.
        const eng::Field* f = tabla->findField(campo);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->isCalculated());
        EXPECT_EQ(f->name(), QString(campo));
    }
}

} // namespace
