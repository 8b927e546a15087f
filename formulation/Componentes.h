// Unit componentes: the first family's component catalogue ("Componentes")
// on DatosFM.Componentes. The user browses and searches it and keeps his own
// components; rows delivered by catalogue updates (ids up to 900000) are
// protected unless the window was unlocked (Ctrl+Alt and a right click on
// the window's surface, or Ctrl+Alt+Shift+U) since it was last shown.
//
// States: browse (field panel disabled, page "Normal") and edit (panel
// enabled, page "Edición", grid and search box disabled). Closing cancels an
// edit in progress and puts back the catalogue's index of the showing.
#pragma once

#include "engine/TableState.h"
#include "platform/Form.h"

#include <QPointer>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWidget;
class TNavegador;
class TNumEdit;
class TRejilla;

namespace eng {
class Table;
}

namespace fm {

// The highest id of a protected (delivered) component.
inline constexpr std::int32_t UltimoIdProtegido = 900000;

class TFComponentes : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFComponentes(nrv::TComponent* owner);
    ~TFComponentes() override;

    bool Desbloqueado = false;
    // The catalogue as the window was shown, held until it closes and put
    // back then; the searches set its index through it.
    eng::TableState VistaAnterior;

    QLineEdit* EBusca = nullptr;
    TRejilla* RxDBGrid = nullptr;
    QWidget* PanelCampos = nullptr;
    QLineEdit* DBECodigo = nullptr;
    QLineEdit* DBENombre = nullptr;
    TNumEdit* DBPrecio = nullptr;
    QLineEdit* DBEEnvase = nullptr;
    TNumEdit* DBECaducidad = nullptr;
    QCheckBox* DBCPA = nullptr;
    QCheckBox* DBCBSeguro = nullptr;
    QLineEdit* DBEKeyAyuda = nullptr;
    QStackedWidget* Notebook = nullptr; // pages "Normal" and "Edición"
    QPushButton* BAgregar = nullptr;
    QPushButton* BBorrar = nullptr;
    QPushButton* BEditar = nullptr;
    QPushButton* BSalir = nullptr;
    TNavegador* DBNavigator = nullptr;
    QPushButton* BAcepta = nullptr;
    QPushButton* BCancela = nullptr;
    QAction* acAnadir = nullptr;
    QAction* acBorrar = nullptr;
    QAction* acEditar = nullptr;

    // Enter in EBusca.
    void Busca();
    void acAnadirExecute();
    void acEditarExecute();
    void acBorrarExecute();
    void BAceptaClick();
    void BCancelaClick();
    bool Editando() const;

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(nrv::TCloseAction& action) override;
    void FormKeyPress(QKeyEvent* event, bool& handled) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void construyeCampos();
    void construyeBotones();
    class Observador;
    eng::Table* Catalogo() const;
    // The open catalogue; throws when the connection failed.
    eng::Table& Tabla() const;
    void Ocultar();
    void Editar();
    void Muestra();
    void Escribe();
    bool Protegido();

    std::unique_ptr<Observador> observador_;
};

extern QPointer<TFComponentes> FComponentes;

} // namespace fm
