// The table repair window: the list of the data directory's tables, the
// bars following the engine's phases, the verification of a sound and of a
// damaged table, and rebuilds through the button (a sound table, one with
// a damaged index, one with a damaged data page, a busy one, a file that is
// no table, a genuine Paradox table), with their messages, backup and side
// tables.
#include "common/Utiles.h"

#include "common/Config.h"
#include "engine/Database.h"
#include "engine/FaultInjection.h"
#include "engine/Maintenance.h"
#include "engine/Table.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"

#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <set>

using namespace nrv;

namespace {

constexpr int kFilas = 1500;

class UtilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app_ = std::make_unique<TApplication>();
        DirDatos = env.dataDir();
        ModalScript::SetResponder([](const ModalRequest&) { return ModalAnswer{mrOk, {}}; });
        sesion_.setNetDir(env.dataDir() + QStringLiteral("Net/"));
        db_.setParams({QStringLiteral("PATH=") + env.dataDir()});
        db_.open();
    }
    void TearDown() override
    {
        TFUtiles::LiberaTabla = nullptr;
        delete FUtiles.data();
        db_.close();
        DirDatos.clear();
        ModalScript::Reset();
        app_.reset();
    }

    // A table of n rows: key Codigo, secondary index on Nombre.
    void tabla(const QString& fichero, int n = kFilas)
    {
        eng::TableDesc d;
        d.fields = {{QStringLiteral("Codigo"), eng::FieldType::Integer},
                    {QStringLiteral("Nombre"), eng::FieldType::Text, 40}};
        d.indexes = {{QString(), {QStringLiteral("Codigo")}, true, true},
                     {QStringLiteral("Index Nombre"), {QStringLiteral("Nombre")}, false, false, false, true}};
        eng::createTable(db_, fichero, d);
        eng::Table t(db_, fichero);
        t.open();
        eng::Transaction tx(db_);
        for (int i = 1; i <= n; ++i) {
            t.append();
            t.field(QStringLiteral("Codigo")).set(i);
            t.field(QStringLiteral("Nombre")).set(QStringLiteral("MARCA %1").arg(i, 5, 10, QLatin1Char('0')));
            t.post();
        }
        tx.commit();
        t.close();
    }
    // Garbage over the page of the b-tree of kind tipo (0x0D table leaf,
    // 0x0A index leaf) that holds texto.
    void estropea(const QString& fichero, char tipo, const QByteArray& texto)
    {
        db_.detach(db_.resolve(fichero));
        QFile f(env.path(fichero));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray b = f.readAll();
        const int pagina = (quint8(b[16]) << 8) | quint8(b[17]);
        for (qsizetype en = b.indexOf(texto); en >= 0; en = b.indexOf(texto, en + 1)) {
            const qsizetype inicio = en / pagina * pagina;
            if (b[inicio] != tipo)
                continue;
            for (qsizetype i = inicio; i < inicio + pagina; ++i)
                b[i] = char(0xA5 ^ (i * 7));
            f.seek(0);
            f.write(b);
            return;
        }
        FAIL() << "no page of kind " << int(tipo) << " holds " << texto.constData();
    }
    qint64 filas(const QString& fichero)
    {
        eng::Table t(db_, fichero);
        t.open();
        const qint64 n = t.recordCount();
        t.close();
        return n;
    }
    TFUtiles* ventana()
    {
        Application->CreateForm(FUtiles);
        FUtiles->Show();
        return FUtiles;
    }
    QStringList lista() const
    {
        QStringList r;
        for (int i = 0; i < FUtiles->FileListBox->count(); ++i)
            r << FUtiles->FileListBox->item(i)->text();
        return r;
    }
    // Selects fichero and presses "Reconstruir"; the boxes shown.
    std::vector<ModalRequest> reconstruye(const QString& fichero)
    {
        const QList<QListWidgetItem*> items = FUtiles->FileListBox->findItems(fichero, Qt::MatchExactly);
        EXPECT_EQ(items.size(), 1);
        if (!items.isEmpty())
            FUtiles->FileListBox->setCurrentItem(items.first());
        ModalScript::ClearShown();
        FUtiles->BRecontruye->click();
        return ModalScript::Shown();
    }
    std::vector<int> barras() const
    {
        return {FUtiles->PBHeader->value(), FUtiles->PBIndexes->value(), FUtiles->PBData->value(),
                FUtiles->PBRebuild->value()};
    }

    nrvtest::TempEnv env;
    std::unique_ptr<TApplication> app_;
    eng::Session sesion_{QStringLiteral("Prueba")};
    eng::Database db_{sesion_, QStringLiteral("Prueba")};
};

TEST_F(UtilesTest, TheListShowsTheTablesAndPicksRecetas)
{
    for (const char* n : {"recetas.DB", "Nomen.db", "tsi.DB", ".recetas.db", "FACAR.DBF", "nrv.ini"})
        env.writeFile(QString::fromLatin1(n), "x");
    ventana();
    EXPECT_EQ(FUtiles->Caption(), QStringLiteral("Reconstrucción de Ficheros de datos"));
    // A dialog border: fixed at the size of its contents, no resize bar.
    EXPECT_EQ(FUtiles->minimumSize(), FUtiles->maximumSize());
    EXPECT_EQ(FUtiles->size(), FUtiles->sizeHint());
    EXPECT_EQ(lista(), (QStringList{"Nomen.db", "recetas.DB", "tsi.DB"}));
    ASSERT_NE(FUtiles->FileListBox->currentItem(), nullptr);
    EXPECT_EQ(FUtiles->FileListBox->currentItem()->text(), QStringLiteral("recetas.DB"));
    EXPECT_TRUE(FUtiles->BFileCheck->isHidden());

    FUtiles->Hide();
    QFile::remove(env.path(QStringLiteral("recetas.DB")));
    FUtiles->Show();
    EXPECT_EQ(lista(), (QStringList{"Nomen.db", "tsi.DB"}));
    EXPECT_EQ(FUtiles->FileListBox->currentItem(), nullptr);
}

TEST_F(UtilesTest, EachPhaseMovesItsOwnBar)
{
    ventana();
    struct Paso {
        int fase, pct;
        std::vector<int> barras;
    };
    const std::vector<Paso> pasos = {{2, 40, {0, 0, 40, 0}},
                                     {5, 70, {0, 0, 40, 0}},
                                     {8, 100, {0, 0, 40, 100}},
                                     {0, 10, {10, 0, 40, 100}},
                                     {1, 55, {10, 55, 40, 100}}};
    for (const Paso& p : pasos) {
        EXPECT_TRUE(FUtiles->BDEProgressCallBack(p.pct, QString(), eng::progressPhase(p.fase)));
        EXPECT_EQ(barras(), p.barras) << "phase " << p.fase;
    }
    FUtiles->ClearBars();
    EXPECT_EQ(barras(), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(UtilesTest, VerificaTellsASoundTableFromOneWithABrokenIndex)
{
    tabla(QStringLiteral("recetas.DB"));
    ventana();
    EXPECT_TRUE(FUtiles->Verifica(QStringLiteral("recetas.DB")));
    estropea(QStringLiteral("recetas.DB"), 0x0A, "MARCA 00750");
    EXPECT_FALSE(FUtiles->Verifica(QStringLiteral("recetas.DB")));
    EXPECT_THROW(FUtiles->Verifica(QStringLiteral("falta.DB")), eng::EDatabaseError);
}

struct CasoReconstruccion {
    const char* nombre;
    char pagina;        // page kind spoilt before the rebuild, 0 for none
    int minimo, maximo; // rows after the rebuild
};

class Reconstruccion : public UtilesTest, public ::testing::WithParamInterface<CasoReconstruccion> {};

TEST_P(Reconstruccion, KeepsTheReadableRowsWithBackupAndSideTables)
{
    const CasoReconstruccion& c = GetParam();
    tabla(QStringLiteral("recetas.DB"));
    if (c.pagina)
        estropea(QStringLiteral("recetas.DB"), c.pagina, "MARCA 00750");
    const QByteArray original = env.readFile(QStringLiteral("recetas.DB"));
    ventana();
    QSignalSpy datos(FUtiles->PBData, &QProgressBar::valueChanged);
    QSignalSpy reconst(FUtiles->PBRebuild, &QProgressBar::valueChanged);

    const std::vector<ModalRequest> cajas = reconstruye(QStringLiteral("recetas.DB"));
    ASSERT_EQ(cajas.size(), 1u);
    EXPECT_EQ(cajas[0].text, QStringLiteral("Reconstrucción realizada con exito."));
    EXPECT_EQ(cajas[0].caption, QStringLiteral("Recontrucción"));
    EXPECT_EQ(FUtiles->MessageLB->text(), QStringLiteral("Reconstrucción satisfactoria."));
    EXPECT_EQ(barras(), (std::vector<int>{0, 0, 0, 0}));
    // Each bar reached the end of its phase on the way.
    const auto llego = [](const QSignalSpy& s) {
        return std::any_of(s.begin(), s.end(), [](const QList<QVariant>& a) { return a.at(0).toInt() == 100; });
    };
    EXPECT_TRUE(llego(datos));
    EXPECT_TRUE(llego(reconst));

    EXPECT_EQ(db_.checkIntegrity(db_.resolve(QStringLiteral("recetas.DB"))), QStringList());
    const qint64 n = filas(QStringLiteral("recetas.DB"));
    EXPECT_GE(n, c.minimo);
    EXPECT_LE(n, c.maximo);
    eng::Table t(db_, QStringLiteral("recetas.DB"));
    t.open();
    QStringList indices;
    for (const eng::IndexDef& i : t.indexDefs())
        indices << i.name;
    EXPECT_EQ(indices, (QStringList{QString(), QStringLiteral("Index Nombre")}));
    EXPECT_EQ(env.readFile(QStringLiteral("Backup.Db")), original);
}

INSTANTIATE_TEST_SUITE_P(Tablas, Reconstruccion,
                         ::testing::Values(CasoReconstruccion{"Sana", 0, kFilas, kFilas},
                                           CasoReconstruccion{"IndiceRoto", 0x0A, kFilas, kFilas},
                                           CasoReconstruccion{"DatosRotos", 0x0D, kFilas - 400, kFilas - 1}),
                         [](const auto& caso) { return std::string(caso.param.nombre); });

// Rows that break the key or do not read as their field go to the side tables.
TEST_F(UtilesTest, RejectedRowsGoToTheSideTables)
{
    tabla(QStringLiteral("recetas.DB"));
    const QString ruta = db_.resolve(QStringLiteral("recetas.DB"));
    db_.detach(ruta);
    {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(ruta).constData(), &h), SQLITE_OK);
        for (const char* sql : {"DROP INDEX \"recetas$pk\"", "UPDATE recetas SET Codigo = 8 WHERE Codigo = 9",
                                "UPDATE recetas SET Codigo = 'siete' WHERE Codigo = 7"})
            EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(h);
        sqlite3_close(h);
    }
    ventana();
    const std::vector<ModalRequest> cajas = reconstruye(QStringLiteral("recetas.DB"));
    ASSERT_EQ(cajas.size(), 1u);
    EXPECT_EQ(cajas[0].text, QStringLiteral("Reconstrucción realizada con exito."));
    EXPECT_EQ(filas(QStringLiteral("recetas.DB")), kFilas - 2);
    EXPECT_TRUE(FUtiles->Verifica(QStringLiteral("recetas.DB")));
    const auto nombres = [this](const QString& fichero) {
        eng::Table t(db_, fichero);
        t.open();
        QStringList r;
        for (t.first(); !t.eof(); t.next())
            r << t.field(QStringLiteral("Nombre")).asString();
        return r;
    };
    EXPECT_EQ(nombres(QStringLiteral("KEYVIOL.DB")), QStringList{QStringLiteral("MARCA 00009")});
    EXPECT_EQ(nombres(QStringLiteral("PROBLEM.DB")), QStringList{QStringLiteral("MARCA 00007")});
}

TEST_F(UtilesTest, ATableInUseElsewhereIsNotRebuiltUnlessItsHolderLetsGo)
{
    tabla(QStringLiteral("recetas.DB"));
    const QByteArray antes = env.readFile(QStringLiteral("recetas.DB"));
    eng::Table otra(db_, QStringLiteral("recetas.DB"));
    otra.open();
    ventana();

    // Another workstation (here another session) holds it: the engine's error, no result box.
    std::vector<ModalRequest> cajas = reconstruye(QStringLiteral("recetas.DB"));
    ASSERT_EQ(cajas.size(), 1u);
    EXPECT_EQ(cajas[0].kind, ModalKind::ErrorBox);
    EXPECT_TRUE(cajas[0].text.startsWith(QStringLiteral("La tabla está en uso.")));
    EXPECT_EQ(env.readFile(QStringLiteral("recetas.DB")), antes);
    EXPECT_FALSE(env.exists(QStringLiteral("Backup.Db")));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // This process's own cursor lets go when asked, and opens again afterwards.
    QString pedida;
    bool reabierta = false;
    TFUtiles::LiberaTabla = [&](const QString& ruta) -> std::function<void()> {
        pedida = ruta;
        otra.close();
        return [&] {
            otra.open();
            reabierta = true;
        };
    };
    cajas = reconstruye(QStringLiteral("recetas.DB"));
    ASSERT_EQ(cajas.size(), 1u);
    EXPECT_EQ(cajas[0].text, QStringLiteral("Reconstrucción realizada con exito."));
    EXPECT_EQ(pedida, db_.resolve(QStringLiteral("recetas.DB")));
    EXPECT_TRUE(reabierta);
    EXPECT_TRUE(otra.active());
    EXPECT_EQ(otra.recordCount(), kFilas);
}

// A storage fault at each call of a rebuild in turn, until one runs through
// without it: the step the fault falls in decides what the user reads, and
// the table is either left as it was or rebuilt whole.
TEST_F(UtilesTest, AFaultAtEachStepLeavesTheTableWholeAndSaysWhy)
{
    constexpr int kPocas = 12;
    tabla(QStringLiteral("recetas.DB"), kPocas);
    ventana();
    const QString kIncompleta = QStringLiteral("Reconstrucción incompleta.");
    const QString kError = QStringLiteral("Error en la reconstrucción.");
    const QString kRellenar = QStringLiteral("Error Filling table structure");
    std::set<QString> vistos;
    bool terminada = false;
    for (int n = 1; n < 2000 && !terminada; ++n) {
        SCOPED_TRACE("fault at call " + std::to_string(n));
        const QByteArray antes = env.readFile(QStringLiteral("recetas.DB"));
        const int disparos = eng::faults::fired();
        eng::faults::failIoAfter(n);
        const std::vector<ModalRequest> cajas = reconstruye(QStringLiteral("recetas.DB"));
        eng::faults::failIoAfter(0);
        terminada = eng::faults::fired() == disparos;
        QStringList textos;
        for (const ModalRequest& r : cajas)
            textos << (r.kind == ModalKind::ErrorBox ? QStringLiteral("error: ") + r.text : r.text);
        const QString mensaje = FUtiles->MessageLB->text();
        const QString visto = textos.join(QStringLiteral(" | ")) + QStringLiteral(" / ") + mensaje;
        const bool hecha = textos == QStringList{QStringLiteral("Reconstrucción realizada con exito.")};
        const bool error = textos.size() == 1 && textos[0].startsWith(QStringLiteral("error: "));
        if (terminada) {
            EXPECT_TRUE(hecha) << visto.toStdString();
        } else if (textos == QStringList{kRellenar, kError} || textos == QStringList{kError}) {
            // The structure could not be read: nothing else was tried.
            EXPECT_EQ(mensaje, QString()) << visto.toStdString();
        } else if (mensaje == kIncompleta) {
            // The rebuild itself failed: the engine's error says why.
            EXPECT_TRUE(error) << visto.toStdString();
        } else if (!hecha) {
            // Before the rebuild the engine's error is raised as it is.
            EXPECT_TRUE(error) << visto.toStdString();
            EXPECT_EQ(mensaje, QString()) << visto.toStdString();
        }
        vistos.insert(mensaje == kIncompleta ? kIncompleta : textos.value(0));
        if (!mensaje.isEmpty()) {
            EXPECT_EQ(barras(), (std::vector<int>{0, 0, 0, 0})) << visto.toStdString();
        }
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // The table: as it was, or rebuilt whole; no work files left behind.
        if (env.readFile(QStringLiteral("recetas.DB")) != antes) {
            EXPECT_EQ(env.readFile(QStringLiteral("Backup.Db")), antes);
        }
        EXPECT_EQ(db_.checkIntegrity(db_.resolve(QStringLiteral("recetas.DB"))), QStringList());
        EXPECT_EQ(filas(QStringLiteral("recetas.DB")), kPocas);
        EXPECT_EQ(QDir(env.dataDir()).entryList({QStringLiteral(".rebuild-*")}, QDir::Dirs | QDir::Hidden),
                  QStringList());
    }
    EXPECT_TRUE(terminada);
    EXPECT_TRUE(vistos.count(kError)) << "a fault counting the structure";
    EXPECT_TRUE(vistos.count(kRellenar)) << "a fault filling the structure";
    EXPECT_TRUE(vistos.count(kIncompleta)) << "a fault in the rebuild";
}

// Files the rebuild cannot take are left as they are: one that is no table
// (its structure does not read, so nothing more is tried) and a genuine
// Paradox table, which the engine reads but whose rebuild answers that it
// cannot, without an error.
TEST_F(UtilesTest, AFileTheRebuildCannotTakeIsLeftAsItIs)
{
    env.writeFile(QStringLiteral("roto.db"), QByteArray(4096, 'z'));
    nrvtest::copyFixture(QStringLiteral("paradox/nomen.db"), env.dataDir());
    const struct {
        const char* fichero;
        const char* mensaje; // MessageLB afterwards
    } casos[] = {
        {"roto.db", ""},
        {"nomen.db", "Reconstrucción incompleta."},
    };
    ventana();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.fichero);
        const QString fichero = QString::fromLatin1(c.fichero);
        const QByteArray antes = env.readFile(fichero);
        const std::vector<ModalRequest> cajas = reconstruye(fichero);
        ASSERT_EQ(cajas.size(), 1u);
        EXPECT_EQ(cajas[0].kind, ModalKind::MessageBox);
        EXPECT_EQ(cajas[0].text, QStringLiteral("Error en la reconstrucción."));
        EXPECT_EQ(cajas[0].caption, QStringLiteral("Recontrucción"));
        EXPECT_EQ(FUtiles->MessageLB->text(), QString::fromUtf8(c.mensaje));
        EXPECT_EQ(barras(), (std::vector<int>{0, 0, 0, 0}));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(env.readFile(fichero), antes);
        EXPECT_FALSE(env.exists(QStringLiteral("Backup.Db")));
        EXPECT_EQ(QDir(env.dataDir()).entryList({QStringLiteral(".rebuild-*")}, QDir::Dirs | QDir::Hidden),
                  QStringList());
    }
}

} // namespace
