// The college file folder (test and emptying), packing a table and the
// check of the prescriptions table.
#include "data/Datos.h"

#include "common/Config.h"
#include "common/Utiles.h"
#include "common/fundatos.h"
#include "data/Espera.h"
#include "engine/Maintenance.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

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

// The data module's tables let go of a table file while the repair window
// rebuilds it, and open again afterwards.
[[maybe_unused]] const bool liberador = (
    TFUtiles::LiberaTabla = [](const QString& ruta) -> std::function<void()> {
        if (!Datos)
            return {};
        TDatos& d = *Datos;
        const QString fichero = QFileInfo(ruta).absoluteFilePath();
        std::vector<eng::Table*> cerradas;
        for (eng::Table* t : {&d.Recetas, &d.RecetasH, &d.Nomenclator, &d.NomenclatorB, &d.TipoRec, &d.Tsi, &d.CamposD,
                              &d.TiposD, &d.EntregaB}) {
            if (t->active() && QFileInfo(t->path()).absoluteFilePath() == fichero) {
                t->close();
                cerradas.push_back(t);
            }
        }
        if (!d.BaseDeDatos.inTransaction())
            d.BaseDeDatos.detach(fichero);
        return [datos = QPointer<TDatos>(Datos), cerradas] {
            if (datos)
                for (eng::Table* t : cerradas)
                    t->open();
        };
    },
    true);

} // namespace

bool TDatos::HayFicheros(const QString& Dir)
{
    ProcesaMensajes();
    const QString d = carpeta(Dir);
    if (!QDir::setCurrent(d))
        throw nrv::EInOutError(QStringLiteral("No se puede acceder a la carpeta %1").arg(Dir));
    const QStringList nombres =
        QDir(QDir::currentPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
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
    const QFileInfoList entradas = QDir(d).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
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
    auto restaura = qScopeGuard([&T, abierta] {
        try {
            if (T.active())
                T.close();
            T.setExclusive(false);
            if (abierta)
                T.open();
        } catch (...) {
        }
    });
    T.setExclusive(true);
    T.open();
    PackTable(T);
    T.close();
    T.setExclusive(false);
    restaura.dismiss();
    if (abierta)
        T.open();
}

void TDatos::CompruebaTablas()
{
    if (!Datos)
        throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
    const QString tabla = Datos->BaseDeDatos.resolve(Datos->Recetas.tableName());
    TFUtiles* utiles = CreaFUtiles();
    if (utiles->Verifica(tabla))
        return;
    utiles->Show();
    ProcesaMensajes();
    utiles->Recontruye(tabla);
    ProcesaMensajes();
    utiles->Close();
}
