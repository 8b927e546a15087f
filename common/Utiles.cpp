/*
 * Drives the engine's table utility to verify and rebuild a table of the data directory, and shows
 * the window that offers this. TBDEUtil holds one utility session together with an engine session
 * and database opened on DirDatos; it opens the database again when the directory changes. For a
 * rebuild, TFUtiles restarts the utility session and registers its own progress callback for the
 * duration. It then verifies the table, reads its structure, lets the process release the file
 * through LiberaTabla, and rebuilds. Engine answers other than success or a damaged table become
 * thrown database errors.
 */
#include "common/Utiles.h"

#include "common/Config.h"
#include "engine/Database.h"
#include "engine/DatabaseError.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/FormKit.h"
#include "platform/WaitCursor.h"

#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

QPointer<TFUtiles> FUtiles;
// This stays empty unless the data module sets it; while empty, no file is released before a
// rebuild.
std::function<std::function<void()>(const QString&)> TFUtiles::LiberaTabla;

namespace {

// The table kind passed to every utility call and put into the structure descriptor.
const QString kDriver = QStringLiteral("PARADOX");

[[noreturn]] void fallo(const char* texto)
{
    throw eng::EDatabaseError(eng::ErrKind::General, QString::fromLatin1(texto), {}, QStringLiteral("table utility"));
}

// An answer of the utility that is not success nor a damaged table.
void compruebaRespuesta(int r)
{
    switch (r) {
    case eng::kTUOk:
    // A damaged table is a normal answer: Verifica reports it as false, and Recontruye goes on to
    // rebuild it.
    case eng::kTUDamaged: return;
    // fallo never returns, so no case falls through to the next.
    case eng::kTUBadSession: fallo("Invalid table utility session.");
    case eng::kTUNotSupported: fallo("Table type not supported by the table utility.");
    default: fallo("Table utility error.");
    }
}

} // namespace

// ---- TBDEUtil ----

TBDEUtil::TBDEUtil()
{
    // When this throws, no utility session exists to end, because the object is never constructed.
    if (eng::TUInit(&Sesion) != eng::kTUOk)
        fallo("Cannot open a table utility session.");
}

TBDEUtil::~TBDEUtil()
{
    // The database closes before the utility session ends. Then base_, declared after session_, is
    // destroyed first, so the database goes before the session it was opened on.
    if (base_)
        base_->close();
    eng::TUExit(Sesion);
}

void TBDEUtil::Reinicia()
{
    // A new connection too: nothing a failed run left attached carries over.
    if (base_)
        base_->close();
    // base_ goes before session_ because the database was opened on that session.
    base_.reset();
    session_.reset();
    dir_.clear();
    eng::TUExit(Sesion);
    // Zeroed so that no stale handle remains if the new TUInit fails and throws.
    Sesion = 0;
    if (eng::TUInit(&Sesion) != eng::kTUOk)
        fallo("Cannot open a table utility session.");
}

eng::Database& TBDEUtil::Base()
{
    const QString dir = DirDatos;
    // The open database is reused only while it is still connected and on the same directory; a
    // change of DirDatos between calls opens a new session and database.
    if (base_ && base_->connected() && dir == dir_)
        return *base_;
    // This is reset before a new session replaces session_, the session the old database was
    // opened on.
    base_.reset();
    session_ = std::make_unique<eng::Session>(QStringLiteral("Utiles"));
    // The same control directory as every workstation's: the locks are shared.
    session_->setNetDir(dir + QStringLiteral("Net/"));
    base_ = std::make_unique<eng::Database>(*session_, QStringLiteral("Utiles"));
    base_->setParams({QStringLiteral("PATH=") + dir});
    base_->open();
    dir_ = dir;
    return *base_;
}

void TBDEUtil::RegisterCallBack(eng::ProgressFn fn)
{
    // Base() opens the database first when needed, so the callback goes on the session in use. The
    // callback that was there before is kept in previo_ for UnRegisterCallBack.
    previo_ = eng::registerCallback(Base().session(), eng::cbGENPROGRESS, std::move(fn));
}

void TBDEUtil::UnRegisterCallBack()
{
    // Puts back the earlier callback; with no session there is nothing to restore it to, and the
    // saved one is just dropped.
    if (session_)
        eng::registerCallback(*session_, eng::cbGENPROGRESS, std::move(previo_));
    previo_ = nullptr;
}

// ---- TFUtiles ----

TFUtiles* CreaFUtiles()
{
    return nrv::FormOnFirstUse(FUtiles);
}

TFUtiles::TFUtiles(nrv::TComponent* owner) : TForm(owner)
{
    SetName(QStringLiteral("FUtiles"));
    SetCaption(QStringLiteral("Reconstrucción de Ficheros de datos"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* estado = nrv::crea<QGroupBox>("GBEstado", QStringLiteral("Estado:"), this);
    auto* grid = new QGridLayout(estado);
    auto barra = [this, grid](int row, const char* name, const char* etiqueta) {
        auto* b = new QProgressBar(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setRange(0, 100);
        b->setValue(0);
        b->setMinimumWidth(fontMetrics().averageCharWidth() * 30);
        grid->addWidget(new QLabel(QString::fromLatin1(etiqueta), this), row, 0);
        grid->addWidget(b, row, 1);
        return b;
    };
    PBHeader = barra(0, "PBHeader", "Cabecera:");
    PBIndexes = barra(1, "PBIndexes", "Indices:");
    PBData = barra(2, "PBData", "Datos:");
    PBRebuild = barra(3, "PBRebuild", "Reconst:");
    MessageLB = nrv::crea<QLabel>("MessageLB", this);
    grid->addWidget(new QLabel(QStringLiteral("Mensaje:"), this), 4, 0);
    grid->addWidget(MessageLB, 4, 1);

    FileListBox = nrv::crea<QListWidget>("FileListBox", this);
    FileListBox->setMinimumWidth(fontMetrics().averageCharWidth() * 24);

    BRecontruye = nrv::crea<QPushButton>("BRecontruye", QStringLiteral("&Reconstruir"), this);
    BOK = nrv::crea<QPushButton>("BOK", QStringLiteral("&Salir"), this);
    BOK->setDefault(true);
    BFileCheck = nrv::crea<QPushButton>("BFileCheck", QStringLiteral("File Check"), this);
    // Hidden and connected to nothing.
    BFileCheck->hide();
    nrv::conecta(BRecontruye, &QPushButton::clicked, this, &TFUtiles::BRecontruyeClick);
    connect(BOK, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrOk); });

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(BFileCheck);
    botones->addWidget(BRecontruye);
    botones->addWidget(BOK);
    auto* arriba = new QHBoxLayout;
    arriba->addWidget(FileListBox);
    arriba->addWidget(estado, 1);
    auto* root = new QVBoxLayout(this);
    root->addLayout(arriba);
    root->addLayout(botones);
    // A dialog border: sized to its contents and fixed.
    root->setSizeConstraint(QLayout::SetFixedSize);
}

TFUtiles::~TFUtiles() = default;

void TFUtiles::FormCreate()
{
    // Recontruye and Verifica make Util themselves when they are called before this.
    Util = std::make_unique<TBDEUtil>();
}

void TFUtiles::FormShow()
{
    ClearBars();
    // The bars and message are cleared, and the list is read again each time the window shows, so
    // tables added or removed meanwhile appear as they are.
    LlenaLista();
}

void TFUtiles::LlenaLista()
{
    FileListBox->clear();
    // With no data directory set, the current directory is listed.
    const QDir dir(DirDatos.isEmpty() ? QDir::currentPath() : DirDatos);
    const QStringList nombres = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& n : nombres)
        if (!n.startsWith(QLatin1Char('.')) && n.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
            FileListBox->addItem(n);
    for (int i = 0; i < FileListBox->count(); ++i)
        if (FileListBox->item(i)->text().compare(QLatin1String("recetas.db"), Qt::CaseInsensitive) == 0) {
            FileListBox->setCurrentRow(i);
            return;
        }
    FileListBox->setCurrentRow(-1);
}

void TFUtiles::ClearBars()
{
    MessageLB->clear();
    for (QProgressBar* b : {PBHeader, PBIndexes, PBData, PBRebuild})
        b->setValue(0);
}

bool TFUtiles::BDEProgressCallBack(int percent, const QString&, quint32 process)
{
    QProgressBar* barra = nullptr;
    // The phase is in the top byte: process 0x02000010, for example, gives 2, the "Datos:" bar.
    switch (process >> 24) {
    case 0: barra = PBHeader; break;
    case 1: barra = PBIndexes; break;
    case 2: barra = PBData; break;
    case 8: barra = PBRebuild; break;
    default: return true;
    }
    // A value outside 0 to 100 leaves the bar as it was.
    if (percent >= 0 && percent <= 100) {
        barra->setValue(percent);
        // repaint draws the bar at once instead of waiting for the event loop, which does not get
        // control back until the rebuild call returns.
        barra->repaint();
    }
    return true;
}

void TFUtiles::BRecontruyeClick()
{
    QListWidgetItem* item = FileListBox->currentItem();
    if (!item)
        return;
    // The path is built from the data directory and the listed file name.
    const QString tabla = nrv::withSlash(DirDatos) + item->text();
    const bool hecho = Recontruye(tabla);
    nrv::MessageBox(hecho ? QStringLiteral("Reconstrucción realizada con exito.")
                          : QStringLiteral("Error en la reconstrucción."),
                    QStringLiteral("Recontrucción"), nrv::MB_OK);
}

bool TFUtiles::Recontruye(const QString& Tabla)
{
    const nrv::WaitCursor cursor;
    ClearBars();
    if (!Util)
        Util = std::make_unique<TBDEUtil>();
    // Each rebuild gets a fresh utility session, and Base then opens its database again.
    Util->Reinicia();
    eng::Database& db = Util->Base();
    Util->RegisterCallBack(
        [this](int pct, const QString& msg, quint32 proceso) { return BDEProgressCallBack(pct, msg, proceso); });
    // The guard restores the previous callback on every exit, returns and thrown errors alike.
    const auto callback = qScopeGuard([this] { Util->UnRegisterCallBack(); });

    // Verification raises only on a bad answer; a damaged table still goes on to the rebuild.
    compruebaRespuesta(eng::TUVerifyTable(Util->Sesion, db, Tabla, kDriver, QStringLiteral("VERIFY.DB"), {}, 0));
    eng::TUDescCounts cuentas;
    // A failed count ends the run with false and shows no message of its own.
    if (eng::TUGetCRTblDescCount(Util->Sesion, db, Tabla, &cuentas) != eng::kTUOk)
        return false;
    eng::TableDesc desc;
    desc.type = kDriver;
    if (eng::TUFillCRTblDesc(Util->Sesion, db, Tabla, {}, &desc) != eng::kTUOk) {
        nrv::MessageDlg(QStringLiteral("Error Filling table structure"), nrv::TMsgDlgType::mtError, nrv::mbOK);
        return false;
    }

    // This process's own cursors let go of the file while it is replaced.
    std::function<void()> devuelve;
    if (LiberaTabla)
        devuelve = LiberaTabla(db.resolve(Tabla));
    const auto termina = [this](bool hecho) {
        MessageLB->setText(hecho ? QStringLiteral("Reconstrucción satisfactoria.")
                                 : QStringLiteral("Reconstrucción incompleta."));
        for (QProgressBar* b : {PBHeader, PBIndexes, PBData, PBRebuild})
            b->setValue(0);
    };
    bool hecho = false;
    try {
        hecho = eng::TURebuildTable(Util->Sesion, db, Tabla, kDriver, QStringLiteral("Backup.Db"),
                                    QStringLiteral("KEYVIOL.DB"), QStringLiteral("PROBLEM.DB"), desc) == eng::kTUOk;
    } catch (...) {
        // The window tells the rebuild failed; the engine's error says why.
        if (devuelve)
            devuelve();
        // The window shows the failure before the error reaches the caller.
        termina(false);
        throw;
    }
    // The table is reopened before the message and the bars are updated.
    if (devuelve)
        devuelve();
    termina(hecho);
    return hecho;
}

bool TFUtiles::Verifica(const QString& Tabla)
{
    if (!Util)
        Util = std::make_unique<TBDEUtil>();
    // Base() opens the database on DirDatos when needed; the window's progress callback is not
    // registered here.
    const int r = eng::TUVerifyTable(Util->Sesion, Util->Base(), Tabla, kDriver, QStringLiteral("VERIFY.DB"), {}, 0);
    compruebaRespuesta(r);
    // kTUDamaged gives false without raising.
    return r == eng::kTUOk;
}
