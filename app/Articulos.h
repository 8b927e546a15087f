// Unit articulos: catalogue maintenance ("Mantenimiento de Articulos") on the
// data module's Nomenclator. Searching by code or name, adding, editing and
// deleting articles, and the articles withdrawn in a period (Bajas).
// Other windows add a missing article with Add(code), ShowModal, Aceptado.
#pragma once

#include "app/orbane_export.h"
#include "engine/TableState.h"
#include "platform/Form.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QWidget;
class TRejilla;

namespace eng {
class DataSet;
class MemTable;
class Query;
class Table;
} // namespace eng

namespace nrv {
class TFoco;
}

// The field checks of Valida.
enum class TValida { vCodigo, vPVP, vEnvases, vFamilia, vSituacion };

class ORBANE_EXPORT TFArticulos : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFArticulos(nrv::TComponent* owner);
    ~TFArticulos() override;

    // Prepares a new article with that code (Alta from outside the window).
    void Add(std::int32_t Codigo);
    // Ends an add: leaves editing, back to the list, and tells whether the
    // last add or edit was accepted.
    bool Aceptado();
    // Withdrawals mode for the next showing (invokable by name from the menu).
    Q_INVOKABLE void Bajas();

    // Enter and leave editing.
    void Activa();
    void DesActiva();
    // One field check; a failure is shown, its control focused, false given.
    bool Valida(TValida Tipo);
    // Fills MTSituacion from "nrvdatos.ini", section "Situacion", in pairs.
    void LeeSituaciones();
    // Asks, then deletes the current article.
    void Borra();
    // Asks, then starts a new article typed here.
    void Alta();
    // Articles whose "Fecha retirada" lies from the first day of Desde's
    // month to the last day of Hasta's month.
    void FiltraBajas(const QDate& Desde, const QDate& Hasta);
    static QDate UltimoDeMes(const QDate& Fecha);
    // Enter in EBusca.
    void Busca();

    void BAceptarClick();
    void BCancelarClick();
    void BModificarClick();
    void MFechaBajaClick();
    void MImprimirClick();

    // Controls.
    QLineEdit* EBusca = nullptr;
    QLabel* LNumero = nullptr;
    QWidget* DBNavigator = nullptr;
    QTabWidget* PageControl = nullptr;
    QWidget* TSLista = nullptr;
    QWidget* TSFicha = nullptr;
    TRejilla* DBGrid = nullptr;
    QLineEdit* DBCodigo = nullptr;
    QLineEdit* DBNombre = nullptr;
    QLineEdit* DBGrupo = nullptr;
    QLineEdit* DBFamilia = nullptr;
    QCheckBox* DBCBCicero = nullptr;
    QCheckBox* DBCBFacturable = nullptr;
    QLineEdit* DBPVP = nullptr;
    QLineEdit* DBEdit1 = nullptr;
    QLineEdit* DBPVPB = nullptr;
    QLineEdit* DBPVPM = nullptr;
    QLineEdit* DBEnvases = nullptr;
    QLineEdit* DBSituacion = nullptr;
    QComboBox* DBLCBSituacion = nullptr;
    QLineEdit* DBFechaBaja = nullptr;
    QLineEdit* DBFechaRetirada = nullptr;
    QLineEdit* DBEstado = nullptr;
    QPushButton* BModificar = nullptr;
    QPushButton* BBorrar = nullptr;
    QPushButton* BAnadir = nullptr;
    QStackedWidget* Notebook = nullptr; // pages "Principal" and "Edición"
    QPushButton* BSalir = nullptr;
    QPushButton* BAceptar = nullptr;
    QPushButton* BCancelar = nullptr;
    QLabel* LEditando = nullptr;
    QMenuBar* MainMenu = nullptr;
    QAction* MFechaBaja = nullptr;
    QAction* MImprimir = nullptr;
    QAction* MSalir = nullptr;
    // The situations: Nombre A50, Codigo A2.
    std::unique_ptr<eng::MemTable> MTSituacion;

    bool Editando() const { return editando_; }
    bool ModoBajas() const { return modoBajas_; }
    bool AltaExterna() const { return altaExterna_; }
    bool AltaInterna() const { return altaInterna_; }

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormHide() override;
    void FormClose(nrv::TCloseAction& action) override;
    void FormKeyPress(QKeyEvent* event, bool& handled) override;
    void changeEvent(QEvent* event) override;

private:
    struct Enlace;
    class Observador;
    eng::TableState estado_; // the catalogue as the window found it
    // The constructor's steps, in order.
    void construyeBusqueda();
    void construyeLista();
    void construyeFicha();
    void construyeBotones();
    void enlazaCampos();
    void conectaOrdenes();
    eng::Table& Nomen() const;
    bool EnEdicion() const;
    void Enlaza(QWidget* w, const QString& campo);
    void MuestraRegistro();
    void Muestra(const Enlace& e);
    // Writes a control's text to its field when the user changed it.
    void Escribe(Enlace& e);
    void EscribeTodo();
    void Modificado(QWidget* w);
    void Editables(bool si);
    void SalirCodigo();
    void MuestraNumero();
    void Anchos();
    void SigueCursor();
    void RellenaSituaciones();
    void Cancela();
    Enlace* EnlaceDe(const QWidget* w);
    // Closes with a modal result (also when not shown modally).
    void Cierra(int resultado);

    std::vector<Enlace> enlaces_;
    // The record page's label of each data control, for the messages.
    QHash<const QWidget*, QString> etiquetas_;
    std::unique_ptr<Observador> observador_;
    std::unique_ptr<eng::Query> qry_;
    nrv::TFoco* foco_ = nullptr;
    bool editando_ = false;
    bool catalogoAbierto_ = false;
    bool abiertoPorAdd_ = false;
    bool fAceptado_ = false;
    bool altaExterna_ = false;
    bool altaInterna_ = false;
    bool codigoAvisado_ = false; // leaving the code told it is no national code
    bool modoBajas_ = false;
    bool mostrando_ = false;
};

extern ORBANE_EXPORT QPointer<TFArticulos> FArticulos;
