// Unit tiporec: the prescription types ("Mantenimiento de Tipos de recetas")
// of the data module's TipoRec in a grid, found by number or by name, their
// listing and the special-codes editor. The grid is read-only on every
// showing; a right click on "&Salir" with Ctrl and Alt held makes it editable
// and shows the navigator, until the window hides. Opened by the main menu
// without being modal; the menu comes back when it hides.
#pragma once

#include "app/orbane_export.h"
#include "engine/TableState.h"
#include "platform/Form.h"

#include <QPointer>

class QAction;
class QLineEdit;
class QMenuBar;
class QPushButton;
class TNavegador;
class TRejillaEdita;

class ORBANE_EXPORT TFTipoRec : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFTipoRec(nrv::TComponent* owner);
    ~TFTipoRec() override;

    // Open and close Datos->TipoRec; closing leaves it on its primary index.
    void AbreFicheros();
    void CierraFicheros();
    // Navigator shown and the grid editable; DesActiva undoes both.
    void Activa();
    void DesActiva();
    bool Activo() const { return activo_; }

    // Enter in EBusca: a number finds that type by key, any other text the
    // first type whose name begins with it ("Index Nombre"). No match moves
    // nothing and says nothing; the text stays.
    void Busca();
    // The special-codes editor, modal (made on first use).
    void BCodEspClick();
    // The types' listing through the print dialog.
    void MImprimirClick();
    // Ctrl+Del on the grid while editable: asks, then deletes the current type.
    void Borra();

    QLineEdit* EBusca = nullptr;
    TNavegador* DBNavigator = nullptr; // first, prior, next, last, cancel
    TRejillaEdita* DBGrid = nullptr;
    QPushButton* BSalir = nullptr;
    QPushButton* BCodEsp = nullptr;
    QMenuBar* MainMenu = nullptr;
    QAction* MImprimir = nullptr;
    QAction* MSalir = nullptr;
    QAction* MAyuda = nullptr;

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormHide() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Anchos();

    bool activo_ = false;
    eng::TableState estado_; // the types table as the window found it
};

extern ORBANE_EXPORT QPointer<TFTipoRec> FTipoRec;
