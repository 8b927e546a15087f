// The formulation module's field-name constants against what they name:
// every constant is a field of each table (or in-memory composition) it is
// declared for, spelt as declared.
#include "formulation/DatosFM.h"
#include "formulation/EstructurasFM.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Collects the names the structure declares, then expects each constant to be among them. The
// check runs one way only, so a declared field with no constant is not reported. A failure prints
// the missing constant's text.
void esperaCampos(const QList<eng::FieldDef>& defs, const std::vector<eng::FieldName>& campos)
{
    QStringList declarados;
    for (const eng::FieldDef& f : defs)
        declarados << f.name;
    for (const eng::FieldName& c : campos)
        EXPECT_TRUE(declarados.contains(QString(c))) << c.view().toString().toStdString();
}

// Pairs each of the six table files with the constants expected in its structure. The first family
// and its second-family twin ("SS") share the lists for formulas and formula components.
TEST(CamposFM, EveryConstantNamesADeclaredFieldOfItsTables)
{
    namespace c = campos;
    const std::vector<eng::FieldName> formulas = {c::formulas::IdFormula, c::formulas::Nombre,   c::formulas::Grupo,
                                                  c::formulas::Cantidad,  c::formulas::Unidades, c::formulas::Precio,
                                                  c::formulas::Envase,    c::formulas::PA,       c::formulas::Seguro,
                                                  c::formulas::Caducidad, c::formulas::KeyAyuda};
    const std::vector<eng::FieldName> componentes = {
        c::componentes::IdComponente, c::componentes::Nombre, c::componentes::Precio,    c::componentes::Envase,
        c::componentes::PA,           c::componentes::Seguro, c::componentes::Caducidad, c::componentes::KeyAyuda};
    const std::vector<eng::FieldName> forcom = {
        c::forcom::IdFormula, c::forcom::IdTipo,   c::forcom::IdTFormula, c::forcom::IdTComponente,
        c::forcom::Cantidad,  c::forcom::Unidades, c::forcom::CSP};
    // The second-family catalogue is checked for everything the first-family one has, plus Via.
    std::vector<eng::FieldName> componentesSS = componentes;
    componentesSS.push_back(c::componentes::Via);
    const std::pair<const char*, const std::vector<eng::FieldName>*> tablas[] = {
        {"Formulas.db", &formulas},   {"Componentes.db", &componentes},     {"Forcom.db", &forcom},
        {"FormulasSS.db", &formulas}, {"ComponentesSS.db", &componentesSS}, {"ForcomSS.db", &forcom}};
    // The table below must have as many entries as EstructurasFM has structures, so adding a
    // structure without listing its constants fails here.
    ASSERT_EQ(std::size(tablas), std::size_t(fm::EstructurasFM().size()));
    for (const auto& [fichero, campos] : tablas) {
        SCOPED_TRACE(fichero);
        // Looks the structure up by its file name, with the C string read as Latin-1.
        const auto e = std::find_if(fm::EstructurasFM().begin(), fm::EstructurasFM().end(),
                                    [&](const TEstructura& t) { return t.fichero == QString::fromLatin1(fichero); });
        // An unlisted file name stops the test here rather than dereferencing end().
        ASSERT_NE(e, fm::EstructurasFM().end());
        esperaCampos(e->desc.fields, *campos);
    }
}

// Builds the data module with no owner and checks the same constants against both in-memory
// compositions, MForCom and MForComSS.
TEST(CamposFM, TheCompositionConstantsNameFieldsOfBothWorkingCompositions)
{
    namespace m = campos::memoria;
    fm::TDatosFM datos(nullptr);
    for (eng::MemTable* t : {&datos.MForCom, &datos.MForComSS}) {
        SCOPED_TRACE(t->tableName.toStdString());
        for (const eng::FieldName& n :
             {m::IdTIpo, m::IdPA, m::Nombre, m::Precio, m::Envase, m::Valor, m::ValorN, m::CSP, m::Unidad, m::Importe,
              m::PA, m::Seguro, m::Caducidad, m::KeyAyuda, m::Cantidad}) {
            const eng::Field* f = t->findField(n);
            // The assertion returns from the whole test, so one missing field hides any later
            // ones.
            ASSERT_NE(f, nullptr) << n.view().toString().toStdString();
            // The field must be found, and its own name must also equal the constant exactly as
            // spelt.
            EXPECT_EQ(f->name(), QString(n));
        }
        // In both compositions Cantidad is a calculated field, not a stored one.
        EXPECT_TRUE(t->findField(m::Cantidad)->isCalculated());
    }
}

} // namespace
