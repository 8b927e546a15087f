// Unit imptiras: the strip printing dialog. It asks for a delivery (0 = all)
// and ranges of prescription types and bundles (0 = no bound) and prints
// them on the matrix printer (the strip file) when the settings say so,
// else through the strip templates of the listings form.
#pragma once

#include "listings/Listados.h"
#include "listings/quillo_export.h"
#include "platform/Form.h"

#include <QPointer>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

class QUILLO_EXPORT TFImprimeTiras : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFImprimeTiras(nrv::TComponent* owner);

    // The number in a numeric field (0 when it holds none) and setting it.
    static std::int32_t Valor(const QLineEdit* edit);
    static void PonValor(QLineEdit* edit, std::int32_t valor);
    // A numeric field of the type fields' width, and the read-only field
    // beside it that shows a whole type name.
    static QLineEdit* CampoNumero(QWidget* parent, const QString& name);
    static QLineEdit* CampoNombre(QWidget* parent, const QString& name);

    // Prints with the values of the fields; the dialog stays open. Errors
    // pass on after the cursor and the button are restored.
    void SBImprimirClick();

    TTIpoTiras TipoTiras = ttNormal;
    bool TipoRecAbierta = false;

    QLineEdit* EEntrega = nullptr;
    QLineEdit* ERecIni = nullptr;
    QLineEdit* TRecetaIni = nullptr;
    QLineEdit* ERecFin = nullptr;
    QLineEdit* TRecetaFin = nullptr;
    QLineEdit* EGrupIni = nullptr;
    QLineEdit* EGrupFin = nullptr;
    QPushButton* SBImprimir = nullptr;
    QPushButton* SBCancelar = nullptr;

protected:
    void FormShow() override;
    void FormClose(nrv::TCloseAction& action) override;
    void FormKeyPress(QKeyEvent* event, bool& handled) override;

private:
    void ActualizaNombre(QLineEdit* tipo, QLineEdit* nombre);
};

extern QUILLO_EXPORT QPointer<TFImprimeTiras> FImprimeTiras;
// Creates FImprimeTiras when it is not there yet.
QUILLO_EXPORT TFImprimeTiras* CreaFImprimeTiras();
