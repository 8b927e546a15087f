// Units eligecomponente / eligecomponentess: the choosers from which the
// valuation windows pick what to add to a formula. TFEligeComponente lists
// DatosFM.QForCom (catalogue components and saved formulas, by name);
// TFEligeComponenteSS lists DatosFM.QKDVForCom (second-family components).
// Busca positions the list before the window is shown modally; "Acepta" or
// Enter in the grid answers mrYes (take the current row), "Cancela" or Esc
// mrCancel. The list stays open after closing.
#pragma once

#include "platform/Form.h"

#include <QPointer>

class QAction;
class QMenuBar;
class QPushButton;
class TNavegador;
class TRejilla;

namespace eng {
class Query;
}

namespace fm {

class TFEligeBase : public nrv::TForm {
    Q_OBJECT
public:
    // Opens the list when closed and goes to the first row whose Nombre
    // begins with texto, case ignored; false (position kept) when none.
    bool Busca(const QString& texto);

    TRejilla* RxDBGrid = nullptr;
    TNavegador* DBNavigator = nullptr;
    QPushButton* BAcepta = nullptr;
    QPushButton* BCancela = nullptr;
    QMenuBar* MainMenu = nullptr;
    QAction* MImprimir = nullptr;

protected:
    TFEligeBase(nrv::TComponent* owner, bool ss);
    void FormCreate() override;
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The list (null before the data module connects).
    eng::Query* Lista() const;

private:
    bool ss_;
};

class TFEligeComponente : public TFEligeBase {
    Q_OBJECT
public:
    explicit TFEligeComponente(nrv::TComponent* owner);
};

class TFEligeComponenteSS : public TFEligeBase {
    Q_OBJECT
public:
    explicit TFEligeComponenteSS(nrv::TComponent* owner);
};

extern QPointer<TFEligeComponente> FEligeComponente;
extern QPointer<TFEligeComponenteSS> FEligeComponenteSS;

} // namespace fm
