// Unit improtacion: the rotation report ("Informe de Rotación"). For a range
// of months of the history, and the current month's lines when the current
// month lies in it, each article code gets the number of prescriptions in
// the range and in each of its last three months and the amount dispensed;
// the articles that reach a minimum number of prescriptions print, most
// prescribed first, with the template "Rotación".
#pragma once

#include "engine/MemTable.h"
#include "engine/Query.h"
#include "listings/quillo_export.h"
#include "platform/Form.h"
#include "report/DataSetSource.h"
#include "report/Report.h"

#include <QPointer>
#include <cstdint>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TRejilla;

class QUILLO_EXPORT TFImpRotacion : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFImpRotacion(nrv::TComponent* owner);
    ~TFImpRotacion() override;

    // Shows the dialog modally.
    virtual void Impreso();
    // Fills MT for the months MesIni to MesFin (yyyymm) in currency Moneda
    // (0 pesetas, 1 euros): one row per article code, sorted by
    // prescriptions (descending) and filtered to at least Unidades of them.
    // A failure shows "Error: " + its message and passes on.
    virtual void Acumula(std::int32_t Unidades, std::int32_t MesIni, std::int32_t MesFin, std::int8_t Moneda);

    // Reads the months, refuses a first month without data ("No existen
    // datos del mes ..."), then Acumula and the print dialog. A month text
    // that does not read raises EFormatoMes.
    void BImprimirClick();
    // The rows the designer previews: those of the last report, else those
    // of the range, minimum and currency the dialog opens with (no rows when
    // the first month has no data).
    void PreparaDiseno();
    // "MINIMO", "MESI", "MESF", "MES1" to "MES3", else VariablesInforme.
    void frReportGetValue(const QString& Nombre, nrv::report::Value& Valor);

    std::int32_t MesIni = 0;
    std::int32_t MesFin = 0;
    std::int32_t Mes1 = 0;
    std::int32_t Mes2 = 0;
    std::int32_t Mes3 = 0;

    // The history months holding lines of types below 100, with sMes.
    std::unique_ptr<eng::Query> Query;
    // The range's lines in the order of their prescriptions (PreparaConsulta).
    std::unique_ptr<eng::Query> QRecetas;
    // The report's rows: codigo, nombre, pvp, tpvp, Rec1, Rec2, Rec3, trecetas.
    eng::MemTable MT;
    nrv::report::Report frReport;

    TRejilla* DBGrid1 = nullptr;
    QLineEdit* EUnidades = nullptr;
    QLineEdit* EMesIni = nullptr;
    QLineEdit* EMesFin = nullptr;
    QComboBox* cbMoneda = nullptr;
    QWidget* Panel = nullptr;
    QPushButton* BImprimir = nullptr;
    QPushButton* BCancelar = nullptr;
    QLabel* LProgreso = nullptr;
    QProgressBar* ProgressBar = nullptr;

protected:
    void FormShow() override;
    void FormClose(nrv::TCloseAction& action) override;
    void FormKeyPress(QKeyEvent* event, bool& handled) override;

private:
    // The constructor's steps, in order.
    void construyeControles();
    void preparaInforme();
    // The range of the history's months and the settings' currency.
    void ValoresIniciales();
    void CreaCampos();
    // Sets QRecetas' statement and parameters for the range.
    void PreparaConsulta();
    // The history's lines of the range, and the current month's when it is in it.
    std::int64_t CuentaLineas();
    // Walks QRecetas into MT.
    void AcumulaLineas(std::int8_t Moneda);
    void MuestraProgreso(bool Progreso);

    int minimo_ = 0;
    std::unique_ptr<nrv::report::DataSetSource> frDBDataSet_;
};

extern QUILLO_EXPORT QPointer<TFImpRotacion> FImpRotacion;
// Creates FImpRotacion when it is not there yet.
QUILLO_EXPORT TFImpRotacion* CreaFImpRotacion();
