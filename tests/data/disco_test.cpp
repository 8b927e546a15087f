// The college file folder (test and emptying), packing a table and the
// check of the prescriptions table.
#include "tests/data/DatosFixture.h"

#include "platform/Exceptions.h"
#include "platform/FileNames.h"

#include <QFile>
#include <QScopeGuard>

namespace {

using datostest::DatosTest;

// Makes any missing parent folders, then writes a one-byte file. An ASSERT failure here ends only
// this helper, not the calling test.
void crea(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Lists a folder's names sorted by name, hidden and system entries included, without "." and "..".
// This allows exact comparison of what is left.
QStringList contenido(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TEST_F(DatosTest, HayFicherosLooksForCollegeFilesAndStaysInTheFolder)
{
    // The process's current directory is kept across the test.
    const auto guarda = qScopeGuard([antes = QDir::currentPath()] { QDir::setCurrent(antes); });
    struct Caso {
        const char* nombre;
        QStringList ficheros;
        bool esperado;
    };
    // A name starting with CD counts in any case, and so does a folder named CD.... CD only inside
    // a name does not count, and an empty folder gives false.
    const Caso casos[] = {{"lower case college file", {"cd0203.1"}, true},
                          {"upper case with validation twin", {"CD0203123.2", "CD0203123.2.Vali"}, true},
                          {"name with CD inside only", {"xcd.txt"}, false},
                          {"a folder named CD...", {"CDs/dentro"}, true},
                          {"empty folder", {}, false}};
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const QString dir = env.path(QStringLiteral("disco%1").arg(++n));
        QDir().mkpath(dir);
        for (const QString& f : c.ficheros)
            crea(dir + QLatin1Char('/') + f);
        EXPECT_EQ(TDatos::HayFicheros(dir), c.esperado);
        // After the call the current directory is the tested folder. Both sides are compared as
        // resolved paths.
        EXPECT_EQ(QDir::currentPath(), QFileInfo(dir).canonicalFilePath());
    }
    // A folder that does not exist throws EInOutError rather than returning false.
    EXPECT_THROW(TDatos::HayFicheros(env.path(QStringLiteral("no-existe"))), nrv::EInOutError);
}

TEST_F(DatosTest, BorrarDiscoDeletesOnlyCollegeFilesOfThatFolder)
{
    struct Caso {
        const char* nombre;
        QString como; // how the folder is written
    };
    // The same folder is written without a final separator, with "/" and with "\"; each form must
    // delete the same files.
    const Caso casos[] = {
        {"without a final separator", "x"}, {"with a final separator", "x/"}, {"Windows separators", "x\\"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The tree is rebuilt from nothing for each case.
        const QString t = env.path(QStringLiteral("t/"));
        QDir(t).removeRecursively();
        // Only the three files directly in x whose names start with CD in any case should go.
        // Hidden files, other names, subfolders, the CDs folder's contents and the neighbour x2
        // all stay.
        for (const char* f : {"x/CD050123.001", "x/cd050123.Vali", "x/Cd0501.2", "x/backup.zip", "x/.oculto",
                              "x/xCD.txt", "x/s/dentro", "x/CDs/CD050123.001", "x2/CD050123.001", "fuera.txt"})
            crea(t + QString::fromLatin1(f));
        // A link named like a college file is not a file of the folder.
        ASSERT_TRUE(QFile::link(t + QStringLiteral("fuera.txt"), t + QStringLiteral("x/CDenlace")));
        TDatos::BorrarDisco(t + c.como);
        EXPECT_EQ(contenido(t + QStringLiteral("x")),
                  (QStringList{".oculto", "CDenlace", "CDs", "backup.zip", "s", "xCD.txt"}));
        EXPECT_EQ(contenido(t + QStringLiteral("x/s")), QStringList{"dentro"});
        EXPECT_EQ(contenido(t + QStringLiteral("x/CDs")), QStringList{"CD050123.001"});
        EXPECT_EQ(contenido(t + QStringLiteral("x2")), QStringList{"CD050123.001"}) << "the neighbour folder";
        EXPECT_TRUE(QFile::exists(t + QStringLiteral("fuera.txt")));
    }
}

TEST_F(DatosTest, BorrarDiscoRefusesFoldersThatAreNotTheCollegeFolder)
{
    // Bait files are placed in the data folder and beside the executable, to show that nothing
    // there is touched.
    crea(env.path(QStringLiteral("nomen.txt")));
    crea(DirExe + QStringLiteral("/nrv.log"));
    // The process's current directory is kept across the test.
    const auto guarda = qScopeGuard([antes = QDir::currentPath()] { QDir::setCurrent(antes); });
    // The current directory is set to the data folder, so empty and blank names resolve there too.
    QDir::setCurrent(env.dataDir());
    // Empty, blank, root, the data folder and the executable's folder, each with and without a
    // final separator, must all throw nrv::Exception.
    const QString casos[] = {
        QString(), QStringLiteral("  "),        QStringLiteral("/"), DirDatos, nrv::withoutSlash(DirDatos),
        DirExe,    DirExe + QStringLiteral("/")};
    for (const QString& dir : casos) {
        SCOPED_TRACE(dir.toStdString());
        EXPECT_THROW(TDatos::BorrarDisco(dir), nrv::Exception);
    }
    EXPECT_TRUE(env.exists(QStringLiteral("nomen.txt")));
    // The database's own recetas.DB file is still there after every refused call.
    EXPECT_TRUE(env.exists(QStringLiteral("recetas.DB")));
    EXPECT_TRUE(QFile::exists(DirExe + QStringLiteral("/nrv.log")));
}

TEST_F(DatosTest, EmpaquetaTablaShrinksTheFileAndKeepsTheRows)
{
    {
        eng::Transaction tx(d->BaseDeDatos);
        // 1200 lines in one transaction. Paquete is 1 + i/25 and Orden 1 + i%25, so i = 24 gives
        // bundle 1 order 25 and i = 25 gives bundle 2 order 1. The 60-character TAIR fattens each
        // row.
        for (int i = 1; i <= 1200; ++i) {
            d->Recetas.append();
            pon(d->Recetas, {{"TipoReceta", 10},
                             {"Paquete", 1 + i / 25},
                             {"Orden", 1 + i % 25},
                             {"Codigo", 600000 + i},
                             {"Nombre", QStringLiteral("ARTICULO DE RELLENO NUMERO %1").arg(i)},
                             {"TAIR", QString(60, QLatin1Char('T'))}});
            d->Recetas.post();
        }
        tx.commit();
    }
    {
        // Removing the first 1000 rows leaves 200 and plenty of free space in the file.
        eng::Transaction tx(d->BaseDeDatos);
        d->Recetas.first();
        for (int i = 0; i < 1000; ++i)
            d->Recetas.remove();
        tx.commit();
    }
    auto filas = [&] {
        QStringList out;
        for (d->Recetas.first(); !d->Recetas.eof(); d->Recetas.next())
            out << d->Recetas.field(QStringLiteral("SOrden")).asString() + QLatin1Char(' ') +
                       d->Recetas.field(QStringLiteral("Nombre")).asString();
        return out;
    };
    const QStringList antes = filas();
    ASSERT_EQ(antes.size(), 200);
    const qint64 tam = QFileInfo(d->Recetas.path()).size();
    TDatos::EmpaquetaTabla(d->Recetas);
    // After packing, the file is smaller, the table is open again and not exclusive, and the same
    // 200 rows come back in the same order.
    EXPECT_LT(QFileInfo(d->Recetas.path()).size(), tam);
    EXPECT_TRUE(d->Recetas.active());
    EXPECT_FALSE(d->Recetas.exclusive());
    EXPECT_EQ(filas(), antes);
    expectSound(QStringLiteral("recetas.DB"));
}

TEST_F(DatosTest, EmpaquetaTablaLeavesTheTableSharedWhateverHappens)
{
    const nrvtest::Puesto otra(env.dataDir(), QStringLiteral("Otra"));
    eng::Database& db = *otra.db;
    // The other workstation's handle on the same table. It is opened only in the cases that need
    // it.
    eng::Table ajena(db, QStringLiteral("recetas.DB"));
    linea(10, 1, 1, 600001);

    struct Caso {
        const char* nombre;
        bool abierta;
        bool otroPuesto;
    };
    const Caso casos[] = {{"open, nobody else", true, false},
                          {"closed, nobody else", false, false},
                          {"open, another workstation has it", true, true},
                          {"closed, another workstation has it", false, true}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        if (c.abierta)
            d->Recetas.open();
        else
            d->Recetas.close();
        if (c.otroPuesto)
            ajena.open();
        bool error = false;
        try {
            // Packing fails with TableBusy only when the other workstation holds the table. Either
            // way the table's open or closed state is as before, and it is never left exclusive.
            TDatos::EmpaquetaTabla(d->Recetas);
        } catch (const eng::EDatabaseError& e) {
            error = true;
            EXPECT_EQ(e.kind(), eng::ErrKind::TableBusy);
        }
        EXPECT_EQ(error, c.otroPuesto);
        EXPECT_EQ(d->Recetas.active(), c.abierta);
        EXPECT_FALSE(d->Recetas.exclusive());
        ajena.close();
        // Shared: the other workstation can open it beside this one.
        EXPECT_NO_THROW(ajena.open());
        ajena.close();
    }
}

TEST_F(DatosTest, CompruebaTablasRebuildsADamagedRecetasOnly)
{
    const int n = 1500;
    {
        eng::Transaction tx(d->BaseDeDatos);
        // 1500 lines, each in its own bundle, named "MARCA" with a five-digit zero-padded number.
        for (int i = 1; i <= n; ++i) {
            d->Recetas.append();
            pon(d->Recetas, {{"TipoReceta", 10},
                             {"Paquete", i},
                             {"Orden", 1},
                             {"Codigo", 600000 + i},
                             {"Nombre", QStringLiteral("MARCA %1").arg(i, 5, 10, QLatin1Char('0'))}});
            d->Recetas.post();
        }
        tx.commit();
    }
    d->CierraFicheros();
    // With the tables closed, a check of the sound file makes no Backup.Db.
    TDatos::CompruebaTablas();
    EXPECT_FALSE(nrv::pathExists(env.path(QStringLiteral("Backup.Db")))) << "a sound table is left alone";

    // Garbage over the page holding one line.
    const QString path = d->BaseDeDatos.resolve(QStringLiteral("recetas.DB"));
    d->BaseDeDatos.close();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray b = f.readAll();
        // Bytes 16 and 17 are read as a big-endian 16-bit page size.
        const int pagina = (quint8(b[16]) << 8) | quint8(b[17]);
        const qsizetype en = b.indexOf("MARCA 00750");
        ASSERT_GT(en, 0);
        // Overwrites the whole page that holds "MARCA 00750". With a 4096-byte page and the text
        // at offset 50000, that is bytes 49152 to 53247.
        for (qsizetype i = en / pagina * pagina; i < (en / pagina + 1) * pagina; ++i)
            b[i] = char(0xA5 ^ (i * 7));
        f.seek(0);
        f.write(b);
    }
    d->BaseDeDatos.open();
    // The check now makes Backup.Db and leaves a recetas.DB that reads back sound.
    TDatos::CompruebaTablas();
    EXPECT_TRUE(nrv::pathExists(env.path(QStringLiteral("Backup.Db"))));
    expectSound(QStringLiteral("recetas.DB"));
    d->AbreFicheros();
    const qint64 quedan = d->Recetas.recordCount();
    // Some rows are lost with the damaged page, but more than 1300 of the 1500 remain.
    EXPECT_GT(quedan, n - 200);
    EXPECT_LT(quedan, n);
}

} // namespace
