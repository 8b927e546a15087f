// The table check window driven offscreen: lists, selection, status texts,
// the end message, the backups sent to the trash and a run that fails.
#include "engine/Database.h"
#include "engine/DbfFile.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "platform/Dialogs.h"
#include "tablecheck/FileChk.h"
#include "tests/support/Puesto.h"
#include "tests/support/TestEnv.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

using namespace tavrel;
using eng::FieldDef;
using eng::FieldType;
using eng::Value;

namespace {

// Records the texts the status line shows (each step repaints it).
class StatusSpy : public QObject {
public:
    // Installing itself as the label's event filter lets the spy see every paint of the status
    // line without changing the window.
    explicit StatusSpy(QLabel* l) : label(l) { l->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        // A text is kept only when the label paints it and it differs from the last one kept, so a
        // status that repaints several times counts once.
        if (e->type() == QEvent::Paint && (texts.isEmpty() || texts.last() != label->text()))
            texts << label->text();
        // Returning false lets the label still handle and paint the event.
        return false;
    }
    QLabel* label;
    QStringList texts;
};

QStringList items(QListWidget* l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

class WindowTest : public nrvtest::EnvTest {
protected:
    void SetUp() override
    {
        // XDG_DATA_HOME points at a folder beside the data directory, created on the next line, so
        // anything written under the user's data location stays inside the test's tree.
        qputenv("XDG_DATA_HOME", (env.dataDir() + QStringLiteral("../share")).toUtf8());
        QDir().mkpath(env.dataDir() + QStringLiteral("../share"));
        // This folder is the structure directory that the window is given further down.
        QDir().mkpath(env.dataDir() + QStringLiteral("../dbi"));
        // Every modal is answered with result 1 and no value, so a run never waits on a message.
        nrv::ModalScript::SetResponder([](const nrv::ModalRequest&) { return nrv::ModalAnswer{1, {}}; });
        eng::TableDesc d;
        d.fields = {FieldDef{QStringLiteral("Codigo"), FieldType::Integer, 0, false},
                    FieldDef{QStringLiteral("Nombre"), FieldType::Text, 30, false}};
        d.indexes = {eng::IndexDef{QString(), {QStringLiteral("Codigo")}, true, true, false, false}};
        {
            // The table is made through another Puesto on the same folder. The scope closes the
            // table and its database before the window lists the folder.
            const nrvtest::Puesto w(env.dataDir(), QStringLiteral("Other"));
            eng::Table::create(*w.db, QStringLiteral("recetas.DB"), d);
            eng::Table t(*w.db, QStringLiteral("recetas.DB"));
            t.open();
            for (int i = 1; i <= 5; ++i)
                t.insertRow({Value(i), Value(QStringLiteral("n%1").arg(i))});
            t.close();
            w.db->close();
        }
        // The DBF is closed at once. Its memo field 'M' is why FACAR.DBT also shows in the list.
        eng::DbfFile::create(env.path("FACAR.DBF"), {eng::DbfField{QStringLiteral("CODIGO"), 'C', 6, 0},
                                                     eng::DbfField{QStringLiteral("NOTA"), 'M', 10, 0}})
            .reset();
        // notes.txt and .hidden.db are absent from the expected list, so the window shows neither
        // of them.
        env.writeFile("notes.txt", "x");
        env.writeFile(".hidden.db", "x");
        env.writeFile("Oldnotes.txt", "keep");
        // Oldrecet.DB is listed like a table but goes to the trash when conversion runs.
        // Oldnotes.txt stays there.
        QFile::copy(env.path("recetas.DB"), env.path("Oldrecet.DB"));
        form = new TFM_Reindex(nullptr);
        form->FC->SetStructureDir(env.dataDir() + QStringLiteral("../dbi/"));
        form->show();
        form->ChooseDirectory(QDir(env.dataDir()).absolutePath());
    }
    void TearDown() override { delete form; }
    QString dir() const { return QDir(env.dataDir()).absolutePath() + u'/'; }
    // Only the end-of-check messages are kept from all the modals shown.
    QList<nrv::ModalRequest> infos() const
    {
        QList<nrv::ModalRequest> out;
        for (const nrv::ModalRequest& r : nrv::ModalScript::Shown())
            if (r.text == QLatin1String("End check !"))
                out << r;
        return out;
    }
    // The item must match the name exactly once before it is moved to the selected list.
    void select(const QString& name)
    {
        const auto found = form->LBX_NIndex->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        form->LBX_NIndex->setCurrentItem(found[0]);
        form->BT_PlusClick();
    }
    TFM_Reindex* form = nullptr;
};

} // namespace

TEST_F(WindowTest, ListsAndSelection)
{
    EXPECT_EQ(form->Caption().isEmpty(), false);
    EXPECT_EQ(items(form->LBX_NIndex), (QStringList{"FACAR.DBF", "FACAR.DBT", "Oldrecet.DB", "recetas.DB"}));
    EXPECT_EQ(form->LB_TeIndex->text(), QStringLiteral("0"));
    select(QStringLiteral("recetas.DB"));
    EXPECT_EQ(items(form->LBX_WIndex), QStringList{"recetas.DB"});
    // LB_TeIndex counts the selected files: 0 before, 1 after recetas.DB, 4 after adding all, 3
    // after removing row 0.
    EXPECT_EQ(form->LB_TeIndex->text(), QStringLiteral("1"));
    form->BT_PlusAClick();
    EXPECT_TRUE(items(form->LBX_NIndex).isEmpty());
    EXPECT_EQ(items(form->LBX_WIndex), (QStringList{"FACAR.DBF", "FACAR.DBT", "Oldrecet.DB", "recetas.DB"}));
    EXPECT_EQ(form->LB_TeIndex->text(), QStringLiteral("4"));
    form->LBX_WIndex->setCurrentRow(0);
    form->BT_MinClick();
    EXPECT_EQ(items(form->LBX_NIndex), QStringList{"FACAR.DBF"});
    EXPECT_EQ(form->LB_TeIndex->text(), QStringLiteral("3"));
    form->BT_MinAClick();
    EXPECT_EQ(items(form->LBX_NIndex).size(), 4);
    EXPECT_EQ(form->LB_TeIndex->text(), QStringLiteral("0"));

    // "." is the current folder.
    const QString before = QDir::currentPath();
    QDir::setCurrent(env.dataDir());
    form->ChooseDirectory(QStringLiteral("."));
    EXPECT_EQ(items(form->LBX_NIndex).size(), 4);
    EXPECT_EQ(form->DirectoryEdit1->text(), QStringLiteral("."));
    QDir::setCurrent(before);
}

TEST_F(WindowTest, EachOperationShowsItsStatusTexts)
{
    struct Case {
        const char* name;
        // Pointer to the window's checkbox member that this case turns on and then off again.
        QCheckBox* TFM_Reindex::*box;
        QStringList texts;
    };
    const Case cases[] = {
        {"make structure", &TFM_Reindex::CB_IniData, {"Creating structure for "}},
        {"check structure", &TFM_Reindex::CB_Struct, {"Checking structure of "}},
        {"empty and rebuild", &TFM_Reindex::CB_Leeg, {"Creating file ", "Creating index for "}},
        {"rebuild", &TFM_Reindex::CB_Heropbouw, {"Rebuilding ", "Creating index for "}},
        {"indexes from structure", &TFM_Reindex::CB_ReIndex2, {"Creating index for "}},
        {"reindex", &TFM_Reindex::CB_ReIndex1, {"Rebuilding index of "}},
        {"pack", &TFM_Reindex::CB_Pack, {"Packing "}},
    };
    // What the window shows under the end message.
    QString statusAtEnd;
    // It starts at -2, so the check below fails if the end message never comes.
    int barAtEnd = -2;
    // Reading the window while the end message is up shows that the status and the bar are already
    // reset when it appears.
    nrv::ModalScript::SetResponder([&](const nrv::ModalRequest& r) {
        if (r.text == QLatin1String("End check !")) {
            statusAtEnd = form->Label3->text();
            barAtEnd = form->ProgressBar1->value();
        }
        return nrv::ModalAnswer{1, {}};
    });
    // The structure file first, so that the later steps have one.
    form->CB_IniData->setChecked(true);
    select(QStringLiteral("recetas.DB"));
    form->BT_StartClick();
    form->CB_IniData->setChecked(false);
    for (const Case& c : cases) {
        nrv::ModalScript::ClearShown();
        // The folder is listed again so that recetas.DB is back in the list for select.
        form->RefreshFiles();
        select(QStringLiteral("recetas.DB"));
        (form->*c.box)->setChecked(true);
        // The spy starts after selection, so it records only the texts of this run.
        StatusSpy spy(form->Label3);
        form->BT_StartClick();
        (form->*c.box)->setChecked(false);
        QStringList want;
        for (const QString& t : c.texts)
            want << t + dir() + QStringLiteral("recetas.DB");
        EXPECT_EQ(spy.texts.join(u'|').toStdString(), want.join(u'|').toStdString()) << c.name;
        EXPECT_EQ(form->Label3->text(), form->IdleText()) << c.name;
        EXPECT_EQ(statusAtEnd, form->IdleText()) << c.name;
        EXPECT_EQ(barAtEnd, 0) << c.name;
        const auto end = infos();
        ASSERT_EQ(end.size(), 1) << c.name;
        EXPECT_EQ(end[0].caption, QStringLiteral("Info"));
        EXPECT_EQ(end[0].icon, nrv::ModalIcon::Information);
        EXPECT_EQ(form->LB_GeIndex->text(), QStringLiteral("1")) << c.name;
        EXPECT_EQ(form->ProgressBar1->value(), 0) << c.name;
        // The end message is the only modal the run shows.
        EXPECT_EQ(nrv::ModalScript::Shown().size(), 1u) << c.name;
    }
}

TEST_F(WindowTest, OldFilesGoToTheTrashAfterTheRun)
{
    form->CB_Conversie->setChecked(true);
    form->BT_StartClick(); // nothing selected: straight to the end
    EXPECT_FALSE(env.exists("Oldrecet.DB"));
    EXPECT_TRUE(env.exists("Oldnotes.txt")); // not a table file
    EXPECT_TRUE(env.exists("recetas.DB"));
    EXPECT_EQ(infos().size(), 1);
    // Oldrecet.DB has left the list as well as the folder.
    EXPECT_EQ(items(form->LBX_NIndex), (QStringList{"FACAR.DBF", "FACAR.DBT", "recetas.DB"}));
    EXPECT_TRUE(items(form->LBX_WIndex).isEmpty());
}

TEST_F(WindowTest, AnErrorEndsTheRunWithoutTheEndMessage)
{
    // recetas.DB is held open through another Puesto, so packing it fails. FACAR.DBF, selected
    // first, is handled before that.
    const nrvtest::Puesto other(env.dataDir(), QStringLiteral("Other"));
    eng::Table held(*other.db, QStringLiteral("recetas.DB"));
    held.open();
    form->CB_Pack->setChecked(true);
    select(QStringLiteral("FACAR.DBF"));
    select(QStringLiteral("recetas.DB"));
    // Clicking the button goes through its signal rather than calling the slot directly.
    form->BT_Start->click();
    EXPECT_TRUE(infos().isEmpty());
    ASSERT_FALSE(nrv::ModalScript::Shown().empty());
    EXPECT_EQ(nrv::ModalScript::Shown().back().kind, nrv::ModalKind::ErrorBox);
    EXPECT_EQ(form->LB_GeIndex->text(), QStringLiteral("1"));
    // The status keeps the text of the step that failed instead of going back to the idle text.
    EXPECT_EQ(form->Label3->text(), QStringLiteral("Packing ") + dir() + QStringLiteral("recetas.DB"));
    // The table is closed only after the checks, so it stays held for the whole run.
    held.close();
}
