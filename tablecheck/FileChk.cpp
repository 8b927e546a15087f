// The table check window, built in code.
#include "tablecheck/FileChk.h"

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/FormKit.h"
#include "platform/Version.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrel {

// Starts null; main passes it to CreateForm and then calls Show through it.
TFM_Reindex* FM_Reindex = nullptr;

QString ReadVersionValue(const QString& name)
{
    // With no version block present, every name yields an empty string, and so does any name other
    // than the two below.
    const nrv::FileVersion v = nrv::RunningVersion();
    if (!v.present)
        return {};
    if (name.compare(QLatin1String("FileVersion"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("%1.%2.%3.%4").arg(v.major).arg(v.minor).arg(v.release).arg(v.build);
    if (name.compare(QLatin1String("ProductName"), Qt::CaseInsensitive) == 0)
        return v.description;
    return {};
}

bool RecycleFiles(const QStringList& paths)
{
    // Returns whatever DeleteFiles reports for the whole list.
    return DeleteFiles(paths);
}

void InfoBox(const QString& text, const QString& caption)
{
    nrv::MessageBox(text, caption, nrv::MB_OK | nrv::MB_ICONINFORMATION);
}

namespace {

// The object name lets findChild and tests reach the box by name, and the hint becomes its
// tooltip.
QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption, const QString& hint)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    c->setToolTip(hint);
    return c;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QString& hint)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    return b;
}

} // namespace

// Builds the window from top to bottom: folder row, the two file lists with their move buttons,
// the counters, the operation groups and the status row. It then creates the checker and wires the
// signals.
TFM_Reindex::TFM_Reindex(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FM_Reindex"));
    SetCaption(QStringLiteral("Tavrel - table check"));
    // A fixed-size dialog frame with only the system menu and close button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    auto* main = new QVBoxLayout(this);

    RadioGroup1 = nrv::crea<QGroupBox>("RadioGroup1", QStringLiteral("File Location"), this);
    auto* dirRow = new QHBoxLayout(RadioGroup1);
    // Starts at "." and is read into Directory by FormShow, so the first list shows that folder.
    DirectoryEdit1 = nrv::crea<QLineEdit>("DirectoryEdit1", QStringLiteral("."), RadioGroup1);
    // Read-only, so the folder changes only through the "..." button or ChooseDirectory. Typing
    // cannot reach DirectoryEdit1Change.
    DirectoryEdit1->setReadOnly(true);
    DirectoryButton = nrv::crea<QToolButton>("DirectoryEdit1Button", RadioGroup1);
    DirectoryButton->setText(QStringLiteral("..."));
    dirRow->addWidget(DirectoryEdit1, 1);
    dirRow->addWidget(DirectoryButton);
    main->addWidget(RadioGroup1);

    GroupBox1 = nrv::crea<QGroupBox>("GroupBox1", QStringLiteral("Files"), this);
    auto* files = new QHBoxLayout(GroupBox1);
    auto* left = new QGroupBox(QStringLiteral("Select from..."), GroupBox1);
    auto* leftL = new QVBoxLayout(left);
    LBX_NIndex = nrv::crea<QListWidget>("LBX_NIndex", left);
    LBX_NIndex->setToolTip(QStringLiteral("Doubleclick to select file"));
    // Both lists sort themselves, so moved names land in sorted order rather than at the end.
    LBX_NIndex->setSortingEnabled(true);
    leftL->addWidget(LBX_NIndex);
    auto* mid = new QVBoxLayout();
    BT_Plus = button(GroupBox1, "BT_Plus", QStringLiteral(">"), QStringLiteral("select file"));
    BT_PlusA = button(GroupBox1, "BT_PlusA", QStringLiteral(">>"), QStringLiteral("Select all files"));
    BT_Min = button(GroupBox1, "BT_Min", QStringLiteral("<"), QStringLiteral("'un'-select file"));
    BT_MinA = button(GroupBox1, "BT_MinA", QStringLiteral("<<"), QStringLiteral("'un'-select all files"));
    // The stretches above and below centre the four buttons vertically between the lists.
    mid->addStretch();
    for (QPushButton* b : {BT_Plus, BT_PlusA, BT_Min, BT_MinA})
        mid->addWidget(b);
    mid->addStretch();
    auto* right = new QGroupBox(QStringLiteral("Selected"), GroupBox1);
    auto* rightL = new QVBoxLayout(right);
    LBX_WIndex = nrv::crea<QListWidget>("LBX_WIndex", right);
    LBX_WIndex->setToolTip(QStringLiteral("Doubleclick to 'un'-select file"));
    LBX_WIndex->setSortingEnabled(true);
    rightL->addWidget(LBX_WIndex);
    files->addWidget(left, 1);
    files->addLayout(mid);
    files->addWidget(right, 1);
    main->addWidget(GroupBox1);

    auto* counts = new QHBoxLayout();
    counts->addWidget(new QLabel(QStringLiteral("To check :"), this));
    // Holds the number of names in the selected list, kept current by showCount and reset to 0 by
    // RefreshFiles.
    LB_TeIndex = nrv::crea<QLabel>("LB_TeIndex", QStringLiteral("0"), this);
    counts->addWidget(LB_TeIndex);
    counts->addSpacing(20);
    counts->addWidget(new QLabel(QStringLiteral("Checked :"), this));
    // Counts the files handled by the current or last Start run.
    LB_GeIndex = nrv::crea<QLabel>("LB_GeIndex", QStringLiteral("0"), this);
    counts->addWidget(LB_GeIndex);
    counts->addStretch();
    main->addLayout(counts);

    auto* ops = new QHBoxLayout();
    auto* op = new QGroupBox(QStringLiteral("Operation"), this);
    auto* opL = new QVBoxLayout(op);
    CB_Pack = checkBox(op, "CB_Pack", QStringLiteral("Pack file"), QStringLiteral("check to pack selected files"));
    CB_ReIndex1 =
        checkBox(op, "CB_ReIndex1", QStringLiteral("Reindex file"), QStringLiteral("check to reindex selected files"));
    CB_Struct = checkBox(op, "CB_Struct", QStringLiteral("Check structure"),
                         QStringLiteral("Check to chech structure of selected files"));
    for (QCheckBox* c : {CB_Pack, CB_ReIndex1, CB_Struct})
        opL->addWidget(c);
    auto* dbi = new QGroupBox(QStringLiteral("Description from DBI-files"), this);
    auto* dbiL = new QVBoxLayout(dbi);
    CB_ReIndex2 = checkBox(dbi, "CB_ReIndex2", QStringLiteral("Delete indexes and rebuild from DBI-files"),
                           QStringLiteral("Check to delete the indexes from selected files and \nrebuild them "
                                          "according to the description of the DBI-file"));
    CB_Heropbouw = checkBox(dbi, "CB_Heropbouw", QStringLiteral("Rebuild file from DBI-file"),
                            QStringLiteral("Check to rebuild selected files."));
    CB_Leeg = checkBox(dbi, "CB_Leeg", QStringLiteral("Empty file and rebuild from DBI-file"),
                       QStringLiteral("Check to delete all the data in from the selected files and \nrebuild them "
                                      "according to the description of the DBI-file"));
    // Red text marks the one option that deletes the data of the selected files.
    CB_Leeg->setStyleSheet(QStringLiteral("color: red"));
    CB_IniData = checkBox(dbi, "CB_IniData", QStringLiteral("Make DBI-file from datafile"),
                          QStringLiteral("Check make DBI-files from the selected files."));
    for (QCheckBox* c : {CB_ReIndex2, CB_Heropbouw, CB_Leeg, CB_IniData})
        dbiL->addWidget(c);
    auto* del = new QGroupBox(QStringLiteral("Delete old files"), this);
    auto* delL = new QVBoxLayout(del);
    CB_Conversie = checkBox(del, "CB_Conversie", QStringLiteral("Delete old files after conversion"), QString());
    delL->addWidget(CB_Conversie);
    // Parented to the window but placed in the delete group's layout, under the conversion box.
    BT_Start = button(this, "BT_Start", QStringLiteral("Start check"), QStringLiteral("Push here to start checking"));
    delL->addWidget(BT_Start);
    ops->addWidget(op);
    ops->addWidget(dbi);
    ops->addWidget(del);
    main->addLayout(ops);

    auto* bottom = new QHBoxLayout();
    // Label3 and ProgressBar1 are handed to CheckTableFile for every file, so the checker writes
    // its status and progress there. The range is 0 to 100.
    Label3 = nrv::crea<QLabel>("Label3", IdleText(), this);
    ProgressBar1 = nrv::crea<QProgressBar>("ProgressBar1", this);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    bottom->addWidget(Label3, 1);
    bottom->addWidget(ProgressBar1, 1);
    main->addLayout(bottom);

    FC = nrv::crea<TZRN_FileCheck>("FC", this);

    nrv::conecta(DirectoryButton, &QToolButton::clicked, this, &TFM_Reindex::pickDirectory);
    nrv::conecta(BT_Plus, &QPushButton::clicked, this, &TFM_Reindex::BT_PlusClick);
    nrv::conecta(BT_Min, &QPushButton::clicked, this, &TFM_Reindex::BT_MinClick);
    nrv::conecta(BT_PlusA, &QPushButton::clicked, this, &TFM_Reindex::BT_PlusAClick);
    nrv::conecta(BT_MinA, &QPushButton::clicked, this, &TFM_Reindex::BT_MinAClick);
    // A double-click goes to the same slots as the arrow buttons; the clicked item is then current
    // and selected, which moveOne requires.
    nrv::conecta(LBX_NIndex, &QListWidget::itemDoubleClicked, this, &TFM_Reindex::BT_PlusClick);
    nrv::conecta(LBX_WIndex, &QListWidget::itemDoubleClicked, this, &TFM_Reindex::BT_MinClick);
    nrv::conecta(BT_Start, &QPushButton::clicked, this, &TFM_Reindex::BT_StartClick);
    // Taken after every widget is in place, so the fixed size fits the whole layout.
    setFixedSize(sizeHint());
}

QString TFM_Reindex::IdleText() const
{
    return QStringLiteral("Select the files and the operations, then start.");
}

void TFM_Reindex::FormShow()
{
    // Syncs Directory with the edit before the first listing.
    Directory = DirectoryEdit1->text();
    RefreshFiles();
}

void TFM_Reindex::FormClose(nrv::TCloseAction& action)
{
    // caFree makes closing destroy the form.
    action = nrv::TCloseAction::caFree;
    // Because main turns off quit-on-last-window-closed, closing the main form must end the
    // application here.
    if (nrv::Application && nrv::Application->MainForm() == this)
        nrv::Application->Terminate();
}

void TFM_Reindex::DirectoryEdit1Change()
{
    // The edit's text is the source of Directory, so callers set the text first, as
    // ChooseDirectory does.
    Directory = DirectoryEdit1->text();
    RefreshFiles();
}

void TFM_Reindex::ChooseDirectory(const QString& dir)
{
    DirectoryEdit1->setText(dir);
    DirectoryEdit1Change();
}

void TFM_Reindex::pickDirectory()
{
    const QString dir = nrv::SelectDirectory(QStringLiteral("Select the folder of the tables"), Directory);
    // A cancelled dialog returns an empty string and leaves the folder unchanged.
    if (!dir.isEmpty())
        ChooseDirectory(dir);
}

// Every refresh drops the current selection: the source list is reloaded, the selected list is
// emptied and the "To check" count returns to 0.
void TFM_Reindex::RefreshFiles()
{
    LBX_NIndex->clear();
    // The pattern matches names whose extension starts with "db", such as "x.db" or "x.dbf".
    LBX_NIndex->addItems(ListFiles(AddBackslash(Directory) + QStringLiteral("*.db*"), false));
    LBX_WIndex->clear();
    LB_TeIndex->setText(QStringLiteral("0"));
    // Writes Directory back so the edit shows exactly the folder that was listed.
    DirectoryEdit1->setText(Directory);
}

void TFM_Reindex::showCount()
{
    LB_TeIndex->setText(QString::number(LBX_WIndex->count()));
}

void TFM_Reindex::moveOne(QListWidget* from, QListWidget* to)
{
    QListWidgetItem* it = from->currentItem();
    // Nothing moves unless there is a current item that is also selected, but the count is
    // refreshed either way.
    if (it && it->isSelected()) {
        to->addItem(it->text());
        // takeItem removes the row without freeing it, so the item is deleted here once its text
        // has been copied.
        delete from->takeItem(from->row(it));
    }
    showCount();
}

void TFM_Reindex::moveAll(QListWidget* from, QListWidget* to)
{
    // Copies every text first and clears afterwards, since removing rows inside the loop would
    // shift the indexes.
    for (int i = 0; i < from->count(); ++i)
        to->addItem(from->item(i)->text());
    from->clear();
    showCount();
}

void TFM_Reindex::BT_PlusClick()
{
    moveOne(LBX_NIndex, LBX_WIndex);
}
void TFM_Reindex::BT_MinClick()
{
    moveOne(LBX_WIndex, LBX_NIndex);
}
void TFM_Reindex::BT_PlusAClick()
{
    moveAll(LBX_NIndex, LBX_WIndex);
}
void TFM_Reindex::BT_MinAClick()
{
    moveAll(LBX_WIndex, LBX_NIndex);
}

void TFM_Reindex::BT_StartClick()
{
    // The "Checked" counter starts again from 0 on each run.
    LB_GeIndex->setText(QStringLiteral("0"));
    // Files are handled in the selected list's sorted order, one CheckTableFile call each, with
    // the flags read from the boxes at that moment.
    for (int i = 0; i < LBX_WIndex->count(); ++i) {
        const QString version = ReadVersionValue(QStringLiteral("Fileversion"));
        QString product = ReadVersionValue(QStringLiteral("ProductName"));
        // "Tavrel" stands in when the version block has no description or there is no block.
        if (product.isEmpty())
            product = QStringLiteral("Tavrel");
        FC->CheckTableFile(AddBackslash(Directory) + LBX_WIndex->item(i)->text(), CB_Pack->isChecked(), Label3,
                           ProgressBar1, product, version, CB_IniData->isChecked(), CB_Struct->isChecked(),
                           CB_Leeg->isChecked(), CB_Heropbouw->isChecked(), CB_ReIndex2->isChecked(),
                           CB_ReIndex1->isChecked());
        // With i + 1, the counter shows the file count after the last file, for example "3" for
        // three files.
        LB_GeIndex->setText(QString::number(i + 1));
        repaint();
        // Lets the label, the progress bar and the counter redraw between files during a long run.
        // User input is processed here too.
        QCoreApplication::processEvents();
    }
    if (CB_Conversie->isChecked()) {
        // Only the backups of table files: other files named Old... stay.
        QStringList old;
        // startsWith matches the bare file name with exact case "Old", so a folder part that
        // happens to begin with Old does not count.
        for (const QString& f : ListFiles(AddBackslash(Directory) + QStringLiteral("Old*.*"), true))
            if (IsTableFileName(f) && QFileInfo(f).fileName().startsWith(QLatin1String("Old")))
                old << f;
        if (!old.isEmpty())
            RecycleFiles(old);
        // Relisting shows the folder without the deleted backups, and it also empties the selected
        // list.
        RefreshFiles();
    }
    // Idle again before the end message: no step is running under it.
    Label3->setText(IdleText());
    ProgressBar1->setValue(0);
    InfoBox(QStringLiteral("End check !"), QStringLiteral("Info"));
}

} // namespace tavrel
