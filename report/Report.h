// Report: a template, the data sources it reads and the caller's callbacks;
// prepare() turns them into fixed pages (PreparedReport).
//
// Preparation runs in two passes. The first walks the bands over the data
// and lays them out into pages; each memo is expanded exactly once per band
// instance (a band moved to the next page keeps its text), so stateful
// callbacks see each row once. The second pass fills in what is only known
// when all pages exist: the total page count (TOTALPAGES), and the page
// number (PAGE#) of bands placed after they were expanded.
//
// Names in expressions resolve in this order: PAGE#, PAGE, TOTALPAGES,
// LINE# (row number within its data band), DATE, TIME, NOW; then the value
// callback (name as written); then a field of the current detail or master
// row; else an empty text. ds.field reads the data source registered as ds.
// Functions that are not built in go to the function callback; a callback
// that leaves the result null makes preparation fail ("Función
// desconocida").
//
// Aggregates SUM(x), MIN(x), MAX(x), AVG(x), COUNT() take their rows from
// the master data band (the detail data band in a detail footer), or from
// the data band named by a last argument (SUM(x, Banda)); they restart with
// each group in a group footer, each page in a page footer, each master row
// in a detail footer. Fields read in group footers, the master footer and
// the summary are those of the last row before them.
#pragma once

#include "report/DataSource.h"
#include "report/PreparedReport.h"
#include "report/Template.h"
#include "report/nrv_report_export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

namespace nrv::report {

class NRV_REPORT_EXPORT Report {
public:
    // Answers a name; leave value null to decline.
    using ValueHandler = std::function<void(const QString& name, Value& value)>;
    // Answers a function (name upper case) from its argument texts, which
    // it may evaluate with Report::evaluate; leave result null to decline.
    using FunctionHandler = std::function<void(const QString& name, const QStringList& args, Value& result)>;
    // Called once per memo instance before expansion with the memo's text
    // lines; lines the handler changes are printed as they are, unexpanded.
    using EnterRectHandler = std::function<void(QStringList& lines, const ReportObject& memo)>;

    Report();
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    ReportTemplate& templ() { return tmpl_; }
    const ReportTemplate& templ() const { return tmpl_; }
    void setTemplate(ReportTemplate t) { tmpl_ = std::move(t); }
    // Template bytes in and out (ReportTemplate::fromJson rules; a failed
    // load leaves the template unchanged).
    void loadFromStream(const QByteArray& bytes);
    QByteArray saveToStream() const;

    // Registers a source under a name (case ignored); the caller keeps it
    // alive while the report prepares. A null source removes the name.
    void setDataSource(const QString& name, RowSource* source);
    void clearDataSources();
    RowSource* dataSource(const QString& name) const;
    // The registered names, in the order they were registered.
    QStringList dataSourceNames() const;

    // The names the value callback answers, for the designer's picker.
    void setVariableNames(QStringList names) { variableNames_ = std::move(names); }
    const QStringList& variableNames() const { return variableNames_; }

    void setOnGetValue(ValueHandler h) { onGetValue_ = std::move(h); }
    void setOnUserFunction(FunctionHandler h) { onUserFunction_ = std::move(h); }
    void setOnEnterRect(EnterRectHandler h) { onEnterRect_ = std::move(h); }

    // Evaluates an expression where the report stands: during preparation
    // with the current rows and page, otherwise with no rows. Throws
    // EReportError.
    Value evaluate(const QString& expression);

    // Lays the template out over the data into pages. Throws EReportError
    // (bad expression, unknown function or data source); the pages of an
    // earlier preparation are dropped first.
    void prepare();
    const PreparedReport& prepared() const { return prepared_; }

    // The prepared pages on a printer, in the preview, in a PDF file
    // (PreparedReport's contracts).
    bool printPrepared(const QString& printerName, int copies, int first = 1, int last = 9999,
                       bool collate = true) const;
    void showPrepared(QWidget* parent = nullptr) const;
    void exportPdf(const QString& path) const;

    // What the designer's "Guardar" does with the report, whose template
    // then holds the edited one; it throws to report a failure.
    using StoreAction = std::function<void(Report&)>;

    // Opens the template designer on this report (modal); returns true when
    // the user kept the changes (the template then holds them). Without a
    // store action the designer offers no "Guardar".
    bool design(QWidget* parent = nullptr, StoreAction store = {});

private:
    class Engine;
    friend class Engine;

    ReportTemplate tmpl_;
    std::vector<std::pair<QString, RowSource*>> sources_;
    ValueHandler onGetValue_;
    FunctionHandler onUserFunction_;
    EnterRectHandler onEnterRect_;
    QStringList variableNames_;
    PreparedReport prepared_;
    Engine* running_ = nullptr; // the preparation in progress
};

} // namespace nrv::report
