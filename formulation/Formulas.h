// Units formulas / formulasss: the saved formula lists ("Formulas" on
// DatosFM.Formulas, "Formulas KDV" on DatosFM.FormulasSS), shown modally,
// with the composition of the current formula below. "Acepta" answers
// mrYes (a valuation window that opened the list then takes the current
// formula); "Valora" and "Imprimir" take it into the family's valuation
// window themselves.
#pragma once

#include "platform/Form.h"

#include <QPointer>

class QAction;
class QLabel;
class QMenuBar;
class QPushButton;
class TNavegador;
class TRejilla;

namespace eng {
class Query;
class Table;
} // namespace eng

namespace fm {

class TFValoraBase;

class TFFormulasBase : public nrv::TForm {
    Q_OBJECT
public:
    ~TFFormulasBase() override;

    TRejilla* RxDBGrid1 = nullptr; // formulas
    TRejilla* RxDBGrid3 = nullptr; // composition
    TNavegador* DBNavigator = nullptr;
    QPushButton* BAcepta = nullptr;
    QPushButton* BCancela = nullptr;
    QMenuBar* MainMenu = nullptr;
    QAction* Borra = nullptr;
    QAction* Valora = nullptr;
    QAction* Imprimir = nullptr;

    // Closes the composition query.
    void Cierra();
    void BorraExecute();
    void ValoraExecute();
    void ImprimirExecute();

protected:
    TFFormulasBase(nrv::TComponent* owner, bool ss);
    void FormCreate() override;
    void FormShow() override;
    void FormDestroy() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    eng::Table* Tabla() const;
    eng::Query* Composicion() const;
    // The family's valuation window, created when missing.
    virtual TFValoraBase* Valoracion() = 0;

private:
    // Valora; the valuation window it took the formula into.
    TFValoraBase* valora();
    bool ss_;
};

class TFFormulas : public TFFormulasBase {
    Q_OBJECT
public:
    explicit TFFormulas(nrv::TComponent* owner);

protected:
    TFValoraBase* Valoracion() override;
};

class TFFormulasSS : public TFFormulasBase {
    Q_OBJECT
public:
    explicit TFFormulasSS(nrv::TComponent* owner);

protected:
    TFValoraBase* Valoracion() override;
};

extern QPointer<TFFormulas> FFormulas;
extern QPointer<TFFormulasSS> FFormulasSS;

} // namespace fm
