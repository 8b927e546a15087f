// The designer window: selecting, moving and editing memos and bands.
#include "ReportTestUtil.h"

#include "platform/Dialogs.h"
#include "report/TemplateDesigner.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace nrv::report;
using rt::memo;
using rt::textBand;

namespace {

// The shared starting template: band 0 is a 10 mm page header and band 1 a 6 mm master-data band
// whose only memo is object 0.
Report& sample(Report& r)
{
    r.templ().bands.push_back(textBand(BandKind::PageHeader, QStringLiteral("Cabecera"), QString(), 10));
    r.templ().bands.push_back(textBand(BandKind::MasterData, QStringLiteral("[ds.n]"), QString(), 6));
    return r;
}

TEST(Designer, PropertyWidgetsEditTheSelectedMemo)
{
    struct Case {
        const char* name;
        std::function<void(TemplateDesigner&)> edit;
        std::function<bool(const ReportObject&)> check;
    };
    // Name-only lookup; each case's static_cast relies on the found widget having the expected
    // type.
    auto find = [](TemplateDesigner& d, const char* name) { return d.findChild<QWidget*>(QLatin1String(name)); };
    const Case cases[] = {
        {"text",
         [&](TemplateDesigner& d) {
             static_cast<QPlainTextEdit*>(find(d, "MemoText"))->setPlainText(QStringLiteral("Nuevo [X]"));
         },
         [](const ReportObject& o) { return o.text == QStringLiteral("Nuevo [X]"); }},
        {"bold", [&](TemplateDesigner& d) { static_cast<QCheckBox*>(find(d, "FontBold"))->setChecked(true); },
         [](const ReportObject& o) { return o.bold && !o.italic; }},
        {"size", [&](TemplateDesigner& d) { static_cast<QDoubleSpinBox*>(find(d, "FontSize"))->setValue(14); },
         [](const ReportObject& o) { return o.fontSize == 14; }},
        {"right aligned",
         [&](TemplateDesigner& d) {
             auto* c = static_cast<QComboBox*>(find(d, "HAlign"));
             c->setCurrentIndex(2);
             // setCurrentIndex does not emit activated, so the test emits it itself to mimic a
             // user's choice of index 2.
             emit c->activated(2);
         },
         [](const ReportObject& o) { return o.hAlign == HAlign::Right; }},
        {"frame",
         [&](TemplateDesigner& d) {
             static_cast<QCheckBox*>(find(d, "FrameTop"))->setChecked(true);
             static_cast<QCheckBox*>(find(d, "FrameBottom"))->setChecked(true);
         },
         [](const ReportObject& o) { return o.frame.top && o.frame.bottom && !o.frame.left && !o.frame.right; }},
        {"position", [&](TemplateDesigner& d) { static_cast<QDoubleSpinBox*>(find(d, "ObjX"))->setValue(25.5); },
         [](const ReportObject& o) { return o.x == 25.5 && o.y == 0; }},
        {"format", [&](TemplateDesigner& d) { QTest::keyClicks(find(d, "Format"), QStringLiteral(",0.00")); },
         [](const ReportObject& o) { return o.format == QStringLiteral(",0.00"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report r;
        sample(r);
        // Taken before the designer is built. The later equality check shows edits stay in the
        // designer's working copy.
        const ReportTemplate before = r.templ();
        TemplateDesigner d(r);
        d.select(1, 0);
        c.edit(d);
        const ReportObject& o = d.workingTemplate().bands[1].objects[0];
        EXPECT_TRUE(c.check(o));
        EXPECT_TRUE(r.templ() == before) << "the report keeps its template until the window is accepted";
        // Serialising and parsing back must keep the edit.
        ReportTemplate back = ReportTemplate::fromJson(d.workingTemplate().toJson());
        EXPECT_TRUE(c.check(back.bands[1].objects[0])) << "the edit survives the JSON bytes";
    }
}

TEST(Designer, ClickSelectsAndDragMovesOnTheCanvas)
{
    Report r;
    sample(r);
    TemplateDesigner d(r);
    d.show();
    QWidget* canvas = d.findChild<QWidget*>(QStringLiteral("Canvas"));
    ASSERT_NE(canvas, nullptr);
    const double px = 3.0; // pixels per mm on the canvas
    const PageSetup& ps = r.templ().page;
    // The data band's memo: second band, below the first band and two captions.
    double top = ps.top + 4.5 + 10 + 4.5;
    QPoint at(int((ps.left + 5) * px), int((top + 2) * px));
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(d.selectedBand(), 1);
    EXPECT_EQ(d.selectedObject(), 0);
    // Drag 20 mm right and 1 mm down, which is 60 and 3 pixels at 3 px/mm. The memo should land
    // near x 20 and y 1.
    QTest::mouseMove(canvas, at + QPoint(int(20 * px), int(1 * px)));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, at + QPoint(int(20 * px), int(1 * px)));
    const ReportObject& o = d.workingTemplate().bands[1].objects[0];
    EXPECT_NEAR(o.x, 20, 0.51);
    EXPECT_NEAR(o.y, 1, 0.51);
    // A click on a band's caption selects the band.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier,
                      QPoint(int((ps.left + 100) * px), int((ps.top + 2) * px)));
    // The caption click picks band 0 with no object, shown as -1.
    EXPECT_EQ(d.selectedBand(), 0);
    EXPECT_EQ(d.selectedObject(), -1);
}

TEST(Designer, AddsAndRemovesBandsAndObjects)
{
    Report r;
    sample(r);
    TemplateDesigner d(r);
    // The new group header is appended at index 2 and stays selected for the edits that follow.
    d.addBand(BandKind::GroupHeader);
    auto* cond = d.findChild<QLineEdit*>(QStringLiteral("BandCondition"));
    QTest::keyClicks(cond, QStringLiteral("ds.tipo"));
    d.addMemo();
    d.addLine();
    ASSERT_EQ(d.workingTemplate().bands.size(), 3u);
    const Band& g = d.workingTemplate().bands[2];
    EXPECT_EQ(g.kind, BandKind::GroupHeader);
    EXPECT_EQ(g.condition, QStringLiteral("ds.tipo"));
    ASSERT_EQ(g.objects.size(), 2u);
    EXPECT_EQ(g.objects[1].type, ReportObject::Type::Line);
    // addLine left the line selected, so only it goes.
    d.removeSelected(); // the line
    EXPECT_EQ(d.workingTemplate().bands[2].objects.size(), 1u);
    d.select(0, -1);
    // With the header gone, master data becomes band 0.
    d.removeSelected(); // the page header
    ASSERT_EQ(d.workingTemplate().bands.size(), 2u);
    EXPECT_EQ(d.workingTemplate().bands[0].kind, BandKind::MasterData);
}

} // namespace

namespace {

TEST(Designer, PreviewShowsTheTemplateBeingEdited)
{
    struct Case {
        const char* name;
        QString text;
        bool fails;
    };
    const Case cases[] = {{"edited text", QStringLiteral("Editado [1 + 1]"), false},
                          {"bad expression", QStringLiteral("[1 +]"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report r;
        sample(r);
        // Drops the master-data band so the preview prints only the header memo.
        r.templ().bands.erase(r.templ().bands.begin() + 1);
        const ReportTemplate before = r.templ();
        TemplateDesigner d(r);
        d.select(0, 0);
        d.findChild<QPlainTextEdit*>(QStringLiteral("MemoText"))->setPlainText(c.text);
        nrv::ModalScript::Reset();
        // One fixed answer for every modal, so preview does not wait on a person.
        nrv::ModalScript::SetResponder([](const nrv::ModalRequest&) { return nrv::ModalAnswer{1, {}}; });
        d.preview();
        ASSERT_EQ(nrv::ModalScript::Shown().size(), 1u);
        const nrv::ModalRequest& shown = nrv::ModalScript::Shown()[0];
        if (c.fails) {
            EXPECT_NE(shown.kind, nrv::ModalKind::Form);
            EXPECT_TRUE(shown.text.contains(QStringLiteral("Expresión incorrecta"))) << shown.text.toStdString();
        } else {
            EXPECT_EQ(shown.text, QStringLiteral("PrintPreview"));
            // Editado [1 + 1] becomes Editado 2 in the prepared report.
            EXPECT_EQ(rt::allText(r.prepared()), QStringList{QStringLiteral("Editado 2")});
        }
        EXPECT_TRUE(r.templ() == before) << "preview leaves the report's template alone";
        // Leaves no recorded requests or responder for later tests.
        nrv::ModalScript::Reset();
    }
}

} // namespace

namespace {

using rt::pngBytes;

// Uses EXPECT rather than ASSERT, so a missing widget is reported with its name and the test goes
// on.
template <class W>
W* child(QWidget& d, const char* name)
{
    W* w = d.findChild<W*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Sets the index and emits activated by hand, since a programmatic change alone does not emit it.
void choose(QComboBox* c, int index)
{
    c->setCurrentIndex(index);
    emit c->activated(index);
}

TEST(Designer, PageSetupFollowsPaperOrientationAndMargins)
{
    struct Case {
        const char* name;
        std::function<void(TemplateDesigner&)> edit;
        PageSetup page;
    };
    // The margins case shows the default page is 210 x 297 with 10 mm margins. In a PageSetup the
    // third value is the left margin and the last is the bottom one.
    const Case cases[] = {
        {"A5", [](TemplateDesigner& d) { choose(child<QComboBox>(d, "Paper"), 1); }, {148, 210, 10, 10, 10, 10}},
        {"A4 landscape",
         [](TemplateDesigner& d) { choose(child<QComboBox>(d, "Orientation"), 1); },
         {297, 210, 10, 10, 10, 10}},
        {"A5 landscape",
         [](TemplateDesigner& d) {
             // Orientation first, then paper, still yields 210 x 148. A later paper choice
             // therefore keeps the chosen orientation.
             choose(child<QComboBox>(d, "Orientation"), 1);
             choose(child<QComboBox>(d, "Paper"), 1);
         },
         {210, 148, 10, 10, 10, 10}},
        {"custom label",
         [](TemplateDesigner& d) {
             // Paper index 5 lets the width and height spinners set any size, here 100 x 50.
             choose(child<QComboBox>(d, "Paper"), 5);
             child<QDoubleSpinBox>(d, "PageWidth")->setValue(100);
             child<QDoubleSpinBox>(d, "PageHeight")->setValue(50);
         },
         {100, 50, 10, 10, 10, 10}},
        {"margins",
         [](TemplateDesigner& d) {
             child<QDoubleSpinBox>(d, "MarginLeft")->setValue(25);
             child<QDoubleSpinBox>(d, "MarginBottom")->setValue(15.5);
         },
         {210, 297, 25, 10, 10, 15.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report r;
        sample(r);
        TemplateDesigner d(r);
        // Clears the selection so the page settings are the ones being edited.
        d.select(-1, -1);
        c.edit(d);
        EXPECT_EQ(d.workingTemplate().page, c.page);
        EXPECT_EQ(ReportTemplate::fromJson(d.workingTemplate().toJson()).page, c.page);
        // A paper of the list shows as such when the window opens again.
        r.setTemplate(d.workingTemplate());
        TemplateDesigner again(r);
        again.select(-1, -1);
        EXPECT_EQ(child<QComboBox>(again, "Orientation")->currentIndex(), c.page.width > c.page.height ? 1 : 0);
    }
}

TEST(Designer, BandKindPlaceAndPageFlags)
{
    Report r;
    sample(r); // page header, master data
    TemplateDesigner d(r);
    d.select(1, -1);
    auto* kind = child<QComboBox>(d, "BandKind");
    auto* first = child<QCheckBox>(d, "BandFirstPage");
    auto* last = child<QCheckBox>(d, "BandLastPage");
    // Page flags are disabled for a master-data band.
    EXPECT_FALSE(first->isEnabled()) << "a data band has no page flags";
    // Looks the kind up by the enum value stored as item data rather than by position.
    choose(kind, kind->findData(int(BandKind::PageFooter)));
    EXPECT_EQ(d.workingTemplate().bands[1].kind, BandKind::PageFooter);
    EXPECT_TRUE(first->isEnabled());
    EXPECT_TRUE(last->isEnabled());
    // Unticking Last page must write onLastPage false straight into the working template.
    last->setChecked(false);
    EXPECT_FALSE(d.workingTemplate().bands[1].onLastPage);
    // Moving band 1 up swaps it with the header, and the selection moves with it to index 0.
    child<QPushButton>(d, "BandUp")->click();
    ASSERT_EQ(d.selectedBand(), 0) << "the selection follows the band";
    EXPECT_EQ(d.workingTemplate().bands[0].kind, BandKind::PageFooter);
    EXPECT_EQ(d.workingTemplate().bands[1].kind, BandKind::PageHeader);
    d.select(1, -1);
    EXPECT_TRUE(first->isEnabled());
    // For a page header the Last page box is disabled.
    EXPECT_FALSE(last->isEnabled()) << "a page header is on the last page always";
    first->setChecked(false);
    // After the round trip, the header keeps onFirstPage false and the footer keeps onLastPage
    // false. The footer's untouched onFirstPage stays true.
    const ReportTemplate back = ReportTemplate::fromJson(d.workingTemplate().toJson());
    EXPECT_FALSE(back.bands[1].onFirstPage);
    EXPECT_FALSE(back.bands[0].onLastPage);
    EXPECT_TRUE(back.bands[0].onFirstPage);
}

TEST(Designer, PicturesFromFilesAndBadImages)
{
    Report r;
    sample(r);
    TemplateDesigner d(r);
    d.select(0, -1);
    // Bytes that are no image are refused with false and add no object.
    EXPECT_FALSE(d.addPicture(QByteArray("no es una imagen")));
    EXPECT_EQ(d.workingTemplate().bands[0].objects.size(), 1u);

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("logo.png"));
    QFile f(png);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pngBytes(60, 40, Qt::red));
    f.close();
    const QString bad = dir.filePath(QStringLiteral("texto.png"));
    QFile g(bad);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("texto");
    g.close();

    nrv::ModalScript::Reset();
    // Three queued answers: the file dialog of the first choosePicture, the file dialog of the
    // second, and the message the second one raises.
    nrv::ModalScript::Queue(1, png);
    nrv::ModalScript::Queue(1, bad);
    nrv::ModalScript::Queue(1);
    d.choosePicture();
    const Band& b = d.workingTemplate().bands[0];
    ASSERT_EQ(b.objects.size(), 2u);
    const ReportObject& o = b.objects[1];
    EXPECT_EQ(o.type, ReportObject::Type::Picture);
    EXPECT_EQ(o.image, pngBytes(60, 40, Qt::red));
    // A 60 x 40 pixel image lands as a 30 x 20 mm picture object.
    EXPECT_EQ(o.w, 30);
    EXPECT_EQ(o.h, 20);
    EXPECT_GE(b.height, o.h) << "the band takes the picture";
    // The new picture becomes the selected object.
    EXPECT_EQ(d.selectedObject(), 1);
    // A file that is no image changes nothing and says so.
    d.choosePicture();
    EXPECT_EQ(d.workingTemplate().bands[0].objects[1].image, pngBytes(60, 40, Qt::red));
    ASSERT_EQ(nrv::ModalScript::Shown().size(), 3u);
    // The message is the file path followed by no es una imagen.
    EXPECT_EQ(nrv::ModalScript::Shown()[2].text, bad + QStringLiteral(" no es una imagen"));
    nrv::ModalScript::Reset();
    // The image bytes come back unchanged from the JSON.
    EXPECT_EQ(ReportTemplate::fromJson(d.workingTemplate().toJson()).bands[0].objects[1].image, o.image);
}

TEST(Designer, PickerPutsFieldsAndVariablesIntoMemos)
{
    MemoryTable t({QStringLiteral("n"), QStringLiteral("Codigo"), QStringLiteral("Nombre largo")});
    MemoryRowSource src(t);
    Report r;
    sample(r);
    // Gives band 1 the ds dataset so the picker qualifies fields with ds.
    r.templ().bands[1].dataset = QStringLiteral("ds");
    r.setDataSource(QStringLiteral("ds"), &src);
    r.setVariableNames({QStringLiteral("MES")});
    TemplateDesigner d(r);
    auto* fields = child<QTreeWidget>(d, "Fields");
    auto find = [&](const QString& text) -> QTreeWidgetItem* {
        auto items = fields->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return items.isEmpty() ? nullptr : items.first();
    };
    ASSERT_NE(find(QStringLiteral("Codigo")), nullptr);
    ASSERT_NE(find(QStringLiteral("MES")), nullptr);
    struct Case {
        const char* name;
        int band, object;
        const char* item;
        int memo;         // the memo that gets it
        const char* text; // its text after
    };
    const Case cases[] = {
        {"field into the memo", 1, 0, "Codigo", 0, "[ds.n][ds.Codigo]"},
        {"quoted name", 1, 0, "Nombre largo", 0, "[ds.n][ds.Codigo][ds.\"Nombre largo\"]"},
        {"variable as a new memo", 0, -1, "MES", 1, "[MES]"},
    };
    // The cases share one designer, so the second case's expected text includes the first
    // insertion.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.select(c.band, c.object);
        // Puts the cursor at the end so the inserted field is appended to the memo's text.
        if (c.object >= 0)
            child<QPlainTextEdit>(d, "MemoText")->moveCursor(QTextCursor::End);
        QTreeWidgetItem* it = find(QString::fromUtf8(c.item));
        ASSERT_NE(it, nullptr);
        // The double-click inserts the item. A field becomes [ds.Name] and a name with a space is
        // quoted. With only a band selected, a variable gets a new memo of its own.
        emit fields->itemDoubleClicked(it, 0);
        EXPECT_EQ(d.workingTemplate().bands[std::size_t(c.band)].objects[std::size_t(c.memo)].text,
                  QString::fromUtf8(c.text));
    }
    // What the picker put in reads the row.
    t.append({Value(1), Value(7), Value(QStringLiteral("Siete"))});
    r.setTemplate(d.workingTemplate());
    r.prepare();
    EXPECT_TRUE(rt::allText(r.prepared()).contains(QStringLiteral("17Siete")))
        << rt::allText(r.prepared()).join(u'|').toStdString();
}

TEST(Designer, UndoTakesBackTheLastChangesOneAtATime)
{
    Report r;
    sample(r);
    TemplateDesigner d(r);
    d.show();
    // states[i] is the template before the i-th change. Undoing from the newest must restore them
    // in reverse order.
    std::vector<ReportTemplate> states{d.workingTemplate()};
    EXPECT_FALSE(d.canUndo());
    d.addBand(BandKind::Summary);
    states.push_back(d.workingTemplate());
    d.select(1, 0);
    // Three typed keys count as a single undo step.
    QTest::keyClicks(child<QPlainTextEdit>(d, "MemoText"), QStringLiteral("abc")); // one step
    states.push_back(d.workingTemplate());
    child<QCheckBox>(d, "FontBold")->setChecked(true);
    states.push_back(d.workingTemplate());
    // A drag on the canvas.
    QWidget* canvas = child<QWidget>(d, "Canvas");
    // With the default 10 mm top margin the memo's top is 29 mm, so the press lands at (45, 93).
    const double px = 3.0, top = 10 + 4.5 + 10 + 4.5;
    QPoint at(int((10 + 5) * px), int((top + 2) * px));
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(canvas, at + QPoint(30, 0));
    // Two mouse moves, one drag: 60 pixels is 20 mm and one undo step.
    QTest::mouseMove(canvas, at + QPoint(60, 0));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, at + QPoint(60, 0));
    states.push_back(d.workingTemplate());
    d.removeSelected();
    ASSERT_EQ(states.size(), 5u);
    // Five undos: the removal, the drag, the bold, the text and the added band.
    for (int i = int(states.size()) - 1; i >= 0; --i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(d.canUndo());
        child<QPushButton>(d, "BUndo")->click();
        EXPECT_TRUE(d.workingTemplate() == states[std::size_t(i)]);
    }
    EXPECT_FALSE(d.canUndo());
    EXPECT_FALSE(child<QPushButton>(d, "BUndo")->isEnabled());
}

TEST(Designer, MouseResizesFromTheSelectedObjectsCorner)
{
    Report r;
    sample(r);
    TemplateDesigner d(r);
    d.show();
    // A corner press resizes rather than moves.
    d.select(1, 0); // the data band's memo: 180 x 6 mm at 0, 0
    QWidget* canvas = child<QWidget>(d, "Canvas");
    const double px = 3.0, top = 10 + 4.5 + 10 + 4.5;
    // The memo's bottom-right corner: x (10 + 180) * 3 = 570 and y (29 + 6) * 3 = 105 pixels.
    QPoint corner(int((10 + 180) * px), int((top + 6) * px));
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, corner);
    QTest::mouseMove(canvas, corner - QPoint(int(80 * px), 0));
    // The final point is 100 mm left and 4 mm down. Width goes 180 to 80 and height 6 to 10, and
    // only the release position counts.
    QTest::mouseMove(canvas, corner - QPoint(int(100 * px), int(-4 * px)));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, corner - QPoint(int(100 * px), int(-4 * px)));
    const ReportObject& o = d.workingTemplate().bands[1].objects[0];
    EXPECT_NEAR(o.w, 80, 0.51);
    EXPECT_NEAR(o.h, 10, 0.51);
    EXPECT_EQ(o.x, 0) << "resizing leaves the place";
    // The width spinner follows the mouse resize.
    EXPECT_NEAR(child<QDoubleSpinBox>(d, "ObjW")->value(), o.w, 0.01);
    child<QPushButton>(d, "BUndo")->click();
    // One undo brings back the full 180 mm width.
    EXPECT_EQ(d.workingTemplate().bands[1].objects[0].w, 180);
}

TEST(Designer, PreviewNamesTheBadObjectAndGoesOnWithoutMissingSources)
{
    struct Case {
        const char* name;
        std::function<void(ReportTemplate&)> make;
        const char* shown; // the caption of the preview, or the start of the message
        bool preview;
        int band, object; // selected after
    };
    const Case cases[] = {
        {"bad memo",
         [](ReportTemplate& t) {
             // An unclosed call in a memo of band 1. Preview must report it and select that memo
             // as object 1.
             t.bands[1].objects.push_back(rt::memo(0, 0, 20, 5, QStringLiteral("Total [SUM(ds.n]")));
         },
         "Expresión incorrecta", false, 1, 1},
        {"bad condition",
         [](ReportTemplate& t) {
             Band g = rt::textBand(BandKind::GroupHeader, QStringLiteral("G"));
             g.condition = QStringLiteral("[ds.n +]");
             // A group header with a bad condition inserted at index 1. The error selects the band
             // itself with no object.
             t.bands.insert(t.bands.begin() + 1, g);
         },
         "Expresión incorrecta", false, 1, -1},
        {"source nobody gave", [](ReportTemplate& t) { t.bands[1].dataset = QStringLiteral("otro"); },
         "Vista previa (sin datos: ds, otro)", true, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report r;
        sample(r);
        c.make(r.templ());
        TemplateDesigner d(r);
        d.select(0, -1);
        nrv::ModalScript::Reset();
        nrv::ModalScript::SetResponder([](const nrv::ModalRequest&) { return nrv::ModalAnswer{1, {}}; });
        d.preview();
        ASSERT_EQ(nrv::ModalScript::Shown().size(), 1u);
        const nrv::ModalRequest& shown = nrv::ModalScript::Shown()[0];
        if (c.preview) {
            EXPECT_EQ(shown.text, QStringLiteral("PrintPreview"));
            EXPECT_EQ(shown.caption, QString::fromUtf8(c.shown));
            // Once the preview closes, the report holds no source named otro.
            EXPECT_EQ(r.dataSource(QStringLiteral("otro")), nullptr) << "the stand-in goes with the preview";
        } else {
            EXPECT_TRUE(shown.text.startsWith(QString::fromUtf8(c.shown))) << shown.text.toStdString();
            // The message names the band by its kind's caption.
            EXPECT_TRUE(shown.text.contains(QStringLiteral("Banda Datos maestros")) ||
                        shown.text.contains(QStringLiteral("Banda Cabecera de grupo")))
                << shown.text.toStdString();
        }
        EXPECT_EQ(d.selectedBand(), c.band);
        EXPECT_EQ(d.selectedObject(), c.object);
        nrv::ModalScript::Reset();
    }
}

TEST(Designer, GuardarHandsTheEditedTemplateToTheStoreAction)
{
    Report r;
    sample(r);
    int calls = 0;
    ReportTemplate stored;
    // The third argument is called on each store click with the report, which by then already
    // holds the working template.
    TemplateDesigner d(r, nullptr, [&](Report& rep) {
        ++calls;
        stored = rep.templ();
        if (calls == 2)
            throw EReportError(QStringLiteral("disco lleno"));
    });
    d.addBand(BandKind::Summary);
    child<QPushButton>(d, "BStore")->click();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(stored == d.workingTemplate());
    EXPECT_TRUE(r.templ() == d.workingTemplate()) << "the report holds what was stored";
    child<QPushButton>(d, "BStore")->click(); // a failure the action has shown leaves the window open
    EXPECT_EQ(calls, 2);
    Report plain;
    TemplateDesigner without(plain);
    // Without a store action, the designer has no BStore button at all.
    EXPECT_EQ(without.findChild<QPushButton*>(QStringLiteral("BStore")), nullptr);
}

} // namespace
