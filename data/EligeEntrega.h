// Unit eligeentrega: asking for a delivery number ("Elegir entrega"). Only
// 1 and 2 are accepted (Entrega); other values show why and keep the dialog.
#pragma once

#include "data/dravon_export.h"
#include "platform/Form.h"

#include <QPointer>
#include <cstdint>

class QLineEdit;
class QPushButton;

class DRAVON_EXPORT TFPideEntrega : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFPideEntrega(nrv::TComponent* owner);

    std::int32_t Entrega = 0;
    QLineEdit* EEntrega = nullptr;
    QPushButton* BAceptar = nullptr;
    QPushButton* BCancelar = nullptr;

    void BAceptarClick();

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern DRAVON_EXPORT QPointer<TFPideEntrega> FPideEntrega;
