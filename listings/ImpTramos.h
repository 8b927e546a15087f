// Unit imptramos: the price-bracket report ("Informe por Tramos"). The
// history's lines of a range of months are counted by unit-price bracket:
// units, sum of unit prices and patient's contributions per bracket. The
// brackets are edited in the dialog's grid and kept in DirDatos + "nrv.ini",
// section "Datos", key "Tramos" (a comma list, Inicial and Final of each
// bracket in turn). The totals go through the scratch table "tramos.db" of
// the data folder, made for each report and deleted after it.
#pragma once

#include "engine/Table.h"
#include "listings/quillo_export.h"
#include "platform/Currency.h"
#include "platform/Form.h"
#include "report/DataSetSource.h"
#include "report/Report.h"

#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

class QUILLO_EXPORT TFImpTramos : public nrv::TForm {
    Q_OBJECT
public:
    // The brackets when "nrv.ini" has none.
    static const QString TramosIniciales;

    explicit TFImpTramos(nrv::TComponent* owner);
    ~TFImpTramos() override;

    // The brackets of the grid row by row, Inicial then Final (cells as
    // they are), and putting them back (at least five rows; a short list
    // leaves the last cells empty).
    QStringList Tramos() const;
    void PonTramos(const QStringList& Valores);

    // Checks every row: both cells read as amounts ("Error de conversión"),
    // Final not below Inicial ("El tramo de la línea n no es correcto"), and
    // Inicial not below the previous Final ("... se solapa con el
    // anterior"); the first failure shows its message and gives false.
    virtual bool CompruebaTramos();
    // Makes "tramos.db" afresh (a table of that name is replaced) with its
    // five fields; Tramos is closed.
    virtual void CreaDatos();
    // Fills "tramos.db" with one row per bracket of the grid and the totals
    // of the history's lines of months MesIni to MesFin in currency Moneda
    // (0 pesetas, 1 euros); each line goes to the first bracket holding its
    // unit price. No line in the range: "No hay datos en este intervalo"
    // and false. Tramos is closed afterwards.
    virtual bool CalculaImpreso(std::int32_t MesIni, std::int32_t MesFin, std::int8_t Moneda);
    // Deletes "tramos.db"; nothing when it is not there.
    void BorraDatos();
    // Fills "tramos.db" for the designer's preview: the checked brackets
    // with the totals of the dialog's months and currency (those it opens
    // with when it was not shown yet), without the message of an empty
    // range; bad brackets leave the table empty. BorraDatos undoes it.
    void PreparaDiseno();

    // Checks, totals and prints "Tramos"; the scratch table is deleted in
    // every case. A month text that does not read raises EFormatoMes.
    void BImprimirClick();
    void BAnadirClick();
    void BBorrarClick();
    // "MESI", "MESF", "MONEDA" (the currency chosen here), else VariablesInforme.
    void frReportGetValue(const QString& Nombre, nrv::report::Value& Valor);

    std::int32_t MesIni = 0;
    std::int32_t MesFin = 0;

    // "tramos.db" on the data module's database; made on first use.
    eng::Table& Tabla();
    nrv::report::Report frReport;

    QTableWidget* StringGrid = nullptr;
    QLineEdit* EMesIni = nullptr;
    QLineEdit* EMesFin = nullptr;
    QComboBox* cbMoneda = nullptr;
    QPushButton* BAnadir = nullptr;
    QPushButton* BBorrar = nullptr;
    QPushButton* BImprimir = nullptr;
    QPushButton* BCancelar = nullptr;

protected:
    void FormCreate() override;
    void FormDestroy() override;
    void FormShow() override;
    void FormKeyPress(QKeyEvent* event, bool& handled) override;

private:
    // The constructor's steps, in order.
    void colocaControles();
    // The history's first and last months and the settings' currency.
    void ValoresIniciales();
    // CalculaImpreso without its message; true when the range had lines.
    bool Totaliza(std::int32_t MesIni, std::int32_t MesFin, std::int8_t Moneda);
    QString Celda(int Fila, int Columna) const;
    // The amount in a cell; false when it does not read.
    bool Importe(int Fila, int Columna, nrv::Currency& Valor) const;

    std::unique_ptr<eng::Table> tramos_;
    std::unique_ptr<nrv::report::DataSetSource> frDBTramos_;
};

extern QUILLO_EXPORT QPointer<TFImpTramos> FImpTramos;
// Creates FImpTramos when it is not there yet.
QUILLO_EXPORT TFImpTramos* CreaFImpTramos();
