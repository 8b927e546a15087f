// Unit dlgdif: the differences dialog "Diferencias" of the college file
// comparison. Each difference is kept as a record: the grid is filled from
// its fields (a price such as "12,34" stays in one cell), and the listing
// prints each one as its text row ("10,1,3,1234568,No se encuentra").
#pragma once

#include "app/orbane_export.h"
#include "platform/Form.h"

#include <QPointer>
#include <QString>
#include <cstdint>
#include <vector>

class QPushButton;
class QTableWidget;

// One difference between a college file and the stored lines: the key of
// the file's line (all 0 for "Faltan recetas"), what differs, the stored
// value and the file's.
struct ORBANE_EXPORT TDiferencia {
    std::int32_t TipoReceta = 0;
    std::int32_t Paquete = 0;
    std::int32_t Orden = 0;
    std::int32_t Codigo = 0;
    QString Campo;   // "No se encuentra", "Distinto PVP", "T.A.I.R.", "Nº receta", "Faltan recetas"
    QString Datos;   // stored value
    QString Fichero; // the file's value

    // The row of the listing: the key, each part followed by ",", then the
    // field; for a value difference the label, the stored value and the
    // file's, separated by ",", but for the price, whose label in double
    // quotes is followed at once by the stored price ("Distinto PVP"12,34,12,35).
    QString Texto() const;
    bool operator==(const TDiferencia&) const = default;
};

class TDlgDiferencias : public nrv::TForm {
    Q_OBJECT
public:
    explicit TDlgDiferencias(nrv::TComponent* owner);

    // Set by the caller before showing: one grid row each.
    std::vector<TDiferencia> Diferencias;

    QTableWidget* SGDif = nullptr;
    QPushButton* BOk = nullptr;
    QPushButton* BImprimir = nullptr;

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    void BImprimirClick();
};

// Made on first use, kept to the end.
extern ORBANE_EXPORT QPointer<TDlgDiferencias> DlgDiferencias;
// Makes DlgDiferencias when it is not there yet.
TDlgDiferencias* CreaDlgDiferencias();
