// The template designer: the bands of a template stacked on a page, their
// memos, lines and pictures placed on them; a property panel edits the
// page (paper, orientation, margins), the selected band (kind, place, data,
// first and last page) or object (text, position, size, font, alignment,
// frame, picture). Objects move and resize with the mouse; a picker lists
// the report's data sources with their fields and its variables, and puts
// the chosen one into the memo being edited. "Deshacer" takes back the
// last changes one at a time. "Vista previa" prepares the report being
// designed with its data and callbacks (a data source the report does not
// have previews with no rows). It works on a copy: workingTemplate() gives
// the edited template, which Report::design keeps when the window is
// accepted; "Guardar" hands it to the report's store action.
#pragma once

#include "report/Report.h"
#include "report/nrv_report_export.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace nrv::report {

class DesignCanvas;

class NRV_REPORT_EXPORT TemplateDesigner : public QDialog {
    Q_OBJECT
public:
    explicit TemplateDesigner(Report& report, QWidget* parent = nullptr, Report::StoreAction store = {});
    ~TemplateDesigner() override;

    const ReportTemplate& workingTemplate() const { return work_; }

    // Selection: a band (object -1) or an object of a band; -1, -1 for none
    // (the property panel then shows the page).
    void select(int band, int object);
    int selectedBand() const { return band_; }
    int selectedObject() const { return object_; }

    // Editing commands of the tool bar, each one step of "Deshacer".
    void addBand(BandKind kind);
    void addMemo(const QString& text = QStringLiteral("Texto"));
    void addLine();
    // A picture of those image bytes in the selected band (or in place of
    // the selected picture's). False, with nothing changed, when the bytes
    // are no image.
    bool addPicture(const QByteArray& bytes);
    // addPicture with a file the user chooses.
    void choosePicture();
    void removeSelected();
    // Moves the selected band delta places up (negative) or down.
    void moveBand(int delta);
    // The picker's choice ("[ds.Campo]", "[MES]"): into the selected memo's
    // text at the cursor, else as a new memo of the selected band.
    void insertField(const QString& expression);
    void undo();
    bool canUndo() const { return !undo_.empty(); }
    void preview();
    // "Guardar": the report takes the edited template and the store action
    // runs (it shows its own failures).
    void store();

    // The canvas moved or resized the selected object (mm); a drag is one
    // step of "Deshacer".
    void beginDrag();
    void moveSelected(double x, double y);
    void resizeSelected(double w, double h);

private:
    void buildUi();
    QWidget* buildPagePage();
    QWidget* buildBandPage();
    QWidget* buildObjectPage();
    void refreshTree();
    void refreshFields();
    void loadProperties();
    void applyProperties(const QObject* source);
    void applyPage(const QObject* source);
    // Keeps the template before a change; edits of one control on one
    // selection in a row make one step.
    void pushUndo(const QObject* source = nullptr);
    void changed();
    ReportObject* currentObject();
    Band* currentBand();

    Report& report_;
    Report::StoreAction store_;
    ReportTemplate work_;
    int band_ = -1, object_ = -1;
    bool loading_ = false;
    bool customPaper_ = false; // the user chose "Personalizado"
    std::vector<ReportTemplate> undo_;
    const QObject* lastSource_ = nullptr;
    int lastBand_ = -1, lastObject_ = -1;

    DesignCanvas* canvas_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QTreeWidget* fields_ = nullptr;
    QComboBox* newBandKind_ = nullptr;
    QPushButton* undoButton_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    // Page properties.
    QLineEdit* title_ = nullptr;
    QComboBox* paper_ = nullptr;
    QComboBox* orientation_ = nullptr;
    QDoubleSpinBox* pageW_ = nullptr;
    QDoubleSpinBox* pageH_ = nullptr;
    QDoubleSpinBox* marginL_ = nullptr;
    QDoubleSpinBox* marginT_ = nullptr;
    QDoubleSpinBox* marginR_ = nullptr;
    QDoubleSpinBox* marginB_ = nullptr;
    // Band properties.
    QComboBox* bandKind_ = nullptr;
    QLineEdit* bandName_ = nullptr;
    QDoubleSpinBox* bandHeight_ = nullptr;
    QComboBox* bandDataset_ = nullptr;
    QLineEdit* bandCondition_ = nullptr;
    QLineEdit* bandGroup_ = nullptr;
    QCheckBox* bandStretch_ = nullptr;
    QCheckBox* bandNewPage_ = nullptr;
    QCheckBox* bandFirst_ = nullptr;
    QCheckBox* bandLast_ = nullptr;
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
    QDoubleSpinBox* lineWidth_ = nullptr;
    QCheckBox* keepAspect_ = nullptr;
    QPushButton* picture_ = nullptr;
};

} // namespace nrv::report
