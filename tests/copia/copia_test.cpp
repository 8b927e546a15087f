// The backup window opened from the main menu: a backup and its restore
// (tables byte for byte, the settings read again, the archive checked by
// unzip and Python's zipfile), the formulation tables, a missing, full,
// read-only or forbidden backup folder, a packing that fails beside an old
// archive, a set of another pharmacy, damaged and foreign archives, a table
// another workstation holds, and stopping or closing during an operation.
#include "common/Copia.h"

#include "tests/copia/CopiaTest.h"

namespace {

using namespace copiatest;

// Backs up the data, checks what lands on the medium and how other programs read the archive,
// changes the data and restores, then backs up again so the medium already holds a set.
TEST_F(CopiaTest, BackupFromTheMenuAndItsRestore)
{
    // The three files a backup packs, read before anything runs, so the restore can be compared
    // with them byte for byte.
    const QMap<QString, QByteArray> antes = datos();
    copiar();
    // Only the closing notice appears: the medium folder does not exist yet, so there is no
    // question about files already on it.
    EXPECT_EQ(vistos, std::vector<Visto>{aviso("Copia de seguridad terminada.", "Copia", {tdAceptar})});
    EXPECT_EQ(FCopia->Caption(), QStringLiteral("Copia de Seguridad"));
    EXPECT_EQ(FCopia->LUnidad->text(), medio());
    // Hidden files are listed too, so a temporary left on the medium would break the equality;
    // Name sorting fixes the order.
    EXPECT_EQ(QDir(medio()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("datos.zip"), QStringLiteral("infos.txt")}));
    // restos matches the working names in the data folder; after a backup even the archive packed
    // there must be gone.
    EXPECT_TRUE(restos().isEmpty()) << restos().join(u' ').toStdString();

    // The archive as another program reads it.
    const QString zip = medio() + QStringLiteral("/datos.zip");
    QProcess unzip;
    // unzip -t checks every member's CRC, and its exit code is 0 only when all of them pass.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), zip});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
    // testzip returns None when no member is damaged; each printed line is the name, the method,
    // and bits 1 and 2 of the general-purpose flag.
    const QByteArray lista = python("import sys, zipfile\n"
                                    "z = zipfile.ZipFile(sys.argv[1])\n"
                                    "assert z.testzip() is None\n"
                                    "for i in z.infolist(): print(i.filename, i.compress_type, i.flag_bits & 6)\n",
                                    {zip});
    // Method 8 is deflate, and flag bits 1-2 equal to 2 mean maximum compression; the names also
    // show the packing order, with the tables before nrv.ini.
    EXPECT_EQ(lista, QByteArray("recetas.DB 8 2\nrecetash.db 8 2\nnrv.ini 8 2\n")) << "deflate, maximum";
    // unzip -p extracts each member to standard output, which must equal the data file taken
    // before the backup.
    for (auto it = antes.begin(); it != antes.end(); ++it)
        EXPECT_EQ(miembro(zip, it.key()), it.value()) << it.key().toStdString();

    // infos.txt uses CRLF lines; the pattern is anchored at both ends, so no extra line passes.
    const QByteArray infos = lee(medio() + QStringLiteral("/infos.txt"));
    const QString patron = QStringLiteral("^User\\.Name=Farmacia Sol\r\nVersion=%1\r\nID=123\r\n"
                                          "Date=\\d\\d/\\d\\d/\\d\\d\\d\\d\r\nTime=\\d\\d:\\d\\d:\\d\\d\r\n"
                                          "Disk#=1\r\nArchiveSize=%2\r\n$")
                               .arg(QRegularExpression::escape(VersionAsString()))
                               .arg(QFileInfo(zip).size());
    // The version is escaped because it may hold dots. ArchiveSize must equal the archive's size
    // in bytes on the medium.
    EXPECT_TRUE(QRegularExpression(patron).match(QString::fromLatin1(infos)).hasMatch()) << infos.toStdString();

    // Changes after the backup, then the restore.
    linea(11, 1, 1, 1234567);
    historico(5, 200);
    Config->Mes = 202406;
    Config->Escribe();
    vistos.clear();
    restaurar();
    EXPECT_EQ(vistos, std::vector<Visto>{
                          aviso("Copia de seguridad restaurada con exito", "Restaurar", {tdAceptar, tdExclamacion})});
    // The tables and nrv.ini come back exactly as they were before the changes above.
    EXPECT_EQ(datos(), antes) << "every file byte for byte";
    EXPECT_EQ(Config->Mes, 202405) << "the settings read again";
    // After a restore, unlike after a backup, the unpacked archive stays in the data folder as a
    // copy of the medium's one.
    EXPECT_EQ(lee(env.path(QStringLiteral("datos.zip"))), lee(zip)) << "the archive stays";
    EXPECT_FALSE(env.exists(QStringLiteral("infos.txt")));
    EXPECT_EQ(QDir(env.dataDir()).entryList({QStringLiteral(".restaura-*")}, QDir::AllEntries | QDir::Hidden),
              QStringList());
    // The restore closes the data module's table, so it must be open again; 30 records means the
    // prescription line added above is gone.
    ASSERT_TRUE(d->Recetas.active()) << "the data module has its table again";
    EXPECT_EQ(d->Recetas.recordCount(), 30);
    expectSound(QStringLiteral("recetas.DB"));
    expectSound(QStringLiteral("recetash.db"));

    // A second backup in the same run copies the archive once more.
    vistos.clear();
    // The medium now holds datos.zip and infos.txt, so the question about deleting them appears;
    // responde answers Yes because no answer is queued.
    copiar();
    EXPECT_EQ(textosVistos(), (QStringList{QStringLiteral("La unidad de copia contiene ficheros. ¿Desea suprimirlos?"),
                                           QStringLiteral("Copia de seguridad terminada.")}));
    // No disk is asked for, because the medium folder exists.
    EXPECT_EQ(discos, QStringList());
    // The new archive holds the restored table, which equals the one taken before the first
    // backup.
    EXPECT_EQ(miembro(zip, QStringLiteral("recetas.DB")), antes[QStringLiteral("recetas.DB")]);
}

// Three extra tables made with recetas.DB's structure must be listed and packed after the fixed
// three, in this order.
TEST_F(CopiaTest, FormulationTablesGoWhenComponentesExists)
{
    for (const char* n : {"Componentes.DB", "Forcom.DB", "Formulas.DB"})
        eng::Table::create(d->BaseDeDatos, QString::fromLatin1(n), BuscaEstructura(QStringLiteral("recetas.DB"))->desc);
    EXPECT_EQ(TFCopia::Existentes(), (QStringList{QStringLiteral("recetas.DB"), QStringLiteral("recetash.db"),
                                                  QStringLiteral("nrv.ini"), QStringLiteral("Componentes.DB"),
                                                  QStringLiteral("Forcom.DB"), QStringLiteral("Formulas.DB")}));
    copiar();
    EXPECT_EQ(textosVistos(), QStringList{QStringLiteral("Copia de seguridad terminada.")});
    const QByteArray lista = python("import sys, zipfile\n"
                                    "print(' '.join(zipfile.ZipFile(sys.argv[1]).namelist()))\n",
                                    {medio() + QStringLiteral("/datos.zip")});
    EXPECT_EQ(lista, QByteArray("recetas.DB recetash.db nrv.ini Componentes.DB Forcom.DB Formulas.DB\n"));
}

// A way of making the packing fail, run inside the window just before the backup starts.
struct CasoFalloZip {
    const char* nombre;
    std::function<void(CopiaTest&)> prepara; // in the window, just before Copiar
};

class FalloAlComprimir : public CopiaTest, public ::testing::WithParamInterface<CasoFalloZip> {};

// A stale datos.zip lies in the data folder. If packing fails, it must never reach the medium as
// if it were the new archive.
TEST_P(FalloAlComprimir, AnOldArchiveIsNeverSentAsNew)
{
    // Text, not a zip, so a copy of it on the medium would be easy to spot.
    env.writeFile(QStringLiteral("datos.zip"), "un archivo de otra sesión");
    desdeElMenu([this] {
        GetParam().prepara(*this);
        FCopia->BCopiar->click();
    });
    // The packing error is the only message, under the title Comprime, as pare builds it.
    EXPECT_EQ(vistos, std::vector<Visto>{pare("Error comprimiendo datos", "Comprime")});
    EXPECT_EQ(FCopia->LFichero->text(), QStringLiteral("Error comprimiendo."));
    // SetUp never makes the medium folder, so the copy never starting leaves it missing.
    EXPECT_FALSE(QFileInfo::exists(medio())) << "nothing written to the medium";
    // The stale archive also matches restos' datos.zip* pattern, so the failed backup must remove
    // it.
    EXPECT_TRUE(restos().isEmpty()) << restos().join(u' ').toStdString();
    // The button is enabled again, so the user can retry.
    EXPECT_TRUE(FCopia->BCopiar->isEnabled());
}

// In the first case the engine's fault injection makes I/O fail after a count of 1; TearDown
// resets it to 0. In the second, a Componentes.db holding text takes the place of a table.
INSTANTIATE_TEST_SUITE_P(Casos, FalloAlComprimir,
                         ::testing::Values(CasoFalloZip{"tabla_que_no_se_lee",
                                                        [](CopiaTest&) { eng::faults::failIoAfter(1); }},
                                           CasoFalloZip{"tabla_que_no_es_una_tabla",
                                                        [](CopiaTest& fx) {
                                                            fx.env.writeFile(QStringLiteral("Componentes.db"),
                                                                             "basura");
                                                        }}),
                         [](const auto& i) { return std::string(i.param.nombre); });

// A way of making the medium unusable for a backup.
struct CasoMedio {
    const char* nombre;
    // Prepares the medium; false when the case cannot be made for this user.
    std::function<bool(CopiaTest&)> prepara;
};

class MedioMalo : public CopiaTest, public ::testing::WithParamInterface<CasoMedio> {};

// Each bad medium must end in the write error, leave no infos.txt in the folder the setting
// resolves to, and leave the data as they were.
TEST_P(MedioMalo, TheCopyFailsAndTheDataStay)
{
    const QMap<QString, QByteArray> antes = datos();
    if (!GetParam().prepara(*this))
        GTEST_SKIP() << "nothing makes a read-only folder for this user";
    copiar();
    ASSERT_FALSE(vistos.empty());
    // Only the last message is checked, because some cases ask the old-set question first.
    EXPECT_EQ(vistos.back(), pare("Error escribiendo copia de seguridad", "Copia"));
    EXPECT_FALSE(QFileInfo::exists(TMyBackup::Folder(Config->Disco) + QStringLiteral("/infos.txt")));
    EXPECT_TRUE(restos().isEmpty()) << restos().join(u' ').toStdString();
    EXPECT_EQ(datos(), antes);
    // The owner's rights are given back so the fixture can delete the folder; where no folder was
    // made, the call simply returns false.
    QFile::setPermissions(medio(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, MedioMalo,
    ::testing::Values(
        CasoMedio{"lleno",
                  [](CopiaTest& fx) {
                      // The medium fills once the archive is made: the old set's
                      // question comes between the packing and the copy.
                      QDir().mkpath(fx.medio());
                      // An old file on the medium makes the delete question appear. At that point
                      // the archive is packed, and the 1000-byte file size limit then stops the
                      // copy.
                      fx.env.writeFile(QStringLiteral("bk/sub/viejo"), "x");
                      fx.alPreguntar = [&fx](const nrv::ModalRequest& r) {
                          if (r.text.startsWith(QStringLiteral("La unidad de copia")))
                              fx.limita(1000);
                      };
                      return true;
                  }},
        CasoMedio{
            "de_solo_lectura",
            [](CopiaTest& fx) {
                QDir().mkpath(fx.medio());
                // A user other than root is stopped by the permissions; the case reports whether
                // setting them worked.
                if (::geteuid() != 0)
                    return QFile::setPermissions(fx.medio(), QFile::ReadOwner | QFile::ExeOwner);
                // Permissions do not stop root; an immutable folder does.
                fx.inmutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), fx.medio()}) == 0;
                return fx.inmutable;
            }},
        CasoMedio{"la_carpeta_de_datos",
                  [](CopiaTest& fx) {
                      // The backup folder is the data folder itself.
                      Config->Disco = fx.env.dataDir();
                      return true;
                  }},
        CasoMedio{"una_carpeta_que_la_contiene",
                  [](CopiaTest& fx) {
                      // withoutSlash first, so that absolutePath gives the parent: for example,
                      // "/x/datos/" becomes "/x/datos" and then "/x".
                      Config->Disco = QFileInfo(nrv::withoutSlash(fx.env.dataDir())).absolutePath();
                      return true;
                  }},
        CasoMedio{"un_fichero_ocupa_su_nombre",
                  [](CopiaTest& fx) {
                      // A file named bk in the data folder blocks the creation of bk/sub.
                      fx.env.writeFile(QStringLiteral("bk"), "no es una carpeta");
                      return true;
                  }}),
    [](const auto& i) { return std::string(i.param.nombre); });

// A set whose nrv.ini has no pharmacy number must restore while the configured number is 0.
TEST_F(CopiaTest, ASetOfAnInstallationWhoseSettingsWereNeverSavedRestores)
{
    // A new data directory's "nrv.ini" holds only its seal: the pharmacy
    // number is the settings' default.
    Config->NumeroFarmacia = 0;
    QByteArray ini = env.readFile(QStringLiteral("nrv.ini"));
    // The line is removed together with its CRLF, so no empty line is left.
    ini = QByteArray(ini).replace("Numero Farmacia=123\r\n", "");
    // Guards the case: if the replacement found nothing, the test would pass without testing
    // anything.
    ASSERT_FALSE(ini.contains("Numero Farmacia"));
    env.writeFile(QStringLiteral("nrv.ini"), ini);
    copiar();
    // A change after the backup; the count of 30 later proves that the restore undid it.
    linea(11, 1, 1, 1234567);
    vistos.clear();
    restaurar();
    EXPECT_EQ(textosVistos(), QStringList{QStringLiteral("Copia de seguridad restaurada con exito")});
    EXPECT_EQ(d->Recetas.recordCount(), 30);
}

// The first backup leaves a set on the medium. The second fails while copying, and the old set
// must stay on the medium and still restore.
TEST_F(CopiaTest, AMediumWithoutRoomForBothKeepsItsSetAndSaysSo)
{
    copiar();
    const QMap<QString, QByteArray> antes = datos();
    const QByteArray zip = lee(medio() + QStringLiteral("/datos.zip"));
    const QByteArray infos = lee(medio() + QStringLiteral("/infos.txt"));
    // One more line, so the new archive differs from the one on the medium.
    linea(11, 1, 1, 1234567);
    // The medium fills once the new archive is made (a file size limit
    // stands in for it): the old set's question comes between.
    alPreguntar = [this](const nrv::ModalRequest& r) {
        if (r.text.startsWith(QStringLiteral("La unidad de copia")))
            limita(1000);
    };
    vistos.clear();
    copiar();
    // Lifted before the restore, which must write the files again.
    quitaLimite();
    // The error's second line tells the user that the previous set was kept.
    EXPECT_EQ(textosVistos(), (QStringList{QStringLiteral("La unidad de copia contiene ficheros. ¿Desea suprimirlos?"),
                                           QStringLiteral("Error escribiendo copia de seguridad\r\n"
                                                          "Se conserva la copia anterior de la unidad de copia.")}));
    // The box carries both the Aceptar and Stop flags.
    EXPECT_EQ(vistos.back().flags, (TTDialogos{tdAceptar, tdStop}.Bits()));
    // Exactly the old two files are left; no temporary name is left beside them.
    EXPECT_EQ(QDir(medio()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("datos.zip"), QStringLiteral("infos.txt")}));
    EXPECT_EQ(lee(medio() + QStringLiteral("/datos.zip")), zip);
    EXPECT_EQ(lee(medio() + QStringLiteral("/infos.txt")), infos);

    // Cleared so the restore's questions do not set the limit again.
    alPreguntar = nullptr;
    vistos.clear();
    restaurar();
    EXPECT_EQ(textosVistos(), QStringList{QStringLiteral("Copia de seguridad restaurada con exito")});
    // The data return to their state at the first backup, without the line added above.
    EXPECT_EQ(datos(), antes) << "the old set restores";
}

// A drive-letter backup setting; conCarpeta says whether the drive's folder exists under
// driveRoot.
struct CasoUnidad {
    const char* nombre;
    const char* disco;  // the backup folder
    const char* unidad; // its drive's folder under the drive root
    const char* letra;
    bool conCarpeta; // the drive's folder is there
};

class Unidad : public CopiaTest, public ::testing::WithParamInterface<CasoUnidad> {};

TEST_P(Unidad, ADriveWithoutItsFolderAsksForTheDisk)
{
    const CasoUnidad& c = GetParam();
    // The folder that stands for the drive, under the root that driveRoot gives.
    const QString unidad = nrv::driveRoot() + u'/' + QString::fromLatin1(c.unidad);
    // Drive c is the engine's private folder: it is there unless removed.
    if (c.conCarpeta)
        QDir().mkpath(unidad);
    else
        QDir(unidad).removeRecursively();
    // The setting is set after SetUp's Escribe and is not saved; the backup reads it in memory.
    Config->Disco = QString::fromLatin1(c.disco);
    copiar();
    // With the drive's folder present, no disk is asked for and infos.txt lands in the folder that
    // TMyBackup::Folder resolves.
    if (c.conCarpeta) {
        EXPECT_EQ(discos, QStringList());
        EXPECT_EQ(textosVistos(), QStringList{QStringLiteral("Copia de seguridad terminada.")});
        EXPECT_TRUE(QFileInfo::exists(TMyBackup::Folder(Config->Disco) + QStringLiteral("/infos.txt")));
    } else {
        // Without it, an InputBox asks for disk 1 in that drive; responde records the text and
        // answers Cancel, which leads to the write error.
        EXPECT_EQ(discos,
                  QStringList{QStringLiteral("Inserte el disco nº 1 en la unidad %1:").arg(QLatin1String(c.letra))});
        EXPECT_EQ(vistos, std::vector<Visto>{pare("Error escribiendo copia de seguridad", "Copia")});
        // The cancelled copy must not create the drive's folder.
        EXPECT_FALSE(QFileInfo::exists(unidad)) << unidad.toStdString();
    }
    // In both branches the packed archive is removed from the data folder.
    EXPECT_FALSE(env.exists(QStringLiteral("datos.zip")));
}

// "a:" and "a:\" must behave the same; the two c cases differ only in whether the folder exists.
INSTANTIATE_TEST_SUITE_P(Casos, Unidad,
                         ::testing::Values(CasoUnidad{"a", "a:", "a", "A", false},
                                           CasoUnidad{"a_con_barra", "a:\\", "a", "A", false},
                                           CasoUnidad{"b", "b:", "b", "B", false},
                                           CasoUnidad{"c_sin_su_carpeta", "c:\\tmp\\bk", "c", "C", false},
                                           CasoUnidad{"c_con_su_carpeta", "c:\\tmp\\bk", "c", "C", true}),
                         [](const auto& i) { return std::string(i.param.nombre); });

// A set packed for pharmacy 123 is restored while the settings in memory say 124.
TEST_F(CopiaTest, ASetOfAnotherPharmacyIsRefused)
{
    copiar();
    const QMap<QString, QByteArray> antes = datos();
    Config->NumeroFarmacia = 124;
    vistos.clear();
    restaurar();
    // The two messages are recorded in this order; the disk prompt is an InputBox, kept apart in
    // discos.
    EXPECT_EQ(textosVistos(), (QStringList{QStringLiteral("Este disco no pertenece a la copia"),
                                           QStringLiteral("No se ha podido restaurar la copia")}));
    EXPECT_EQ(vistos.back(), pare("No se ha podido restaurar la copia", "Copiando"));
    // The prompt names the medium folder, not a drive letter.
    EXPECT_EQ(discos, QStringList{QStringLiteral("Inserte el disco nº 1 en la unidad %1:").arg(medio())});
    EXPECT_EQ(datos(), antes);
    // A refused set leaves the settings as they are in memory.
    EXPECT_EQ(Config->NumeroFarmacia, 124) << "the settings are not read again";
    EXPECT_TRUE(restos().isEmpty()) << restos().join(u' ').toStdString();
}

// A way of spoiling the medium's archive, with the expected first and second lines of the single
// message.
struct CasoArchivo {
    const char* nombre;
    std::function<void(CopiaTest&, const QString& zip)> estropea;
    const char* mensaje;
    const char* motivo; // the file and why, on the message's second line
};

class ArchivoMalo : public CopiaTest, public ::testing::WithParamInterface<CasoArchivo> {};

// Whatever is wrong with the archive, the restore must leave the data, the settings and the open
// table as they were, with nothing unpacked anywhere.
TEST_P(ArchivoMalo, ARestoreOfItChangesNothing)
{
    copiar();
    const QMap<QString, QByteArray> antes = datos();
    const QString zip = medio() + QStringLiteral("/datos.zip");
    GetParam().estropea(*this, zip);
    vistos.clear();
    restaurar();
    // One box, titled Descomprimir: the headline, then CRLF, then the file and the reason.
    EXPECT_EQ(vistos, std::vector<Visto>{pare((std::string(GetParam().mensaje) + "\r\n" + GetParam().motivo).c_str(),
                                              "Descomprimir")});
    EXPECT_EQ(datos(), antes);
    EXPECT_FALSE(env.exists(QStringLiteral("datos.zip")));
    // Neither the data folder nor /tmp may receive the members that name paths outside the set.
    EXPECT_FALSE(env.exists(QStringLiteral("fuera")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/fuera-de-la-copia")));
    EXPECT_TRUE(restos().isEmpty()) << restos().join(u' ').toStdString();
    EXPECT_FALSE(env.exists(QStringLiteral(".restauracion")));
    EXPECT_EQ(Config->NumeroFarmacia, 123);
    ASSERT_TRUE(d->Recetas.active());
    EXPECT_EQ(d->Recetas.recordCount(), 30);
}

// The cases use kFatal when the archive or a member cannot be unpacked, and kIncompleta when an
// unpacked member is refused.
const char* const kFatal = "Error descomprimiendo; Exceción Fatal en DLL";
const char* const kIncompleta = "No se han podido restaurar todos los ficheros";

QByteArray tablaDe(CopiaTest& t)
{
    // The data folder's current recetas.DB, used as a valid member.
    return t.env.readFile(QStringLiteral("recetas.DB"));
}

// The set of the data folder as a backup packs it, with one member changed
// (an empty name drops it), or one more.
QList<Entrada> conjunto(CopiaTest& t, const Entrada& cambio = {})
{
    // The three files in the order a backup packs them.
    QList<Entrada> e;
    for (const char* n : {"recetas.DB", "recetash.db", "nrv.ini"})
        e.append({QString::fromLatin1(n), t.env.readFile(QString::fromLatin1(n))});
    for (Entrada& x : e) {
        // The names are compared case-sensitively, so "RECETAS.db" matches nothing and is added as
        // one more member.
        if (x.nombre == cambio.nombre) {
            x = cambio;
            // Only the first member with that name is replaced.
            return e;
        }
    }
    // A default Entrada has an empty name, so nothing is replaced or added.
    if (!cambio.nombre.isEmpty())
        e.append(cambio);
    return e;
}

// nrv.ini of the data folder with one text replaced.
QByteArray ini(CopiaTest& t, const QByteArray& de, const QByteArray& a)
{
    QByteArray b = t.env.readFile(QStringLiteral("nrv.ini"));
    // Fails the case if the text is missing, so the modified ini really differs.
    EXPECT_TRUE(b.contains(de));
    // Every occurrence of the text is replaced.
    return b.replace(de, a);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ArchivoMalo,
    ::testing::Values(
        CasoArchivo{"datos_danados",
                    [](CopiaTest&, const QString& zip) {
                        // The local header is 30 bytes plus the 10-character name, so the first
                        // member's deflated bytes start at byte 40; flipping bits in bytes 200 to
                        // 599 damages recetas.DB's data while the central directory at the end
                        // stays whole.
                        QFile f(zip);
                        f.open(QIODevice::ReadWrite);
                        QByteArray b = f.readAll();
                        for (int i = 200; i < 600; ++i)
                            b[i] = char(b[i] ^ 0x5A);
                        f.seek(0);
                        // The same number of bytes is written back, so the archive's size does not
                        // change.
                        f.write(b);
                    },
                    kFatal, "recetas.DB: sus datos están dañados"},
        CasoArchivo{"cortado", [](CopiaTest&, const QString& zip) { QFile(zip).resize(QFileInfo(zip).size() / 2); },
                    kFatal, "datos.zip: el archivo está dañado"},
        CasoArchivo{"no_es_un_zip",
                    [](CopiaTest&, const QString& zip) {
                        QFile f(zip);
                        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
                        // The file starts like a zip but has no zip structure.
                        f.write("PK no es un archivo");
                    },
                    kFatal, "datos.zip: el archivo está dañado"},
        CasoArchivo{"un_nombre_con_carpetas",
                    [](CopiaTest& fx, const QString& zip) {
                        // A valid table, plus a member whose name climbs two folders up from the
                        // data folder.
                        archivoAjeno(zip, {{QStringLiteral("recetas.DB"), tablaDe(fx)},
                                           {QStringLiteral("../../fuera"), "fuera"}});
                    },
                    kIncompleta, "../../fuera: no es un fichero de una copia de seguridad"},
        CasoArchivo{"un_camino_absoluto",
                    [](CopiaTest& fx, const QString& zip) {
                        // A member whose name is an absolute path outside the data folder.
                        archivoAjeno(zip, {{QStringLiteral("recetas.DB"), tablaDe(fx)},
                                           {QStringLiteral("/tmp/fuera-de-la-copia"), "fuera"}});
                    },
                    kIncompleta, "/tmp/fuera-de-la-copia: no es un fichero de una copia de seguridad"},
        CasoArchivo{"un_fichero_que_no_es_de_la_copia",
                    [](CopiaTest& fx, const QString& zip) {
                        // The full set plus a member that is not one of the backup's files.
                        archivoAjeno(zip, conjunto(fx, {QStringLiteral("nrvshell.exe"), "otro programa"}));
                    },
                    kIncompleta, "nrvshell.exe: no es un fichero de una copia de seguridad"},
        CasoArchivo{"un_fichero_dos_veces",
                    [](CopiaTest& fx, const QString& zip) {
                        // The name differs from recetas.DB only in case, and the restore reports
                        // the duplicate under that name.
                        archivoAjeno(zip, conjunto(fx, {QStringLiteral("RECETAS.db"), tablaDe(fx)}));
                    },
                    kIncompleta, "RECETAS.db: está dos veces en la copia"},
        CasoArchivo{"solo_recetas",
                    [](CopiaTest& fx, const QString& zip) {
                        // recetas.DB alone; the reason names recetash.db as missing.
                        archivoAjeno(zip, {{QStringLiteral("recetas.DB"), tablaDe(fx)}});
                    },
                    kIncompleta, "recetash.db: falta en la copia"},
        CasoArchivo{"una_tabla_que_no_es_de_este_programa",
                    [](CopiaTest& fx, const QString& zip) {
                        // 4096 bytes of filler, with no table header at all.
                        archivoAjeno(zip, conjunto(fx, {QStringLiteral("recetas.DB"), QByteArray(4096, '\x02')}));
                    },
                    kIncompleta, "recetas.DB: la tabla está dañada"},
        CasoArchivo{"cabecera_y_basura",
                    [](CopiaTest& fx, const QString& zip) {
                        // The 16 bytes are the 15 characters plus their terminating zero, SQLite's
                        // full header string; 8192 filler bytes follow.
                        QByteArray b("SQLite format 3", 16);
                        b += QByteArray(8192, '\x5A');
                        archivoAjeno(zip, conjunto(fx, {QStringLiteral("recetas.DB"), b}));
                    },
                    kIncompleta, "recetas.DB: la tabla está dañada"},
        CasoArchivo{"tabla_cortada",
                    [](CopiaTest& fx, const QString& zip) {
                        const QByteArray b = fx.env.readFile(QStringLiteral("recetash.db"));
                        // The first half of the history table.
                        archivoAjeno(zip, conjunto(fx, {QStringLiteral("recetash.db"), b.left(b.size() / 2)}));
                    },
                    kIncompleta, "recetash.db: la tabla está dañada"},
        CasoArchivo{"tabla_que_abre_pero_danada_por_dentro",
                    [](CopiaTest& fx, const QString& zip) {
                        // Its header and structure whole, and its first
                        // lines: those of its last leaf page garbled.
                        QByteArray b = fx.env.readFile(QStringLiteral("recetash.db"));
                        // SQLite stores the page size big-endian in header bytes 16 and 17; for
                        // example, 0x10 0x00 gives 4096.
                        const int pagina = (uchar(b[16]) << 8) | uchar(b[17]);
                        int ultima = 0;
                        // The loop starts at 1, skipping page 0, whose page header follows the
                        // 100-byte database header. A page is kept when it is a table leaf (type
                        // 0x0D) whose cell count, in bytes 3 and 4, is above zero.
                        for (int p = 1; p < int(b.size() / pagina); ++p) {
                            const qsizetype h = qsizetype(p) * pagina;
                            if (b[h] == 0x0D && ((uchar(b[h + 3]) << 8) | uchar(b[h + 4])) > 0)
                                ultima = p;
                        }
                        // Fails the case if the table has no such leaf beyond the first page.
                        ASSERT_GT(ultima, 0);
                        // The last 256 bytes of that page hold record content, which SQLite fills
                        // from the page end, so the headers and the b-tree stay readable.
                        for (qsizetype i = qsizetype(ultima + 1) * pagina - 256; i < qsizetype(ultima + 1) * pagina;
                             ++i)
                            b[i] = char(b[i] ^ 0x5A);
                        archivoAjeno(zip, conjunto(fx, {QStringLiteral("recetash.db"), b}));
                    },
                    kIncompleta, "recetash.db: la tabla está dañada"},
        CasoArchivo{"mayor_que_lo_declarado",
                    [](CopiaTest& fx, const QString& zip) {
                        // A few kilobytes that unpack to 64 MB.
                        archivoAjeno(
                            zip, conjunto(fx, {QStringLiteral("recetas.DB"), QByteArray(64 << 20, '\0'), false, 4096}));
                        // The deflated zeros keep the archive under 200000 bytes.
                        EXPECT_LT(QFileInfo(zip).size(), 200000);
                    },
                    kFatal, "recetas.DB: ocupa más de lo que declara la copia"},
        CasoArchivo{"sin_sitio_para_descomprimirla", [](CopiaTest& fx, const QString&) { fx.ventana->libre = 1000; },
                    kIncompleta, "datos.zip: no hay sitio en la carpeta de datos para descomprimirla"},
        CasoArchivo{
            "ini_sin_su_sello",
            [](CopiaTest& fx, const QString& zip) {
                // Changing the Seguridad value breaks the seal that the restore checks.
                archivoAjeno(zip, conjunto(fx, {QStringLiteral("nrv.ini"), ini(fx, "Seguridad=0", "Seguridad=1")}));
            },
            kIncompleta, "nrv.ini: se ha modificado la seguridad"},
        CasoArchivo{"ini_enlace",
                    [](CopiaTest& fx, const QString& zip) {
                        // A symbolic link member whose target text is "/etc/passwd".
                        archivoAjeno(zip, conjunto(fx, {QStringLiteral("nrv.ini"), "/etc/passwd", true}));
                    },
                    kIncompleta, "nrv.ini: no es un fichero normal"},
        CasoArchivo{"ini_de_otra_farmacia",
                    [](CopiaTest& fx, const QString& zip) {
                        // An otherwise whole nrv.ini for pharmacy 124; the reason names both
                        // numbers.
                        archivoAjeno(zip, conjunto(fx, {QStringLiteral("nrv.ini"),
                                                        ini(fx, "Numero Farmacia=123", "Numero Farmacia=124")}));
                    },
                    kIncompleta, "nrv.ini: es de la farmacia número 124, no de esta (123)"}),
    [](const auto& i) { return std::string(i.param.nombre); });

// An open table on another workstation blocks the restore until it is closed.
TEST_F(CopiaTest, ATableAnotherWorkstationHoldsStopsTheRestore)
{
    copiar();
    const QMap<QString, QByteArray> antes = datos();
    linea(11, 1, 1, 1234567);
    const QMap<QString, QByteArray> despues = datos();
    ASSERT_NE(despues, antes);
    // A second connection to the same data folder, as the workstation Otro.
    const nrvtest::Puesto otro(env.dataDir(), QStringLiteral("Otro"));
    eng::Database& db = *otro.db;
    eng::Table recetas(db, QStringLiteral("recetas.DB"));
    // Keeping the table open is what blocks the restore.
    recetas.open();
    vistos.clear();
    restaurar();
    ASSERT_EQ(vistos.size(), 1u);
    EXPECT_EQ(vistos[0].titulo, QStringLiteral("Restaurar"));
    // Only the start of the text is checked; the rest is not fixed by the test.
    EXPECT_TRUE(vistos[0].texto.startsWith(QStringLiteral("Otro puesto está usando las tablas")));
    EXPECT_EQ(datos(), despues);
    EXPECT_TRUE(restos().isEmpty()) << restos().join(u' ').toStdString();
    EXPECT_TRUE(d->Recetas.active());
    // 30 lines plus the one added after the backup: the data module's table was left alone.
    EXPECT_EQ(d->Recetas.recordCount(), 31);

    // With the table closed, the same restore succeeds and undoes the added line.
    recetas.close();
    vistos.clear();
    restaurar();
    EXPECT_EQ(textosVistos(), QStringList{QStringLiteral("Copia de seguridad restaurada con exito")});
    EXPECT_EQ(datos(), antes);
    EXPECT_EQ(d->Recetas.recordCount(), 30);
}

// When and how the user asks to leave, the answer to the stop question, and the messages that
// follow it.
struct CasoParada {
    const char* nombre;
    bool enLaCopia; // stopped while copying (else while packing)
    int respuesta;  // to the question
    const char* pregunta;
    std::function<void()> pide;       // how the user asks to leave
    std::vector<const char*> despues; // the messages after the question
};

class Parada : public CopiaTest, public ::testing::WithParamInterface<CasoParada> {};

// A request to leave during an operation must ask first, keep the window open while the question
// is answered, and close it only once the operation has ended.
TEST_P(Parada, TheQuestionComesAndTheWindowClosesAfterTheOperation)
{
    const CasoParada& c = GetParam();
    bool visibleTrasPregunta = false;
    // Posted through the event loop, so the request runs while the operation processes events, not
    // before it starts; visibility is recorded right after the question.
    auto pideSalir = [this, &c, &visibleTrasPregunta] {
        QTimer::singleShot(0, FCopia, [&c, &visibleTrasPregunta] {
            c.pide();
            visibleTrasPregunta = FCopia->isVisible();
        });
    };
    if (c.enLaCopia) {
        // An archive of several blocks, so the copy reports more than once;
        // the old set's question comes once the archive is made.
        historico(4000, 200, true);
        QDir().mkpath(medio());
        env.writeFile(QStringLiteral("bk/sub/viejo"), "x");
        // The request is posted at the delete question, so it runs during the copy that follows.
        alPreguntar = [pideSalir](const nrv::ModalRequest& r) {
            if (r.text.startsWith(QStringLiteral("La unidad de copia")))
                pideSalir();
        };
    }
    // In the copy cases, the Yes to the delete question is queued before the answer to the stop
    // question.
    respuestas = {c.respuesta};
    if (c.enLaCopia)
        respuestas.push_front(nrv::mrYes);
    desdeElMenu([&] {
        // In the packing cases, the request is posted before the click, so it fires during
        // packing.
        if (!c.enLaCopia)
            pideSalir();
        FCopia->BCopiar->click();
        EXPECT_FALSE(FCopia->isVisible()) << "closed once the operation ended";
    });
    QStringList esperados;
    if (c.enLaCopia)
        esperados << QStringLiteral("La unidad de copia contiene ficheros. ¿Desea suprimirlos?");
    esperados << QString::fromUtf8(c.pregunta);
    for (const char* t : c.despues)
        esperados << QString::fromUtf8(t);
    EXPECT_EQ(textosVistos(), esperados);
    EXPECT_TRUE(visibleTrasPregunta) << "never closed in the middle of it";
    // In the copy cases the delete question comes first, so the stop question is at index 1.
    EXPECT_EQ(vistos[c.enLaCopia ? 1 : 0], pregunta(c.pregunta, "Copia de Seguridad"));
    EXPECT_FALSE(env.exists(QStringLiteral("datos.zip")));
    // Only a Yes leaves nothing on the medium; after a No the set is written and the closing
    // notice appears.
    if (c.respuesta == nrv::mrYes) {
        EXPECT_FALSE(QFileInfo::exists(medio() + QStringLiteral("/infos.txt")));
    }
}

const char* const kCompresion = "¿Desea interrumpir el proceso de compresión?";
const char* const kCopia = "¿Desea interrumpir el proceso de copia?";

// Salir, Escape and closing the window lead to the same question; stopping the copy ends with the
// write error, and answering No ends normally.
INSTANTIATE_TEST_SUITE_P(
    Casos, Parada,
    ::testing::Values(
        CasoParada{"salir_al_comprimir_si", false, nrv::mrYes, kCompresion, [] { FCopia->BSalir->click(); }, {}},
        CasoParada{"salir_al_comprimir_no",
                   false,
                   nrv::mrNo,
                   kCompresion,
                   [] { FCopia->BSalir->click(); },
                   {"Copia de seguridad terminada."}},
        CasoParada{
            "escape_al_comprimir", false, nrv::mrYes, kCompresion, [] { QTest::keyClick(FCopia, Qt::Key_Escape); }, {}},
        CasoParada{"cerrar_al_comprimir", false, nrv::mrYes, kCompresion, [] { FCopia->close(); }, {}},
        CasoParada{"salir_al_copiar_si",
                   true,
                   nrv::mrYes,
                   kCopia,
                   [] { FCopia->BSalir->click(); },
                   {"Error escribiendo copia de seguridad"}},
        CasoParada{"cerrar_al_copiar_no",
                   true,
                   nrv::mrNo,
                   kCopia,
                   [] { FCopia->close(); },
                   {"Copia de seguridad terminada."}}),
    [](const auto& i) { return std::string(i.param.nombre); });

} // namespace
