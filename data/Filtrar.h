// Unit filtrar: search conditions for prescription lines ("Localizar
// Recetas"). BBuscar builds Filtro, a filter text for Recetas: the non-zero
// numbers and the typed prescription number (one quoted literal), joined
// with " and "; empty when nothing was given.
#pragma once

#include "data/dravon_export.h"
#include "engine/FieldValue.h"
#include "platform/Form.h"

#include <QPointer>

class QLineEdit;
class QPushButton;

// One condition of a filter: the field equals the value.
struct TCondicionFiltro {
    QString Campo;
    eng::Value Valor;
};

class DRAVON_EXPORT TFFiltrar : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFFiltrar(nrv::TComponent* owner);

    QString Filtro;
    // The conditions of Filtro, in its order, for queries that bind them.
    QList<TCondicionFiltro> Condiciones;
    QLineEdit* ETR = nullptr;
    QLineEdit* EPaquete = nullptr;
    QLineEdit* ECodigo = nullptr;
    QLineEdit* EEntrega = nullptr;
    QLineEdit* ENumReceta = nullptr;
    QPushButton* BBuscar = nullptr;
    QPushButton* BSalir = nullptr;

    // Builds Filtro from the edits.
    void BBuscarClick();
    // The whole number an edit holds (thousands points allowed; 0 when empty).
    static int Valor(const QLineEdit* e);

protected:
    void FormShow() override;
    void FormClose(nrv::TCloseAction& action) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern DRAVON_EXPORT QPointer<TFFiltrar> FFiltrar;
