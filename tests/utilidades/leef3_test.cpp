// The legacy history import, opened from the main menu of the staged
// application: the genuine dBase files of the previous version (a deleted
// record, code page 850), months already in the history, rejected rows and
// "err.log", months that are not contiguous in the file, a missing table,
// a failure at any point of the import (each month whole or absent) and a
// cancel half-way.
#include "app/LeeF3.h"

#include "data/Datos.h"
#include "engine/DbfFile.h"
#include "engine/FaultInjection.h"
#include "engine/Query.h"
#include "platform/FileNames.h"
#include "platform/Text1252.h"

#include "tests/support/TestEnv.h"
#include "tests/utilidades/Arranque.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <tuple>

namespace {

using namespace nrv;

// One history row as the import stores it.
struct FilaH {
    int mes, tipo, paquete, orden, codigo;
    QString nombre;
    double pvp;
    int envases, entrega;
    double aport;
    QString moneda;
    bool operator==(const FilaH&) const = default;
};

void PrintTo(const FilaH& f, std::ostream* os)
{
    *os << f.mes << ' ' << f.tipo << ' ' << f.paquete << ' ' << f.orden << ' ' << f.codigo << " \""
        << f.nombre.toStdString() << "\" " << f.pvp << ' ' << f.envases << ' ' << f.entrega << ' ' << f.aport << ' '
        << f.moneda.toStdString();
}

// A FACAR row: type, group, period, order, name, price, units, contribution, code.
struct Linea {
    int tipo;
    const char *grupo, *perio, *orden, *nombre;
    double pvp;
    int uni;
    double aport;
    const char* codigo;
};
// A FACRE row: group, period, type, delivery.
struct Grupo {
    const char *grupo, *perio;
    int tipo;
    const char* entrega;
};

eng::Value texto(const char* t)
{
    return *t ? eng::Value(QString::fromUtf8(t)) : eng::Value();
}

class LeeF3Test : public utiltest::Arranque {
protected:
    // Imports fichero through the window as the menu opens it; the status
    // and its colour at the end.
    void importa(const QString& fichero)
    {
        elegido = fichero;
        alMostrar[QStringLiteral("FLeeF3")] = [this] {
            FLeeF3->Show();
            if (antes)
                antes();
            FLeeF3->Button1->click();
            estado = FLeeF3->LEstado->text();
            rojo = FLeeF3->LEstado->palette().color(QPalette::WindowText) == QColor(Qt::red);
            FLeeF3->Hide();
            return mrCancel;
        };
        menu("MLeeHistorico");
    }
    // The synthetic old tables in dir (made when missing).
    void tablas(const QString& dir, const std::vector<Linea>& lineas, const std::vector<Grupo>& grupos) const
    {
        QDir().mkpath(dir);
        auto ar = eng::DbfFile::create(dir + QStringLiteral("FACAR.DBF"), {{"FACTVTIPOV", 'N', 4, 0},
                                                                           {"FACARNGRUP", 'C', 4, 0},
                                                                           {"FACARPERIO", 'C', 5, 0},
                                                                           {"FACARNORD", 'C', 2, 0},
                                                                           {"FACATCOD", 'F', 12, 2},
                                                                           {"FACATNOM", 'C', 30, 0},
                                                                           {"FACATPVP", 'F', 12, 2},
                                                                           {"FACARUNI", 'N', 4, 0},
                                                                           {"FACARAPORT", 'F', 12, 2},
                                                                           {"FACTATIPO", 'C', 2, 0},
                                                                           {"FACARREQUI", 'C', 2, 0},
                                                                           {"FACARCLASE", 'C', 1, 0},
                                                                           {"FACARMODIF", 'C', 1, 0},
                                                                           {"FACARCODFA", 'C', 6, 0}});
        for (const Linea& l : lineas)
            ar->appendRecord({l.tipo,
                              texto(l.grupo),
                              texto(l.perio),
                              texto(l.orden),
                              {},
                              texto(l.nombre),
                              l.pvp,
                              l.uni,
                              l.aport,
                              {},
                              {},
                              {},
                              {},
                              texto(l.codigo)});
        auto re = eng::DbfFile::create(dir + QStringLiteral("FACRE.DBF"), {{"FACARNGRUP", 'C', 4, 0},
                                                                           {"FACARPERIO", 'C', 5, 0},
                                                                           {"FACTVTIPOV", 'N', 4, 0},
                                                                           {"FACRENOMTV", 'C', 20, 0},
                                                                           {"FACRENUMRE", 'N', 4, 0},
                                                                           {"FACRENUMEN", 'C', 1, 0},
                                                                           {"FACRENUMOR", 'C', 2, 0},
                                                                           {"FACRENUMFA", 'N', 4, 0}});
        for (const Grupo& g : grupos)
            re->appendRecord({texto(g.grupo), texto(g.perio), g.tipo, {}, {}, texto(g.entrega), {}, {}});
    }
    QString viejo() const { return env.dataDir() + QStringLiteral("norve3/"); }
    // The genuine tables of the previous version, copied into a folder of their own.
    QString fixtures() const
    {
        const QString dir = env.dataDir() + QStringLiteral("genuinas/");
        if (!QDir(dir).exists()) {
            QDir().mkpath(dir);
            nrvtest::copyFixture(QStringLiteral("dbase/FACAR.DBF"), dir);
            nrvtest::copyFixture(QStringLiteral("dbase/FACRE.DBF"), dir);
        }
        return dir;
    }

    std::vector<FilaH> historico() const
    {
        eng::Query q(Datos->BaseDeDatos);
        q.setSql(QStringLiteral("SELECT * FROM RecetasH ORDER BY Mes, TipoReceta, Paquete, Orden"));
        q.open();
        std::vector<FilaH> r;
        for (; !q.eof(); q.next()) {
            auto c = [&q](const char* n) -> eng::Field& { return q.field(QString::fromLatin1(n)); };
            r.push_back({c("Mes").asInteger(), c("TipoReceta").asInteger(), c("Paquete").asInteger(),
                         c("Orden").asInteger(), c("Codigo").asInteger(), c("Nombre").asString(), c("PVP").asFloat(),
                         c("Envases").asInteger(), c("Entrega").asInteger(), c("Aport").asFloat(),
                         c("Moneda").asString()});
        }
        return r;
    }
    void enHistorico(int mes)
    {
        eng::Table& h = Datos->RecetasH;
        if (!h.active())
            h.open();
        h.append();
        for (const auto& [n, v] : std::vector<std::pair<const char*, eng::Value>>{
                 {"Mes", mes}, {"TipoReceta", 1}, {"Paquete", 9}, {"Orden", 9}, {"Codigo", 999999}})
            h.field(QString::fromLatin1(n)).set(v);
        h.post();
    }
    QByteArray errLog() const { return env.readFile(QStringLiteral("err.log")); }
    // Puts n as the record count in the header of the table at path.
    static void cuenta(const QString& path, quint32 n)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray c(4, '\0');
        for (int i = 0; i < 4; ++i)
            c[i] = char((n >> (8 * i)) & 0xFF);
        f.seek(4);
        f.write(c);
    }
    // Writes bytes over field campo of record recno (from 1) of the table at path.
    static void pon(const QString& path, quint32 recno, const char* campo, const QByteArray& bytes)
    {
        qint64 at = 0;
        {
            const auto t = eng::DbfFile::open(path, true);
            const int c = t->fieldIndex(QString::fromLatin1(campo));
            ASSERT_GE(c, 0) << campo;
            at = t->headerSize() + qint64(recno - 1) * t->recordSize() + 1;
            for (int i = 0; i < c; ++i)
                at += t->fields()[i].length;
            ASSERT_EQ(bytes.size(), t->fields()[c].length);
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(at);
        f.write(bytes);
    }

    QString estado;
    bool rojo = false;
    std::function<void()> antes;
};

const std::vector<FilaH> kFixtures = {{199811, 1, 1, 1, 654321, "ASPIRINA 500 20 COMP", 250, 1, 1, 100, "P"},
                                      {199811, 1, 1, 2, 712345, "ESPAÑA PEDIÁTRICO JARABE", 1340, 2, 1, 536, "P"},
                                      {199811, 1, 2, 1, 700012, "IBUPROFENO 600 40 COMP", 680, 1, 2, 272, "P"},
                                      {199812, 2, 1, 1, 665432, "PARACETAMOL 1G 20 COMP", 310, 1, 1, 0, "P"},
                                      {199901, 1, 1, 1, 654987, "OMEPRAZOL 20 28 CAPS", 2250, 1, 1, 900, "P"}};

TEST_F(LeeF3Test, TheGenuineTablesGoIntoAnEmptyHistory)
{
    importa(fixtures() + QStringLiteral("FACAR.DBF"));
    EXPECT_EQ(formas, QStringList{QStringLiteral("FLeeF3")});
    ASSERT_FALSE(vistos.empty());
    EXPECT_EQ(vistos[0].kind, ModalKind::OpenFile);
    EXPECT_EQ(vistos[0].caption, QStringLiteral("Fichero Historico versión 3.0"));
    EXPECT_EQ(vistos[0].text, QStringLiteral("Tablas DBASE|*.dbf"));
    EXPECT_EQ(vistos[0].value, nrv::fromWindowsPath(QStringLiteral("c:\\norve3")));
    EXPECT_EQ(vistos[0].fileName, QStringLiteral("FacAr.dbf"));
    EXPECT_EQ(vistos[0].defaultExt, QStringLiteral("DBF"));
    EXPECT_EQ(FLeeF3->Caption(), QStringLiteral("Lectura del Historico de la versión 3.0"));
    EXPECT_EQ(estado, QStringLiteral("Lectura del histórico completada"));
    EXPECT_FALSE(rojo);
    EXPECT_EQ(historico(), kFixtures);
    EXPECT_FALSE(env.exists(QStringLiteral("err.log")));
}

TEST_F(LeeF3Test, AMonthTheHistoryHoldsIsLeftAlone)
{
    enHistorico(199812);
    // The tables are found in the chosen file's folder whatever the case of their names.
    QDir().mkpath(viejo());
    QFile::copy(fixtures() + QStringLiteral("FACAR.DBF"), viejo() + QStringLiteral("facar.dbf"));
    QFile::copy(fixtures() + QStringLiteral("FACRE.DBF"), viejo() + QStringLiteral("Facre.Dbf"));
    importa(viejo() + QStringLiteral("Facre.Dbf"));
    EXPECT_EQ(estado, QStringLiteral("Lectura del histórico completada"));
    std::vector<FilaH> esperado = kFixtures;
    esperado[3] = {199812, 1, 9, 9, 999999, "", 0, 0, 0, 0, ""};
    EXPECT_EQ(historico(), esperado);
    EXPECT_FALSE(env.exists(QStringLiteral("err.log")));

    // A second import finds every month there and adds nothing.
    importa(fixtures() + QStringLiteral("FACAR.DBF"));
    EXPECT_EQ(estado, QStringLiteral("Lectura del histórico completada"));
    EXPECT_EQ(historico(), esperado);
}

TEST_F(LeeF3Test, RowsThatCannotBeStoredAreRejectedIntoErrLog)
{
    tablas(viejo(),
           {{10, "0001", "03/97", "01", "ASPIRINA", 250, 1, 100, "123456"},
            {930, "0002", "03/97", "01", "JARABE", 500, 2, 40, "234567"},
            {10, "0001", "03/97", "01", "ASPIRINA", 250, 1, 100, "12A456"},
            {10, "0001", "03/97", "02", "DOS", 100, 1, 10, "345678"},
            {10, "0003", "13/97", "01", "X", 100, 1, 0, "654321"},
            {10, "0004", "04/01", "01", "Y", 3, 1, 0, "111111"}},
           {{"0001", "03/97", 10, "1"}, {"0001", "03/97", 10, "2"}, {"0004", "04/01", 10, ""}});
    importa(viejo() + QStringLiteral("FACAR.DBF"));
    EXPECT_EQ(estado, QStringLiteral("Se han producido errores"));
    EXPECT_TRUE(rojo);
    EXPECT_EQ(historico(), (std::vector<FilaH>{{199703, 10, 1, 1, 123456, "ASPIRINA", 250, 1, 1, 100, "P"},
                                               {199703, 10, 1, 2, 345678, "DOS", 100, 1, 1, 10, "P"},
                                               {199703, 30, 2, 1, 234567, "JARABE", 500, 2, 0, 40, "P"},
                                               {200104, 10, 4, 1, 111111, "Y", 3, 1, 0, 0, "P"}}));
    EXPECT_EQ(errLog(), QByteArray("03/1997  10 0001 01 1 12A456                       ASPIRINA    250 1    100\r\n"
                                   "13/1997  10 0003 01   654321                              X    100 1      0\r\n"));
}

// A table whose header counts other records than the file holds is a
// damaged file: nothing of either table goes into the history.
TEST_F(LeeF3Test, ADamagedTableImportsNothing)
{
    const struct {
        const char* nombre;
        std::function<void()> dana;
    } casos[] = {
        {"FACAR counts half of its records", [this] { cuenta(viejo() + QStringLiteral("FACAR.DBF"), 3); }},
        {"FACAR counts none of its 3000 records",
         [this] {
             std::vector<Linea> lineas;
             std::vector<QByteArray> grupos;
             for (int i = 0; i < 3000; ++i)
                 grupos.push_back(QByteArray::number(i / 25 + 1).rightJustified(4, '0'));
             for (int i = 0; i < 3000; ++i)
                 lineas.push_back({1, grupos[std::size_t(i)].constData(), "11/98", "01", "A", 1, 1, 0, "100001"});
             QDir(viejo()).removeRecursively();
             tablas(viejo(), lineas, {});
             cuenta(viejo() + QStringLiteral("FACAR.DBF"), 0);
         }},
        {"FACRE counts one of its four records", [this] { cuenta(viejo() + QStringLiteral("FACRE.DBF"), 1); }},
        {"a byte after FACAR's end mark",
         [this] {
             QFile f(viejo() + QStringLiteral("FACAR.DBF"));
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("\x1a");
         }},
        {"a FACRE type that is not a number",
         [this] { pon(viejo() + QStringLiteral("FACRE.DBF"), 2, "FACTVTIPOV", "  X"); }},
    };
    // A sound import first, whose full bar must not stay beside the refusal.
    importa(fixtures() + QStringLiteral("FACAR.DBF"));
    ASSERT_EQ(FLeeF3->ProgressBar->value(), FLeeF3->ProgressBar->maximum());
    eng::Query borra(Datos->BaseDeDatos);
    borra.setSql(QStringLiteral("DELETE FROM RecetasH"));
    borra.execSql();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        QDir(viejo()).removeRecursively();
        QDir().mkpath(viejo());
        QFile::copy(fixtures() + QStringLiteral("FACAR.DBF"), viejo() + QStringLiteral("FACAR.DBF"));
        QFile::copy(fixtures() + QStringLiteral("FACRE.DBF"), viejo() + QStringLiteral("FACRE.DBF"));
        for (const char* t : {"FACAR.DBF", "FACRE.DBF"})
            QFile(viejo() + QLatin1String(t)).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        c.dana();
        importa(viejo() + QStringLiteral("FACAR.DBF"));
        EXPECT_EQ(estado, QStringLiteral("El Histórico no es válido"));
        EXPECT_TRUE(rojo);
        EXPECT_TRUE(historico().empty());
        EXPECT_FALSE(env.exists(QStringLiteral("err.log")));
        EXPECT_EQ(FLeeF3->ProgressBar->value(), FLeeF3->ProgressBar->minimum());
    }
}

// A field that does not read as its kind rejects its row into "err.log",
// written as the file holds it; it is never stored as 0.
TEST_F(LeeF3Test, AFieldThatDoesNotReadIsARejectedRow)
{
    tablas(viejo(),
           {{10, "0001", "03/97", "01", "ASPIRINA", 250, 1, 100, "123456"},
            {10, "0001", "03/97", "02", "JARABE", 500, 2, 40, "234567"},
            {10, "0001", "03/97", "03", "TRES", 300, 1, 10, "345678"},
            {10, "0001", "03/97", "04", "CUATRO", 400, 1, 10, "456789"},
            {10, "0001", "03/97", "05", "CINCO", 500, 1, 10, "567890"}},
           {{"0001", "03/97", 10, "1"}});
    const QString facar = viejo() + QStringLiteral("FACAR.DBF");
    pon(facar, 2, "FACATPVP", "         ABC");
    pon(facar, 3, "FACARUNI", "   X");
    // A type that does not read leaves the row's group, and its delivery, unknown.
    pon(facar, 4, "FACTVTIPOV", " 1-0");
    // A field the import does not use is no reason to reject.
    pon(facar, 5, "FACATCOD", "       ?????");
    importa(facar);
    EXPECT_EQ(estado, QStringLiteral("Se han producido errores"));
    EXPECT_TRUE(rojo);
    EXPECT_EQ(historico(), (std::vector<FilaH>{{199703, 10, 1, 1, 123456, "ASPIRINA", 250, 1, 1, 100, "P"},
                                               {199703, 10, 1, 5, 567890, "CINCO", 500, 1, 1, 10, "P"}}));
    EXPECT_EQ(errLog().toStdString(),
              "03/1997  10 0001 02 1 234567                         JARABE    ABC 2     40\r\n"
              "03/1997  10 0001 03 1 345678                           TRES    300 X     10\r\n"
              "03/1997 1-0 0001 04   456789                         CUATRO    400 1     10\r\n");
}

TEST_F(LeeF3Test, AMonthSplitInTheFileIsImportedWhole)
{
    tablas(viejo(),
           {{1, "0001", "11/98", "01", "A", 1, 1, 0, "100001"},
            {1, "0001", "12/98", "01", "B", 1, 1, 0, "100002"},
            {1, "0001", "11/98", "02", "C", 1, 1, 0, "100003"}},
           {});
    importa(viejo() + QStringLiteral("FACAR.DBF"));
    EXPECT_EQ(estado, QStringLiteral("Lectura del histórico completada"));
    std::vector<std::tuple<int, int, QString>> filas;
    for (const FilaH& f : historico())
        filas.emplace_back(f.mes, f.orden, f.nombre);
    EXPECT_EQ(filas,
              (std::vector<std::tuple<int, int, QString>>{{199811, 1, "A"}, {199811, 2, "C"}, {199812, 1, "B"}}));
}

TEST_F(LeeF3Test, AFolderWithoutFacreIsNoHistory)
{
    QDir().mkpath(viejo());
    QFile::copy(fixtures() + QStringLiteral("FACAR.DBF"), viejo() + QStringLiteral("FACAR.DBF"));
    importa(viejo() + QStringLiteral("FACAR.DBF"));
    EXPECT_EQ(estado, QStringLiteral("El Histórico no es válido"));
    EXPECT_TRUE(rojo);
    EXPECT_TRUE(historico().empty());
}

// Whatever storage call fails, each month is in the history whole or not at all.
TEST_F(LeeF3Test, AFailureAnywhereLeavesEveryMonthWholeOrAbsent)
{
    const std::map<int, int> filasMes = {{199811, 3}, {199812, 1}, {199901, 1}};
    const auto vacia = [] {
        eng::Query q(Datos->BaseDeDatos);
        q.setSql(QStringLiteral("DELETE FROM RecetasH"));
        q.execSql();
    };
    std::set<int> mesesParciales; // how many months a failed import left
    for (int n = 1; n <= 40; ++n) {
        vacia();
        eng::faults::failIoAfter(n);
        importa(fixtures() + QStringLiteral("FACAR.DBF"));
        eng::faults::failIoAfter(0);
        std::map<int, int> hay;
        for (const FilaH& f : historico())
            ++hay[f.mes];
        for (const auto& [mes, cuantas] : hay)
            EXPECT_EQ(cuantas, filasMes.at(mes)) << "month " << mes << " after a failure at call " << n;
        if (estado == QStringLiteral("El Histórico no es válido"))
            mesesParciales.insert(int(hay.size()));
        else
            EXPECT_EQ(hay.size(), filasMes.size()) << n;
    }
    // Failures fell before the first month, between months and after some.
    EXPECT_TRUE(mesesParciales.count(0) && mesesParciales.count(1) && mesesParciales.count(2));
    vacia();
    importa(fixtures() + QStringLiteral("FACAR.DBF"));
    EXPECT_EQ(historico(), kFixtures);
}

// Each month goes in as one transaction: a cancel drops the month in
// progress, since the next import passes over any month with lines and
// would never complete it; that import then brings it whole.
TEST_F(LeeF3Test, CancellingKeepsTheMonthsDoneAndTheNextImportBringsTheRest)
{
    std::vector<Linea> lineas{{1, "0001", "11/98", "01", "MALA", 1, 1, 0, "1X0001"}};
    for (int i = 2; i <= 100; ++i)
        lineas.push_back({1, "0001", "11/98", "01", "A", 1, 1, 0, "100001"});
    std::vector<QByteArray> grupos(2000);
    for (int i = 0; i < 2000; ++i) {
        grupos[std::size_t(i)] = QByteArray::number(i + 1).rightJustified(4, '0');
        lineas.push_back({1, grupos[std::size_t(i)].constData(), "12/98", "01", "B", 1, 1, 0, "100002"});
    }
    // The rows of November after the first have the same key: only the first stays.
    tablas(viejo(), lineas, {});
    QTimer salir;
    antes = [&salir] {
        // Pressed once November's 100 rows are behind: messages may first be
        // seen while they are still being read on a loaded machine.
        QObject::connect(&salir, &QTimer::timeout, FLeeF3, [&salir] {
            if (FLeeF3->ProgressBar->value() > 100) {
                salir.stop();
                FLeeF3->BSalir->click();
            }
        });
        salir.start(0);
    };
    importa(viejo() + QStringLiteral("FACAR.DBF"));
    EXPECT_TRUE(FLeeF3->Cancelado);
    EXPECT_EQ(estado, QStringLiteral("Leyendo mes: 12/1998"));
    EXPECT_EQ(FLeeF3->ProgressBar->value(), FLeeF3->ProgressBar->minimum());
    const std::vector<FilaH> h = historico();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].mes, 199811);
    EXPECT_EQ(FLeeF3->ListaErrores.size(), 99);
    EXPECT_FALSE(env.exists(QStringLiteral("err.log")));

    antes = nullptr;
    importa(viejo() + QStringLiteral("FACAR.DBF"));
    EXPECT_EQ(estado, QStringLiteral("Lectura del histórico completada"));
    std::map<int, int> hay;
    for (const FilaH& f : historico())
        ++hay[f.mes];
    EXPECT_EQ(hay, (std::map<int, int>{{199811, 1}, {199812, 2000}}));
    EXPECT_TRUE(FLeeF3->ListaErrores.isEmpty());
    EXPECT_FALSE(env.exists(QStringLiteral("err.log")));
}

// "Salir" stops the import at the row where it is seen, to the last one:
// no month of the file is left half done, no "err.log", no closing message.
TEST_F(LeeF3Test, SalirIsSeenOnEveryRowToTheLast)
{
    std::vector<QByteArray> grupos, ordenes;
    for (int i = 0; i < 300; ++i) {
        grupos.push_back(QByteArray::number(i / 25 + 1).rightJustified(4, '0'));
        ordenes.push_back(QByteArray::number(i % 25 + 1).rightJustified(2, '0'));
    }
    std::vector<Linea> lineas;
    for (int i = 0; i < 300; ++i)
        lineas.push_back({1, grupos[std::size_t(i)].constData(), "03/97", ordenes[std::size_t(i)].constData(), "A", 1,
                          1, 0, i == 9 || i == 289 ? "12A456" : "100001"});
    tablas(viejo(), lineas, {});
    const struct {
        const char* nombre;
        int fila;      // the row during which "Salir" is pressed
        bool encolado; // pressed as the user does: seen when messages are next processed
        int rechazadas;
    } casos[] = {
        {"pressed near the end", 298, true, 2},
        {"seen at once during a row", 5, false, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        bool pulsado = false;
        antes = [&] {
            QObject::connect(FLeeF3->ProgressBar, &QProgressBar::valueChanged, FLeeF3, [&](int v) {
                if (pulsado || v < c.fila)
                    return;
                pulsado = true;
                if (c.encolado)
                    QMetaObject::invokeMethod(FLeeF3->BSalir, &QPushButton::click, Qt::QueuedConnection);
                else
                    FLeeF3->BSalir->click();
            });
        };
        importa(viejo() + QStringLiteral("FACAR.DBF"));
        QObject::disconnect(FLeeF3->ProgressBar, &QProgressBar::valueChanged, FLeeF3, nullptr);
        EXPECT_TRUE(pulsado);
        EXPECT_TRUE(FLeeF3->Cancelado);
        EXPECT_EQ(estado, QStringLiteral("Leyendo mes: 03/1997"));
        EXPECT_TRUE(historico().empty());
        EXPECT_EQ(FLeeF3->ListaErrores.size(), c.rechazadas);
        EXPECT_FALSE(env.exists(QStringLiteral("err.log")));
    }
}

// The title bar has room for the whole caption beside its icon and buttons.
TEST_F(LeeF3Test, TheWindowShowsItsWholeTitle)
{
    alMostrar[QStringLiteral("FLeeF3")] = [] {
        FLeeF3->Show();
        return mrCancel;
    };
    menu("MLeeHistorico");
    ASSERT_TRUE(FLeeF3);
    QFont negrita = FLeeF3->font();
    negrita.setBold(true);
    const int titulo = QFontMetrics(negrita).horizontalAdvance(FLeeF3->Caption());
    EXPECT_GE(FLeeF3->width(), titulo + 6 * FLeeF3->fontMetrics().height())
        << "title " << titulo << " px in a window " << FLeeF3->width() << " px wide";
    FLeeF3->Hide();
}

} // namespace
