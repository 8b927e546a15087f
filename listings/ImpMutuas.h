// Unit impmutuas: the mutual-insurer listing ("Listado de Recetas de
// Mutuas"). The current month's lines of a range of mutual-insurer types
// (110 on, no upper bound) print with the template "Mutuas". The callers set
// ERecIni and ERecFin and show the dialog modally.
#pragma once

#include "engine/Table.h"
#include "listings/quillo_export.h"
#include "platform/Form.h"
#include "report/DataSetSource.h"
#include "report/Report.h"

#include <QPointer>
#include <cstdint>
#include <memory>

class QLineEdit;
class QPushButton;

class QUILLO_EXPORT TFImprimeMutuas : public nrv::TForm {
    Q_OBJECT
public:
    // The first mutual-insurer type.
    static constexpr std::int32_t PrimeraMutua = 110;

    explicit TFImprimeMutuas(nrv::TComponent* owner);
    ~TFImprimeMutuas() override;

    // Leaving a type field: a value below 110 shows "El valor no
    // corresponde a una Mutua", puts the last accepted value back and keeps
    // the focus there; another value is accepted and its name shown.
    void ERecIniExit();
    void ERecFinExit();
    // Filters Recetas to the types of the two fields and prints "Mutuas";
    // Recetas is closed and the button enabled again in every case.
    void SBImprimirClick();
    // The designer previews the lines of the fields' types (the first and
    // last mutual types of the types table when the fields hold none), with
    // the types table open; TerminaDiseno closes what it opened.
    void PreparaDiseno();
    void TerminaDiseno();
    // NOMBRETIPORECETA(t): the name of type t, quoted.
    void frReportUserFunction(const QString& Nombre, const QStringList& Params, nrv::report::Value& Resultado);

    // The current month's prescriptions table ("recetas") on the data
    // module's database; made on first use.
    eng::Table& Recetas();
    nrv::report::Report frReport;

    bool TipoRecAbierta = false;
    std::int32_t MutuaIniValida = 0;
    std::int32_t MutuaFinValida = 0;

    QLineEdit* ERecIni = nullptr;
    QLineEdit* MutuaIni = nullptr;
    QLineEdit* ERecFin = nullptr;
    QLineEdit* MutuaFin = nullptr;
    QPushButton* SBImprimir = nullptr;
    QPushButton* SBCancelar = nullptr;

protected:
    void FormShow() override;
    void FormClose(nrv::TCloseAction& action) override;
    void FormKeyPress(QKeyEvent* event, bool& handled) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AbreTipos();
    void CierraTipos();
    // Recetas opened on the types of the two fields.
    void FiltraRecetas();
    // The exit test of one field; false when it refused the value.
    bool Sale(QLineEdit* Tipo, QLineEdit* Nombre, std::int32_t& Valida);

    bool saliendo_ = false;
    std::unique_ptr<eng::Table> recetas_;
    std::unique_ptr<nrv::report::DataSetSource> frDBRecetas_;
};

extern QUILLO_EXPORT QPointer<TFImprimeMutuas> FImprimeMutuas;
// Creates FImprimeMutuas when it is not there yet.
QUILLO_EXPORT TFImprimeMutuas* CreaFImprimeMutuas();
