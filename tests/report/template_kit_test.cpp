// The template-building kit: memos carry their whole style, and a built
// band names its objects by place.
#include "report/TemplateKit.h"

#include <functional>
#include <gtest/gtest.h>

using namespace nrv::report;

namespace {

// Each case builds the expected memo by hand: the same geometry and text that kit::memo receives,
// then the case's own style settings. If memo drops or misroutes any MemoStyle field, the
// whole-object comparison fails.
TEST(TemplateKit, MemoCarriesItsWholeStyle)
{
    struct Case {
        const char* name;
        kit::MemoStyle style;
        std::function<void(ReportObject&)> expect; // applied to a new memo
    };
    // The empty expect in the first case means an empty MemoStyle must leave every property at a
    // default ReportObject's value.
    const Case cases[] = {
        {"default style is a new memo's", {}, [](ReportObject&) {}},
        {"every property",
         {.size = 7.5,
          .bold = true,
          .italic = true,
          .underline = true,
          .align = HAlign::Center,
          .vAlign = VAlign::Center,
          .wordWrap = false,
          .stretch = true,
          .frame = Frame{false, true, false, true, 0.4},
          .format = QStringLiteral(",0."),
          .family = QStringLiteral("DejaVu Sans Mono")},
         [](ReportObject& o) {
             o.fontSize = 7.5;
             o.bold = o.italic = o.underline = true;
             o.hAlign = HAlign::Center;
             o.vAlign = VAlign::Center;
             o.wordWrap = false;
             o.stretch = true;
             o.frame = Frame{false, true, false, true, 0.4};
             o.format = QStringLiteral(",0.");
             o.fontFamily = QStringLiteral("DejaVu Sans Mono");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportObject want;
        want.x = 1.5;
        want.y = 2;
        want.w = 30;
        want.h = 4.5;
        want.text = QStringLiteral("[NOMBREFARMACIA]");
        // expect runs after geometry and text are set, so a case can change only style fields; any
        // geometry it touched would no longer match memo's output.
        c.expect(want);
        EXPECT_EQ(kit::memo(1.5, 2, 30, 4.5, QStringLiteral("[NOMBREFARMACIA]"), c.style), want);
    }
}

// Each object is named by its 1-based position in the band, whatever its kind, with a prefix for
// that kind. The first case expects a cell to be named like a memo ("Memo3"), and the second
// expects a picture passed to add() to lose "Logo" and become "Memo2".
TEST(TemplateKit, BuiltBandNamesItsObjectsByPlace)
{
    struct Case {
        const char* name;
        std::function<void(kit::BandBuilder&)> build;
        QStringList names;
    };
    const Case cases[] = {
        {"memos and lines",
         [](kit::BandBuilder& b) { b.memo(0, 0, 10, 5, "a").line(0, 5, 10).cell(10, 20, "b"); },
         {"Memo1", "Line2", "Memo3"}},
        {"an added object loses its name",
         [](kit::BandBuilder& b) {
             ReportObject o = kit::picture(0, 0, 10, 10, QByteArray("png"));
             o.name = QStringLiteral("Logo");
             b.line(0, 0, 10).add(o);
         },
         {"Line1", "Memo2"}},
        {"prefixes from where they are set",
         [](kit::BandBuilder& b) {
             // objectNames changes the prefixes only for objects added after it. The first memo
             // keeps "Memo1", the line becomes "summaryLinea2" and the next memo "summary3", so
             // the position counter carries on across the change.
             b.memo(0, 0, 10, 5, "a").objectNames("summary", "summaryLinea").line(0, 1, 10).memo(0, 2, 10, 5, "b");
         },
         {"Memo1", "summaryLinea2", "summary3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new builder per case, so the position counters never carry over from an earlier case.
        kit::BandBuilder b(BandKind::Summary, 12, QStringLiteral("ds"));
        c.build(b);
        QStringList names;
        for (const ReportObject& o : b.band().objects)
            names << o.name;
        EXPECT_EQ(names, c.names);
    }
}

} // namespace
