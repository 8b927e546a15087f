// Preparation: bands over data, groups, master/detail, page breaks and the
// once-per-row rule.
#include "ReportTestUtil.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace nrv::report;
using nrv::Currency;
using rt::band;
using rt::memo;
using rt::textBand;

namespace {

// Builds an n-row table with column n holding 1 to n and column nombre holding "fila 1" onward.
MemoryTable numbers(int n)
{
    MemoryTable t({QStringLiteral("n"), QStringLiteral("nombre")});
    for (int i = 1; i <= n; ++i)
        t.append({Value(i), Value(QStringLiteral("fila %1").arg(i))});
    return t;
}

// Each memo expression must be evaluated exactly once per data row, even when rows move to a new
// page. This is counted through the value callback for X and the function callback for CUENTA.
TEST(ReportLayout, EvaluatesEachFieldOncePerRowAcrossPageBreaks)
{
    struct Case {
        const char* name;
        int rows;
        double rowHeight;
    };
    // 120 rows of height 6 and 30 rows of height 40 both force page breaks, while 5 short rows fit
    // on one page.
    const Case cases[] = {{"one page", 5, 6}, {"several pages", 120, 6}, {"tall rows", 30, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryTable t = numbers(c.rows);
        MemoryRowSource src(t);
        Report r;
        r.setDataSource(QStringLiteral("ds"), &src);
        ReportTemplate& tp = r.templ();
        tp.bands.push_back(textBand(BandKind::PageHeader, QStringLiteral("Cabecera")));
        // The first memo prints "x 1", "x 2" and so on. The second prints only the number and is
        // ignored by the text check below.
        tp.bands.push_back(band(
            BandKind::MasterData,
            {memo(0, 0, 60, 6, QStringLiteral("[X] [ds.n]")), memo(60, 0, 60, 6, QStringLiteral("[CUENTA(ds.n)]"))},
            c.rowHeight, QStringLiteral("ds")));
        int values = 0, calls = 0;
        r.setOnGetValue([&](const QString& name, Value& v) {
            if (name == QLatin1String("X")) {
                ++values;
                v = Value(QStringLiteral("x"));
            }
        });
        r.setOnUserFunction([&](const QString& name, const QStringList& args, Value& v) {
            ASSERT_EQ(name, QStringLiteral("CUENTA"));
            ++calls;
            // Evaluating the argument text from inside the callback while prepare is running must
            // work, and its result becomes the memo value.
            v = r.evaluate(args[0]);
        });
        r.prepare();
        EXPECT_EQ(values, c.rows);
        EXPECT_EQ(calls, c.rows);
        QStringList text = rt::allText(r.prepared());
        int seen = 0;
        for (const QString& l : text) {
            if (l.startsWith(QLatin1String("x "))) {
                // Lines must carry consecutive row numbers starting at 1, so a row printed twice
                // or dropped at a break shows up here.
                EXPECT_EQ(l, QStringLiteral("x %1").arg(++seen));
            }
        }
        EXPECT_EQ(seen, c.rows) << "every row once, in order";
    }
}

// With 150 rows the report spans at least three pages. On each page the header must carry the page
// number, the title must appear only on page one, and the column header must appear once on every
// page that holds rows. The footer must be the last line, showing TOTALPAGES and a COUNT() of that
// page's rows.
TEST(ReportLayout, PageHeaderFooterAndPageNOfM)
{
    MemoryTable t = numbers(150);
    MemoryRowSource src(t);
    Report r;
    r.setDataSource(QStringLiteral("ds"), &src);
    ReportTemplate& tp = r.templ();
    tp.bands.push_back(textBand(BandKind::PageHeader, QStringLiteral("Cabecera [PAGE#]")));
    tp.bands.push_back(textBand(BandKind::Title, QStringLiteral("Título")));
    tp.bands.push_back(textBand(BandKind::ColumnHeader, QStringLiteral("Número")));
    tp.bands.push_back(textBand(BandKind::MasterData, QStringLiteral("Fila [ds.n] en [PAGE#]"), QStringLiteral("ds")));
    tp.bands.push_back(
        textBand(BandKind::PageFooter, QStringLiteral("Página [PAGE#] de [TOTALPAGES], [COUNT()] filas")));
    tp.bands.push_back(textBand(BandKind::Summary, QStringLiteral("Fin")));
    r.prepare();
    const PreparedReport& p = r.prepared();
    const int pages = p.pageCount();
    ASSERT_GE(pages, 3);
    int row = 0;
    for (int i = 0; i < pages; ++i) {
        SCOPED_TRACE(i + 1);
        QStringList text = p.pageText(i);
        ASSERT_GE(text.size(), 3);
        EXPECT_EQ(text.first(), QStringLiteral("Cabecera %1").arg(i + 1));
        int rowsHere = 0;
        for (const QString& l : text) {
            if (l.startsWith(QLatin1String("Fila "))) {
                EXPECT_EQ(l, QStringLiteral("Fila %1 en %2").arg(++row).arg(i + 1));
                ++rowsHere;
            }
        }
        // COUNT() in the page footer counts only the rows printed on that page, not all rows so
        // far.
        EXPECT_EQ(text.last(), QStringLiteral("Página %1 de %2, %3 filas").arg(i + 1).arg(pages).arg(rowsHere));
        // A page with no rows, such as one carrying only the summary, has no column header.
        EXPECT_EQ(text.count(QStringLiteral("Número")), rowsHere > 0 ? 1 : 0)
            << "column header once per page with rows";
        EXPECT_EQ(text.count(QStringLiteral("Título")), i == 0 ? 1 : 0);
        // Nothing runs into the footer.
        const PageSetup& ps = p.page;
        // Every item except the footer must end at least 6 units above the bottom margin, with
        // 1e-6 of slack for floating rounding.
        for (const PreparedItem& it : p.pages[std::size_t(i)].items) {
            if (!it.lines.isEmpty() && !it.lines.first().startsWith(QStringLiteral("Página"))) {
                EXPECT_LE(it.y + it.h, ps.height - ps.bottom - 6 + 1e-6) << it.lines.first().toStdString();
            }
        }
    }
    EXPECT_EQ(row, 150);
    // The summary prints once, on the last page.
    EXPECT_EQ(p.pageText(pages - 1).count(QStringLiteral("Fin")), 1);
}

// One input line. importeRaw is the raw Currency value, where 10000 prints as 1.
struct Line {
    const char* tipo;
    int paquete;
    std::int64_t importeRaw;
};

// Group headers break when their condition value changes, and group footers aggregate only their
// own group's rows. The two cases run the same data with one level of grouping and with a nested
// package group.
TEST(ReportLayout, GroupsWithConditionsAndFooterAggregates)
{
    MemoryTable t({QStringLiteral("tipo"), QStringLiteral("paquete"), QStringLiteral("importe")});
    const Line lines[] = {{"A", 1, 10000}, {"A", 1, 25000}, {"A", 2, 5000},
                          {"B", 1, 12345}, {"B", 1, 10000}, {"C", 7, 1}};
    for (const Line& l : lines)
        t.append({Value(QString::fromLatin1(l.tipo)), Value(l.paquete), Value(Currency::fromRaw(l.importeRaw))});

    struct Case {
        const char* name;
        bool nested;
        QStringList expected;
    };
    // Worked totals: group A sums 10000 + 25000 + 5000 = 40000 raw, printed as 4 over 3 rows. All
    // six rows sum to 62346 raw, printed as 6,2346, and the maximum 25000 prints as 2,5.
    const Case cases[] = {
        {"one group",
         false,
         {"Tipo A", "1 1", "1 2,5", "2 0,5", "Total A: 4 en 3", "Tipo B", "1 1,2345", "1 1", "Total B: 2,2345 en 2",
          "Tipo C", "7 0,0001", "Total C: 0,0001 en 1", "General: 6,2346 en 6, máx 2,5"}},
        {"nested groups",
         true,
         {"Tipo A",
          "Paquete 1",
          "1 1",
          "1 2,5",
          "Paquete 1: 3,5",
          "Paquete 2",
          "2 0,5",
          "Paquete 2: 0,5",
          "Total A: 4 en 3",
          "Tipo B",
          "Paquete 1",
          "1 1,2345",
          "1 1",
          "Paquete 1: 2,2345",
          "Total B: 2,2345 en 2",
          "Tipo C",
          "Paquete 7",
          "7 0,0001",
          "Paquete 7: 0,0001",
          "Total C: 0,0001 en 1",
          "General: 6,2346 en 6, máx 2,5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh row source over the shared table for each case.
        MemoryRowSource src(t);
        Report r;
        r.setDataSource(QStringLiteral("Lineas"), &src);
        ReportTemplate& tp = r.templ();
        Band gh = textBand(BandKind::GroupHeader, QStringLiteral("Tipo [Lineas.tipo]"));
        gh.name = QStringLiteral("GTipo");
        // The condition may be written with brackets, as here, or as a bare expression, as for the
        // nested group.
        gh.condition = QStringLiteral("[Lineas.tipo]");
        tp.bands.push_back(gh);
        if (c.nested) {
            // The bare field name paquete resolves against the current row without any value
            // callback installed.
            Band ph = textBand(BandKind::GroupHeader, QStringLiteral("Paquete [paquete]"));
            ph.name = QStringLiteral("GPaq");
            // Joining tipo and paquete makes the inner group restart whenever tipo changes, even
            // if paquete does not, so A/1 and B/1 are separate packages.
            ph.condition = QStringLiteral("Lineas.tipo + STR(Lineas.paquete)");
            tp.bands.push_back(ph);
            Band pf = textBand(BandKind::GroupFooter, QStringLiteral("Paquete [paquete]: [SUM(Lineas.importe)]"));
            // Ties this footer to the header named GPaq. It is pushed before the data band yet
            // prints after each package's rows, so placement follows the group rather than the
            // order of bands.
            pf.group = QStringLiteral("GPaq");
            tp.bands.push_back(pf);
        }
        tp.bands.push_back(textBand(BandKind::MasterData, QStringLiteral("[Lineas.paquete] [Lineas.importe]"),
                                    QStringLiteral("Lineas")));
        Band gf =
            textBand(BandKind::GroupFooter, QStringLiteral("Total [Lineas.tipo]: [SUM(Lineas.importe)] en [COUNT()]"));
        // The lower-case name still matches the header named GTipo, so group names are matched
        // without regard to case.
        gf.group = QStringLiteral("gtipo");
        tp.bands.push_back(gf);
        // The master footer aggregates over every row of the data band.
        tp.bands.push_back(
            textBand(BandKind::MasterFooter,
                     QStringLiteral("General: [SUM(Lineas.importe)] en [COUNT()], máx [MAX(Lineas.importe)]")));
        r.prepare();
        QStringList expected;
        for (const QString& e : c.expected)
            expected << e;
        EXPECT_EQ(rt::allText(r.prepared()), expected);
    }
}

// The detail source follows the current master row, so each master shows only its matching detail
// rows, in table order. Master 3 has none and gets neither a detail header nor a detail footer.
TEST(ReportLayout, MasterDetailWithDetailFooter)
{
    MemoryTable master({QStringLiteral("id"), QStringLiteral("nombre")});
    master.append({Value(1), Value(QStringLiteral("Uno"))});
    master.append({Value(2), Value(QStringLiteral("Dos"))});
    master.append({Value(3), Value(QStringLiteral("Tres"))});
    MemoryTable detail({QStringLiteral("idmaestro"), QStringLiteral("linea"), QStringLiteral("unidades")});
    detail.append({Value(1), Value(QStringLiteral("a")), Value(2)});
    detail.append({Value(2), Value(QStringLiteral("b")), Value(5)});
    detail.append({Value(1), Value(QStringLiteral("c")), Value(3)});
    MemoryRowSource ms(master), ds(detail);
    // Selects detail rows whose idmaestro equals the current master row's id.
    ds.setMaster(&ms, QStringLiteral("id"), QStringLiteral("idmaestro"));
    Report r;
    r.setDataSource(QStringLiteral("M"), &ms);
    r.setDataSource(QStringLiteral("D"), &ds);
    ReportTemplate& tp = r.templ();
    // LINE# numbers rows within their own band: masters count 1 to 3, while detail numbering
    // restarts for each master.
    tp.bands.push_back(textBand(BandKind::MasterData, QStringLiteral("[LINE#]. [M.nombre]"), QStringLiteral("M")));
    tp.bands.push_back(textBand(BandKind::DetailHeader, QStringLiteral("-- detalle de [M.nombre]")));
    tp.bands.push_back(
        textBand(BandKind::DetailData, QStringLiteral("[LINE#] [D.linea] x[unidades]"), QStringLiteral("D")));
    tp.bands.push_back(textBand(BandKind::DetailFooter, QStringLiteral("-- [SUM(D.unidades)] unidades")));
    // The second SUM argument names the band to aggregate over, so the summary totals every detail
    // row, 2 + 3 + 5 = 10. M.nombre still shows the last master row at that point.
    tp.bands.push_back(
        textBand(BandKind::Summary, QStringLiteral("Total [SUM(D.unidades, Detalle)], último [M.nombre]")));
    // Index 2 is the DetailData band; it is named after being pushed.
    tp.bands[2].name = QStringLiteral("Detalle");
    r.prepare();
    const QStringList expected = {"1. Uno",
                                  "-- detalle de Uno",
                                  "1 a x2",
                                  "2 c x3",
                                  "-- 5 unidades",
                                  "2. Dos",
                                  "-- detalle de Dos",
                                  "1 b x5",
                                  "-- 5 unidades",
                                  "3. Tres",
                                  "Total 10, último Tres"};
    EXPECT_EQ(rt::allText(r.prepared()), expected);
}

// An enter-rect callback may replace a memo's lines before they are expanded. Replaced lines print
// literally, brackets and all, and the stretching band splits them over pages. "[Texto] " with a
// trailing space does not match the raw text and so expands normally.
TEST(ReportLayout, ReplacedTextIsPrintedLiterallyAndSplitsAcrossPages)
{
    QStringList lineas;
    for (int i = 1; i <= 300; ++i)
        lineas << QStringLiteral("línea %1 [sin expandir]").arg(i);
    struct Case {
        const char* name;
        QString text;
        bool replaced;
    };
    const Case cases[] = {
        {"marker", QStringLiteral("[Texto]"), true},
        {"marker with more", QStringLiteral("[Texto] "), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report r;
        ReportTemplate& tp = r.templ();
        tp.bands.push_back(textBand(BandKind::PageHeader, QStringLiteral("[TITULO]")));
        Band body = band(BandKind::Title, {memo(0, 0, 180, 5, c.text)}, 5);
        body.stretch = true;
        // Both the band and its memo are set to stretch, so the text can grow past the band's
        // height of 5.
        body.objects[0].stretch = true;
        tp.bands.push_back(body);
        tp.bands.push_back(textBand(BandKind::PageFooter, QStringLiteral("[PAGE#]/[TOTALPAGES]")));
        int entered = 0;
        // The callback sees the unexpanded text of each memo, so here the first line is "[Texto]"
        // itself.
        r.setOnEnterRect([&](QStringList& lines, const ReportObject&) {
            ++entered;
            if (!lines.isEmpty() && lines.first() == QLatin1String("[Texto]"))
                lines = lineas;
        });
        r.setOnGetValue([](const QString& name, Value& v) {
            if (name.toUpper() == QLatin1String("TITULO"))
                v = Value(QStringLiteral("Listado"));
            else if (name == QLatin1String("Texto"))
                v = Value(QStringLiteral("expandido"));
        });
        r.prepare();
        const PreparedReport& p = r.prepared();
        QStringList body_;
        // Drops the header line and the footers, which are the only lines containing '/'.
        for (const QString& l : rt::allText(p))
            if (l != QLatin1String("Listado") && !l.contains(u'/'))
                body_ << l;
        if (c.replaced) {
            EXPECT_GE(p.pageCount(), 3);
            EXPECT_EQ(body_, lineas);
            // The footer is the last line of the last page and reads N/N.
            EXPECT_EQ(p.pageText(p.pageCount() - 1).last(), QStringLiteral("%1/%1").arg(p.pageCount()));
        } else {
            EXPECT_EQ(p.pageCount(), 1);
            EXPECT_EQ(body_, QStringList{QStringLiteral("expandido ")});
        }
        // The body memo is entered once even though its text spans several pages, while the header
        // and footer are entered once per page.
        EXPECT_EQ(entered, 1 + 2 * p.pageCount()) << "body once, header and footer once per page";
    }
}

// Object formats use '.' for thousands and ',' for decimals. A raw Currency of 12345678 is
// 1234,5678, which ",0." rounds to 1.235, and ",0.##" drops unused decimals to give 1,5. An empty
// format still prints 0,25, and a text value ignores a numeric format.
TEST(ReportLayout, DisplayFormatsAreSpanish)
{
    struct Case {
        const char* text;
        const char* format;
        Value value;
        const char* expected;
    };
    const Case cases[] = {
        {"[V]", ",0.00", Value(1234.5), "1.234,50"},
        {"[V]", ",0.", Value(Currency::fromRaw(12345678)), "1.235"},
        {"[V] €", ",0.##", Value(Currency::fromRaw(15000)), "1,5 €"},
        {"[V]", "dd/mm/yyyy", Value(QDate(2010, 6, 1)), "01/06/2010"},
        {"[V]", "", Value(0.25), "0,25"},
        {"[V]", ",0.00", Value(QStringLiteral("texto")), "texto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Report r;
        Band b = textBand(BandKind::Title, QString::fromUtf8(c.text));
        b.objects[0].format = QString::fromUtf8(c.format);
        r.templ().bands.push_back(b);
        Value value = c.value;
        // Whatever name is asked, the callback returns this case's value.
        r.setOnGetValue([&](const QString&, Value& v) { v = value; });
        r.prepare();
        EXPECT_EQ(rt::allText(r.prepared()), QStringList{QString::fromUtf8(c.expected)});
    }
}

// prepare must raise EReportError with the exact message in three cases: a band bound to an
// unregistered source, a field missing from a registered source, or an expression naming an
// unregistered source.
TEST(ReportLayout, FailsOnUnknownDataSourceOrField)
{
    struct Case {
        const char* dataset;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"nadie", "[x]", "Origen de datos desconocido: nadie"},
        {"ds", "[ds.falta]", "Campo desconocido: ds.falta"},
        {"ds", "[otro.n]", "Origen de datos desconocido: otro"},
    };
    MemoryTable t = numbers(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        MemoryRowSource src(t);
        Report r;
        r.setDataSource(QStringLiteral("ds"), &src);
        r.templ().bands.push_back(
            textBand(BandKind::MasterData, QString::fromUtf8(c.text), QString::fromUtf8(c.dataset)));
        try {
            r.prepare();
            ADD_FAILURE() << "prepared";
        } catch (const EReportError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
        }
        // A failed prepare leaves zero pages.
        EXPECT_EQ(r.prepared().pageCount(), 0);
    }
}

} // namespace

namespace {

// Layouts that cannot fit still end, each band on at most one page of its own.
TEST(ReportLayout, DegenerateLayoutsTerminate)
{
    struct Case {
        const char* name;
        double footer; // page footer height
        double rowHeight;
        int rows;
        bool stretchText; // rows carry a 500-line stretching memo
        // Upper bound on the page count for the case.
        int maxPages;
    };
    // The bounds are at most 21 pages for 20 rows under a 280 footer, one page for 1000
    // zero-height rows, four pages for three rows taller than the page, and 40 pages for two
    // 500-line rows.
    const Case cases[] = {
        {"footer fills the page", 280, 6, 20, false, 21},
        {"zero-height rows", 6, 0, 1000, false, 1},
        {"rows taller than the page", 6, 290, 3, false, 4},
        {"text taller than the page", 6, 5, 2, true, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryTable t = numbers(c.rows);
        MemoryRowSource src(t);
        Report r;
        r.setDataSource(QStringLiteral("ds"), &src);
        // The last argument sets the band height.
        Band data = textBand(BandKind::MasterData, QStringLiteral("[ds.n]"), QStringLiteral("ds"), c.rowHeight);
        if (c.stretchText) {
            data.stretch = true;
            data.objects[0].stretch = true;
            QStringList lines;
            for (int i = 0; i < 500; ++i)
                lines << QStringLiteral("[ds.n]-%1").arg(i);
            // Joining with newlines makes one memo of 500 lines. Each line expands to the row
            // number, a dash and the line index, as in 1-0.
            data.objects[0].text = lines.join(u'\n');
        }
        r.templ().bands.push_back(data);
        // An empty QString leaves the footer unbound to any data source; the last argument is its
        // height.
        r.templ().bands.push_back(textBand(BandKind::PageFooter, QStringLiteral("[PAGE#]"), QString(), c.footer));
        r.prepare();
        EXPECT_GE(r.prepared().pageCount(), 1);
        EXPECT_LE(r.prepared().pageCount(), c.maxPages);
        if (c.stretchText) {
            // Two rows of 500 lines must give exactly 1000 such lines, so no line is lost or
            // repeated where the text splits across pages.
            EXPECT_EQ(rt::allText(r.prepared()).filter(QRegularExpression(QStringLiteral("^\\d+-\\d+$"))).size(), 1000);
        }
    }
}

} // namespace
