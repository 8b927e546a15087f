// The template designer: the bands of a template stacked on a page, their
// memos, lines and pictures placed on them; a property panel edits the
// selected band or object (text, position, font, alignment, frame), and
// "Vista previa" prepares the report being designed with its data and
// callbacks. It works on a copy: template() gives the edited template,
// which Report::design keeps when the window is accepted.
#pragma once

#include "report/Report.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QTreeWidget;

namespace nrv::report {

class DesignCanvas;

class TemplateDesigner : public QDialog {
    Q_OBJECT
public:
    explicit TemplateDesigner(Report& report, QWidget* parent = nullptr);
    ~TemplateDesigner() override;

    const ReportTemplate& workingTemplate() const { return work_; }

    // Selection: a band (object -1) or an object of a band; -1, -1 for none.
    void select(int band, int object);
    int selectedBand() const { return band_; }
    int selectedObject() const { return object_; }

    // Editing commands of the tool bar.
    void addBand(BandKind kind);
    void addMemo();
    void addLine();
    void removeSelected();
    void preview();

    // The canvas moved the selected object to (x, y) mm.
    void moveSelected(double x, double y);

private:
    void buildUi();
    void refreshTree();
    void loadProperties();
    void applyProperties();
    ReportObject* currentObject();
    Band* currentBand();

    Report& report_;
    ReportTemplate work_;
    int band_ = -1, object_ = -1;
    bool loading_ = false;

    DesignCanvas* canvas_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QComboBox* newBandKind_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    // Band properties.
    QLineEdit* bandName_ = nullptr;
    QDoubleSpinBox* bandHeight_ = nullptr;
    QLineEdit* bandDataset_ = nullptr;
    QLineEdit* bandCondition_ = nullptr;
    QLineEdit* bandGroup_ = nullptr;
    QCheckBox* bandStretch_ = nullptr;
    QCheckBox* bandNewPage_ = nullptr;
    // Object properties.
    QPlainTextEdit* text_ = nullptr;
    QDoubleSpinBox* x_ = nullptr;
    QDoubleSpinBox* y_ = nullptr;
    QDoubleSpinBox* w_ = nullptr;
    QDoubleSpinBox* h_ = nullptr;
    QFontComboBox* family_ = nullptr;
    QDoubleSpinBox* size_ = nullptr;
    QCheckBox* bold_ = nullptr;
    QCheckBox* italic_ = nullptr;
    QCheckBox* underline_ = nullptr;
    QComboBox* hAlign_ = nullptr;
    QComboBox* vAlign_ = nullptr;
    QCheckBox* frameLeft_ = nullptr;
    QCheckBox* frameTop_ = nullptr;
    QCheckBox* frameRight_ = nullptr;
    QCheckBox* frameBottom_ = nullptr;
    QCheckBox* wordWrap_ = nullptr;
    QCheckBox* stretch_ = nullptr;
    QLineEdit* format_ = nullptr;
};

} // namespace nrv::report
