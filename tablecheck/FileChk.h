// TFM_Reindex: the table check program's one window. The user picks a
// folder, moves its table files ("*.db*") to the selected list, ticks the
// operations and starts; each selected file goes through CheckTableFile with
// the status line and the progress bar; afterwards the backups left by
// rebuilds may be sent to the trash.
#pragma once

#include "platform/Form.h"
#include "tablecheck/FileCheck.h"

#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace tavrel {

// A value of the program's own version block ("FileVersion": a.b.c.d,
// "ProductName": the block's description), names compared without regard
// to case; empty when the program has none.
QString ReadVersionValue(const QString& name);
// Moves the files to the trash (files only); false when any could not go.
bool RecycleFiles(const QStringList& paths);
// Message box with the information icon.
void InfoBox(const QString& text, const QString& caption);

class TFM_Reindex : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFM_Reindex(nrv::TComponent* owner);

    void RefreshFiles();
    // Handlers (public so that a test can drive them like the user).
    void DirectoryEdit1Change();
    void BT_PlusClick();
    void BT_MinClick();
    void BT_PlusAClick();
    void BT_MinAClick();
    void BT_StartClick();
    // Sets the folder as the folder dialog would.
    void ChooseDirectory(const QString& dir);

    QString IdleText() const;

    QGroupBox* RadioGroup1;
    QLineEdit* DirectoryEdit1;
    QToolButton* DirectoryButton;
    QGroupBox* GroupBox1;
    QListWidget* LBX_NIndex;
    QListWidget* LBX_WIndex;
    QPushButton *BT_Plus, *BT_PlusA, *BT_Min, *BT_MinA;
    QCheckBox *CB_Pack, *CB_ReIndex1, *CB_Struct;
    QCheckBox *CB_ReIndex2, *CB_Heropbouw, *CB_Leeg, *CB_IniData;
    QCheckBox* CB_Conversie;
    QPushButton* BT_Start;
    QLabel *LB_TeIndex, *LB_GeIndex;
    QLabel* Label3;
    QProgressBar* ProgressBar1;
    TZRN_FileCheck* FC;

protected:
    void FormShow() override;
    void FormClose(nrv::TCloseAction& action) override;

private:
    void moveOne(QListWidget* from, QListWidget* to);
    void moveAll(QListWidget* from, QListWidget* to);
    void showCount();
    void pickDirectory();

    QString Directory;
};

extern TFM_Reindex* FM_Reindex;

} // namespace tavrel
