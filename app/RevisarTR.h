// Unit revisartr: the billed summary by prescription type ("Revisión de
// Tipos de Receta"). One row per type of the current month with its lines,
// prices and contributions, for every line or for one delivery, and the
// month's totals; a prescription of the multiple types (110 and above)
// counts once whatever its number of lines. The rows go to the clipboard as
// tab-separated text and print through the template "Facturado".
//
// Shown modally by the main menu; every showing starts on all deliveries.
#pragma once

#include "app/orbane_export.h"
#include "engine/MemTable.h"
#include "platform/Form.h"
#include "report/DataSetSource.h"
#include "report/Report.h"

#include <QPointer>
#include <cstdint>

class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QVBoxLayout;
class TRejilla;

class ORBANE_EXPORT TFRevisarTR : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFRevisarTR(nrv::TComponent* owner);
    ~TFRevisarTR() override;

    // Recomputes the totals and the rows for EntregaElegida (0: every line).
    void Muestra();
    // Asks for a delivery: 0..2 shows it; a number outside says so and
    // keeps the view; any other text goes back to every line.
    void MElegirEntregaClick();
    // The rows as tab-separated text on the clipboard.
    void MCopiarClick();
    // The text MCopiarClick places: a header line, then one line per row,
    // every line ending in CR LF.
    QString TextoCopia();
    void MImprimirClick();
    // The designer previews "Facturado" on the rows shown; hidden, on those
    // of every line (TerminaDiseno closes them again).
    void PreparaDiseno();
    void TerminaDiseno();

    std::int32_t EntregaElegida = 0;
    // The rows shown: TipoReceta, Nombre, Recetas, TotalPVP,
    // TotalAportacion, TotalAportacionC, Liquido.
    eng::MemTable MTable;
    nrv::report::Report frReport;

    TRejilla* DBGrid1 = nullptr;
    QLineEdit* CERecetas = nullptr;
    QLineEdit* CEPVP = nullptr;
    QLineEdit* CEAportacion = nullptr;
    QLineEdit* CEAportacionC = nullptr;
    QLineEdit* CELiquido = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* LEntrega = nullptr;
    QLineEdit* EEntrega = nullptr;
    QPushButton* BAceptar = nullptr;
    QMenuBar* Menu = nullptr;
    QAction* Copiar = nullptr;
    QAction* MElegirEntrega = nullptr;
    QAction* MImprimir = nullptr;
    QAction* Salir1 = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* MCopiar = nullptr;

protected:
    void FormShow() override;
    void FormHide() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The constructor's steps, in order.
    void construyeMenus(QVBoxLayout* raiz);
    void construyeRejilla(QVBoxLayout* raiz);
    void construyeCifras(QVBoxLayout* raiz);
    void construyePie(QVBoxLayout* raiz);
    nrv::report::DataSetSource frDBPaquetes_;
};

extern ORBANE_EXPORT QPointer<TFRevisarTR> FRevisarTR;
