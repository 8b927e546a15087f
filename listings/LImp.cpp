/*
 * Runs the template list window around one store of named templates, VXStreams. When the form
 * shows, the store is loaded from Impresos.dat in the data folder and its names are listed in
 * ListBox; Edit holds the name each button acts on. Save, add, replace and remove change the
 * container in memory, then write the whole file and refill the list through guarda. Extract
 * copies one entry's bytes to the file FilenameEdit names. Design works on frReport, or on the
 * report InformeImpreso gives for the name, and saves through GuardaDisenado, which reloads the
 * store from disk.
 */
#include "listings/LImp.h"

#include "common/Config.h"
#include "listings/Impresora.h"
#include "listings/InformesImpresos.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/FormKit.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

// A QPointer, so it reads null again once the form it points to is destroyed.
QPointer<TFLImp> FLImp;

TFLImp::TFLImp(nrv::TComponent* owner) : TForm(owner)
{
    SetName(QStringLiteral("FLImp"));
    SetCaption(QStringLiteral("Lista de Impresos"));
    SetPosition(nrv::TPosition::poScreenCenter);
    resize(380, 243);
    VXStreams.SetName(QStringLiteral("VXStreams"));
    VXStreams.SetCompressed(true);
    VXStreams.SetEncrypted(false);
    // A template no form prints previews with the common variables.
    frReport.setOnGetValue([](const QString& n, nrv::report::Value& v) { VariablesInforme(n, v); });
    // Declares the common variable names on frReport, alongside the callback above that answers
    // them.
    frReport.setVariableNames(NombresVariablesInforme());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    Splitter1 = nrv::crea<QSplitter>("Splitter1", this);
    ListBox = nrv::crea<QListWidget>("ListBox", Splitter1);
    Panel1 = nrv::crea<QWidget>("Panel1", Splitter1);
    auto* p = new QVBoxLayout(Panel1);
    Edit = nrv::crea<QLineEdit>("Edit", Panel1);
    auto* fila = new QHBoxLayout();
    FilenameEdit = nrv::crea<QLineEdit>("FilenameEdit", Panel1);
    FilenameBrowse = nrv::crea<QToolButton>("FilenameBrowse", Panel1);
    FilenameBrowse->setText(QStringLiteral("..."));
    fila->addWidget(FilenameEdit, 1);
    fila->addWidget(FilenameBrowse);
    p->addWidget(Edit);
    p->addLayout(fila);
    // Each button is made in Panel1 and stacked in call order, so the order of the lines below is
    // their order on screen.
    auto boton = [&](const char* name, const QString& caption) {
        QPushButton* b = nrv::boton(Panel1, name, caption);
        p->addWidget(b);
        return b;
    };
    BDisena = boton("BDisena", QStringLiteral("Diseña"));
    BGuarda = boton("BGuarda", QStringLiteral("Guarda"));
    BAnadir = boton("BAnadir", QStringLiteral("Añadir"));
    BEliminar = boton("BEliminar", QStringLiteral("Eliminar"));
    BSustituir = boton("BSustituir", QStringLiteral("Sustituir"));
    BExtraer = boton("BExtraer", QStringLiteral("Extraer"));
    p->addStretch(1);
    root->addWidget(Splitter1, 1);
    StatusBar1 = nrv::crea<QStatusBar>("StatusBar1", this);
    root->addWidget(StatusBar1);

    nrv::conecta(BDisena, &QPushButton::clicked, this, &TFLImp::BDisenaClick);
    nrv::conecta(BGuarda, &QPushButton::clicked, this, &TFLImp::BGuardaClick);
    nrv::conecta(BAnadir, &QPushButton::clicked, this, &TFLImp::BAnadirClick);
    nrv::conecta(BEliminar, &QPushButton::clicked, this, &TFLImp::BEliminarClick);
    nrv::conecta(BSustituir, &QPushButton::clicked, this, &TFLImp::BSustituirClick);
    nrv::conecta(BExtraer, &QPushButton::clicked, this, &TFLImp::BExtraerClick);
    nrv::conecta(ListBox, &QListWidget::itemClicked, this, &TFLImp::ListBoxClick);
    // The browse button only fills FilenameEdit; an empty answer from the dialog leaves the text
    // as it was.
    connect(FilenameBrowse, &QToolButton::clicked, this, [this] {
        const QString f = nrv::GetOpenFileName(QString(), FilenameEdit->text(), QString());
        if (!f.isEmpty())
            FilenameEdit->setText(f);
    });
}

QString TFLImp::ruta() const
{
    // DirDatos and the file name are joined with no separator added between them.
    return DirDatos + QStringLiteral("Impresos.dat");
}

void TFLImp::Refresca()
{
    // The list is rebuilt from the container's names; Edit keeps its text unless the rebuilt list
    // has a current item.
    ListBox->clear();
    ListBox->addItems(VXStreams.StreamList().Names());
    if (ListBox->currentItem())
        Edit->setText(ListBox->currentItem()->text());
}

void TFLImp::FormShow()
{
    // With no file yet, nothing is loaded and the list stays as it is.
    if (nrv::pathExists(ruta())) {
        VXStreams.LoadFromFile(ruta());
        Refresca();
    }
}

void TFLImp::ListBoxClick()
{
    if (ListBox->currentItem())
        Edit->setText(ListBox->currentItem()->text());
}

void TFLImp::guarda()
{
    // Every change goes straight to disk and the list is redrawn from the container, so the window
    // shows what was written.
    VXStreams.SaveToFile(ruta());
    Refresca();
}

QByteArray TFLImp::leeFichero() const
{
    const QString nombre = FilenameEdit->text();
    const QString ruta = nrv::resolvePath(nombre);
    const QFileInfo info(ruta);
    // Existence is tested apart from readability so each case raises its own message; a directory
    // exists but fails isFile, so it counts as unreadable.
    if (!info.exists())
        throw nrv::EInOutError(QStringLiteral("No existe el fichero \"%1\"").arg(nombre));
    QFile f(ruta);
    if (!info.isFile() || !f.open(QIODevice::ReadOnly))
        throw nrv::EInOutError(QStringLiteral("No se puede leer el fichero \"%1\"").arg(nombre));
    return f.readAll();
}

void TFLImp::ponStream(const QByteArray& bytes)
{
    // QBuffer only wraps a non-const QByteArray, hence the local copy of the const bytes.
    QByteArray copia = bytes;
    QBuffer b(&copia);
    b.open(QIODevice::ReadOnly);
    // The entry takes the name in Edit as typed, untrimmed.
    VXStreams.AddStream(Edit->text(), &b);
}

void TFLImp::BDisenaClick()
{
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    VXStreams.GetStream(Edit->text(), &b);
    // A name that is not stored (or none) starts a new, empty A4 template.
    if (b.data().isEmpty())
        frReport.setTemplate(nrv::report::ReportTemplate{});
    else
        frReport.loadFromStream(b.data());
    // Designed on the report of the form that prints it, with its data.
    const QString nombre = Edit->text();
    // InformeImpreso gives the report of the form that prints this template, or null; with null
    // the design runs on frReport alone and no TerminaInformeImpreso is due.
    nrv::report::Report* informe = InformeImpreso(nombre);
    if (!informe) {
        informe = &frReport;
        informe->design(this, [this](nrv::report::Report& r) { GuardaDisenado(r); });
        return;
    }
    try {
        // The template goes into that report, is designed there and comes back into frReport, so
        // BGuarda then saves what was designed.
        informe->setTemplate(frReport.templ());
        informe->design(this, [this](nrv::report::Report& r) { GuardaDisenado(r); });
        frReport.setTemplate(informe->templ());
    } catch (...) {
        // The first failure is the one shown.
        try {
            TerminaInformeImpreso(nombre);
        } catch (...) {
        }
        throw;
    }
    // Reached only after a design that did not throw; the catch above makes the same call on the
    // failing path, so each InformeImpreso gets one TerminaInformeImpreso.
    TerminaInformeImpreso(nombre);
}

void TFLImp::GuardaDisenado(nrv::report::Report& Informe)
{
    // Trimmed, so a name of spaces only counts as empty and the user is asked; an empty or blank
    // answer saves nothing.
    QString nombre = Edit->text().trimmed();
    if (nombre.isEmpty()) {
        nombre = nrv::InputBox(QStringLiteral("Nombre del Impreso"), QString(), QString()).trimmed();
        if (nombre.isEmpty())
            return;
        Edit->setText(nombre);
    }
    GuardaImpreso(nombre, Informe);
    // The store changed on disk: the window's container follows it.
    VXStreams.LoadFromFile(ruta());
    Refresca();
}

void TFLImp::BGuardaClick()
{
    // The template is taken before the entry is removed; the new bytes then go in under the same
    // name.
    const QByteArray bytes = frReport.saveToStream();
    VXStreams.RemoveStream(Edit->text());
    ponStream(bytes);
    guarda();
}

void TFLImp::BAnadirClick()
{
    // Unlike BSustituirClick, no entry under the name is removed before adding.
    if (FilenameEdit->text().isEmpty())
        return;
    ponStream(leeFichero());
    guarda();
}

void TFLImp::BEliminarClick()
{
    // The entry is dropped and the file rewritten at once, with no confirmation asked.
    VXStreams.RemoveStream(Edit->text());
    guarda();
}

void TFLImp::BSustituirClick()
{
    if (FilenameEdit->text().isEmpty())
        return;
    // The file is read before the old entry is removed, so a read that throws leaves the stored
    // template in place.
    const QByteArray bytes = leeFichero();
    VXStreams.RemoveStream(Edit->text());
    ponStream(bytes);
    guarda();
}

void TFLImp::BExtraerClick()
{
    if (FilenameEdit->text().isEmpty())
        return;
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    VXStreams.GetStream(Edit->text(), &b);
    const QString nombre = FilenameEdit->text();
    QFile f(nrv::resolvePath(nombre));
    // Truncate empties an existing file first, so a shorter template leaves no old bytes behind
    // it.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw nrv::EInOutError(QStringLiteral("No se puede crear el fichero \"%1\"").arg(nombre));
    // A short write counts as a failure; the file may then stay partly written.
    if (f.write(b.data()) != b.data().size())
        throw nrv::EInOutError(QStringLiteral("No se puede escribir el fichero \"%1\"").arg(nombre));
    f.close();
    Refresca();
}
