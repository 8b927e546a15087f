// Special codes: "codigos.dat" byte for byte, recognition, and the editor.
#include "DatosFixture.h"

#include "data/CodEsp.h"
#include "data/CodigosDat.h"

#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using datostest::DatosTest;

namespace {

// Separa splits one line into fields. Quoted fields may hold commas and doubled quotes, blanks
// around separators are dropped, a blank ends an unquoted field, and a trailing empty field is not
// returned.
TEST(CodigosDat, LinesOfOneRecord)
{
    struct Case {
        const char* nombre;
        QByteArray linea;
        QStringList campos;
    };
    const Case cases[] = {
        {"quoted amount and description",
         "A,500012,0,\"1,5\",2,\"TIRAS GLUCOSA\",False",
         {"A", "500012", "0", "1,5", "2", "TIRAS GLUCOSA", "False"}},
        {"doubled quotes", "A,1,0,0,1,\"TIRA \"\"X\"\"\",True", {"A", "1", "0", "0", "1", "TIRA \"X\"", "True"}},
        {"empty fields between commas", "A,,0", {"A", "", "0"}},
        {"a trailing empty field is not returned",
         "C,500014,0,2,1,LANCETAS,",
         {"C", "500014", "0", "2", "1", "LANCETAS"}},
        {"blanks around separators", "  A , 7 ,\" X \"  ", {"A", "7", " X "}},
        {"a blank ends an unquoted field", "A B,1", {"A", "B", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(codigosdat::Separa(QString::fromLatin1(c.linea)), c.campos);
    }
    struct Quote {
        QString campo;
        QString escrito;
    };
    // Campo quotes a field only when it holds a quote, a comma, a tab or a leading blank, and
    // doubles any quotes inside; plain and empty fields stay bare.
    for (const Quote& q : {Quote{"TIRA \"X\"", "\"TIRA \"\"X\"\"\""}, Quote{"ABC", "ABC"}, Quote{" ABC", "\" ABC\""},
                           Quote{"1,5", "\"1,5\""}, Quote{"", ""}, Quote{"A\tB", "\"A\tB\""}}) {
        SCOPED_TRACE(q.campo.toStdString());
        EXPECT_EQ(codigosdat::Campo(q.campo), q.escrito);
        // Round trip: Campo's output followed by ",Z" splits back into the original field and "Z".
        EXPECT_EQ(codigosdat::Separa(q.escrito + QStringLiteral(",Z")),
                  (q.campo.isEmpty() ? QStringList{"", "Z"} : QStringList{q.campo, "Z"}));
    }
}

TEST(CodigosDat, BadFieldsAreConversionErrors)
{
    // A code with a letter, an empty code, "1;5" as an amount, "dos" as a count, or a record with
    // only one field all throw EConvertError.
    for (const QStringList& campos :
         {QStringList{"A", "5X0012", "0", "0", "1"}, QStringList{"A", "", "0", "0", "1"},
          QStringList{"A", "500012", "1;5", "0", "1"}, QStringList{"A", "500012", "0", "0", "dos"}, QStringList{"A"}}) {
        SCOPED_TRACE(campos.join(u',').toStdString());
        EXPECT_THROW(codigosdat::Registro(campos), nrv::EConvertError);
    }
}

class EspecialesTest : public DatosTest {
protected:
    // Content this fixture supplies for codigos.dat: a quoted comma decimal, a point decimal, a
    // blank line and a record whose last field is empty.
    QByteArray codigosDat() const override
    {
        return "A,500123,0,\"1,5\",2,\"TIRAS GLUCOSA\",False\r\n"
               "B,500123,0,1.5,1,AGUJAS,True\r\n"
               "\r\n"
               "C,500014,0,2,1,LANCETAS,\r\n";
    }
};

TEST_F(EspecialesTest, LoadsEveryRecordAndWritesThemBackByteForByte)
{
    // The blank line is skipped, so four lines give three records.
    ASSERT_EQ(d->NumCodigosEspeciales, 3);
    const TCodsEsp& a = d->CodigosEspeciales[0];
    EXPECT_EQ(a.Id.str(), QStringLiteral("A"));
    EXPECT_EQ(a.Codigo, 500123);
    EXPECT_EQ(a.Aport, C("0"));
    // "1,5" in quotes reads as 1.5.
    EXPECT_EQ(a.PVP, C("1.5"));
    EXPECT_EQ(a.Envases, 2);
    EXPECT_EQ(a.Descripcion, QStringLiteral("TIRAS GLUCOSA"));
    EXPECT_EQ(a.Cicero, QStringLiteral("False"));
    EXPECT_EQ(d->CodigosEspeciales[1].PVP, C("1.5")) << "a point written elsewhere reads too";
    EXPECT_EQ(d->CodigosEspeciales[2].Cicero, QString()) << "a missing last field reads empty";

    // Written back, the blank line is gone, B's "1.5" comes out as the quoted "1,5", and C keeps
    // its trailing comma for the empty last field.
    d->GuardaCodigosEspeciales();
    EXPECT_EQ(env.readFile(QStringLiteral("codigos.dat")), QByteArray("A,500123,0,\"1,5\",2,\"TIRAS GLUCOSA\",False\r\n"
                                                                      "B,500123,0,\"1,5\",1,AGUJAS,True\r\n"
                                                                      "C,500014,0,2,1,LANCETAS,\r\n"));
    d->CargaCodigosEspeciales();
    EXPECT_EQ(d->NumCodigosEspeciales, 3);
}

TEST_F(EspecialesTest, TextsOutsideWindows1252AreRefusedAndTheFileKept)
{
    const QByteArray antes = env.readFile(QStringLiteral("codigos.dat"));
    std::vector<TCodsEsp> lista = d->CodigosEspeciales;
    // A character outside Windows-1252 in a description.
    lista[0].Descripcion = QStringLiteral("TIRAS \u4e2d");
    d->AsignaCodigosEspeciales(lista);
    // Saving throws EEncodingError and leaves the file as it was.
    EXPECT_THROW(d->GuardaCodigosEspeciales(), nrv::EEncodingError);
    EXPECT_EQ(env.readFile(QStringLiteral("codigos.dat")), antes);
}

TEST_F(EspecialesTest, AMalformedLineStopsTheLoadingWithAClearError)
{
    env.writeFile(QStringLiteral("codigos.dat"),
                  "A,500123,0,0,2,UNO,False\r\nB,50X123,0,0,1,DOS,True\r\nC,1,0,0,1,TRES,\r\n");
    try {
        d->CargaCodigosEspeciales();
        FAIL() << "no error";
    } catch (const nrv::EConvertError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Línea 2 de codigos.dat no válida"))) << e.what();
    }
    EXPECT_EQ(d->NumCodigosEspeciales, 1);
    ASSERT_EQ(d->CodigosEspeciales.size(), 1u);
    EXPECT_EQ(d->CodigosEspeciales[0].Descripcion, QStringLiteral("UNO"));

    QFile::remove(env.path(QStringLiteral("codigos.dat")));
    // With no file, loading throws EInOutError and leaves no records.
    EXPECT_THROW(d->CargaCodigosEspeciales(), nrv::EInOutError);
    EXPECT_EQ(d->NumCodigosEspeciales, 0);
}

TEST_F(EspecialesTest, Recognition)
{
    // A type's CodigosEspeciales string lists the record Ids it admits, so an empty string admits
    // none.
    tipo(1, {{"CodigosEspeciales", "B"}});
    tipo(2, {{"CodigosEspeciales", "AB"}});
    tipo(3, {{"CodigosEspeciales", "C"}});
    tipo(4, {{"CodigosEspeciales", ""}});
    struct Case {
        const char* nombre;
        int tipo;
        char clase;
        int codigo;
        bool especial;
        // -1 means IdxEspecial must keep its preset 9.
        int idx; // -1 unchanged
        const char* nombreLinea;
    };
    const Case cases[] = {
        {"type admits only B", 1, '5', 500123, true, 1, "AGUJAS"},
        {"first admitted record wins", 2, '5', 500123, true, 0, "TIRAS GLUCOSA"},
        {"no admitted record", 3, '5', 500123, false, -1, "ANTES"},
        {"class other than 5", 2, '1', 500123, false, -1, "ANTES"},
        {"record with an empty last field", 3, '5', 500014, true, 2, "LANCETAS"},
        {"empty type keys admit nothing", 4, '5', 500123, false, -1, "ANTES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nombre);
        ASSERT_TRUE(d->TipoRec.findKey({c.tipo}));
        // The receipt is preset so the test can see what EsEspecial overwrites: Especial always
        // takes the result, while the index and name change only when a record matches.
        TReceta r;
        r.Clase = c.clase;
        r.Codigo = c.codigo;
        r.IdxEspecial = 9;
        r.Especial = true;
        r.Nombre = QStringLiteral("ANTES");
        EXPECT_EQ(d->EsEspecial(r), c.especial);
        EXPECT_EQ(r.Especial, c.especial);
        EXPECT_EQ(r.IdxEspecial, c.idx < 0 ? 9 : c.idx);
        EXPECT_EQ(r.Nombre, QString::fromUtf8(c.nombreLinea));
        // EsCodigoEspecial ignores the class, so type 2 with class '1' is still true for a code
        // that type 2 admits.
        EXPECT_EQ(d->EsCodigoEspecial(c.codigo), c.especial || (c.clase != '5' && c.tipo == 2));
    }
    ASSERT_TRUE(d->TipoRec.findKey({2}));
    EXPECT_FALSE(d->EsCodigoEspecial(400123)) << "first digit not 5";
}

TEST_F(EspecialesTest, EditorOpensReadOnlyAndSavesTheRemainingRows)
{
    nrv::ModalScript::Reset();
    auto* f = new TFCodEsp(nullptr);
    f->AfterConstruction();
    f->show();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Códigos Especiales"));
    ASSERT_EQ(f->StringGrid->rowCount(), 3);
    // Column 6 holds Cicero and stays hidden; amounts are shown with a decimal comma.
    EXPECT_TRUE(f->StringGrid->isColumnHidden(6));
    EXPECT_EQ(f->StringGrid->item(0, 3)->text(), QStringLiteral("1,5"));
    // The editor opens read-only with no edit triggers and the save button hidden.
    EXPECT_EQ(f->StringGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(f->BGuarda->isVisible());

    // A right click without Ctrl+Alt does nothing; with them edit mode starts.
    QTest::mouseClick(f->BAceptar, Qt::RightButton, Qt::ControlModifier);
    EXPECT_FALSE(f->BGuarda->isVisible());
    QTest::mouseClick(f->BAceptar, Qt::RightButton, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(f->BGuarda->isVisible());
    EXPECT_NE(f->StringGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(f->StringGrid->contextMenuPolicy(), Qt::CustomContextMenu);

    // A bad cell leaves the list and the file as they were.
    const QByteArray antes = env.readFile(QStringLiteral("codigos.dat"));
    // Adds row 3. Its code "5A" makes saving throw before anything changes, so the count and the
    // file stay as they were.
    f->MAadirClick();
    f->StringGrid->item(3, 0)->setText(QStringLiteral("D"));
    f->StringGrid->item(3, 1)->setText(QStringLiteral("5A"));
    EXPECT_THROW(f->BGuardaClick(), nrv::EConvertError);
    EXPECT_EQ(d->NumCodigosEspeciales, 3);
    EXPECT_EQ(env.readFile(QStringLiteral("codigos.dat")), antes);

    // An added row with its hidden Cicero empty, and row 1 removed.
    for (int col = 1; col < 6; ++col)
        f->StringGrid->item(3, col)->setText(QStringList{"", "500015", "0", "3,25", "4", "GASAS"}[col]);
    f->StringGrid->setCurrentCell(0, 1);
    f->StringGrid->selectRow(0);
    // Removes selected row 0, record A, which takes the grid from four rows back to three.
    f->MBorrarClick();
    ASSERT_EQ(f->StringGrid->rowCount(), 3);
    // Saving writes the remaining rows in grid order: "3,25" is quoted and D's empty Cicero leaves
    // a trailing comma.
    QTest::mouseClick(f->BGuarda, Qt::LeftButton);
    EXPECT_EQ(d->NumCodigosEspeciales, 3);
    EXPECT_EQ(env.readFile(QStringLiteral("codigos.dat")), QByteArray("B,500123,0,\"1,5\",1,AGUJAS,True\r\n"
                                                                      "C,500014,0,2,1,LANCETAS,\r\n"
                                                                      "D,500015,0,\"3,25\",4,GASAS,\r\n"));
    d->CargaCodigosEspeciales();
    EXPECT_EQ(d->NumCodigosEspeciales, 3) << "the added row reads back";
    // Type 5 admits only A. B shares code 500123 but is not admitted, so the result shows that A
    // is gone.
    tipo(5, {{"CodigosEspeciales", "A"}});
    ASSERT_TRUE(d->TipoRec.findKey({5}));
    TReceta r;
    r.Clase = '5';
    r.Codigo = 500123;
    EXPECT_FALSE(d->EsEspecial(r)) << "the removed record is gone";
    f->Free();
}

} // namespace
