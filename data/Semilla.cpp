/*
 * Builds a fresh data directory for the program. SiembraDatos first refuses any directory where
 * TieneTablas finds tables, then creates the directory and opens an engine session and database on
 * it. CreaTablas lays out every declared table, and the catalogue, branch prices, prescription
 * types and health-card keys are then filled from the constant arrays here inside one transaction.
 * SiembraConceptos adds the paying entities, concepts and their maps after that commit, and
 * escribe writes codigos.dat and nrvdatos.ini as CP1252 text. The returned list is what CreaTablas
 * reports plus those two files.
 */
#include "data/Semilla.h"

#include "data/CodigoNacional.h"
#include "data/CodigosDat.h"
#include "data/Estructuras.h"
#include "engine/Database.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "platform/FileNames.h"
#include "platform/Text1252.h"

#include <QDate>
#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>

using namespace campos;

namespace {

using nrv::Currency;

// Parses a decimal text into a Currency, so the tables below can hold their prices as text such as
// "2.50".
Currency E(const char* s)
{
    return Currency::parseDecimal(QString::fromLatin1(s));
}

// One catalogue row: seis becomes the stored Codigo through codnac::conControl, and each other
// member goes to the nomenclator field of the same name. pvpb also feeds the branch table for the
// first six entries.
struct Articulo {
    int seis;
    const char* nombre;
    int familia;
    bool cicero;
    const char* grupo;
    const char* pvp;
    const char* pvpRef;
    int envases;
    const char* situacion;
    const char* pvpb;
};

// Codes run from 650001 to 650036; the two rows written by hand in SiembraDatos continue with
// 650037 and 650038. Order matters, since the branch loop takes the first six entries.
const Articulo articulos[] = {
    {650001, "ANALGESICO 500 MG 20 COMP", 1, false, "N02B", "2.50", "0", 2, "AB", "2.30"},
    {650002, "ANALGESICO 1 G 40 COMP", 1, false, "N02B", "4.12", "3.90", 2, "AB", "4.00"},
    {650003, "ANTIACIDO SUSP 200 ML", 1, false, "A02A", "5.75", "0", 2, "AG", "5.50"},
    {650004, "ANTIBIOTICO 500 MG 12 CAPS", 1, false, "J01C", "6.80", "6.20", 1, "AB", "6.60"},
    {650005, "ANTIBIOTICO 250 MG SOBRES", 1, false, "J01C", "4.95", "0", 1, "AB", "4.80"},
    {650006, "ANTIHIPERTENSIVO 5 MG 28 COMP", 1, true, "C09A", "3.21", "0", 3, "BN", "3.10"},
    {650007, "ANTIHIPERTENSIVO 10 MG 28 COMP", 1, true, "C09A", "5.64", "5.10", 3, "BN", "5.40"},
    {650008, "DIURETICO 40 MG 30 COMP", 1, true, "C03C", "2.05", "0", 3, "AB", "2.00"},
    {650009, "HIPOGLUCEMIANTE 850 MG 50 COMP", 1, true, "A10B", "2.98", "0", 4, "BV", "2.90"},
    {650010, "INSULINA 100 UI PLUMA 5 UD", 1, true, "A10A", "38.40", "0", 2, "BV", "37.00"},
    {650011, "ESTATINA 20 MG 28 COMP", 1, true, "C10A", "4.60", "3.95", 3, "AB", "4.50"},
    {650012, "ANTICOAGULANTE 4 MG 20 COMP", 1, true, "B01A", "3.47", "0", 2, "AB", "3.40"},
    {650013, "BRONCODILATADOR INHALADOR", 1, true, "R03A", "12.30", "0", 2, "AG", "12.00"},
    {650014, "CORTICOIDE CREMA 30 G", 1, false, "D07A", "3.80", "0", 2, "AB", "3.70"},
    {650015, "ANTIHISTAMINICO 10 MG 20 COMP", 1, false, "R06A", "3.12", "2.95", 2, "AB", "3.00"},
    {650016, "ANTIINFLAMATORIO 600 MG 40 COMP", 1, false, "M01A", "2.76", "0", 2, "AB", "2.70"},
    {650017, "ANSIOLITICO 5 MG 30 COMP", 1, false, "N05B", "1.98", "0", 1, "AB", "1.90"},
    {650018, "ANTIDEPRESIVO 20 MG 28 CAPS", 1, true, "N06A", "7.45", "6.90", 2, "AB", "7.30"},
    {650019, "PROTECTOR GASTRICO 20 MG 28 CAPS", 1, false, "A02B", "2.41", "0", 3, "AB", "2.35"},
    {650020, "LAXANTE SOBRES 20 UD", 2, false, "A06A", "6.10", "0", 2, "AG", "6.00"},
    {650021, "COLIRIO LUBRICANTE 10 ML", 2, false, "S01X", "4.25", "0", 2, "AB", "4.10"},
    {650022, "JARABE TOS 200 ML", 2, false, "R05D", "3.95", "0", 1, "AB", "3.90"},
    {650023, "SUERO ORAL 5 SOBRES", 2, false, "A07C", "3.30", "0", 2, "AB", "3.20"},
    {650024, "ANTIFUNGICO CREMA 30 G", 2, false, "D01A", "5.05", "0", 1, "AB", "4.95"},
    {650025, "VITAMINA D GOTAS 10 ML", 2, false, "A11C", "4.70", "0", 2, "AB", "4.60"},
    {650026, "HIERRO ORAL 30 COMP", 2, false, "B03A", "3.60", "0", 2, "AB", "3.50"},
    {650027, "ANTIEMETICO 10 MG 30 COMP", 2, false, "A03F", "2.20", "0", 2, "AB", "2.15"},
    {650028, "PAÑAL ADULTO NOCHE 20 UD", 3, false, "E01A", "14.80", "0", 4, "AB", "14.50"},
    {650029, "PAÑAL ADULTO DIA 30 UD", 3, false, "E01A", "16.20", "0", 4, "AB", "16.00"},
    {650030, "APOSITO HIDROCOLOIDE 10 UD", 3, false, "E02B", "22.40", "0", 2, "AB", "22.00"},
    {650031, "MEDIA COMPRESION NORMAL", 3, false, "E03C", "18.90", "0", 2, "AB", "18.50"},
    {650032, "SONDA VESICAL 10 UD", 3, false, "E04A", "25.60", "0", 2, "AB", "25.00"},
    {650033, "BOLSA ORINA 10 UD", 3, false, "E04B", "9.75", "0", 2, "AB", "9.50"},
    {650034, "ANTIPIRETICO INFANTIL JARABE", 1, false, "N02B", "2.87", "0", 2, "AB", "2.80"},
    {650035, "ANTIVIRAL 200 MG 25 COMP", 1, false, "J05A", "11.35", "0", 1, "AB", "11.00"},
    {650036, "HORMONA TIROIDEA 100 MCG 100 COMP", 1, true, "H03A", "3.05", "0", 3, "AB", "3.00"},
};

// One prescription type: numero goes to TipoReceta, the flags tsi, pb, numRec and exento to SNTSI,
// SnPB, SnNumRec and SnExento, and the maxima pass through E.
struct Tipo {
    int numero;
    const char* nombre;
    int aport;
    const char* aportMax;
    int aportCicero;
    const char* aportCiceroMax;
    const char* especiales;
    bool pvpRef;
    bool tsi;
    bool pb;
    bool numRec;
    bool exento;
    int rama;
};

// Each of these ten numbers appears in exactly one trs list of conceptos, so every type maps to
// one concept. Type 40 is the only one with rama 1, the branch written into nomenclatorb.
const Tipo tipos[] = {
    {10, "ORDINARIA", 40, "0", 10, "2.64", "A", false, false, false, false, false, 0},
    {11, "PRECIO REFERENCIA", 40, "0", 10, "2.64", "A", true, false, false, false, false, 0},
    {12, "APORTACION LIMITADA", 40, "2.64", 10, "2.64", "A", false, false, false, false, false, 0},
    {20, "PENSIONISTA", 0, "0", 0, "0", "AB", false, false, false, false, true, 0},
    {27, "ACCIDENTE LABORAL", 40, "0", 10, "2.64", "", false, false, false, false, false, 0},
    {30, "CRONICOS", 10, "2.64", 10, "2.64", "AB", false, false, false, false, false, 0},
    {40, "PRECIO RAMA", 40, "0", 10, "2.64", "", false, false, true, false, false, 1},
    {110, "MUTUA PRIMERA", 30, "0", 10, "0", "B", false, true, false, true, false, 0},
    {120, "MUTUA SEGUNDA", 30, "0", 10, "0", "B", false, true, false, true, false, 0},
    {299, "MUTUA ULTIMA", 30, "0", 10, "0", "", false, true, false, false, false, 0},
};

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
// short write leaves no partial file; any failure becomes nrv::EInOutError with Qt's error text.
void escribe(const QString& fichero, const QByteArray& bytes)
{
    QSaveFile f(fichero);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw nrv::EInOutError(QStringLiteral("No se puede escribir %1: %2").arg(fichero, f.errorString()));
}

// Paying entities, billing concepts and the maps of the demo types to
// them, enough for the economic summary and the statement to run.
struct Concepto {
    // Key of the concept, reused as trapdt::concepto and traconce::claveconce for each of its
    // types.
    int clave;
    // Must be one of the numbers in entidades.
    int entidad;
    int orden;
    const char* descripcion;
    // Comma-separated type numbers; the text is stored whole in concepto::trs and also split into
    // one trapdt row and one traconce row per number.
    const char* trs;
    int grupo; // of the statement
};

// Entity 1 gets three concepts ordered 1 to 3, entity 2 one.
const Concepto conceptos[] = {
    {1, 1, 1, "ACTIVOS", "10,11,12,30,40", 1},
    {2, 1, 2, "PENSIONISTAS", "20", 1},
    {3, 1, 3, "ACCIDENTES DE TRABAJO", "27", 1},
    {4, 2, 1, "MUTUAS", "110,120,299", 2},
};

// Keys 1 and 2 are the values Concepto::grupo refers to.
const std::pair<int, const char*> grupos[] = {{1, "SERVICIO DE SALUD"}, {2, "MUTUAS DE FUNCIONARIOS"}};

// Name first and number second, the reverse of grupos; the loop below unpacks them in that order.
const std::pair<const char*, int> entidades[] = {{"SERVICIO DE SALUD", 1}, {"MUTUAS DE FUNCIONARIOS", 2}};

// Opens all five tables, writes groups, entities, then each concept followed by its type rows, and
// closes them, with no transaction of its own. For example, concept 1 with "10,11,12,30,40" yields
// five trapdt rows and five traconce rows, all with concept 1 and group 1; the four concepts give
// ten of each.
void SiembraConceptos(eng::Database& db)
{
    eng::Table ent(db, QStringLiteral("entidades.dbf"));
    eng::Table con(db, QStringLiteral("concepto.dbf"));
    eng::Table trapdt(db, QStringLiteral("trapdt.dbf"));
    eng::Table traconce(db, QStringLiteral("traconce.DB"));
    eng::Table grupo(db, QStringLiteral("grupo.DB"));
    for (eng::Table* t : {&ent, &con, &trapdt, &traconce, &grupo})
        t->open();
    for (const auto& [numero, nombre] : grupos) {
        grupo.append();
        grupo.field(grupo::IDGRUPO).set(numero);
        grupo.field(grupo::Descripcion).set(QString::fromLatin1(nombre));
        grupo.post();
    }
    for (const auto& [nombre, numero] : entidades) {
        ent.append();
        ent.field(entidades::entidad).set(numero);
        ent.field(entidades::descripcio).set(QString::fromLatin1(nombre));
        ent.post();
    }
    for (const Concepto& c : conceptos) {
        con.append();
        con.field(concepto::clave).set(c.clave);
        con.field(concepto::entidad).set(c.entidad);
        con.field(concepto::orden).set(c.orden);
        con.field(concepto::descripcio).set(QString::fromLatin1(c.descripcion));
        con.field(concepto::trs).set(QString::fromLatin1(c.trs));
        con.post();
        for (const QString& t : QString::fromLatin1(c.trs).split(QLatin1Char(','))) {
            trapdt.append();
            trapdt.field(trapdt::tr).set(t.toInt());
            trapdt.field(trapdt::concepto).set(c.clave);
            trapdt.post();
            traconce.append();
            traconce.field(traconce::tr).set(t.toInt());
            traconce.field(traconce::claveconce).set(c.clave);
            traconce.field(traconce::grupo).set(c.grupo);
            traconce.post();
        }
    }
    for (eng::Table* t : {&ent, &con, &trapdt, &traconce, &grupo})
        t->close();
}

} // namespace

// Lists only plain files, not subfolders, and matches the extension at the very end in any case,
// so "a.DB" counts but "a.db.bak" does not. A missing directory lists nothing and gives false.
bool TieneTablas(const QString& dir)
{
    // Static, so the pattern is compiled once for all calls.
    static const QRegularExpression tabla(QStringLiteral("\\.(db|dbf|px|mb)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QStringList ficheros = QDir(dir).entryList(QDir::Files);
    for (const QString& f : ficheros)
        if (tabla.match(f).hasMatch() || f.compare(QLatin1String("nrv.ini"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The path is made absolute and given a trailing slash so that plain concatenations such as dir +
// "codigos.dat" form valid paths. The check comes before mkpath, so a refused directory is left
// untouched.
QStringList SiembraDatos(const QString& dirDado)
{
    const QString dir = nrv::withSlash(QDir(dirDado).absolutePath());
    if (TieneTablas(dir))
        throw nrv::Exception(QStringLiteral("El directorio %1 ya contiene tablas: no se modifica").arg(dir));
    QDir().mkpath(dir);

    QStringList hechos;
    {
        // The block ends the tables, then the database, then the session, in reverse order of
        // declaration, before the text files are written and Net is removed.
        eng::Session sesion(QStringLiteral("Semilla"));
        // Net lives inside the data directory and is removed once everything here is closed.
        sesion.setNetDir(dir + QStringLiteral("Net/"));
        eng::Database db(sesion, QStringLiteral("Semilla"));
        db.setParams({QStringLiteral("PATH=") + dir});
        db.open();
        // Creates the tables that the Table objects below then open.
        hechos = CreaTablas(db);

        // Every table is opened before the transaction that fills them.
        eng::Table nom(db, QStringLiteral("nomenclator.DB"));
        eng::Table rama(db, QStringLiteral("nomenclatorb"));
        eng::Table tr(db, QStringLiteral("tiporec.db"));
        eng::Table tsi(db, QStringLiteral("Tsi.db"));
        for (eng::Table* t : {&nom, &rama, &tr, &tsi})
            t->open();
        // Covers the rows of the four tables opened above and is committed before they close.
        eng::Transaction tx(db);
        for (const Articulo& a : articulos) {
            nom.append();
            nom.field(nomenclator::Codigo).set(codnac::conControl(a.seis));
            nom.field(nomenclator::Nombre).set(QString::fromUtf8(a.nombre));
            nom.field(nomenclator::Familia).set(a.familia);
            nom.field(nomenclator::Cicero).set(a.cicero);
            nom.field(nomenclator::Grupo).set(QString::fromLatin1(a.grupo));
            nom.field(nomenclator::PVP).set(E(a.pvp));
            nom.field(nomenclator::PVPRef).set(E(a.pvpRef));
            nom.field(nomenclator::Envases).set(a.envases);
            nom.field(nomenclator::Situacion).set(QString::fromLatin1(a.situacion));
            nom.field(nomenclator::Facturable).set(true);
            nom.field(nomenclator::Estado).set(QStringLiteral("A"));
            nom.field(nomenclator::PVPB).set(E(a.pvpb));
            // Every catalogue row gets a default-constructed Currency here.
            nom.field(nomenclator::PVPM).set(Currency());
            nom.post();
        }
        // One article no longer billable to the health service, one withdrawn.
        nom.append();
        nom.field(nomenclator::Codigo).set(codnac::conControl(650037));
        nom.field(nomenclator::Nombre).set(QStringLiteral("COSMETICO CREMA 50 ML"));
        nom.field(nomenclator::Familia).set(2);
        nom.field(nomenclator::PVP).set(E("8.90"));
        nom.field(nomenclator::Envases).set(2);
        nom.field(nomenclator::Situacion).set(QStringLiteral("AB"));
        nom.field(nomenclator::Facturable).set(false);
        nom.post();
        nom.append();
        nom.field(nomenclator::Codigo).set(codnac::conControl(650038));
        nom.field(nomenclator::Nombre).set(QStringLiteral("ANTIGUO JARABE 100 ML"));
        nom.field(nomenclator::Familia).set(1);
        nom.field(nomenclator::PVP).set(E("1.95"));
        nom.field(nomenclator::Envases).set(2);
        nom.field(nomenclator::Situacion).set(QStringLiteral("AB"));
        nom.field(nomenclator::Facturable).set(true);
        nom.field(nomenclator::FechaRetirada).set(QDate(2001, 1, 1));
        nom.post();

        // The first six articles, 650001 to 650006, go into branch 1 priced from pvpb rather than
        // pvp; for example, 650001 gets PVP 2.30 and PVPRef 0.
        for (int i = 0; i < 6; ++i) {
            const Articulo& a = articulos[i];
            rama.append();
            rama.field(nomenclatorb::Rama).set(1);
            rama.field(nomenclatorb::Codigo).set(codnac::conControl(a.seis));
            rama.field(nomenclatorb::PVP).set(E(a.pvpb));
            rama.field(nomenclatorb::PVPRef).set(E(a.pvpRef));
            rama.post();
        }

        // Paquete, PaqueteN, Entrega, Incompleto, CodigosDispensables and Familia get the same
        // values for every type; only the Tipo members vary.
        for (const Tipo& t : tipos) {
            tr.append();
            tr.field(tiporec::TipoReceta).set(t.numero);
            tr.field(tiporec::Nombre).set(QString::fromLatin1(t.nombre));
            tr.field(tiporec::Paquete).set(1);
            tr.field(tiporec::PaqueteN).set(0);
            tr.field(tiporec::Aport).set(t.aport);
            tr.field(tiporec::AportMax).set(E(t.aportMax));
            tr.field(tiporec::AportCicero).set(t.aportCicero);
            tr.field(tiporec::AportCiceroMax).set(E(t.aportCiceroMax));
            tr.field(tiporec::Entrega).set(1);
            tr.field(tiporec::Incompleto).set(2);
            tr.field(tiporec::CodigosDispensables).set(QStringLiteral("0123456789"));
            tr.field(tiporec::Familia).set(0);
            tr.field(tiporec::CodigosEspeciales).set(QString::fromLatin1(t.especiales));
            tr.field(tiporec::PVPRef).set(t.pvpRef);
            tr.field(tiporec::Rama).set(t.rama);
            tr.field(tiporec::SNTSI).set(t.tsi);
            tr.field(tiporec::SnPB).set(t.pb);
            tr.field(tiporec::SnNumRec).set(t.numRec);
            tr.field(tiporec::SnExento).set(t.exento);
            tr.post();
        }

        // Clave is "T" plus the code, so "000010" is stored with key "T000010" and Aporta 10.
        const std::pair<const char*, double> claves[] = {{"000001", 0}, {"000010", 10}, {"000030", 30}, {"000040", 40}};
        for (const auto& [codigo, aporta] : claves) {
            tsi.append();
            tsi.field(tsi::Codigo).set(QString::fromLatin1(codigo));
            tsi.field(tsi::Clave).set(QStringLiteral("T") + QString::fromLatin1(codigo));
            tsi.field(tsi::Aporta).set(aporta);
            tsi.post();
        }
        // Committed before the tables close and before SiembraConceptos opens its own tables on
        // the same database.
        tx.commit();
        for (eng::Table* t : {&nom, &rama, &tr, &tsi})
            t->close();
        SiembraConceptos(db);
        db.close();
    }

    // Cicero is stored as the literal text "True" or "False".
    const struct {
        const char* id;
        int codigo;
        const char* pvp;
        int envases;
        const char* descripcion;
        const char* cicero;
    } filas[] = {{"A", 5000123, "1.5", 2, "TIRAS GLUCOSA", "False"},
                 {"A", 5000130, "0", 4, "LANCETAS", "False"},
                 {"B", 5000147, "12.25", 1, "MEDIDOR GLUCOSA", "True"}};
    QByteArray bytes;
    for (const auto& f : filas) {
        // Each row is formatted by codigosdat::Linea, converted to CP1252 and ended with CRLF,
        // giving one line per row.
        TCodsEsp c;
        c.Id = QString::fromLatin1(f.id);
        c.Codigo = f.codigo;
        c.PVP = E(f.pvp);
        c.Envases = f.envases;
        c.Descripcion = QString::fromLatin1(f.descripcion);
        c.Cicero = QString::fromLatin1(f.cicero);
        bytes += nrv::toCp1252(codigosdat::Linea(c)) + "\r\n";
    }
    escribe(dir + QStringLiteral("codigos.dat"), bytes);
    hechos << QStringLiteral("codigos.dat");

    // The catalogue's situations, in pairs of name and code: those the
    // billability rules name (the T.L.D. ones).
    QString situaciones = QStringLiteral("[Situacion]\r\n");
    // Numbers the pairs from 1, so "AB" gives Nombre1=Situación AB and Codigo1=AB, through Nombre4
    // and Codigo4 for "BV". These four codes are exactly the situacion values used in articulos.
    int n = 0;
    for (const char* codigo : {"AB", "AG", "BN", "BV"}) {
        ++n;
        situaciones += QStringLiteral("Nombre%1=Situación %2\r\nCodigo%1=%2\r\n").arg(n).arg(QLatin1String(codigo));
    }
    escribe(dir + QStringLiteral("nrvdatos.ini"), nrv::toCp1252(situaciones));
    hechos << QStringLiteral("nrvdatos.ini");
    // Runs only after the session and database have been closed at the end of the block.
    QDir(dir + QStringLiteral("Net")).removeRecursively();
    return hechos;
}
