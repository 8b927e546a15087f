/*
 * Manages plug-in packages for the window. Each load passes the loading rule, a duplicate check by
 * canonical path and nrv::LoadPackage. It then creates the form class "TF" + base name, owned by
 * the application, and lists a row whose item data keeps the module handle and the description
 * lines. FormCreate loads the data directory first, then the command-line files. FormDestroy and
 * "&Descargar" unload through UnloadModulePackage, which frees the application's objects from a
 * module before the module itself goes.
 */
#include "app/Paquetes.h"

#include "common/Config.h"
#include "data/Datos.h"

#include "platform/Application.h"
#include "platform/ClassRegistry.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionText.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/FormKit.h"
#include "platform/Packages.h"
#include "platform/Version.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

QPointer<TFPaquetes> FPaquetes;

namespace {

// The application's start directory, or the process's current directory when it reports none;
// relative command-line paths and an empty CargaTodo argument resolve against it.
QString dirInicio()
{
    const QString dir = nrv::Application->StartDir();
    return dir.isEmpty() ? QDir::currentPath() : dir;
}

// Reads back the module handle Carga stored as a quintptr under role kHandle; a row without one
// yields a null pointer.
void* handleDe(const QTreeWidgetItem* item)
{
    return reinterpret_cast<void*>(item->data(0, TFPaquetes::kHandle).value<quintptr>());
}

// The text after "=" of the first line "name=..." (name without regard to
// case); "" when there is none.
QString valor(const QStringList& lineas, const QString& name)
{
    for (const QString& l : lineas) {
        const qsizetype igual = l.indexOf(QLatin1Char('='));
        // Only the text before the first "=" is compared: for the line "Comments= nuevo" and name
        // "comments" the result is " nuevo", leading space kept.
        if (igual >= 0 && l.left(igual).compare(name, Qt::CaseInsensitive) == 0)
            return l.mid(igual + 1);
    }
    return QString();
}

} // namespace

TFPaquetes::TFPaquetes(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FPaquetes"));
    SetCaption(QStringLiteral("Paquetes"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    ListView = nrv::crea<QTreeWidget>("ListView", this);
    ListView->setColumnCount(2);
    ListView->setHeaderLabels({QStringLiteral("Nombre"), QStringLiteral("Descripción")});
    ListView->setRootIsDecorated(false);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    // Sorting stays on the name column only: the header neither shows an indicator nor reacts to
    // clicks.
    ListView->setSortingEnabled(true);
    ListView->sortByColumn(0, Qt::AscendingOrder);
    ListView->header()->setSortIndicatorShown(false);
    ListView->header()->setSectionsClickable(false);
    const QFontMetrics fm = ListView->fontMetrics();
    // Column 0 is wide enough for the sample name "nrvformulacion" plus 16 pixels of margin.
    ListView->setColumnWidth(0, fm.horizontalAdvance(QStringLiteral("nrvformulacion")) + 16);
    ListView->setMinimumWidth(fm.horizontalAdvance(QLatin1Char('x')) * 70);
    ListView->setMinimumHeight(fm.lineSpacing() * 8);

    LDesc = nrv::crea<QLabel>("LDesc", this);
    LDesc->setWordWrap(true);
    LDesc->setMinimumHeight(fm.lineSpacing() * 3);
    LDesc->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    BAdd = nrv::crea<QPushButton>("BAdd", QStringLiteral("&Cargar"), this);
    BDescargar = nrv::crea<QPushButton>("BDescargar", QStringLiteral("&Descargar"), this);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(BAdd);
    botones->addWidget(BDescargar);
    auto* l = new QVBoxLayout(this);
    l->addWidget(ListView, 1);
    l->addWidget(LDesc);
    l->addLayout(botones);
    // With SetFixedSize the window takes exactly its layout's size and cannot be resized by the
    // user.
    l->setSizeConstraint(QLayout::SetFixedSize);

    nrv::conecta(BAdd, &QPushButton::clicked, this, &TFPaquetes::BAddClick);
    nrv::conecta(BDescargar, &QPushButton::clicked, this, &TFPaquetes::BDescargarClick);
    // The description is cleared when the selection changes while the list lacks focus, then
    // refilled from the first selected row, so a selection made in code still shows its text.
    nrv::conecta(ListView, &QTreeWidget::itemSelectionChanged, this, [this] {
        ListViewChange();
        const QList<QTreeWidgetItem*> sel = ListView->selectedItems();
        if (!sel.isEmpty())
            ListViewSelectItem(sel.first());
    });
}

void TFPaquetes::FormCreate()
{
    // Data-directory packages come first, then every command-line argument naming an existing
    // file, resolved against the start directory; arguments that are not files are ignored.
    CargaTodo(DirDatos);
    const QDir inicio(dirInicio());
    for (const QString& arg : nrv::Application->Arguments()) {
        const QFileInfo f(inicio.absoluteFilePath(arg));
        if (f.isFile())
            Carga(f.absoluteFilePath());
    }
    // The layout is activated before adjustSize so the size reflects the rows just added; the
    // window is then centred on its screen's available area.
    layout()->activate();
    adjustSize();
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TFPaquetes::FormDestroy()
{
    DescargaTodo();
}

void TFPaquetes::CargaTodo(const QString& Dir)
{
    // A non-empty Dir is made absolute, and withSlash lets each file name be appended directly;
    // matching files load in case-insensitive name order.
    const QString dir = nrv::withSlash(Dir.isEmpty() ? dirInicio() : QFileInfo(Dir).absoluteFilePath());
    const QFileInfoList ficheros =
        QDir(dir).entryInfoList({QStringLiteral("nrv*.bpl")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& f : ficheros)
        Carga(dir + f.fileName());
}

void TFPaquetes::Carga(const QString& Fichero)
{
    const QFileInfo fichero(Fichero);
    const QString nombre = fichero.fileName();
    // The base name is the text before the first dot: "nrvformulacion.bpl" gives "nrvformulacion"
    // and the class "TFnrvformulacion". A name without a dot gives an empty base.
    const qsizetype punto = nombre.indexOf(QLatin1Char('.'));
    const QString base = punto < 0 ? QString() : nombre.left(punto);
    const QString ruta = fichero.absoluteFilePath();
    // A refused file is logged and reported, and never reaches LoadPackage.
    if (const QString motivo = nrv::LoadRefusal(ruta); !motivo.isEmpty()) {
        TDatos::Log(QStringLiteral("Paquete rechazado: ") + motivo);
        nrv::ShowMessage(QStringLiteral("Error cargando ") + base + QStringLiteral(": ") + motivo);
        return;
    }
    QTreeWidgetItem* item = nullptr;
    try {
        // Two paths naming one file compare equal through canonicalFilePath; when the file cannot
        // be resolved (empty canonical path) the duplicate check is skipped.
        const QString real = fichero.canonicalFilePath();
        for (int i = 0; i < ListView->topLevelItemCount(); ++i)
            if (!real.isEmpty() && nrv::ModuleFileName(handleDe(ListView->topLevelItem(i))) == real)
                throw nrv::Exception(QStringLiteral("el paquete ya está cargado"));
        void* handle = nrv::LoadPackage(ruta);
        TDatos::Log(QStringLiteral("Paquete cargado: ") + ruta);
        const QString descripcion = nrv::ReadFileVersion(ruta).description;
        // A package with no registered class of that name still loads and is listed. When the
        // class exists, its instance is owned by the application, where UnloadModulePackage later
        // finds it.
        if (nrv::ComponentFactory crea = nrv::GetClass(QStringLiteral("TF") + base))
            crea(nrv::Application)->AfterConstruction();
        item = new QTreeWidgetItem({base, descripcion});
        item->setData(0, kHandle, QVariant::fromValue(reinterpret_cast<quintptr>(handle)));
        item->setData(0, kSubItems, QStringList{descripcion});
        ListView->addTopLevelItem(item);
    } catch (const std::exception& e) {
        // item stays null unless the failure came after it was created, and deleting null does
        // nothing, so no half-built row remains listed.
        delete item;
        nrv::ShowMessage(QStringLiteral("Error cargando ") + base + QStringLiteral(": ") + nrv::ExceptionText(e));
        return;
    }
    // The extra lines are optional: a failure while reading the comments leaves the row with its
    // description only and shows no message.
    try {
        QStringList sub = item->data(0, kSubItems).toStringList();
        const QString comentarios = nrv::ReadFileVersion(ruta).comments;
        if (!comentarios.isEmpty())
            sub << QStringLiteral("Comments= ") + comentarios;
        sub << QStringLiteral("Fichero= (") + Fichero + QLatin1Char(')');
        item->setData(0, kSubItems, sub);
    } catch (...) {
    }
}

void TFPaquetes::UnloadModulePackage(void* Handle)
{
    nrv::TApplication* app = nrv::Application;
    // Walks from the last component down, so freeing one does not shift the indices still to be
    // visited.
    for (int i = app->ComponentCount() - 1; i >= 0; --i) {
        // Freeing one may free others: go on from the newest left.
        if (i >= app->ComponentCount())
            i = app->ComponentCount() - 1;
        // Example: with 10 components, freeing index 9 also frees index 8, leaving 8. The next
        // pass clamps i from 8 to 7, and an emptied list ends the walk here.
        if (i < 0)
            break;
        nrv::TComponent* c = app->Components(i);
        if (nrv::ObjectInModule(c, Handle))
            c->Free();
    }
    // The module is unloaded only after every object found from it has been freed.
    nrv::UnloadPackage(Handle);
}

void TFPaquetes::DescargaTodo()
{
    // Each pass deletes the last row whatever the unload does, so the loop runs once per row; the
    // unload itself runs inside nrv::RunGuarded.
    while (ListView->topLevelItemCount() > 0) {
        QTreeWidgetItem* item = ListView->topLevelItem(ListView->topLevelItemCount() - 1);
        nrv::RunGuarded([item] { UnloadModulePackage(handleDe(item)); });
        delete item;
    }
}

void TFPaquetes::BAddClick()
{
    // The dialog opens in the data directory filtered to .bpl files; a cancelled dialog returns an
    // empty name and loads nothing.
    const QString fichero = nrv::GetOpenFileName(QStringLiteral("Abrir"), DirDatos, QStringLiteral("Paquetes|*.bpl"));
    if (!fichero.isEmpty())
        Carga(fichero);
}

void TFPaquetes::BDescargarClick()
{
    const QList<QTreeWidgetItem*> sel = ListView->selectedItems();
    if (sel.isEmpty())
        return;
    QTreeWidgetItem* item = sel.first();
    // The guard deletes the row and clears the description even when the unload throws, so the
    // package is no longer listed either way.
    const auto quita = qScopeGuard([item, desc = LDesc] {
        delete item;
        desc->clear();
    });
    UnloadModulePackage(handleDe(item));
}

void TFPaquetes::ListViewChange()
{
    if (!ListView->hasFocus())
        LDesc->clear();
}

void TFPaquetes::ListViewSelectItem(QTreeWidgetItem* item)
{
    // The text is the Comments value (empty when absent), a space, then the Fichero value, which
    // carries its own leading space before the bracketed path.
    const QStringList sub = item->data(0, kSubItems).toStringList();
    LDesc->setText(valor(sub, QStringLiteral("Comments")) + QLatin1Char(' ') + valor(sub, QStringLiteral("Fichero")));
}
