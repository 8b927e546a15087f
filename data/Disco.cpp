// The college file folder (test and emptying), packing a table and the
// check of the prescriptions table.
#include "data/Datos.h"

#include "common/Config.h"
#include "common/fundatos.h"
#include "data/Espera.h"
#include "engine/Maintenance.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString carpeta(const QString& Dir)
{
    return nrv::resolvePath(nrv::fromWindowsPath(Dir));
}

// The folder as a canonical path without a final "/" (empty when missing).
QString canonica(const QString& dir)
{
    if (dir.trimmed().isEmpty())
        return {};
    return QFileInfo(carpeta(dir)).canonicalFilePath();
}

// Rebuilds the table as the repair window does: verify, fill the structure
// descriptor from the table, rebuild with backup and side tables. True when
// the rebuild replaced the table.
bool reconstruye(eng::Database& db, const QString& tabla)
{
    TEspera espera;
    eng::hTUSes s = 0;
    if (eng::TUInit(&s) != eng::kTUOk)
        throw eng::EDatabaseError(eng::ErrKind::General, QStringLiteral("No se puede iniciar la utilidad de tablas"));
    struct Sesion {
        eng::hTUSes s;
        ~Sesion() { eng::TUExit(s); }
    } sesion{s};
    const QString driver = QStringLiteral("PARADOX");
    eng::TUVerifyTable(s, db, tabla, driver, QStringLiteral("VERIFY.DB"), {}, 0);
    eng::TUDescCounts cuentas;
    if (eng::TUGetCRTblDescCount(s, db, tabla, &cuentas) != eng::kTUOk)
        return false;
    eng::TableDesc desc;
    desc.type = driver;
    if (eng::TUFillCRTblDesc(s, db, tabla, {}, &desc) != eng::kTUOk) {
        nrv::MessageDlg(QStringLiteral("Error Filling table structure"), nrv::TMsgDlgType::mtError, nrv::mbOK);
        return false;
    }
    return eng::TURebuildTable(s, db, tabla, driver, QStringLiteral("Backup.Db"), QStringLiteral("KEYVIOL.DB"),
                               QStringLiteral("PROBLEM.DB"), desc) == eng::kTUOk;
}

} // namespace

bool TDatos::HayFicheros(const QString& Dir)
{
    ProcesaMensajes();
    const QString d = carpeta(Dir);
    if (!QDir::setCurrent(d))
        throw nrv::EInOutError(QStringLiteral("No se puede acceder a la carpeta %1").arg(Dir));
    const QStringList nombres = QDir(QDir::currentPath())
                                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& n : nombres)
        if (n.startsWith(QLatin1String("CD"), Qt::CaseInsensitive))
            return true;
    return false;
}

void TDatos::BorrarDisco(const QString& Dir)
{
    ProcesaMensajes();
    const QString d = canonica(Dir);
    const QStringList prohibidas{QStringLiteral("/"), canonica(DirDatos), canonica(DirExe)};
    if (d.isEmpty() || prohibidas.contains(d))
        throw nrv::Exception(QStringLiteral("No se puede vaciar la carpeta \"%1\"").arg(Dir));
    // Only the college files go: the folder may be shared with backups and
    // other files of the user.
    const QString base = nrv::withSlash(d);
    const QFileInfoList entradas =
        QDir(d).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& f : entradas)
        if (f.fileName().startsWith(QLatin1String("CD"), Qt::CaseInsensitive))
            QFile::remove(base + f.fileName());
}

void TDatos::EmpaquetaTabla(eng::Table& T)
{
    TEspera espera;
    const bool abierta = T.active();
    if (abierta)
        T.close();
    // Shared again, and open again when it was, whatever the pack did.
    struct Restaura {
        eng::Table& t;
        bool abierta;
        bool hecho = false;
        ~Restaura()
        {
            if (hecho)
                return;
            try {
                if (t.active())
                    t.close();
                t.setExclusive(false);
                if (abierta)
                    t.open();
            } catch (...) {
            }
        }
    } restaura{T, abierta};
    T.setExclusive(true);
    T.open();
    PackTable(T);
    T.close();
    T.setExclusive(false);
    restaura.hecho = true;
    if (abierta)
        T.open();
}

void TDatos::CompruebaTablas()
{
    if (!Datos)
        throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
    eng::Database& db = Datos->BaseDeDatos;
    const QString tabla = db.resolve(Datos->Recetas.tableName());
    eng::hTUSes s = 0;
    if (eng::TUInit(&s) != eng::kTUOk)
        throw eng::EDatabaseError(eng::ErrKind::General, QStringLiteral("No se puede iniciar la utilidad de tablas"));
    int estado = eng::kTUOk;
    try {
        estado = eng::TUVerifyTable(s, db, tabla, QStringLiteral("PARADOX"), QStringLiteral("VERIFY.DB"), {}, 0);
    } catch (...) {
        eng::TUExit(s);
        throw;
    }
    eng::TUExit(s);
    if (estado == eng::kTUOk)
        return;
    ProcesaMensajes();
    reconstruye(db, tabla);
    ProcesaMensajes();
}
