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

// A table-utility session for the life of the object.
struct SesionTU {
    eng::hTUSes s = 0;
    SesionTU()
    {
        if (eng::TUInit(&s) != eng::kTUOk)
            throw eng::EDatabaseError(eng::ErrKind::General,
                                      QStringLiteral("No se puede iniciar la utilidad de tablas"));
    }
    ~SesionTU() { eng::TUExit(s); }
    SesionTU(const SesionTU&) = delete;
    SesionTU& operator=(const SesionTU&) = delete;
};

const QString kDriver = QStringLiteral("PARADOX");

// Rebuilds a table found damaged as the repair window does: fill the
// structure descriptor from the table, rebuild with backup and side tables.
// True when the rebuild replaced the table.
bool reconstruye(eng::hTUSes s, eng::Database& db, const QString& tabla)
{
    TEspera espera;
    eng::TUDescCounts cuentas;
    if (eng::TUGetCRTblDescCount(s, db, tabla, &cuentas) != eng::kTUOk)
        return false;
    eng::TableDesc desc;
    desc.type = kDriver;
    if (eng::TUFillCRTblDesc(s, db, tabla, {}, &desc) != eng::kTUOk) {
        nrv::MessageDlg(QStringLiteral("Error Filling table structure"), nrv::TMsgDlgType::mtError, nrv::mbOK);
        return false;
    }
    return eng::TURebuildTable(s, db, tabla, kDriver, QStringLiteral("Backup.Db"), QStringLiteral("KEYVIOL.DB"),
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
    const SesionTU sesion;
    if (eng::TUVerifyTable(sesion.s, db, tabla, kDriver, QStringLiteral("VERIFY.DB"), {}, 0) == eng::kTUOk)
        return;
    ProcesaMensajes();
    reconstruye(sesion.s, db, tabla);
    ProcesaMensajes();
}
