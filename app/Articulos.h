// Unit articulos: catalogue maintenance ("Mantenimiento de Articulos") on the
// data module's Nomenclator. Searching by code or name, adding, editing and
// deleting articles, and the articles withdrawn in a period (Bajas).
// Other windows add a missing article with Add(code), ShowModal, Aceptado.
#pragma once

#include "platform/Form.h"

#include <QDate>
#include <QPointer>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QAction;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QToolButton;
class QWidget;

namespace eng {
class DataSetModel;
class MemTable;
class Query;
} // namespace eng

namespace nrv {
class TFoco;
}

// The field checks of Valida.
enum class TValida { vCodigo, vPVP, vEnvases, vFamilia, vSituacion };

class TFArticulos : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFArticulos(nrv::TComponent* owner);
    ~TFArticulos() override;

    // Prepares a new article with that code (Alta from outside the window).
    void Add(std::int32_t Codigo);
    // Ends an add: leaves editing, back to the list, and tells whether the
    // last add or edit was accepted.
    bool Aceptado();
    // Withdrawals mode for the next showing.
    void Bajas();
};

extern QPointer<TFArticulos> FArticulos;
