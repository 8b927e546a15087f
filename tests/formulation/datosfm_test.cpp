/*
 * Tests TDatosFM, the formulation data module. It covers the container rules read at creation and
 * the connection, which rebuilds the name index, merges a pending compo.db update and fails with
 * one dialog. It also covers catalogue searches, UltimoCompUser, storing, loading, replacing and
 * deleting formulas in a transaction, the working rows and the second ("SS") family of tables. The
 * fixture creates the tables through its own Puesto connection, crea_, so tests can seed, break
 * and inspect files apart from the module. ini() and antesDeConectar() are hooks that subclasses
 * override to change the settings or the data before the module is built.
 */
#include "Filas.h"
#include "Imprime.h"
#include "formulation/ConfigFM.h"
#include "formulation/DatosFM.h"
#include "formulation/EstructurasFM.h"
#include "platform/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/Format.h"
#include "platform/Text1252.h"
#include "tests/support/Paradox.h"
#include "tests/support/Puesto.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace fm;
using eng::Value;

namespace {

// One catalogue row; precio is decimal text, parsed as currency so the stored amount is exact.
struct Comp {
    int id;
    QString nombre;
    const char* precio;
    QString envase;
    bool pa;
    bool seguro;
    int caducidad;
};

class DatosFMTest : public nrvtest::EnvTest {
public:
    nrvtest::TempEnv& entorno() { return env; }
    // The order matters: the settings and tables must exist before TDatosFM is built, because
    // creation already reads the container rules.
    void SetUp() override
    {
        nrv::ModalScript::SetResponder([](const nrv::ModalRequest&) { return nrv::ModalAnswer{1, {}}; });
        DirDatos = env.dataDir();
        env.writeFile(QStringLiteral("nrvfm.ini"), nrv::toCp1252(ini()));
        IniciaConfigFM();
        crea_ = std::make_unique<nrvtest::Puesto>(env.dataDir(), QStringLiteral("Crea"));
        CreaTablasFM(*crea_->db);
        antesDeConectar();
        // Built with no owner and deleted first in TearDown, before the creating connection and
        // the settings are released.
        d = new TDatosFM(nullptr);
        d->AfterConstruction();
    }
    void TearDown() override
    {
        delete d;
        crea_.reset();
        FinalizaConfigFM();
        nrv::ModalScript::Reset();
    }
    virtual QString ini() const
    {
        // Two container rules; FormatoPrecio ",0.0000" is why a price of 0.5 later displays as
        // "0,5000".
        return QStringLiteral("[Formulacion]\r\nFormatoUnidad=,0.00\r\nFormatoPrecio=,0.0000\r\n"
                              "[Envase]\r\n1=0,50,0.30,0.4,0.5,0.6\r\n2=51,100,1,2,3,4\r\n");
    }
    virtual void antesDeConectar() {}

    // Works on any table with the catalogue's columns: the module's catalogue, a separate handle
    // on it, or a compo.db update.
    void componente(eng::Table& t, const Comp& c)
    {
        t.append();
        t.field(QStringLiteral("IdComponente")).set(c.id);
        t.field(QStringLiteral("Nombre")).set(c.nombre);
        t.field(QStringLiteral("Precio")).set(nrv::Currency::parseDecimal(QString::fromUtf8(c.precio)));
        t.field(QStringLiteral("Envase")).set(c.envase);
        t.field(QStringLiteral("PA")).set(c.pa);
        t.field(QStringLiteral("Seguro")).set(c.seguro);
        t.field(QStringLiteral("Caducidad")).set(c.caducidad);
        t.post();
    }
    // A working row of MForCom.
    void linea(TTipo tipo, int id, const QString& nombre, const char* cantidad)
    {
        TComponente c;
        c.Tipo = tipo;
        c.Id = id;
        c.Nombre = nombre;
        c.Cantidad.Asigna(QString::fromUtf8(cantidad));
        d->MForCom.append();
        d->CompAMForCom(c);
        d->MForCom.post();
    }
    // Every field but the name is fixed, so a load after a store can compare each field with the
    // original.
    static std::unique_ptr<TFormula> formula(const QString& nombre)
    {
        auto p = std::make_unique<TFormula>();
        TFormula& f = *p;
        f.Nombre = nombre;
        f.Grupo = QStringLiteral("B");
        f.Precio = nrv::Currency::parseDecimal(QStringLiteral("12.3456"));
        f.Envase = QStringLiteral("O");
        f.Cantidad.Valor = 150;
        f.Cantidad.Unidad = ucc;
        f.PAFormula = true;
        f.SeguroFormula = false;
        f.CaducidadFormula = 90;
        return p;
    }
    // Reads through crea_'s connection, one string per row with its fields joined by '|'.
    QStringList filas(const QString& tabla, const QStringList& campos)
    {
        return fmtest::filasDe(*crea_->db, tabla, campos);
    }
    static QStringList mensajes()
    {
        QStringList out;
        for (const auto& r : nrv::ModalScript::Shown())
            out << r.text;
        return out;
    }

    TDatosFM* d = nullptr;
    std::unique_ptr<nrvtest::Puesto> crea_;
};

TEST_F(DatosFMTest, ContainerRulesAreReadAtCreation)
{
    // "1=0,50,0.30,0.4,0.5,0.6" gives Min 0, Max 50 and P0 0.3; the second rule ends with POX 4.
    ASSERT_EQ(d->ReglasEnvase.size(), 2u);
    EXPECT_EQ(d->ReglasEnvase[0].Max, 50);
    EXPECT_DOUBLE_EQ(d->ReglasEnvase[0].P0, 0.3);
    EXPECT_EQ(d->ReglasEnvase[1].Min, 51);
    EXPECT_DOUBLE_EQ(d->ReglasEnvase[1].POX, 4);
    // The rules are ready without a connection, but CompruebaBD stays false until ConectaBD.
    EXPECT_FALSE(d->CompruebaBD());
}

class DatosFMReglaMala : public DatosFMTest {
    QString ini() const override
    {
        // Rule 2 has only its two bounds, while rule 3 is complete.
        return QStringLiteral("[Envase]\r\n1=0,50,0.30,0.4,0.5,0.6\r\n2=51,100\r\n3=101,200,1,2,3,4\r\n");
    }
};

// Reading stops at the bad line: rule 1 stays, the valid rule 3 is lost, and one error box lists
// the bad line's fields, each followed by CRLF.
TEST_F(DatosFMReglaMala, BadLineIsReportedAndTheRulesBeforeItStay)
{
    ASSERT_EQ(d->ReglasEnvase.size(), 1u);
    EXPECT_EQ(d->ReglasEnvase[0].Max, 50);
    const auto& shown = nrv::ModalScript::Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, nrv::ModalKind::ErrorBox);
    EXPECT_EQ(shown[0].text, QStringLiteral("Regla de envase erronea: 51\r\n100\r\n"));
}

// After connecting, Componentes carries a case-insensitive "IDX Nombre" and nothing is reported.
TEST_F(DatosFMTest, ConnectionRebuildsTheNameIndex)
{
    d->ConectaBD();
    ASSERT_TRUE(d->CompruebaBD());
    EXPECT_TRUE(mensajes().isEmpty()) << mensajes().join(u'/').toStdString();
    bool hay = false;
    for (const auto& i : d->Componentes->indexDefs())
        hay = hay || (i.name == QStringLiteral("IDX Nombre") && i.caseInsens);
    EXPECT_TRUE(hay);
    // A second connection starts from scratch; the working rows stay.
    linea(ttComponente, 1, QStringLiteral("X"), "1 g");
    d->ConectaBD();
    EXPECT_EQ(d->MForCom.recordCount(), 1);
    EXPECT_TRUE(d->CompruebaBD());
    EXPECT_TRUE(d->Componentes->active());
}

// Each case rebuilds every table from EstructurasFM and then breaks one thing. ConectaBD must
// throw and show exactly one message: the prefix plus some detail.
TEST_F(DatosFMTest, ConnectionFailures)
{
    struct Case {
        const char* name;
        std::function<void(DatosFMTest&)> prepara;
        QString prefijo;
    };
    const Case cases[] = {
        {"missing name index",
         [](DatosFMTest& t) {
             eng::Table c(*t.crea_->db, QStringLiteral("Componentes.db"));
             // The exclusive open is what allows the index to be deleted.
             c.setExclusive(true);
             c.open();
             c.deleteIndex(QStringLiteral("IDX Nombre"));
         },
         QStringLiteral("Error conectando a lasBD Formulacion: ")},
        {"missing table", [](DatosFMTest& t) { QFile::remove(t.entorno().path(QStringLiteral("FormulasSS.db"))); },
         QStringLiteral("Error conectando a lasBD Formulacion: ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh data directory each time.
        for (const TEstructura& e : EstructurasFM())
            QFile::remove(env.path(e.fichero));
        CreaTablasFM(*crea_->db);
        c.prepara(*this);
        nrv::ModalScript::ClearShown();
        EXPECT_ANY_THROW(d->ConectaBD());
        ASSERT_EQ(mensajes().size(), 1);
        EXPECT_TRUE(mensajes()[0].startsWith(c.prefijo)) << mensajes()[0].toStdString();
        EXPECT_GT(mensajes()[0].size(), c.prefijo.size());
    }
}

// An open handle held by the other connection makes the connection fail; once it is closed, a
// second attempt succeeds silently.
TEST_F(DatosFMTest, AnotherWorkstationHoldingTheCatalogueMakesTheConnectionFail)
{
    eng::Table otro(*crea_->db, QStringLiteral("Componentes.db"));
    otro.open();
    EXPECT_ANY_THROW(d->ConectaBD());
    ASSERT_EQ(mensajes().size(), 1);
    EXPECT_TRUE(mensajes()[0].startsWith(QStringLiteral("Error conectando a lasBD Formulacion: ")));
    otro.close();
    nrv::ModalScript::ClearShown();
    d->ConectaBD();
    EXPECT_TRUE(mensajes().isEmpty());
}

// The result is the highest IdComponente, but never below 900000: adding 5 or 900000 gives 900000,
// 900123 raises it, and a later 7 does not lower it.
TEST_F(DatosFMTest, UltimoCompUser)
{
    d->ConectaBD();
    struct Case {
        int añade; // 0: nothing
        int esperado;
    };
    const Case cases[] = {{0, 900000}, {5, 900000}, {900000, 900000}, {900123, 900123}, {7, 900123}};
    eng::TableState vista;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.añade);
        if (c.añade)
            componente(*d->Componentes, {c.añade, QStringLiteral("C%1").arg(c.añade), "1", {}, true, true, 0});
        d->BuscaComponente(vista, QStringLiteral("C"));
        // The current name before the call, to check that UltimoCompUser puts the cursor back.
        const QString antes =
            d->Componentes->isEmpty() ? QString() : d->Componentes->field(QStringLiteral("Nombre")).asString();
        EXPECT_EQ(d->UltimoCompUser(), c.esperado);
        EXPECT_EQ(d->Componentes->indexName(), QStringLiteral("IDX Nombre"));
        if (!antes.isEmpty()) {
            EXPECT_EQ(d->Componentes->field(QStringLiteral("Nombre")).asString(), antes);
        }
    }
    // A filter that hides the highest id does not hide it here, and stays.
    const QString filtro = QStringLiteral("IdComponente< 900100");
    // The filter goes through the view, so release() can remove it again.
    vista.filter(filtro);
    // The highest id is still found past a filter that hides it, and the filter, the filtered
    // state and the search's index stay in place.
    EXPECT_EQ(d->UltimoCompUser(), 900123);
    EXPECT_EQ(d->Componentes->filter(), filtro);
    EXPECT_TRUE(d->Componentes->filtered());
    EXPECT_EQ(d->Componentes->indexName(), QStringLiteral("IDX Nombre"));
    // Releasing the view restores the index and filter that the table had before the first search.
    vista.release();
    EXPECT_EQ(d->Componentes->indexName(), QString()) << "the search's index put back";
    EXPECT_FALSE(d->Componentes->filtered());
}

// A search by id finds that id or the next higher one (124 finds 200). A search by text is
// case-insensitive and stops at the first name not below it in index order, so "c" passes "BORAX"
// and lands on "ZINC".
TEST_F(DatosFMTest, SearchesInTheCatalogue)
{
    d->ConectaBD();
    for (const Comp& c : {Comp{123, QStringLiteral("ZINC"), "1", {}, true, true, 0},
                          Comp{200, QStringLiteral("aspirina"), "1", {}, true, true, 0},
                          Comp{300, QStringLiteral("BORAX"), "1", {}, true, true, 0}})
        componente(*d->Componentes, c);
    struct Case {
        QString texto;
        int id; // 0: search by text
        int encontrado;
    };
    const Case cases[] = {{{}, 123, 123},
                          {{}, 124, 200},
                          {QStringLiteral("ASPIRINA"), 0, 200},
                          {QStringLiteral("B"), 0, 300},
                          {QStringLiteral("c"), 0, 123}};
    eng::TableState vista;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texto.toStdString() + std::to_string(c.id));
        if (c.id)
            d->BuscaComponente(vista, c.id);
        else
            d->BuscaComponente(vista, c.texto);
        EXPECT_EQ(d->Componentes->field(QStringLiteral("IdComponente")).asInteger(), c.encontrado);
    }
}

TEST_F(DatosFMTest, FormulaStoreLoadReplaceDelete)
{
    d->ConectaBD();
    componente(*d->Componentes, {10, QStringLiteral("VASELINA"), "0.02", QStringLiteral("O"), false, true, 0});
    componente(*d->Componentes, {11, QStringLiteral("ACIDO"), "1.5", QStringLiteral("X"), true, true, 30});
    // Reopened so the query sees the two components just added.
    d->QForCom->close();
    d->QForCom->open();

    // A base formula, then one that uses it as a line.
    linea(ttComponente, 10, QStringLiteral("VASELINA"), "csp 100 g");
    linea(ttComponente, 11, QStringLiteral("ACIDO"), "5 %");
    const auto basePtr = formula(QStringLiteral("Pomada base"));
    const TFormula& base = *basePtr;
    // The working rows become the formula's lines; the Formulas cursor is left on the new record,
    // and its id is read from there.
    d->AgregaFormula(base);
    const int idBase = d->Formulas->field(QStringLiteral("IdFormula")).asInteger();
    // Emptied so the second formula gets only its own lines.
    d->MForCom.emptyTable();
    linea(ttFormula, idBase, QStringLiteral("Pomada base"), "50 g");
    linea(ttComponente, 11, QStringLiteral("ACIDO"), "2 g");
    d->AgregaFormula(*formula(QStringLiteral("Compuesta")));
    const int idCompuesta = d->Formulas->field(QStringLiteral("IdFormula")).asInteger();
    EXPECT_TRUE(mensajes().isEmpty()) << mensajes().join(u'/').toStdString();

    const QStringList campos{QStringLiteral("IdFormula"),  QStringLiteral("IdTipo"),
                             QStringLiteral("IdTFormula"), QStringLiteral("IdTComponente"),
                             QStringLiteral("Cantidad"),   QStringLiteral("Unidades"),
                             QStringLiteral("CSP")};
    // Formats one expected Forcom row: IdTipo 0 is a component line with IdTComponente set, and 1
    // is a formula line with IdTFormula set.
    auto l = [](int f, int tipo, int tf, int tc, const char* cant, TUnidades u, bool csp) {
        return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
            .arg(f)
            .arg(tipo)
            .arg(tf)
            .arg(tc)
            .arg(QString::fromUtf8(cant))
            .arg(int(u))
            .arg(csp ? QStringLiteral("True") : QStringLiteral("False"));
    };
    const QStringList lineas = filas(QStringLiteral("Forcom.db"), campos);
    // "csp 100 g" is stored as 100 with CSP True, and "5 %" as 5 in uporc.
    EXPECT_EQ(lineas,
              (QStringList{l(idBase, 0, 0, 10, "100", ug, true), l(idBase, 0, 0, 11, "5", uporc, false),
                           l(idCompuesta, 0, 0, 11, "2", ug, false), l(idCompuesta, 1, idBase, 0, "50", ug, false)}))
        << lineas.join(u'\n').toStdString();

    // Load back: the record and the composition query.
    TFormula leida;
    // The name matches regardless of case but must match in full, so "Pomada" alone finds nothing.
    ASSERT_TRUE(d->BuscaFormula(*formula(QStringLiteral("POMADA BASE"))));
    d->TablaAFormula(leida);
    EXPECT_EQ(leida.Id, idBase);
    EXPECT_EQ(leida.Nombre, base.Nombre);
    EXPECT_EQ(leida.Grupo, base.Grupo);
    EXPECT_EQ(leida.Precio, base.Precio);
    EXPECT_EQ(leida.Envase, base.Envase);
    EXPECT_EQ(leida.Cantidad.Valor, base.Cantidad.Valor);
    EXPECT_EQ(leida.Cantidad.Unidad, base.Cantidad.Unidad);
    EXPECT_EQ(leida.PAFormula, base.PAFormula);
    EXPECT_EQ(leida.SeguroFormula, base.SeguroFormula);
    EXPECT_EQ(leida.CaducidadFormula, base.CaducidadFormula);
    EXPECT_FALSE(d->BuscaFormula(*formula(QStringLiteral("Pomada"))));

    d->QComponentes->close();
    // For a formula line, IdPA is the formula's id and Precio is the formula's own price;
    // SCantidad is formatted like "2,00 g".
    d->QComponentes->setParam(QStringLiteral("IdFormula"), idCompuesta);
    d->QComponentes->open();
    QStringList comp;
    for (d->QComponentes->first(); !d->QComponentes->eof(); d->QComponentes->next())
        comp << d->QComponentes->field(QStringLiteral("Nombre")).asString() + u'|' +
                    d->QComponentes->field(QStringLiteral("Tipo")).displayText() + u'|' +
                    d->QComponentes->field(QStringLiteral("IdPA")).asString() + u'|' +
                    d->QComponentes->field(QStringLiteral("Precio")).asCurrency().toPlainString() + u'|' +
                    d->QComponentes->field(QStringLiteral("SCantidad")).asString();
    EXPECT_EQ(comp, (QStringList{QStringLiteral("ACIDO|Comp|11|1.5|2,00 g"),
                                 QStringLiteral("Pomada base|Form|%1|12.3456|50,00 g").arg(idBase)}));

    // Replace the base: new id, same name, and the compound formula follows it.
    ASSERT_TRUE(d->BuscaFormula(base));
    d->MForCom.emptyTable();
    linea(ttComponente, 10, QStringLiteral("VASELINA"), "csp 200 g");
    d->SustituyeFormula(base);
    const int idNuevo = d->Formulas->field(QStringLiteral("IdFormula")).asInteger();
    EXPECT_NE(idNuevo, idBase);
    EXPECT_EQ(d->Formulas->field(QStringLiteral("Nombre")).asString(), base.Nombre);
    EXPECT_EQ(filas(QStringLiteral("Forcom.db"), campos),
              (QStringList{l(idCompuesta, 0, 0, 11, "2", ug, false), l(idCompuesta, 1, idNuevo, 0, "50", ug, false),
                           l(idNuevo, 0, 0, 10, "200", ug, true)}));
    EXPECT_TRUE(d->EstaEnFormula(ttFormula, idNuevo));
    EXPECT_FALSE(d->EstaEnFormula(ttFormula, idBase));

    // Delete the compound formula and its lines.
    ASSERT_TRUE(d->BuscaFormula(*formula(QStringLiteral("compuesta"))));
    // Only the current formula and its lines go; the base formula and its line stay.
    d->BorraFormula();
    EXPECT_EQ(filas(QStringLiteral("Forcom.db"), campos), QStringList{l(idNuevo, 0, 0, 10, "200", ug, true)});
    EXPECT_EQ(filas(QStringLiteral("Formulas.db"), {QStringLiteral("Nombre")}), QStringList{base.Nombre});
    EXPECT_TRUE(mensajes().isEmpty()) << mensajes().join(u'/').toStdString();
}

TEST_F(DatosFMTest, FailedStoresRollBackWithTheirMessage)
{
    d->ConectaBD();
    componente(*d->Componentes, {10, QStringLiteral("VASELINA"), "1", {}, true, true, 0});
    linea(ttComponente, 10, QStringLiteral("VASELINA"), "10 g");
    d->AgregaFormula(*formula(QStringLiteral("Buena")));
    const QStringList antes =
        filas(QStringLiteral("Forcom.db"), {QStringLiteral("IdFormula"), QStringLiteral("IdTComponente")});
    // A second row for component 10 is what makes both operations fail.
    linea(ttComponente, 10, QStringLiteral("VASELINA"), "20 g"); // the same component twice
    struct Case {
        const char* name;
        std::function<void(TDatosFM&)> op;
        QString mensaje;
    };
    const Case cases[] = {
        {"store", [](TDatosFM& m) { m.AgregaFormula(*formula(QStringLiteral("Mala"))); },
         QStringLiteral("Error agregando formula: ")},
        {"replace",
         [](TDatosFM& m) {
             // Places the cursor on "Buena" so there is a current formula to replace.
             m.BuscaFormula(*formula(QStringLiteral("Buena")));
             m.SustituyeFormula(*formula(QStringLiteral("Buena")));
         },
         QStringLiteral("Error sustituyendo formula: ")},
    };
    // The transaction is over while the message waits: no lock of it is held.
    QList<bool> enTransaccion;
    // Records whether a transaction is open at the moment each dialog appears.
    nrv::ModalScript::SetResponder([&](const nrv::ModalRequest&) {
        enTransaccion << d->BDDFormulario->inTransaction();
        return nrv::ModalAnswer{1, {}};
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nrv::ModalScript::ClearShown();
        enTransaccion.clear();
        EXPECT_ANY_THROW(c.op(*d));
        // Exactly one dialog, shown after the rollback, with both tables as they were before.
        EXPECT_EQ(enTransaccion, QList<bool>{false});
        ASSERT_EQ(mensajes().size(), 1) << mensajes().join(u'/').toStdString();
        EXPECT_TRUE(mensajes()[0].startsWith(c.mensaje)) << mensajes()[0].toStdString();
        EXPECT_EQ(nrv::ModalScript::Shown()[0].icon, nrv::ModalIcon::Error);
        EXPECT_FALSE(d->BDDFormulario->inTransaction());
        EXPECT_EQ(filas(QStringLiteral("Formulas.db"), {QStringLiteral("Nombre")}),
                  QStringList{QStringLiteral("Buena")});
        EXPECT_EQ(filas(QStringLiteral("Forcom.db"), {QStringLiteral("IdFormula"), QStringLiteral("IdTComponente")}),
                  antes);
    }
    // Inside a caller's transaction: no message, the caller rolls back.
    nrv::ModalScript::ClearShown();
    // With the caller's transaction open, the error is only thrown, and the transaction is left
    // for the caller to end.
    d->BDDFormulario->startTransaction();
    EXPECT_ANY_THROW(d->AgregaFormula(*formula(QStringLiteral("Mala"))));
    EXPECT_TRUE(mensajes().isEmpty());
    EXPECT_TRUE(d->BDDFormulario->inTransaction());
    d->BDDFormulario->rollback();
    // Deleting with no formula at all.
    d->Formulas->first();
    // Deletes "Buena", the only formula, so the next delete has nothing to act on.
    d->BorraFormula();
    EXPECT_TRUE(d->Formulas->isEmpty());
    nrv::ModalScript::ClearShown();
    EXPECT_ANY_THROW(d->BorraFormula());
    ASSERT_EQ(mensajes().size(), 1);
    EXPECT_TRUE(mensajes()[0].startsWith(QStringLiteral("Error borrando formula: ")));
}

// Rows are written straight into both line tables. Only Forcom.db is searched, and the line type
// must match: id 7 counts as a formula but not as a component, and the ForcomSS ids 8 and 9 are
// never found.
TEST_F(DatosFMTest, EstaEnFormulaSearchesTheFirstFamilyOnly)
{
    d->ConectaBD();
    auto linea1 = [](eng::Table& t, int f, int tipo, int tf, int tc) {
        t.append();
        t.field(QStringLiteral("IdFormula")).set(f);
        t.field(QStringLiteral("IdTipo")).set(tipo);
        t.field(QStringLiteral("IdTFormula")).set(tf);
        t.field(QStringLiteral("IdTComponente")).set(tc);
        t.post();
    };
    {
        eng::Table fc(*crea_->db, QStringLiteral("Forcom.db"));
        fc.open();
        linea1(fc, 1, 1, 7, 0);
        linea1(fc, 1, 0, 0, 5);
        eng::Table ss(*crea_->db, QStringLiteral("ForcomSS.db"));
        ss.open();
        linea1(ss, 1, 0, 0, 9);
        linea1(ss, 1, 1, 8, 0);
    }
    struct Case {
        TTipo tipo;
        int id;
        bool esperado;
    };
    const Case cases[] = {{ttFormula, 7, true},    {ttComponente, 7, false}, {ttComponente, 5, true},
                          {ttFormula, 5, false},   {ttComponente, 9, false}, {ttFormula, 8, false},
                          {ttComponente, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tipo) + "/" + std::to_string(c.id));
        EXPECT_EQ(d->EstaEnFormula(c.tipo, c.id), c.esperado);
        // The helper table used for the search is closed again after every call.
        EXPECT_FALSE(d->ForCom1->active());
    }
}

TEST_F(DatosFMTest, WorkingRowsAndChooserTexts)
{
    d->ConectaBD();
    componente(*d->Componentes, {42, QStringLiteral("ALCOHOL"), "0.5", QStringLiteral("X"), true, false, 60});
    TComponente c;
    c.Tipo = ttComponente;
    c.Id = 42;
    c.Nombre = QStringLiteral("ALCOHOL");
    c.Precio = nrv::Currency::parseDecimal(QStringLiteral("0.5"));
    c.Envase = QStringLiteral("X");
    c.PA = true;
    c.Caducidad = 60;
    c.KeyAyuda = QStringLiteral("clave");
    c.Importe = nrv::Currency::fromUnits(25);
    // "csp 1,5 l" sets CSP, the value 1.5 and the unit ul, which CompAMForCom writes as "CSP 1,50
    // l".
    ASSERT_TRUE(c.Cantidad.Asigna(QStringLiteral("csp 1,5 l")));
    d->MForCom.append();
    d->CompAMForCom(c);
    d->MForCom.post();
    EXPECT_EQ(d->MForCom.field(QStringLiteral("Cantidad")).asString(), QStringLiteral("CSP 1,50 l"));
    EXPECT_EQ(d->MForCom.field(QStringLiteral("ValorN")).asCurrency(), nrv::Currency::fromUnits(1500));
    EXPECT_EQ(d->MForCom.field(QStringLiteral("Precio")).displayText(), QStringLiteral("0,5000"));
    TComponente b;
    b.Cantidad.ValorN = 99;
    d->MForComAComp(b);
    EXPECT_EQ(b.Id, 42);
    EXPECT_EQ(b.Nombre, c.Nombre);
    EXPECT_EQ(b.Precio, c.Precio);
    EXPECT_EQ(b.Envase, c.Envase);
    EXPECT_DOUBLE_EQ(b.Cantidad.Valor, 1.5);
    // MForComAComp copies everything back except ValorN, which keeps the 99 set before.
    EXPECT_EQ(b.Cantidad.ValorN, 99); // not transferred back
    EXPECT_TRUE(b.Cantidad.CSP);
    EXPECT_EQ(b.Cantidad.Unidad, ul);
    EXPECT_EQ(b.Importe, c.Importe);
    EXPECT_EQ(b.Caducidad, 60);
    EXPECT_EQ(b.KeyAyuda, c.KeyAyuda);

    d->MForCom.emptyTable();
    linea(ttComponente, 42, QStringLiteral("ALCOHOL"), "10 g");
    d->AgregaFormula(*formula(QStringLiteral("Tintura")));
    d->QForCom->close();
    d->QForCom->open();
    QStringList filas;
    for (d->QForCom->first(); !d->QForCom->eof(); d->QForCom->next())
        filas << d->QForCom->field(QStringLiteral("Ident")).asString() + u'|' +
                     d->QForCom->field(QStringLiteral("Nombre")).asString() + u'|' +
                     d->QForCom->field(QStringLiteral("Tipo")).displayText() + u'|' +
                     d->QForCom->field(QStringLiteral("PA")).asString();
    // Component rows show their id as Ident and formula rows show "---"; Tipo reads "Comp" or
    // "Form".
    EXPECT_EQ(filas, (QStringList{QStringLiteral("42|ALCOHOL|Comp|True"), QStringLiteral("---|Tintura|Form|True")}));
    // The chooser's detail tables follow its current row.
    d->QForCom->first();
    TComponente r;
    d->RellenaComponente(42, ttComponente, r);
    EXPECT_EQ(r.Nombre, QStringLiteral("ALCOHOL"));
    EXPECT_EQ(r.Caducidad, 60);
    d->QForCom->next();
    // For the formula row, IdPA carries the formula id that RellenaComponente needs.
    d->RellenaComponente(d->QForCom->field(QStringLiteral("IdPA")).asInteger(), ttFormula, r);
    EXPECT_EQ(r.Nombre, QStringLiteral("Tintura"));
    EXPECT_EQ(r.Tipo, ttFormula);
}

// Logical columns of the formulation tables read "Sí" and "No".
TEST_F(DatosFMTest, LogicalColumnsReadSiAndNo)
{
    d->ConectaBD();
    componente(*d->Componentes, {42, QStringLiteral("ALCOHOL"), "0.5", QStringLiteral("X"), true, false, 60});
    linea(ttComponente, 42, QStringLiteral("ALCOHOL"), "csp 10 g");
    d->AgregaFormula(*formula(QStringLiteral("Tintura")));
    d->QForCom->close();
    d->QForCom->open();
    // The catalogue cursor must be on 42 for its PA (true) and Seguro (false) to be displayed.
    ASSERT_TRUE(d->Componentes->locate(QStringLiteral("IdComponente"), {42}));
    const std::pair<eng::DataSet*, const char*> casos[] = {{d->Componentes.get(), "PA"},
                                                           {d->Componentes.get(), "Seguro"},
                                                           {d->QForCom.get(), "PA"},
                                                           {&d->MForCom, "CSP"},
                                                           {d->Formulas.get(), "Seguro"}};
    QStringList textos;
    for (const auto& [ds, campo] : casos)
        textos << ds->field(QString::fromLatin1(campo)).displayText();
    EXPECT_EQ(textos, (QStringList{"Sí", "No", "Sí", "Sí", "No"}));
}

// ---- the component update ----

QByteArray compoParadox()
{
    using namespace nrvtest;
    // Holds the same two rows as the engine-made update below, so both cases must give the same
    // merged catalogue.
    PxTable t;
    t.name = "compo";
    t.cols = {{"IdComponente", 0x04, 4}, {"Nombre", 0x01, 50}, {"Precio", 0x05, 8},    {"Envase", 0x01, 2},
              {"PA", 0x09, 1},           {"Seguro", 0x09, 1},  {"Caducidad", 0x03, 2}, {"KeyAyuda", 0x01, 50}};
    t.rows = {{pxLong(10), pxText(QStringLiteral("VASELINA FILANTE"), 50), pxDouble(0.25),
               pxText(QStringLiteral("O"), 2), pxBool(false), pxBool(true), pxShort(0), pxText(QString(), 50)},
              {pxLong(20), pxText(QStringLiteral("ÁCIDO BÓRICO"), 50), pxDouble(1.5), pxText(QString(), 2),
               pxBool(true), pxBool(true), pxShort(30), pxText(QStringLiteral("ayuda"), 50)}};
    return makeParadox(t);
}

class CompoTest : public DatosFMTest {
public:
    // Seeds ids 10 and 15 before the module is built, so the update has rows to overwrite and to
    // leave alone.
    void antesDeConectar() override
    {
        eng::Table c(*crea_->db, QStringLiteral("Componentes.db"));
        c.open();
        componente(c, {10, QStringLiteral("VASELINA"), "0.2", {}, true, false, 5});
        componente(c, {15, QStringLiteral("AGUA"), "0.01", {}, false, true, 0});
    }
    QStringList catalogo()
    {
        return filas(QStringLiteral("Componentes.db"),
                     {QStringLiteral("IdComponente"), QStringLiteral("Nombre"), QStringLiteral("Precio"),
                      QStringLiteral("Envase"), QStringLiteral("PA"), QStringLiteral("Seguro"),
                      QStringLiteral("Caducidad"), QStringLiteral("KeyAyuda")});
    }
};

// On connecting, row 10 is overwritten in every field, 15 is left alone and 20 is added; then the
// update file is deleted. The accented name can be found by searching "ácido".
TEST_F(CompoTest, UpdateIsMergedAndTheFileDeleted)
{
    struct Case {
        const char* name;
        std::function<void(CompoTest&)> escribe;
    };
    const Case cases[] = {
        {"table of our engine",
         [](CompoTest& t) {
             // Takes the structure at position 1 of EstructurasFM without its last index.
             eng::TableDesc desc = EstructurasFM()[1].desc;
             desc.indexes.removeLast();
             eng::Table::create(*t.crea_->db, QStringLiteral("compo.db"), desc);
             eng::Table u(*t.crea_->db, QStringLiteral("compo.db"));
             u.open();
             t.componente(u, {10, QStringLiteral("VASELINA FILANTE"), "0.25", QStringLiteral("O"), false, true, 0});
             t.componente(u, {20, QStringLiteral("ÁCIDO BÓRICO"), "1.5", {}, true, true, 30});
             u.last();
             u.edit();
             u.field(QStringLiteral("KeyAyuda")).set(QStringLiteral("ayuda"));
             u.post();
         }},
        {"genuine Paradox file",
         [](CompoTest& t) { t.entorno().writeFile(QStringLiteral("COMPO.DB"), compoParadox()); }},
    };
    const QStringList esperado{QStringLiteral("10|VASELINA FILANTE|0.25|O|False|True|0|"),
                               QStringLiteral("15|AGUA|0.01||False|True|0|"),
                               QStringLiteral("20|ÁCIDO BÓRICO|1.5||True|True|30|ayuda")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            eng::Table t(*crea_->db, QStringLiteral("Componentes.db"));
            t.open();
            // Removes row 20 so both cases start from the same catalogue.
            if (t.findKey({20}))
                t.remove();
        }
        c.escribe(*this);
        nrv::ModalScript::ClearShown();
        d->ConectaBD();
        EXPECT_TRUE(mensajes().isEmpty()) << mensajes().join(u'/').toStdString();
        // Precio is compared as an exact amount.
        QStringList vistos;
        for (QString fila : catalogo()) {
            QStringList p = fila.split(u'|');
            // Passing Precio through StrToCurr compares the amount itself, not its text form.
            p[2] = nrv::StrToCurr(p[2]).toPlainString();
            vistos << p.join(u'|');
        }
        EXPECT_EQ(vistos, esperado);
        EXPECT_FALSE(nrv::pathExists(env.path(QStringLiteral("compo.db"))));
        eng::TableState vista;
        d->BuscaComponente(vista, QStringLiteral("ácido"));
        EXPECT_EQ(d->Componentes->field(QStringLiteral("IdComponente")).asInteger(), 20);
    }
}

// A damaged update makes the connection throw with one message, keeps the file for another try and
// leaves the catalogue unchanged.
TEST_F(CompoTest, DamagedUpdateStaysAndChangesNothing)
{
    QByteArray mala = compoParadox();
    mala.truncate(0x900); // blocks cut off
    env.writeFile(QStringLiteral("compo.db"), mala);
    const QStringList antes = catalogo();
    EXPECT_ANY_THROW(d->ConectaBD());
    ASSERT_EQ(mensajes().size(), 1);
    EXPECT_TRUE(mensajes()[0].startsWith(QStringLiteral("Error conectando a lasBD Formulacion: ")));
    EXPECT_TRUE(env.exists(QStringLiteral("compo.db")));
    EXPECT_EQ(catalogo(), antes);
}

} // namespace

namespace {

// The second family has its own tables. ComponentesSS has a Via column and holds an 80-character
// KeyAyuda, which survives into the working rows. AgregaFormulass accepts a repeated name and
// writes only to the SS tables, which EstaEnFormula does not search.
TEST_F(DatosFMTest, SecondFamilyWorksOnItsOwnTables)
{
    d->ConectaBD();
    eng::Table& cat = *d->ComponentesSS;
    componente(cat, {7, QStringLiteral("EOSINA"), "0.75", {}, true, true, 15});
    cat.last();
    cat.edit();
    cat.field(QStringLiteral("Via")).set(QStringLiteral("Tópica"));
    cat.field(QStringLiteral("KeyAyuda")).set(QString(80, u'k')); // wider than the first family's
    cat.post();
    d->QKDVForCom->close();
    d->QKDVForCom->open();
    ASSERT_EQ(d->QKDVForCom->recordCount(), 1);
    EXPECT_EQ(d->QKDVForCom->field(QStringLiteral("Tipo")).displayText(), QStringLiteral("Comp"));
    TComponente c;
    d->RellenaComponentess(7, ttComponente, c);
    EXPECT_EQ(c.Nombre, QStringLiteral("EOSINA"));
    EXPECT_EQ(c.Via, QStringLiteral("Tópica"));
    EXPECT_EQ(c.KeyAyuda.size(), 80);
    ASSERT_TRUE(c.Cantidad.Asigna(QStringLiteral("2 g")));
    d->MForComSS.append();
    d->CompAMForComSS(c);
    d->MForComSS.post();
    EXPECT_EQ(d->MForComSS.field(QStringLiteral("KeyAyuda")).asString().size(), 80);

    TFormulaSS f;
    f.Nombre = QStringLiteral("Solución KDV");
    f.Grupo = QStringLiteral("L");
    f.Cantidad.Valor = 100;
    f.Cantidad.Unidad = ucc;
    d->AgregaFormulass(f);
    d->AgregaFormulass(f); // same name again: a second formula
    EXPECT_EQ(filas(QStringLiteral("FormulasSS.db"), {QStringLiteral("Nombre")}), (QStringList{f.Nombre, f.Nombre}));
    // Two lines because each store copied the single MForComSS row.
    EXPECT_EQ(filas(QStringLiteral("ForcomSS.db"), {QStringLiteral("IdTComponente")}).size(), 2);
    EXPECT_TRUE(filas(QStringLiteral("Formulas.db"), {QStringLiteral("Nombre")}).isEmpty());
    EXPECT_FALSE(d->EstaEnFormula(ttComponente, 7));

    // The composition query follows the current formula.
    d->QComponentesSS->setParam(QStringLiteral("IdFormula"), 0);
    d->QComponentesSS->open();
    TFormulaSS busca;
    busca.Nombre = QStringLiteral("SOLUCIÓN KDV");
    ASSERT_TRUE(d->BuscaFormulaSS(busca));
    ASSERT_EQ(d->QComponentesSS->recordCount(), 1);
    EXPECT_EQ(d->QComponentesSS->field(QStringLiteral("SCantidad")).asString(), QStringLiteral("2,00 g"));
    TFormulaSS leida;
    d->TablaAFormulaSS(leida);
    EXPECT_EQ(leida.Grupo, QStringLiteral("L"));
    EXPECT_EQ(leida.Cantidad.Unidad, ucc);

    // The first delete removes the found formula; after first() the second removes the other one,
    // leaving no lines.
    d->BorraFormulaSS();
    d->FormulasSS->first();
    d->BorraFormulaSS();
    EXPECT_TRUE(filas(QStringLiteral("ForcomSS.db"), {QStringLiteral("IdTComponente")}).isEmpty());
    EXPECT_TRUE(mensajes().isEmpty()) << mensajes().join(u'/').toStdString();
}

} // namespace

namespace {

// A directory in place of nrvfm.ini is reported once, with the data directory appended straight to
// the text. The connection still completes, and FormatoUnidad stays empty.
TEST_F(DatosFMTest, UnreadableSettingsAreReportedAndTheConnectionGoesOn)
{
    QFile::remove(env.path(QStringLiteral("nrvfm.ini")));
    QDir().mkpath(env.path(QStringLiteral("nrvfm.ini")));
    d->ConectaBD();
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("Error leyendo la configuración de Formulación") + env.dataDir()});
    EXPECT_TRUE(d->CompruebaBD());
    EXPECT_TRUE(d->FormatoUnidad.isEmpty());
}

} // namespace
