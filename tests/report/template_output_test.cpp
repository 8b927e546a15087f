// Template bytes, PDF output, the printer path and the modal windows.
#include "ReportTestUtil.h"
#include <QAction>

#include "platform/Dialogs.h"
#include "report/TemplateDesigner.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace nrv::report;
using nrv::Currency;
using rt::band;
using rt::memo;
using rt::textBand;

namespace {

// Builds one template with band flags, a group link, a styled multi-line memo, a line and a
// picture all set, so the serialisation tests below have many non-default properties to lose.
ReportTemplate everyProperty()
{
    ReportTemplate t;
    t.title = QStringLiteral("Resumen de Facturación");
    // The first two values are width and height, read the same way as in the paper-size test, so
    // this page is wider than it is tall.
    t.page = PageSetup{297, 210, 12.5, 8, 7, 9.5};
    Band gh = textBand(BandKind::GroupHeader, QStringLiteral("Tipo [ds.TipoReceta]"), QString(), 7.5);
    gh.name = QStringLiteral("GTipo");
    gh.condition = QStringLiteral("ds.TipoReceta");
    gh.startNewPage = true;
    t.bands.push_back(gh);
    Band data = band(BandKind::MasterData, {}, 5, QStringLiteral("frDBQPares"));
    data.stretch = true;
    ReportObject m = memo(1.5, 0.5, 30, 4, QStringLiteral("[PARES(ds.SumaPVP, 0)]\nsegunda línea"),
                          {.size = 8.5,
                           .bold = true,
                           .italic = true,
                           .underline = true,
                           .align = HAlign::Right,
                           .vAlign = VAlign::Bottom,
                           .wordWrap = false,
                           .stretch = true,
                           .frame = Frame{true, false, true, true, 0.5},
                           .format = QStringLiteral(",0.00"),
                           .family = QStringLiteral("DejaVu Serif")});
    m.name = QStringLiteral("Importe");
    data.objects.push_back(m);
    data.objects.push_back(kit::line(0, 4.5, 180, 0, 0.6));
    data.objects.push_back(kit::picture(150, 0, 10, 10, rt::pngBytes(4, 4, Qt::red), false));
    t.bands.push_back(data);
    Band gf = textBand(BandKind::GroupFooter, QStringLiteral("[SUM(ds.SumaPVP)]"));
    // The footer refers to its header by band name, which is why gh.name is set above.
    gf.group = QStringLiteral("GTipo");
    t.bands.push_back(gf);
    Band pf = textBand(BandKind::PageFooter, QStringLiteral("[PAGE#]"));
    pf.onFirstPage = false;
    pf.onLastPage = false;
    t.bands.push_back(pf);
    return t;
}

// Four checks in a row. fromJson(toJson) must equal the original. The memo text must survive.
// Re-serialising must give identical bytes. Loading and saving through Report must give the same
// bytes as the template's own toJson.
TEST(TemplateBytes, RoundTripKeepsEveryProperty)
{
    const ReportTemplate t = everyProperty();
    ReportTemplate back = ReportTemplate::fromJson(t.toJson());
    EXPECT_TRUE(back == t);
    // bands[1].objects[0] is the memo named "Importe". Its newline and accented letters must
    // survive escaping in both directions.
    EXPECT_EQ(back.bands[1].objects[0].text, QStringLiteral("[PARES(ds.SumaPVP, 0)]\nsegunda línea"));
    EXPECT_EQ(back.toJson(), t.toJson());
    Report r;
    r.loadFromStream(t.toJson());
    EXPECT_EQ(r.saveToStream(), t.toJson());
}

// Every bad input must throw EReportError with the case's fragment in its message, and the
// template set before the load must still be there afterwards.
TEST(TemplateBytes, RefusesForeignOrDamagedBytes)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
    };
    QByteArray good = everyProperty().toJson();
    // The damaged cases are made by textual replace on good bytes. They therefore rely on toJson
    // writing exactly "version": 1, "groupHeader" and "height": 7.5 (the group header's height
    // from textBand). If that spelling differs, the replace does nothing and the bytes load.
    const Case cases[] = {
        {"empty", QByteArray(), "formato no reconocido"},
        {"binary", QByteArray::fromHex("5446524650000102ff00"), "formato no reconocido"},
        {"other json", QByteArray("{\"a\": 1}"), "formato no reconocido"},
        {"truncated", good.left(good.size() / 2), "formato no reconocido"},
        {"newer version", QByteArray(good).replace("\"version\": 1", "\"version\": 9"), "versión"},
        {"unknown band", QByteArray(good).replace("\"groupHeader\"", "\"sideBand\""), "banda «sideBand» desconocida"},
        {"bad number", QByteArray(good).replace("\"height\": 7.5", "\"height\": \"x\""), "no es un número"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report r;
        // Setting a known template first gives the failed load something to leave untouched.
        r.setTemplate(everyProperty());
        try {
            r.loadFromStream(c.bytes);
            ADD_FAILURE() << "loaded";
        } catch (const EReportError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message))) << e.what();
        }
        EXPECT_TRUE(r.templ() == everyProperty()) << "a failed load leaves the template";
    }
}

// A listing of a memory table, as the listings print it.
struct Listing {
    MemoryTable table{{QStringLiteral("TipoReceta"), QStringLiteral("Nombre"), QStringLiteral("PVP")}};
    // src keeps a reference to table, so table must be declared before src for it to be built
    // first.
    MemoryRowSource src{table};
    Report report;

    explicit Listing(int rows)
    {
        // Row i gets type i and a name chosen by the parity of i. Its price is
        // Currency::fromRaw(12345000 + i * 10000): row 1 is raw 12355000, which the PDF test
        // expects to print as "1.235,50".
        for (int i = 1; i <= rows; ++i)
            table.append({Value(i), Value(i % 2 ? QStringLiteral("Farmacia Núñez") : QStringLiteral("Señor Ibáñez")),
                          Value(Currency::fromRaw(12345000 + i * 10000))});
        // The data band and the memo expressions below find the rows through this name,
        // "frDBDataSet".
        report.setDataSource(QStringLiteral("frDBDataSet"), &src);
        ReportTemplate& t = report.templ();
        const Frame ruled{false, true, false, true, 0.3};
        const QString money = QStringLiteral(",0.00");
        t.bands.push_back(band(BandKind::PageHeader,
                               {memo(0, 0, 120, 8, QStringLiteral("[NOMBREFARMACIA]"), {.size = 14, .bold = true}),
                                memo(120, 0, 70, 8, QStringLiteral("Mes [MES]"), {.align = HAlign::Right})},
                               10));
        t.bands.push_back(
            band(BandKind::ColumnHeader,
                 {memo(0, 0, 20, 6, QStringLiteral("TR"), {.bold = true, .frame = ruled}),
                  memo(20, 0, 110, 6, QStringLiteral("Nombre"), {.bold = true, .frame = ruled}),
                  memo(130, 0, 60, 6, QStringLiteral("PVP"), {.bold = true, .align = HAlign::Right, .frame = ruled})},
                 6));
        t.bands.push_back(
            band(BandKind::MasterData,
                 {memo(0, 0, 20, 5, QStringLiteral("[frDBDataSet.TipoReceta]")),
                  memo(20, 0, 110, 5, QStringLiteral("[frDBDataSet.Nombre]")),
                  memo(130, 0, 60, 5, QStringLiteral("[frDBDataSet.PVP]"), {.align = HAlign::Right, .format = money})},
                 5, QStringLiteral("frDBDataSet")));
        t.bands.push_back(
            band(BandKind::Summary,
                 {memo(20, 1, 110, 6, QStringLiteral("Total [COUNT()] líneas")),
                  memo(130, 1, 60, 6, QStringLiteral("[SUM(frDBDataSet.PVP)]"),
                       {.bold = true, .align = HAlign::Right, .frame = Frame{.top = true}, .format = money})},
                 8));
        t.bands.push_back(band(BandKind::PageFooter,
                               {memo(0, 0, 190, 6, QStringLiteral("Página [PAGE#] de [TOTALPAGES]"),
                                     {.size = 8, .align = HAlign::Center})},
                               6));
        // Supplies the variables NOMBREFARMACIA and MES, matched case-insensitively. Any other
        // name leaves v as it was.
        report.setOnGetValue([](const QString& name, Value& v) {
            if (name.toUpper() == QLatin1String("NOMBREFARMACIA"))
                v = Value(QStringLiteral("Farmacia Núñez"));
            else if (name.toUpper() == QLatin1String("MES"))
                v = Value(QStringLiteral("3/2002"));
        });
    }
};

TEST(ReportPdf, MemoryTableReportReadsBackAsText)
{
    // pdftotext is the only way this test reads the PDF, so without it the test is skipped rather
    // than failed.
    if (rt::pdftotext().isEmpty())
        GTEST_SKIP() << "pdftotext missing";
    struct Case {
        int rows;
        int pages;
        const char* total;
    };
    // The totals follow from the row prices. For 3 rows, 3 * 12345000 + 10000 * (1 + 2 + 3) =
    // 37095000 raw, shown as 3.709,50. For 60 rows, 740700000 + 10000 * 1830 = 759000000, shown as
    // 75.900,00.
    const Case cases[] = {{3, 1, "3.709,50"}, {60, 2, "75.900,00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        Listing l(c.rows);
        l.report.prepare();
        ASSERT_EQ(l.report.prepared().pageCount(), c.pages);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("listado.pdf"));
        l.report.exportPdf(path);
        QString text = rt::pdfText(path);
        ASSERT_FALSE(text.isEmpty());
        // pdftotext ends each page with a form feed. Blank chunks are removed so a trailing feed
        // does not count as an extra page.
        QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
        pages.removeIf([](const QString& p) { return p.trimmed().isEmpty(); });
        ASSERT_EQ(pages.size(), c.pages);
        for (int i = 0; i < c.pages; ++i) {
            EXPECT_TRUE(pages[i].contains(QStringLiteral("Farmacia Núñez"))) << pages[i].toStdString();
            EXPECT_TRUE(pages[i].contains(QStringLiteral("Mes 3/2002")));
            // The page-footer memo fills [PAGE#] and [TOTALPAGES] on every page, e.g. "Página 2 de
            // 2" for 60 rows.
            EXPECT_TRUE(pages[i].contains(QStringLiteral("Página %1 de %2").arg(i + 1).arg(c.pages)));
        }
        EXPECT_TRUE(text.contains(QStringLiteral("1.235,50"))) << "first row's price";
        EXPECT_TRUE(text.contains(QStringLiteral("Señor Ibáñez")));
        // The summary band comes once, after the last row, so its count and total are looked for
        // only on the final page.
        EXPECT_TRUE(pages.last().contains(QStringLiteral("Total %1 líneas").arg(c.rows)));
        EXPECT_TRUE(pages.last().contains(QString::fromUtf8(c.total))) << pages.last().toStdString();
    }
}

TEST(ReportPdf, PaperSizeAndOrientationComeFromTheTemplate)
{
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (pdfinfo.isEmpty())
        GTEST_SKIP() << "pdfinfo missing";
    struct Case {
        double w, h;
        const char* size; // as pdfinfo prints it, in points
    };
    // At 72 points to 25.4 mm, 210 mm is 595.3 pt and 297 mm is 841.9 pt. The expected strings
    // therefore need whole-point sizes: 100 x 50 mm gives 283.5 x 141.7, printed as 283 x 142.
    const Case cases[] = {{210, 297, "595 x 842"}, {297, 210, "842 x 595"}, {100, 50, "283 x 142"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Report r;
        r.templ().page = PageSetup{c.w, c.h, 5, 5, 5, 5};
        r.templ().bands.push_back(textBand(BandKind::Title, QStringLiteral("Etiqueta")));
        // The title memo is sized from the page width, so its one word fits on the smallest paper
        // as well.
        r.templ().bands[0].objects[0].w = c.w - 10;
        r.prepare();
        QTemporaryDir dir;
        r.exportPdf(dir.filePath(QStringLiteral("p.pdf")));
        QProcess p;
        p.start(pdfinfo, {dir.filePath(QStringLiteral("p.pdf"))});
        // waitForFinished gives pdfinfo 30 seconds; if it has not finished by then, the test stops
        // there.
        ASSERT_TRUE(p.waitForFinished(30000));
        QString info = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_TRUE(info.contains(QStringLiteral("Page size:       %1 pts").arg(QLatin1String(c.size))))
            << info.toStdString();
        EXPECT_TRUE(rt::pdfText(dir.filePath(QStringLiteral("p.pdf"))).contains(QStringLiteral("Etiqueta")));
    }
}

// The PDF of a long listing is about as small as the same pages drawn
// straight on the PDF writer: text that fits its box is not clipped, fonts
// are not set up again for every item.
TEST(ReportPdf, AsSmallAsThePagesDrawnStraight)
{
    Listing l(600);
    l.report.prepare();
    // More than ten pages makes sure the size comparison runs over a long document, where any
    // per-item overhead in the writer adds up.
    ASSERT_GT(l.report.prepared().pageCount(), 10);
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("listado.pdf")),
                  floor = dir.filePath(QStringLiteral("directo.pdf"));
    l.report.exportPdf(ours);
    // drawStraight draws the same prepared pages directly onto a PDF writer, giving the baseline
    // size. The ratio allows our file to be up to 30% larger.
    rt::drawStraight(l.report.prepared(), floor);
    const double ratio = double(QFileInfo(ours).size()) / double(QFileInfo(floor).size());
    EXPECT_LT(ratio, 1.3) << QFileInfo(ours).size() << " bytes against " << QFileInfo(floor).size();
}

// Text wider than its box is cut at the box's edge; text beside it is not.
TEST(ReportPdf, TextIsCutAtItsBoxOnlyWhereItOverflows)
{
    PreparedReport p;
    // Zero margins make item coordinates in millimetres equal page coordinates, so every pixel
    // bound below is just millimetres times 4.
    p.page = PageSetup{100, 40, 0, 0, 0, 0};
    p.pages.emplace_back();
    PreparedItem wide;
    wide.x = 10;
    wide.y = 10;
    wide.w = 20;
    wide.h = 8;
    wide.font = p.addFont(FontSpec{});
    wide.lineHeight = lineHeightMm(p.fonts[0]);
    wide.lines = QStringList{QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW")};
    PreparedItem narrow = wide;
    narrow.y = 25;
    narrow.lines = QStringList{QStringLiteral("WW")};
    narrow.hAlign = HAlign::Right;
    p.pages[0].items = {wide, narrow};
    // 4000 dots per metre is 4 per millimetre, so the 400 x 160 image covers the whole 100 x 40 mm
    // page.
    QImage img(400, 160, QImage::Format_RGB32); // 4 dots a millimetre
    img.setDotsPerMeterX(4000);
    img.setDotsPerMeterY(4000);
    img.fill(Qt::white);
    {
        QPainter painter(&img);
        p.renderPage(painter, 0);
    }
    // True when any pixel in [x0, x1) x [y0, y1) is darker than mid-grey.
    auto inked = [&](int x0, int x1, int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (qGray(img.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    // The wide box runs from 10 to 30 mm across and 10 to 18 mm down, which is pixels 40 to 120
    // and 40 to 72.
    EXPECT_TRUE(inked(40, 120, 40, 72)) << "the wide text inside its box";
    // The search starts half a millimetre past the right edge at 120, leaving room for
    // anti-aliased edge pixels, and looks a millimetre above and below the box.
    EXPECT_FALSE(inked(122, 400, 36, 76)) << "nothing past the box's right edge";
    // The narrow box lies at 25 to 33 mm down (pixels 100 to 132). Right alignment puts "WW" in
    // the box's last 5 mm, pixels 100 to 120.
    EXPECT_TRUE(inked(100, 120, 100, 132)) << "the narrow text, right-aligned in its box";
}

TEST(ReportPdf, UnwritablePathIsAnError)
{
    Listing l(1);
    l.report.prepare();
    // The directory does not exist, so the write cannot be opened and must end in EReportError
    // rather than a silent return.
    EXPECT_THROW(l.report.exportPdf(QStringLiteral("/nonexistent-dir/x.pdf")), EReportError);
}

TEST(ReportPrint, PrintsCopiesAndPageRangesThroughTheSink)
{
    if (rt::pdftotext().isEmpty())
        GTEST_SKIP() << "pdftotext missing";
    struct Case {
        int copies, first, last;
        bool collate;
        QStringList pages; // the page number each printed sheet shows
    };
    // The columns are copies, first and last page, collate, and the page numbers expected on each
    // sheet. A last page of 9999 lies past the end of this 2-page listing, so all pages print.
    // Collated copies repeat the whole document (1,2,1,2); uncollated copies repeat each page
    // (1,1,2,2). Zero or negative copies print nothing and return false.
    const Case cases[] = {
        {1, 1, 9999, true, {"1", "2"}},
        {2, 1, 9999, true, {"1", "2", "1", "2"}},
        {2, 1, 9999, false, {"1", "1", "2", "2"}},
        {1, 2, 2, true, {"2"}},
        {0, 1, 9999, true, {}},
        {-1, 1, 9999, true, {}},
    };
    Listing l(60);
    l.report.prepare();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.copies << " copies " << c.first << "-" << c.last);
        QTemporaryDir sink;
        // With NRV_PRINT_TO_PDF set, a job to the named printer is written into that directory as
        // "<printer>-1.pdf". The variable is cleared right after the call, so later cases and
        // tests print normally.
        qputenv("NRV_PRINT_TO_PDF", sink.path().toUtf8());
        bool printed = l.report.printPrepared(QStringLiteral("Matricial"), c.copies, c.first, c.last, c.collate);
        qunsetenv("NRV_PRINT_TO_PDF");
        QStringList files = QDir(sink.path()).entryList(QDir::Files);
        if (c.pages.isEmpty()) {
            EXPECT_FALSE(printed);
            EXPECT_TRUE(files.isEmpty());
            continue;
        }
        EXPECT_TRUE(printed);
        ASSERT_EQ(files, QStringList{QStringLiteral("Matricial-1.pdf")});
        QStringList sheets = rt::pdfText(sink.filePath(files[0])).split(u'\f', Qt::SkipEmptyParts);
        sheets.removeIf([](const QString& p) { return p.trimmed().isEmpty(); });
        QStringList shown;
        for (const QString& s : sheets) {
            // A sheet without the footer is recorded as "?", so a stray sheet still shows up in
            // the comparison.
            QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Página (\\d+) de 2")).match(s);
            shown << (m.hasMatch() ? m.captured(1) : QStringLiteral("?"));
        }
        EXPECT_EQ(shown, c.pages);
    }
}

TEST(ReportWindows, PreviewAndDesignerGoThroughTheModalEntryPoint)
{
    // Reset clears any responder and shown-request record left by an earlier test.
    nrv::ModalScript::Reset();
    Listing l(2);
    l.report.templ().title = QStringLiteral("Tipos de Receta");
    l.report.prepare();

    struct Case {
        const char* name;
        int answer;
        bool edit;
        bool kept;
    };
    // The answers are ModalAnswer results: 1 keeps the designer's edits and 2 drops them, per the
    // kept column.
    const Case cases[] = {{"saved", 1, true, true}, {"cancelled", 2, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy taken before each design() call; the cancelled case must end equal to it,
        // including the band the designer added.
        const ReportTemplate before = l.report.templ();
        nrv::ModalScript::SetResponder([&](const nrv::ModalRequest& req) {
            EXPECT_EQ(req.kind, nrv::ModalKind::Form);
            EXPECT_EQ(req.text, QStringLiteral("TemplateDesigner"));
            auto* d = qobject_cast<TemplateDesigner*>(req.widget);
            EXPECT_NE(d, nullptr);
            if (d && c.edit) {
                // Bands here are page header 0, column header 1 and data 2; object 1 of the data
                // band reads the Nombre field.
                d->select(2, 1); // the data band's name memo
                d->findChild<QPlainTextEdit*>(QStringLiteral("MemoText"))
                    ->setPlainText(QStringLiteral("[frDBDataSet.Nombre]!"));
                d->addBand(BandKind::Summary);
                d->addMemo();
            }
            return nrv::ModalAnswer{c.answer, {}};
        });
        bool kept = l.report.design();
        EXPECT_EQ(kept, c.kept);
        if (c.kept) {
            EXPECT_EQ(l.report.templ().bands[2].objects[1].text, QStringLiteral("[frDBDataSet.Nombre]!"));
            EXPECT_EQ(l.report.templ().bands.size(), before.bands.size() + 1);
            EXPECT_EQ(l.report.templ().bands.back().objects.size(), 1u);
        } else {
            EXPECT_TRUE(l.report.templ() == before);
        }
    }

    // Only requests made from here on are recorded, so the preview must be the single window
    // shown.
    nrv::ModalScript::ClearShown();
    nrv::ModalScript::SetResponder([](const nrv::ModalRequest&) { return nrv::ModalAnswer{2, {}}; });
    l.report.showPrepared();
    ASSERT_EQ(nrv::ModalScript::Shown().size(), 1u);
    EXPECT_EQ(nrv::ModalScript::Shown()[0].kind, nrv::ModalKind::Form);
    // The preview window's caption comes from the template title set above.
    EXPECT_EQ(nrv::ModalScript::Shown()[0].caption, QStringLiteral("Tipos de Receta"));
    EXPECT_EQ(nrv::ModalScript::Shown()[0].text, QStringLiteral("PrintPreview"));
    nrv::ModalScript::Reset();
}

TEST(ReportWindows, PreviewSavesThePagesAsPdf)
{
    if (rt::pdftotext().isEmpty())
        GTEST_SKIP() << "pdftotext missing";
    Listing l(2);
    l.report.prepare();
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QString answer; // the file chosen, "" cancelled
        QString written;
    };
    // The first case chooses a name without a suffix, and ".pdf" is expected to be added. An empty
    // answer stands for a cancelled save dialog.
    const Case cases[] = {
        {"suffix added", dir.filePath(QStringLiteral("listado")), dir.filePath(QStringLiteral("listado.pdf"))},
        {"cancelled", QString(), QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset per case clears the record, so Shown()[1] is this case's save dialog after its
        // preview form.
        nrv::ModalScript::Reset();
        nrv::ModalScript::SetResponder([&](const nrv::ModalRequest& req) {
            if (req.kind == nrv::ModalKind::Form) {
                // Triggering GuardarPDF while the preview form is being answered is what raises
                // the SaveFile request.
                auto* guardar = req.widget->findChild<QAction*>(QStringLiteral("GuardarPDF"));
                EXPECT_NE(guardar, nullptr);
                if (guardar)
                    guardar->trigger();
                return nrv::ModalAnswer{2, {}};
            }
            EXPECT_EQ(req.kind, nrv::ModalKind::SaveFile);
            // An empty answer returns result 2 and no path, as a cancel; otherwise result 1 with
            // the chosen file.
            return nrv::ModalAnswer{c.answer.isEmpty() ? 2 : 1, c.answer};
        });
        l.report.showPrepared();
        ASSERT_EQ(nrv::ModalScript::Shown().size(), 2u);
        EXPECT_EQ(nrv::ModalScript::Shown()[1].caption, QStringLiteral("Guardar como PDF"));
        if (!c.written.isEmpty()) {
            const QString text = rt::pdfText(c.written);
            // One form feed per page, so the count equals the prepared page count.
            EXPECT_EQ(text.count(u'\f'), l.report.prepared().pageCount());
            EXPECT_TRUE(text.contains(l.report.prepared().pageText(0).value(0))) << text.toStdString();
        }
        // The directory is shared by both cases and holds only the first case's file, so the
        // cancelled save must add nothing.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "nothing written when cancelled";
    }
    nrv::ModalScript::Reset();
}

} // namespace
