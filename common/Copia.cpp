#include "common/Copia.h"

#include "common/Config.h"
#include "common/Dialogo.h"
#include "common/Funciones.h"
#include "common/Mensaje.h"
#include "components/MyBackup.h"
#include "engine/DatabaseError.h"
#include "engine/Session.h"
#include "engine/Snapshot.h"
#include "platform/Application.h"
#include "platform/FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>

QPointer<TFCopia> FCopia;
std::function<void(const QStringList&)> TFCopia::SueltaTablas;
std::function<void()> TFCopia::RecogeTablas;

namespace {

const QString kArchivo = QStringLiteral("datos.zip");
const QString kCaption = QStringLiteral("Copia de Seguridad");
const QString kIncompleta = QStringLiteral("No se han podido restaurar todos los ficheros");
const QString kDescomprimir = QStringLiteral("Descomprimir");

void para(const QString& texto, const QString& titulo)
{
    Aviso(texto, titulo, {tdAceptar, tdStop});
}

bool esTabla(const QString& nombre)
{
    return nombre.endsWith(QLatin1String(".db"), Qt::CaseInsensitive);
}

// The first bytes of every SQLite file.
bool cabeceraSqlite(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3", 16);
}

QString dirDatos()
{
    return DirDatos.isEmpty() ? nrv::withSlash(QDir::currentPath()) : DirDatos;
}

void pinta(QWidget* w)
{
    w->repaint();
    QCoreApplication::processEvents();
}

} // namespace

TFCopia::TFCopia(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FCopia"));
    SetCaption(kCaption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto etiqueta = [this](const char* texto) { return new QLabel(QString::fromUtf8(texto), this); };
    LFichero = new QLabel(this);
    LFichero->setObjectName(QStringLiteral("LFichero"));
    LFichero->setMinimumWidth(fontMetrics().averageCharWidth() * 44);
    LUnidad = new QLabel(this);
    LUnidad->setObjectName(QStringLiteral("LUnidad"));
    PBTotal = new TBarraProgreso(this);
    PBTotal->setObjectName(QStringLiteral("PBTotal"));
    PBZip = new TBarraProgreso(this);
    PBZip->setObjectName(QStringLiteral("PBZip"));
    for (TBarraProgreso* b : {PBTotal, PBZip}) {
        b->setTextVisible(false);
        b->SetStep(1);
    }
    BCopiar = new QPushButton(QStringLiteral("&Copiar"), this);
    BCopiar->setObjectName(QStringLiteral("BCopiar"));
    BRestaura = new QPushButton(QStringLiteral("&Restaura"), this);
    BRestaura->setObjectName(QStringLiteral("BRestaura"));
    BSalir = new QPushButton(QStringLiteral("&Salir"), this);
    BSalir->setObjectName(QStringLiteral("BSalir"));
    BSalir->setDefault(true);

    auto* datos = new QGridLayout;
    datos->addWidget(etiqueta("Fichero:"), 0, 0);
    datos->addWidget(LFichero, 0, 1);
    datos->addWidget(etiqueta("Destino:"), 1, 0);
    datos->addWidget(LUnidad, 1, 1);
    datos->addWidget(etiqueta("Copia:"), 2, 0);
    datos->addWidget(PBTotal, 2, 1);
    datos->addWidget(etiqueta("Compresión:"), 3, 0);
    datos->addWidget(PBZip, 3, 1);
    datos->setColumnStretch(1, 1);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(BCopiar);
    botones->addWidget(BRestaura);
    botones->addWidget(BSalir);
    auto* l = new QVBoxLayout(this);
    l->addLayout(datos);
    l->addSpacing(6);
    l->addLayout(botones);
    l->setSizeConstraint(QLayout::SetFixedSize);

    connect(BCopiar, &QPushButton::clicked, this,
            [this] { nrv::RunGuarded([this] { opera(&TFCopia::BCopiarClick); }); });
    connect(BRestaura, &QPushButton::clicked, this,
            [this] { nrv::RunGuarded([this] { opera(&TFCopia::BRestauraClick); }); });
    connect(BSalir, &QPushButton::clicked, this, [this] { nrv::RunGuarded([this] { BSalirClick(); }); });

    MyBackup = new TMyBackup(this);
    MyBackup->SetName(QStringLiteral("MyBackup"));
    MyBackup->InfosFileName = QStringLiteral("infos.txt");
    MyBackup->Filter = QStringLiteral("*.*");
    MyBackup->Progress = false;
    MyBackup->OnStartOperation = [this](TCustomCopyFile&) { Copiando = true; };
    MyBackup->OnFinishOperation = [this](TCustomCopyFile&) {
        Copiando = false;
        PBTotal->SetPosition(0);
        LFichero->clear();
    };
    MyBackup->OnOperationProgress = [this](TCustomCopyFile&, int Percent, bool& Cancel) {
        PBTotal->SetPosition(qBound(PBTotal->Min(), Percent, PBTotal->Max()));
        // Pending messages first: a stop asked for now is seen at once.
        pinta(PBTotal);
        Cancel = Cancelado;
    };
    MyBackup->OnEachFile = [this](TCustomCopyFile&, const QString& FileName) { LFichero->setText(FileName); };

    ZipMaster.AddCompLevel = 9;
    ZipMaster.OnProgress = [this](TZipProgress Kind, const QString& FileName, qint64) {
        switch (Kind) {
        case TZipProgress::NewFile:
            LFichero->setText(FileName);
            break;
        case TZipProgress::ProgressUpdate:
            if (PBZip->Position() < PBZip->Max())
                PBZip->StepIt();
            break;
        case TZipProgress::EndOfBatch:
            LFichero->clear();
            PBZip->SetPosition(PBZip->Min());
            break;
        }
        pinta(this);
    };
}

TFCopia::~TFCopia() = default;

QStringList TFCopia::Lista()
{
    static const QStringList base{QStringLiteral("recetas.db"), QStringLiteral("recetas.px"),
                                  QStringLiteral("recetash.db"), QStringLiteral("recetash.px"),
                                  QStringLiteral("nrv.ini")};
    static const QStringList formulacion{QStringLiteral("Componentes.DB"), QStringLiteral("Componentes.PX"),
                                         QStringLiteral("Componentes.XG0"), QStringLiteral("Componentes.YG0"),
                                         QStringLiteral("Forcom.db"), QStringLiteral("Forcom.px"),
                                         QStringLiteral("Formulas.db"), QStringLiteral("Formulas.px")};
    return base + formulacion;
}

QStringList TFCopia::Existentes()
{
    const QString dir = dirDatos();
    QStringList lista = Lista().mid(0, 5);
    if (nrv::pathExists(dir + QStringLiteral("Componentes.db")))
        lista += Lista().mid(5);
    QStringList nombres;
    for (const QString& n : lista) {
        const QFileInfo fi(nrv::resolvePath(dir + n));
        if (fi.isFile() && !nombres.contains(fi.fileName()))
            nombres << fi.fileName();
    }
    return nombres;
}

void TFCopia::FormShow()
{
    Cancelado = false;
    Copiando = false;
    Comprimiendo = false;
    cierrePendiente_ = false;
    PBTotal->SetPosition(0);
    LFichero->clear();
    LUnidad->setText(Config ? Config->Disco : QString());
}

void TFCopia::opera(void (TFCopia::*handler)())
{
    BCopiar->setEnabled(false);
    BRestaura->setEnabled(false);
    auto fin = qScopeGuard([this] {
        BCopiar->setEnabled(true);
        BRestaura->setEnabled(true);
        if (cierrePendiente_)
            cierra();
    });
    (this->*handler)();
}

void TFCopia::cierra()
{
    cierrePendiente_ = false;
    if (Modal())
        SetModalResult(nrv::mrCancel);
    else
        Close();
}

void TFCopia::BCopiarClick()
{
    Comprime();
    const QString archivo = dirDatos() + kArchivo;
    if (QFileInfo::exists(archivo)) {
        if (Copia())
            Aviso(QStringLiteral("Copia de seguridad terminada."), QStringLiteral("Copia"), {tdAceptar});
        else
            para(QStringLiteral("Error escribiendo copia de seguridad"), QStringLiteral("Copia"));
        QFile::remove(archivo);
    } else if (!Cancelado) {
        para(QStringLiteral("Error comprimiendo datos"), QStringLiteral("Comprime"));
        LFichero->setText(QStringLiteral("Error comprimiendo."));
    }
}

void TFCopia::Comprime()
{
    const QString dir = dirDatos();
    const QStringList nombres = Existentes();
    qint64 total = 0;
    for (const QString& n : nombres)
        total += QFileInfo(dir + n).size();
    // One step per block; a bar of no steps would show Qt's busy animation.
    PBZip->SetMax(qMax(1, int(total / TZipMaster::kBloque)));

    // An older archive must never pass for this one.
    const QString viejo = nrv::resolvePath(dir + kArchivo);
    if (QFileInfo(viejo).fileName().compare(kArchivo, Qt::CaseInsensitive) == 0)
        QFile::remove(viejo);

    Comprimiendo = true;
    auto fin = qScopeGuard([this] { Comprimiendo = false; });
    QTemporaryDir copia(dir + QStringLiteral(".copia-XXXXXX"));
    if (!copia.isValid())
        return;
    QList<QPair<QString, QString>> tablas;
    ZipMaster.FSpecArgs.clear();
    for (const QString& n : nombres) {
        if (esTabla(n)) {
            tablas.append({dir + n, copia.filePath(n)});
            ZipMaster.FSpecArgs.push_back({copia.filePath(n), n});
        } else {
            ZipMaster.FSpecArgs.push_back({dir + n, n});
        }
    }
    try {
        eng::snapshotTables(tablas, [this](qint64) {
            QCoreApplication::processEvents();
            return !Cancelado;
        });
    } catch (const eng::EDatabaseError&) {
        return;
    }
    ZipMaster.ZipFileName = dir + kArchivo;
    ZipMaster.Cancel = Cancelado;
    ZipMaster.Add();
}

bool TFCopia::Copia()
{
    PBTotal->SetMax(100);
    const QString disco = TMyBackup::Folder(Config->Disco);
    if (!QFileInfo(disco).isDir())
        QDir().mkpath(disco);
    MyBackup->DrivePath = Config->Disco;
    MyBackup->FilesPath = dirDatos();
    MyBackup->UserName = Config->Nombre;
    MyBackup->ID = QString::number(Config->NumeroFarmacia);
    MyBackup->Version = VersionAsString();
    MyBackup->FilesToBackup = QStringList{kArchivo};
    try {
        MyBackup->Backup();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TFCopia::BRestauraClick()
{
    auto olvida = qScopeGuard([this] { leida_.reset(); });
    if (Restaura() && Descomprime()) {
        Aviso(QStringLiteral("Copia de seguridad restaurada con exito"), QStringLiteral("Restaurar"),
              {tdAceptar, tdExclamacion});
        Config->Lee();
    }
}

bool TFCopia::Restaura()
{
    PBTotal->SetMax(100);
    leida_ = std::make_unique<QTemporaryDir>(dirDatos() + QStringLiteral(".restaura-XXXXXX"));
    MyBackup->DrivePath = Config->Disco;
    MyBackup->FilesPath = leida_->isValid() ? leida_->path() : QString();
    MyBackup->ID = QString::number(Config->NumeroFarmacia);
    MyBackup->FilesRestored.clear();
    if (leida_->isValid()) {
        try {
            MyBackup->Restore();
        } catch (const std::exception&) {
            // What was read stays listed; nothing read is refused below.
        }
    }
    if (MyBackup->FilesRestored.isEmpty()) {
        para(QStringLiteral("No se ha podido restaurar la copia"), QStringLiteral("Copiando"));
        return false;
    }
    return true;
}

bool TFCopia::Descomprime()
{
    if (!leida_ || !leida_->isValid())
        return false;
    const QString carpeta = leida_->filePath(QStringLiteral("x"));
    QDir().mkpath(carpeta);
    ZipMaster.ZipFileName = nrv::resolvePath(leida_->filePath(kArchivo));
    ZipMaster.Cancel = Cancelado;
    int resultado;
    {
        Comprimiendo = true;
        auto fin = qScopeGuard([this] { Comprimiendo = false; });
        resultado = ZipMaster.Extract(carpeta);
    }
    if (resultado != 0) {
        if (!Cancelado)
            para(QStringLiteral("Error descomprimiendo; Exceción Fatal en DLL"), kDescomprimir);
        return false;
    }
    // Only the files a backup writes, each tables a table file.
    const QStringList nombres = QDir(carpeta).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    bool completa = ZipMaster.Count() == ZipMaster.SuccessCnt;
    for (const QString& n : nombres) {
        if (!Lista().contains(n, Qt::CaseInsensitive) || (esTabla(n) && !cabeceraSqlite(carpeta + u'/' + n)))
            completa = false;
    }
    if (!completa || nombres.isEmpty()) {
        para(kIncompleta, kDescomprimir);
        return false;
    }
    return ponEnSuSitio(carpeta, nombres);
}

bool TFCopia::ponEnSuSitio(const QString& carpeta, const QStringList& nombres)
{
    const QString dir = dirDatos();
    QStringList destinos;
    QStringList tablas;
    for (const QString& n : nombres) {
        // An existing file keeps its name on disk.
        const QString destino = nrv::resolvePath(dir + n);
        destinos << destino;
        if (esTabla(n))
            tablas << QFileInfo(destino).absoluteFilePath();
    }

    if (SueltaTablas)
        SueltaTablas(tablas);
    auto recoge = qScopeGuard([] {
        if (RecogeTablas)
            RecogeTablas();
    });
    eng::Session sesion(QStringLiteral("Copia"));
    try {
        for (const QString& t : tablas)
            sesion.lockFile(t, dir).openExclusive();
    } catch (const eng::EDatabaseError&) {
        para(QStringLiteral("Otro puesto está usando las tablas; ciérrelas en todos los puestos y vuelva a "
                            "restaurar la copia"),
             QStringLiteral("Restaurar"));
        return false;
    }
    for (int i = 0; i < nombres.size(); ++i) {
        const QByteArray destino = QFile::encodeName(destinos[i]);
        // A journal left beside the old file must not be played over the new one.
        if (esTabla(nombres[i]))
            std::remove((destino + "-journal").constData());
        if (std::rename(QFile::encodeName(carpeta + u'/' + nombres[i]).constData(), destino.constData()) != 0) {
            para(kIncompleta, kDescomprimir);
            return false;
        }
    }
    std::rename(QFile::encodeName(ZipMaster.ZipFileName).constData(), QFile::encodeName(dir + kArchivo).constData());
    return true;
}

void TFCopia::BSalirClick()
{
    if (!ocupado()) {
        cierra();
        return;
    }
    const QString pregunta = Comprimiendo ? QStringLiteral("¿Desea interrumpir el proceso de compresión?")
                                          : QStringLiteral("¿Desea interrumpir el proceso de copia?");
    if (Aviso(pregunta, kCaption, {tdSiNo, tdInterrogacion}) == nrv::mrYes) {
        Cancelado = true;
        ZipMaster.Cancel = true;
    }
    cierrePendiente_ = true;
}

void TFCopia::FormCloseQuery(bool& canClose)
{
    if (ocupado()) {
        canClose = false;
        BSalirClick();
    }
}

void TFCopia::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A focused button takes Enter; otherwise the default one, Salir.
        if (auto* b = qobject_cast<QPushButton*>(focusWidget()); b && b->isEnabled()) {
            b->click();
            event->accept();
            return;
        }
        [[fallthrough]];
    case Qt::Key_Escape:
        BSalir->click();
        event->accept();
        return;
    default:
        nrv::TForm::keyPressEvent(event);
    }
}
