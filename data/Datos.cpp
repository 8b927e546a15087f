// The data module's life, connection, tables, queries and calculated fields.
#include "data/Datos.h"

#include "common/Config.h"
#include "common/Mensaje.h"
#include "data/Avisos.h"
#include "data/Estructuras.h"
#include "data/Tiras.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionText.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

// A QPointer goes null when the module is destroyed, so TirasDeGrupo's check treats a freed module
// as absent rather than following a dangling pointer.
QPointer<TDatos> Datos;

namespace totales = campos::totales;

QString TextoCodigo7(std::int32_t Codigo)
{
    // Only a seven-character text gets the dot before its last character: 1234567 becomes
    // "123456.7", while 123456 stays "123456".
    QString s = QString::number(Codigo);
    if (s.size() == 7)
        s.insert(6, QLatin1Char('.'));
    return s;
}

QString TextoT(const QString& TAIR, const QString& NReceta)
{
    // Counts the non-empty arguments: two give "S", one gives "s", none gives an empty text.
    const int n = int(!TAIR.isEmpty()) + int(!NReceta.isEmpty());
    return n == 2 ? QStringLiteral("S") : n == 1 ? QStringLiteral("s") : QString();
}

// Members are built in declaration order (session, database, then tables and queries), which each
// later member needs because it is bound to the one before it.
TDatos::TDatos(nrv::TComponent* owner)
    : nrv::TDataModule(owner), MiSession(QStringLiteral("MiSesion")),
      BaseDeDatos(MiSession, QStringLiteral("BaseDeDatos")), Recetas(BaseDeDatos, QStringLiteral("recetas.DB")),
      RecetasH(BaseDeDatos, QStringLiteral("recetash.db")), Nomenclator(BaseDeDatos, QStringLiteral("nomenclator.DB")),
      NomenclatorB(BaseDeDatos, QStringLiteral("nomenclatorb")), TipoRec(BaseDeDatos, QStringLiteral("tiporec.db")),
      Tsi(BaseDeDatos, QStringLiteral("Tsi.db")), CamposD(BaseDeDatos, QStringLiteral("campos.db")),
      TiposD(BaseDeDatos, QStringLiteral("tipos.db")), EntregaB(BaseDeDatos, QStringLiteral("entrega.DBF")),
      QPaquetes(BaseDeDatos), QTotal(BaseDeDatos), QBorrarPaquete(BaseDeDatos), QHistorico(BaseDeDatos),
      QRecetas(BaseDeDatos), QPCompletos(BaseDeDatos), QImpreso(BaseDeDatos), IRecetas(BaseDeDatos), Query(BaseDeDatos)
{
    SetName(QStringLiteral("Datos"));
    using eng::FieldType;

    // One definition serves three tables; width 8 holds the longest text, "dddddd.d".
    const eng::FieldDef codigo7{campos::calculado::Codigo7, FieldType::Text, 8};
    Recetas.addCalcField(codigo7);
    Recetas.addCalcField({campos::calculado::T, FieldType::Text, 1});
    // Each lambda owns its own CampoCalc copy, so the cached field numbers and last code belong to
    // one dataset and never switch between tables whose fields sit at other positions.
    Recetas.onCalcFields = [this, c = CampoCalc()](eng::DataSet& ds) mutable { RecetasCalcFields(ds, c); };
    // Each posted row is flushed to the file at once, right after the post.
    Recetas.afterPost = [](eng::DataSet& ds) { ds.flushBuffers(); };
    RecetasH.addCalcField(codigo7);
    RecetasH.onCalcFields = [this, c = CampoCalc()](eng::DataSet& ds) mutable { NomenclatorCalcFields(ds, c); };
    Nomenclator.addCalcField(codigo7);
    Nomenclator.onCalcFields = [this, c = CampoCalc()](eng::DataSet& ds) mutable { NomenclatorCalcFields(ds, c); };

    QPaquetes.setSql(QStringList{
        QStringLiteral("SELECT Recetas.TipoReceta, TipoRec.Nombre, count(*) as Recetas, "
                       "sum(Recetas.PVP* Recetas.Envases) as TotalPVP, sum(Recetas.Aport) as TotalAportacion"),
        QStringLiteral("FROM Recetas JOIN TipoRec ON Recetas.TipoReceta= TipoRec.TipoReceta"),
        QStringLiteral("GROUP BY Recetas.TipoReceta, TipoRec.Nombre"), QStringLiteral("ORDER BY Recetas.TipoReceta")});
    // The computed columns get explicit types: the counts as integers and the sums as currency.
    QPaquetes.setFieldType(totales::Recetas, FieldType::Integer);
    QPaquetes.setFieldType(totales::TotalPVP, FieldType::Currency);
    QPaquetes.setFieldType(totales::TotalAportacion, FieldType::Currency);
    // Display formats can only be set in afterOpen, because the query's fields exist only once it
    // is open.
    QPaquetes.afterOpen = [](eng::DataSet& q) {
        for (const eng::FieldName& n : {totales::Recetas, totales::TotalPVP, totales::TotalAportacion})
            q.field(n).setDisplayFormat(QStringLiteral(",0."));
    };

    // One row for the whole table, with no grouping. The first string ends in a comma that the
    // second string continues.
    QTotal.setSql(QStringList{QStringLiteral("SELECT sum(PVP* Envases) as TotalPVP, sum(Aport) as TotalAportacion, "),
                              QStringLiteral("  sum(AportC) as TotalAportacionC, count(*) as Recetas"),
                              QStringLiteral("FROM Recetas")});
    QTotal.setFieldType(totales::TotalPVP, FieldType::Currency);
    QTotal.setFieldType(totales::TotalAportacion, FieldType::Currency);
    QTotal.setFieldType(totales::TotalAportacionC, FieldType::Currency);
    QTotal.setFieldType(totales::Recetas, FieldType::Integer);

    QBorrarPaquete.setSql(QStringList{QStringLiteral("DELETE FROM Recetas"),
                                      QStringLiteral("WHERE TipoReceta= :nTipoReceta and Paquete= :nPaquete")});

    // The :nMes column puts the month in front of each delivered line (Entrega <> 0), so the rows
    // gain the Mes column of RecetasH and BMHistorico can append them.
    QHistorico.setSql(QStringList{QStringLiteral("SELECT :nMes as Mes, Recetas.*"), QStringLiteral("FROM Recetas"),
                                  QStringLiteral("WHERE Entrega<> 0"),
                                  QStringLiteral("ORDER BY TipoReceta, Paquete, Orden, SOrden")});
    QHistorico.setFieldType(campos::recetash::Mes, FieldType::Integer);

    // The columns are listed without Mes, so the rows match Recetas, and BMRecetas can append them
    // there.
    QRecetas.setSql(QStringList{QStringLiteral("SELECT TipoReceta, Paquete, Orden, SOrden,  Codigo, Nombre, Familia, "),
                                QStringLiteral("  PVP, PVPRef, Cicero, Envases,  Situacion, Entrega, Aport, AportC, "),
                                QStringLiteral("  Moneda, TAIR, NReceta,Tsi,PB,NumReceta"),
                                QStringLiteral("FROM RecetasH"), QStringLiteral("WHERE Mes= :nMes"),
                                QStringLiteral("ORDER BY TipoReceta, Paquete, Orden, SOrden")});

    // A bundle counts as complete when it has a prescription with order 25. DISTINCT counts it
    // once, even when that prescription has several lines.
    QPCompletos.setSql(QStringList{QStringLiteral("SELECT DISTINCT TipoReceta, Paquete"),
                                   QStringLiteral("FROM Recetas"), QStringLiteral("WHERE Orden= 25")});

    QImpreso.setSql(QStringList{
        QStringLiteral("SELECT Tipos.Impreso, Tipos.Tipo, Campos.*"),
        QStringLiteral("FROM Tipos JOIN Campos ON Tipos.Impreso= Campos.Impreso AND Tipos.IdCampo= Campos.IdCampo"),
        QStringLiteral("WHERE Campos.Impreso= :sImpreso"), QStringLiteral("ORDER BY Tipos.Impreso, Tipos.Tipo")});

    // Append mode adds the rows to the destination and keeps the rows already there.
    BMHistorico.mode = eng::BatchMove::Append;
    BMHistorico.source = &QHistorico;
    BMHistorico.dest = &RecetasH;
    BMRecetas.mode = eng::BatchMove::Append;
    BMRecetas.source = &QRecetas;
    BMRecetas.dest = &Recetas;
    DSRecetas.DataSet = &Recetas;
    DSTsi.DataSet = &Tsi;
    DSCampos.DataSet = &CamposD;
}

TDatos::~TDatos()
{
    // The database is closed before the session it belongs to.
    BaseDeDatos.close();
    MiSession.close();
}

void TDatos::DataModuleCreate()
{
    // Connecting comes first, because the formats are set on table fields that need the database.
    // The settings may not exist yet, and then the default formats remain.
    ConectaBasedeDatos();
    FijaLogicos();
    if (Config)
        FijaFormatos(Config->MonedaFormato);
    if (nrv::Application)
        nrv::Application->ProcessMessages();
    // The list is cleared first, so a load that throws part-way leaves only the records read
    // before the bad line.
    CodigosEspeciales.clear();
    NumCodigosEspeciales = 0;
    CargaCodigosEspeciales();
}

void TDatos::DataModuleDestroy()
{
    CodigosEspeciales.clear();
    NumCodigosEspeciales = 0;
    // An open transaction is committed rather than dropped when the module ends.
    if (BaseDeDatos.connected() && BaseDeDatos.inTransaction())
        BaseDeDatos.commit();
    BaseDeDatos.close();
    // Removing the alias lets a later session add it again from scratch.
    MiSession.removeAlias(QStringLiteral("BaseDeDatos"));
    MiSession.close();
}

void TDatos::FijaLogicos()
{
    // Logical fields read "Sí" and "No".
    const std::pair<eng::Table*, eng::FieldName> logicos[] = {{&Nomenclator, campos::nomenclator::Cicero},
                                                              {&Nomenclator, campos::nomenclator::Facturable},
                                                              {&TipoRec, campos::tiporec::PVPRef}};
    for (const auto& [tabla, nombre] : logicos) {
        try {
            // findField may raise when the table is missing. That error is swallowed, and the
            // field keeps its default text.
            if (eng::Field* f = tabla->findField(nombre))
                f->setDisplayFormat(QStringLiteral("Sí;No"));
        } catch (const eng::EDatabaseError&) {
        }
    }
}

void TDatos::FijaFormatos(const QString& formato)
{
    namespace c = campos;
    const std::pair<eng::Table*, eng::FieldName> importes[] = {
        {&Recetas, c::recetas::PVP},         {&Recetas, c::recetas::PVPRef},
        {&Recetas, c::recetas::Aport},       {&Recetas, c::recetas::AportC},
        {&RecetasH, c::recetash::PVP},       {&RecetasH, c::recetash::PVPRef},
        {&RecetasH, c::recetash::Aport},     {&RecetasH, c::recetash::AportC},
        {&Nomenclator, c::nomenclator::PVP}, {&Nomenclator, c::nomenclator::PVPRef},
        {&TipoRec, c::tiporec::AportMax},    {&TipoRec, c::tiporec::AportCiceroMax}};
    for (const auto& [tabla, nombre] : importes) {
        // A table missing from the data directory has no fields yet.
        eng::Field* f = nullptr;
        try {
            f = tabla->findField(nombre);
        } catch (const eng::EDatabaseError&) {
        }
        if (f)
            f->setDisplayFormat(formato);
    }
}

void TDatos::ConectaBasedeDatos()
{
    // Both the database and the session are closed first, so this method can also be called again
    // to reconnect.
    if (BaseDeDatos.connected())
        BaseDeDatos.close();
    if (MiSession.active()) {
        MiSession.removeAlias(QStringLiteral("BaseDeDatos"));
        MiSession.close();
    }
    dir_ = nrv::absoluteDir(DirDatos);
    const QString net = dir_ + QStringLiteral("Net/");
    // Net/ is created when it is missing, because the session's net directory must exist.
    if (!QFileInfo(nrv::resolvePath(net)).isDir())
        QDir().mkpath(net);

    try {
        MiSession.setNetDir(nrv::resolvePath(net));
        MiSession.setPrivateDir(nrv::makePrivateDir(QStringLiteral("C:\\")));
        if (!MiSession.hasAlias(QStringLiteral("BaseDeDatos")))
            MiSession.addStandardAlias(QStringLiteral("BaseDeDatos"), dir_, QStringLiteral("PARADOX"));
        MiSession.open();
        // The lock and session files of every workstation live in Net/.
        QTemporaryFile prueba(MiSession.netDir() + QStringLiteral("prueba-XXXXXX"));
        if (!prueba.open())
            throw eng::EDatabaseError(
                eng::ErrKind::Io,
                QStringLiteral("No se puede escribir en el directorio de red %1").arg(MiSession.netDir()),
                prueba.errorString(), QStringLiteral("ConectaBasedeDatos"));
    } catch (const std::exception& e) {
        nrv::ShowMessage(QStringLiteral("Error abriendo sesión de base de datos: ") + nrv::ExceptionText(e));
        if (nrv::Application)
            nrv::Application->Terminate();
        // Returning here leaves the database closed while termination is pending, so nothing more
        // runs.
        return;
    }

    BaseDeDatos.setParams(
        {QStringLiteral("PATH=") + dir_, QStringLiteral("DEFAULT DRIVER=PARADOX"), QStringLiteral("ENABLE BCD=FALSE")});
    BaseDeDatos.open();
    try {
        // A failed catalogue update must not stop the connection. The bare throw inside the lambda
        // re-raises the caught exception within RunGuarded, so it has to run inside this catch
        // block.
        ActualizaNomenclator();
    } catch (...) {
        // The update is left to the workstation that holds the file; the
        // rest of the creation goes on.
        nrv::RunGuarded([&] { throw; });
    }
}

void TDatos::AbreFicheros()
{
    Nomenclator.open();
    NomenclatorB.open();
    // Recetas is closed before the filter is reset, so the reopen starts unfiltered.
    if (Recetas.active())
        Recetas.close();
    Recetas.setFiltered(false);
    Recetas.setFilter(QString());
    Recetas.open();
    TipoRec.open();
    Tsi.open();
    for (eng::Table* t : {&Nomenclator, &NomenclatorB, &Recetas, &TipoRec, &Tsi}) {
        // The engine's open leaves eof set on a table with rows; first() settles it.
        t->first();
        // Only stored fields are compared, because the calculated fields added by the constructor
        // are not part of the file's structure.
        QList<eng::FieldDef> almacenados;
        for (int i = 0; i < t->fieldCount(); ++i)
            if (!t->fieldAt(i).isCalculated())
                almacenados << t->fieldAt(i).def();
        const QStringList dif = ComparaCampos(t->tableName(), almacenados);
        // The first table whose structure differs throws. The tables opened before it stay open.
        if (!dif.isEmpty())
            throw eng::EDatabaseError(
                eng::ErrKind::General,
                QStringLiteral("La estructura de la tabla %1 no es la esperada").arg(t->tableName()),
                dif.join(QLatin1Char('\n')), QStringLiteral("AbreFicheros"));
    }
}

void TDatos::CierraFicheros()
{
    NomenclatorB.close();
    Nomenclator.close();
    Recetas.close();
    TipoRec.close();
    Tsi.close();
}

eng::Field& TDatos::CampoCalc::de(eng::DataSet& ds, int& no, const QString& nombre)
{
    // The number found last, while the field there keeps the name.
    if (no >= 0 && no < ds.fieldCount()) {
        eng::Field& f = ds.fieldAt(no);
        if (f.name() == nombre)
            return f;
    }
    eng::Field& f = ds.field(nombre);
    no = f.index();
    return f;
}

const QString& TDatos::CampoCalc::codigo7De(std::int32_t valor)
{
    // The hay flag makes the first call compute the text even when the code equals the initial
    // ultimo of 0.
    if (!hay || valor != ultimo) {
        texto7 = TextoCodigo7(valor);
        ultimo = valor;
        hay = true;
    }
    return texto7;
}

void TDatos::RecetasCalcFields(eng::DataSet& ds, CampoCalc& c)
{
    static const QString codigo7 = campos::calculado::Codigo7, codigo = campos::recetas::Codigo,
                         t = campos::calculado::T, tair = campos::recetas::TAIR, nreceta = campos::recetas::NReceta;
    // Codigo is read as an integer, and its cached text goes into Codigo7. The T column is derived
    // from TAIR and NReceta.
    c.de(ds, c.codigo7, codigo7).set(c.codigo7De(c.de(ds, c.codigo, codigo).asInteger()));
    c.de(ds, c.t, t).set(TextoT(c.de(ds, c.tair, tair).asString(), c.de(ds, c.nreceta, nreceta).asString()));
}

void TDatos::NomenclatorCalcFields(eng::DataSet& ds, CampoCalc& c)
{
    static const QString codigo7 = campos::calculado::Codigo7, codigo = campos::nomenclator::Codigo;
    // Serves both Nomenclator and RecetasH, and sets only Codigo7.
    c.de(ds, c.codigo7, codigo7).set(c.codigo7De(c.de(ds, c.codigo, codigo).asInteger()));
}

void TDatos::EjecutaSql(const QStringList& lineas, const QList<std::pair<QString, int>>& params)
{
    // The shared Query is closed before new SQL is set and closed again after execution, so every
    // caller finds it idle. Every parameter is bound as an integer.
    Query.close();
    Query.setSql(lineas);
    for (const auto& [nombre, valor] : params)
        Query.setParam(nombre, valor);
    Query.prepare();
    Query.execSql();
    Query.close();
}

QString TDatos::NombreTReceta(std::int32_t Tipo)
{
    return NombreTipoReceta(TipoRec, Tipo);
}

void TDatos::TirasDeGrupo(std::int32_t Entrega, std::int32_t TipoIni, std::int32_t TipoFin, std::int32_t PaqIni,
                          std::int32_t PaqFin)
{
    if (!Datos)
        throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
    if (!Config)
        throw nrv::Exception(QStringLiteral("No hay configuración"));
    // The lambda captures the pointer, so the printout names types through this module.
    TDatos* d = Datos;
    ::TirasDeGrupo(
        d->Recetas, [d](std::int32_t t) { return d->NombreTReceta(t); }, Config->NumeroFarmacia,
        Config->PuertoImpresora, Entrega, TipoIni, TipoFin, PaqIni, PaqFin);
}

void TDatos::CreaEntrega(eng::MemTable& Mt)
{
    Mt.close();
    // The memory table takes the data directory and the module's session name, so it sits beside
    // the other tables. createTable builds only the field layout given by CamposEntrega.
    Mt.databaseName = DirDatos;
    Mt.tableName = QStringLiteral("entrega.dbf");
    Mt.sessionName = MiSession.name();
    Mt.setFieldDefs(CamposEntrega());
    Mt.createTable();
}
