// Unit configura: the settings dialog "Configuración".
//
// Three pages edit every field of Config. Each showing re-reads the
// settings (Config->Lee) and fills the controls; "Aplicar" checks every
// entry first, so that an entry that cannot be stored (a month StrAMes
// refuses, a text Windows-1252 cannot hold) is refused with its message and
// nothing changes, in memory or on disk; then it stores every field,
// writes the settings (Config->Escribe, which sets the currency from the
// month) and fills the controls again. "Aceptar" applies and closes.
// "Usar Claves" is refused with a message while no user may enter "Control
// de Usuarios" (every login would be refused), and turning it on writes the
// users file first (TFControlUsu::PuedenUsarseClaves).
// "..." points the installation to another data directory (one holding
// "recetas.db", any case): the registry is written and the application
// ends, to be started again on the new folder.
#pragma once

#include "data/dravon_export.h"
#include "platform/Form.h"

#include <QPointer>
#include <QSpinBox>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QWidget;

// A numeric edit showing its value in the pharmacy number's form "VE-0000-F".
class TNumeroFarmacia : public QSpinBox {
    Q_OBJECT
public:
    explicit TNumeroFarmacia(QWidget* parent);

protected:
    QString textFromValue(int value) const override;
};

class DRAVON_EXPORT TFConfig : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFConfig(nrv::TComponent* owner);

    // Config->Lee, then every control from its field, then the printer
    // selection (failures of the selection ignored).
    void BLeeClick();
    // Every field from its control (in the order of the fields' table),
    // Config->Escribe, BLeeClick. An entry that cannot be stored raises or
    // shows its message first, and nothing is assigned.
    void BAplicarClick();
    // BAplicarClick, then the dialog closes (it stays open after a refusal).
    void BEscribeClick();
    // Chooses another data directory (see above).
    void sbBuscarDatosClick();

    // The system's printers and the current one; the listings library
    // supplies them (tests may too). Empty functions: no printers.
    static std::function<QStringList()> ListaImpresoras;
    static std::function<QString()> ImpresoraActual;

    QTabWidget* PageControl = nullptr;
    QWidget* tabPersonales = nullptr;
    QWidget* tabPrograma = nullptr;
    QWidget* tabImpresion = nullptr;
    QPushButton* BAplicar = nullptr;
    QPushButton* BEscribe = nullptr;

    QLineEdit* ENombre = nullptr;
    TNumeroFarmacia* ENF = nullptr;
    QLineEdit* ECIF = nullptr;
    QLineEdit* EDireccion = nullptr;
    QLineEdit* ECodigoPostal = nullptr;
    QLineEdit* EPoblacion = nullptr;
    QLineEdit* ETelefono = nullptr;

    QComboBox* cbMoneda = nullptr; // "Peseta", "Euro"
    QLineEdit* EFormatoMoneda = nullptr;
    QLineEdit* EMesActual = nullptr;
    QSpinBox* EEntregaActual = nullptr;
    QLineEdit* EDisco = nullptr;
    QLineEdit* CDisco = nullptr;
    QLineEdit* EDDatos = nullptr;
    QToolButton* sbBuscarDatos = nullptr;
    QCheckBox* chkSeguro = nullptr;
    QCheckBox* chkLog = nullptr;
    QRadioButton* rbNormal = nullptr;
    QRadioButton* rbTAIR = nullptr;
    QCheckBox* chkLeerTAIR = nullptr;
    QCheckBox* chkTAIRNulo = nullptr;
    QCheckBox* chkBloquea5 = nullptr;

    QComboBox* cbImpresoras = nullptr;
    QLineEdit* EPuertoImp = nullptr;
    QCheckBox* chkImpMatricial = nullptr;
    QCheckBox* chkImprimirEtiqueta = nullptr;
    QCheckBox* chkTREnImpresos = nullptr;

protected:
    void FormShow() override;

private:
    // The pages, in order.
    void construyePersonales();
    void construyePrograma();
    void construyeImpresion();
    void SeleccionaImpresora();
    // BAplicarClick; false when an entry was refused with its message.
    bool aplica();
};

// Created on first use by the main menu (owner the application) and kept.
extern DRAVON_EXPORT QPointer<TFConfig> FConfig;
