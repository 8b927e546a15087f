// Unit eligemes: choosing a month of the history ("Historico de Meses").
// Mes follows the grid's current row (the oldest month on opening; kept when
// the history is empty); "&Mes Actual" gives 0, the current month.
#pragma once

#include "data/dravon_export.h"
#include "platform/Form.h"

#include <QPointer>
#include <cstdint>
#include <memory>

class QPushButton;
class TRejilla;
namespace eng {
class Query;
}

class DRAVON_EXPORT TFEligeMes : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFEligeMes(nrv::TComponent* owner);
    ~TFEligeMes() override;

    std::int32_t Mes = 0;
    std::unique_ptr<eng::Query> Query; // "SELECT Mes FROM RecetasH GROUP BY Mes", with sMes
    TRejilla* DBGrid = nullptr;
    QPushButton* BMesActual = nullptr;
    QPushButton* BAceptar = nullptr;
    QPushButton* BSalir = nullptr;

protected:
    void FormShow() override;
    void FormClose(nrv::TCloseAction& action) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern DRAVON_EXPORT QPointer<TFEligeMes> FEligeMes;
