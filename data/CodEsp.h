// Unit codesp: the special-codes editor. It opens read-only; Ctrl+Alt and
// the right mouse button on BAceptar turn on editing (grid editable, BGuarda
// shown, the pop-up menu to add and remove rows). BGuarda rebuilds the data
// module's list from the grid and rewrites "codigos.dat".
#pragma once

#include "data/dravon_export.h"
#include "platform/Form.h"

#include <QPointer>

class QAction;
class QMenu;
class QPushButton;
class QTableWidget;

class DRAVON_EXPORT TFCodEsp : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFCodEsp(nrv::TComponent* owner);

    QTableWidget* StringGrid = nullptr; // 7 columns, the 7th (Cicero) hidden
    QPushButton* BAceptar = nullptr;
    QPushButton* BGuarda = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* MAadir = nullptr;
    QAction* MBorrar = nullptr;

    // Edit mode (what Ctrl+Alt+right button on BAceptar does).
    void ActivaEdicion();
    // Appends one empty row.
    void MAadirClick();
    // Removes the row at the top of the selection.
    void MBorrarClick();
    // Parses every row into a new list; only when all rows read does it
    // replace the data module's list and write "codigos.dat". A cell that
    // does not read throws EConvertError (the list and file stay as they were).
    void BGuardaClick();

protected:
    void FormCreate() override;
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Made on first use with the application as owner.
extern DRAVON_EXPORT QPointer<TFCodEsp> FCodEsp;
