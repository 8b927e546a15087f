// Units impval / impvalss: the printout of a valued formula. The user types
// the prescription's particulars and prints the template "Valoración"
// (TFImpVal) or "ValoraciónSS" (TFImpValSS) through the print dialog, with
// the working composition (DatosFM.MForCom / MForComSS) as the report's
// rows "frDBMForCom". The formula record stays the caller's.
#pragma once

#include "formulation/Registros.h"

#include "platform/Form.h"
#include "report/Report.h"

#include <QPointer>
#include <memory>

class QDateEdit;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace nrv::report {
class DataSetSource;
}

namespace fm {

class TFImpValBase : public nrv::TForm {
    Q_OBJECT
public:
    ~TFImpValBase() override;

    QLineEdit* EDoctor = nullptr;
    QLineEdit* EFarmaceutico = nullptr;
    QLineEdit* EPaciente = nullptr;
    QLineEdit* ELibroRec = nullptr;
    QLineEdit* ENLote = nullptr;
    QDateEdit* DEFElab = nullptr;
    QDateEdit* DEFCad = nullptr;
    QLineEdit* EViaAdmin = nullptr;
    QLineEdit* EConservacion = nullptr;
    QLineEdit* EObservaciones = nullptr;
    QPushButton* BImprimir = nullptr;
    QPushButton* Button2 = nullptr; // "Cancela"

    nrv::report::Report frReport;

    // "Imprimir": the template through the print dialog.
    void BImprimirClick();
    // frReport with the family's composition lines bound as "frDBMForCom"
    // (when the data module is there).
    nrv::report::Report& Informe();
    // The report's variables (names in any case); other names go to the
    // common report variables.
    void frReportGetValue(const QString& Nombre, nrv::report::Value& Valor);

protected:
    TFImpValBase(nrv::TComponent* owner, bool ss);
    // Shows the form without waiting; until it closes, no other window of
    // the application takes keys or clicks.
    void Muestra();
    // The family's own variables of the record; false for another name.
    virtual bool VariableFormula(const QString& nombre, nrv::report::Value& valor) const = 0;
    QGridLayout* Rejilla() const { return rejilla_; }

private:
    bool ss_;
    QGridLayout* rejilla_ = nullptr;
    std::unique_ptr<nrv::report::DataSetSource> filas_;
};

class TFImpVal : public TFImpValBase {
    Q_OBJECT
public:
    explicit TFImpVal(nrv::TComponent* owner);
    void Imprimir(const TFormula& formula);

protected:
    bool VariableFormula(const QString& nombre, nrv::report::Value& valor) const override;

private:
    const TFormula* formula_ = nullptr;
};

class TFImpValSS : public TFImpValBase {
    Q_OBJECT
public:
    explicit TFImpValSS(nrv::TComponent* owner);
    void Imprimir(const TFormulaSS& formula);

    QRadioButton* RBKDV = nullptr;
    QRadioButton* RBmuface = nullptr;

protected:
    bool VariableFormula(const QString& nombre, nrv::report::Value& valor) const override;

private:
    const TFormulaSS* formula_ = nullptr;
};

// The pharmaceutical form printed for a fee group letter of the second
// family ("G": "Cápsulas"); empty for a letter outside the table.
QString FormaFarmaceutica(const QString& letra);

extern QPointer<TFImpVal> FImpVal;
extern QPointer<TFImpValSS> FImpValSS;

} // namespace fm
