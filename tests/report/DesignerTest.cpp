// The designer window: selecting, moving and editing memos and bands.
#include "ReportTestUtil.h"

#include "platform/Dialogs.h"
#include "report/TemplateDesigner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace nrv::report;
using rt::memo;
using rt::textBand;

namespace {

// Builds the two-band template every designer test starts from: a 10 mm page header printing
// Cabecera at index 0, and a 6 mm master-data band at index 1 whose single full-width memo prints
// [ds.n]. It returns the same report, so a call can be chained.
Report& sample(Report& r)
{
    r.templ().bands.push_back(textBand(BandKind::PageHeader, QStringLiteral("Cabecera"), QString(), 10));
    r.templ().bands.push_back(textBand(BandKind::MasterData, QStringLiteral("[ds.n]"), QString(), 6));
    return r;
}

TEST(Designer, PropertyWidgetsEditTheSelectedMemo)
{
    // Each case pairs one widget edit with a predicate. The predicate is checked twice: once on
    // the designer's working template and once after a JSON round trip.
    struct Case {
        const char* name;
        std::function<void(TemplateDesigner&)> edit;
        std::function<bool(const ReportObject&)> check;
    };
    // Looks a widget up by object name only. The static_casts in the cases rely on the named
    // widget existing and having that type.
    auto find = [](TemplateDesigner& d, const char* name) { return d.findChild<QWidget*>(QLatin1String(name)); };
    const Case cases[] = {
        {"text", [&](TemplateDesigner& d) { static_cast<QPlainTextEdit*>(find(d, "MemoText"))->setPlainText(QStringLiteral("Nuevo [X]")); },
         [](const ReportObject& o) { return o.text == QStringLiteral("Nuevo [X]"); }},
        {"bold", [&](TemplateDesigner& d) { static_cast<QCheckBox*>(find(d, "FontBold"))->setChecked(true); },
         [](const ReportObject& o) { return o.bold && !o.italic; }},
        {"size", [&](TemplateDesigner& d) { static_cast<QDoubleSpinBox*>(find(d, "FontSize"))->setValue(14); },
         [](const ReportObject& o) { return o.fontSize == 14; }},
        {"right aligned", [&](TemplateDesigner& d) {
             // Qt emits activated only for a user's choice, never for setCurrentIndex. The test
             // therefore emits it by hand after setting the index, and index 2 is expected to give
             // HAlign::Right.
             auto* c = static_cast<QComboBox*>(find(d, "HAlign"));
             c->setCurrentIndex(2);
             emit c->activated(2);
         },
         [](const ReportObject& o) { return o.hAlign == HAlign::Right; }},
        {"frame", [&](TemplateDesigner& d) {
             // Only top and bottom are ticked. The check also demands that left and right stay
             // off, so each checkbox must touch only its own side.
             static_cast<QCheckBox*>(find(d, "FrameTop"))->setChecked(true);
             static_cast<QCheckBox*>(find(d, "FrameBottom"))->setChecked(true);
         },
         [](const ReportObject& o) { return o.frame.top && o.frame.bottom && !o.frame.left && !o.frame.right; }},
        {"position", [&](TemplateDesigner& d) { static_cast<QDoubleSpinBox*>(find(d, "ObjX"))->setValue(25.5); },
         [](const ReportObject& o) { return o.x == 25.5 && o.y == 0; }},
        {"format", [&](TemplateDesigner& d) { QTest::keyClicks(find(d, "Format"), QStringLiteral(",0.00")); },
         [](const ReportObject& o) { return o.format == QStringLiteral(",0.00"); }},
    };
    // A fresh report and designer per case keep one case's edit out of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report r;
        sample(r);
        // A copy taken before the designer exists. Comparing the report's template against it
        // shows the designer edits its own working copy.
        const ReportTemplate before = r.templ();
        TemplateDesigner d(r);
        // Band 1, object 0 is the master-data memo, so the property widgets now edit it.
        d.select(1, 0);
        c.edit(d);
        const ReportObject& o = d.workingTemplate().bands[1].objects[0];
        EXPECT_TRUE(c.check(o));
        EXPECT_TRUE(r.templ() == before) << "the report keeps its template until the window is accepted";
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
    // Canvas points are millimetres times this scale.
    const double px = 3.0; // pixels per mm on the canvas
    const PageSetup& ps = r.templ().page;
    // The data band's memo: second band, below the first band and two captions.
    double top = ps.top + 4.5 + 10 + 4.5;
    // The probe sits 5 mm right of the left margin and 2 mm below the memo's top, where top adds
    // two 4.5 mm captions and the 10 mm header. With 10 mm margins that is top 29 mm and the pixel
    // (45, 93).
    QPoint at(int((ps.left + 5) * px), int((top + 2) * px));
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(d.selectedBand(), 1);
    EXPECT_EQ(d.selectedObject(), 0);
    // A move of 20 mm right and 1 mm down, which is 60 and 3 pixels. Since the memo started at 0,
    // 0, it should end near 20, 1, and the 0.51 mm tolerance absorbs pixel rounding.
    QTest::mouseMove(canvas, at + QPoint(int(20 * px), int(1 * px)));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, at + QPoint(int(20 * px), int(1 * px)));
    const ReportObject& o = d.workingTemplate().bands[1].objects[0];
    EXPECT_NEAR(o.x, 20, 0.51);
    EXPECT_NEAR(o.y, 1, 0.51);
    // A click on a band's caption selects the band.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(int((ps.left + 100) * px), int((ps.top + 2) * px)));
    // Selecting a band alone reports object -1.
    EXPECT_EQ(d.selectedBand(), 0);
    EXPECT_EQ(d.selectedObject(), -1);
}

TEST(Designer, AddsAndRemovesBandsAndObjects)
{
    Report r;
    sample(r);
    TemplateDesigner d(r);
    // The new band is expected at index 2 and selected, so the condition field, addMemo and
    // addLine all act on it.
    d.addBand(BandKind::GroupHeader);
    auto* cond = d.findChild<QLineEdit*>(QStringLiteral("BandCondition"));
    // keyClicks types one key at a time, so the condition must build up from the field's edits.
    QTest::keyClicks(cond, QStringLiteral("ds.tipo"));
    d.addMemo();
    d.addLine();
    ASSERT_EQ(d.workingTemplate().bands.size(), 3u);
    const Band& g = d.workingTemplate().bands[2];
    EXPECT_EQ(g.kind, BandKind::GroupHeader);
    EXPECT_EQ(g.condition, QStringLiteral("ds.tipo"));
    ASSERT_EQ(g.objects.size(), 2u);
    EXPECT_EQ(g.objects[1].type, ReportObject::Type::Line);
    // addLine left the new line selected, so this removes object 1 and keeps the memo.
    d.removeSelected(); // the line
    EXPECT_EQ(d.workingTemplate().bands[2].objects.size(), 1u);
    d.select(0, -1);
    // Removing band 0 shifts the master-data band down to index 0.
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
    const Case cases[] = {{"edited text", QStringLiteral("Editado [1 + 1]"), false}, {"bad expression", QStringLiteral("[1 +]"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report r;
        sample(r);
        // Only the page header remains, so the preview prints just its memo: Editado [1 + 1]
        // evaluates to Editado 2.
        r.templ().bands.erase(r.templ().bands.begin() + 1);
        const ReportTemplate before = r.templ();
        TemplateDesigner d(r);
        d.select(0, 0);
        d.findChild<QPlainTextEdit*>(QStringLiteral("MemoText"))->setPlainText(c.text);
        nrv::ModalScript::Reset();
        // Every modal request gets the same answer, so preview runs with no person at the screen.
        nrv::ModalScript::SetResponder([](const nrv::ModalRequest&) { return nrv::ModalAnswer{1, {}}; });
        d.preview();
        // Exactly one modal appears, either the preview form or an error message, never both.
        ASSERT_EQ(nrv::ModalScript::Shown().size(), 1u);
        const nrv::ModalRequest& shown = nrv::ModalScript::Shown()[0];
        if (c.fails) {
            EXPECT_NE(shown.kind, nrv::ModalKind::Form);
            EXPECT_TRUE(shown.text.contains(QStringLiteral("Expresión incorrecta"))) << shown.text.toStdString();
        } else {
            EXPECT_EQ(shown.text, QStringLiteral("PrintPreview"));
            // The prepared output reflects the edited text even though the report's template stays
            // unchanged.
            EXPECT_EQ(rt::allText(r.prepared()), QStringList{QStringLiteral("Editado 2")});
        }
        EXPECT_TRUE(r.templ() == before) << "preview leaves the report's template alone";
        // Clears the recorded requests and responder so later tests start empty.
        nrv::ModalScript::Reset();
    }
}

} // namespace
