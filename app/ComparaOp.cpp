/*
 * Builds the modal "Comprueba recetas" dialog. It offers ten comparison checkboxes and a deviation
 * percentage field. Aceptar and Cancelar only set the modal result, so the caller reads the boxes
 * and Error() after ShowModal. The deviation text is parsed by Error and rewritten by SetError
 * each time editing of it finishes.
 */
#include "app/ComparaOp.h"

#include "platform/ClassRegistry.h"
#include "platform/FormKit.h"
#include "platform/Format.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

NRV_REGISTER_CLASS(TFComparaOp)

QPointer<TFComparaOp> FComparaOp;

TFComparaOp::TFComparaOp(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FComparaOp"));
    SetCaption(QStringLiteral("Comprueba recetas"));
    // Together with SetFixedSize on the layout, this keeps the dialog at its laid-out size.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    QGroupBox* grupo = construyeOpciones();

    BAcepta = nrv::crea<QPushButton>("BAcepta", QStringLiteral("&Aceptar"), this);
    BAcepta->setDefault(true);
    BCancela = nrv::crea<QPushButton>("BCancela", QStringLiteral("&Cancelar"), this);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(BAcepta);
    botones->addWidget(BCancela);
    auto* l = new QVBoxLayout(this);
    l->addWidget(grupo);
    l->addLayout(botones);
    l->setSizeConstraint(QLayout::SetFixedSize);

    connect(BAcepta, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrOk); });
    connect(BCancela, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrCancel); });
    // Reformats whatever was typed; text that cannot be parsed becomes 0.
    connect(EError, &QLineEdit::editingFinished, this, [this] { SetError(Error()); });
}

// The checks to compare and the deviation allowed.
QGroupBox* TFComparaOp::construyeOpciones()
{
    auto* grupo = new QGroupBox(QStringLiteral("Opciones de comparación"), this);
    auto* g = new QGridLayout(grupo);
    struct Caja {
        // A reference, so assigning c.caja stores the new checkbox in the member itself.
        QCheckBox*& caja;
        const char* nombre;
        const char* texto;
    };
    const Caja cajas[] = {
        {chkPrecinto, "chkPrecinto", "Precinto"},
        {chkPVP, "chkPVP", "PVP"},
        {chkAport, "chkAport", "Aportación"},
        {chkEnvases, "chkEnvases", "Envases"},
        {chkSinCorrespR, "chkSinCorrespR", "Recetas sin correspondencia"},
        {chkNofacturadoR, "chkNofacturadoR", "Recetas no facturadas"},
        {chkDistNum, "chkDistNum", "Paquetes distinta numeración"},
        {chkSinCorrespP, "chkSinCorrespP", "Paquetes sin correspondencia"},
        {chkNoFacturadoP, "chkNoFacturadoP", "Paquetes no facturados"},
        {chkMismoTR, "chkMismoTR", "Forzar mismo Tipo Receta"},
    };
    // The line items in the first column, the prescriptions and bundles in
    // the second; the deviation under both.
    int fila = 0;
    for (const Caja& c : cajas) {
        c.caja = nrv::crea<QCheckBox>(c.nombre, QString::fromUtf8(c.texto), grupo);
        // The first four boxes go in rows 0–3 of column 0. The other six go in rows 0–5 of column
        // 1; for example, fila 6 lands at row 2, column 1.
        g->addWidget(c.caja, fila < 4 ? fila : fila - 4, fila < 4 ? 0 : 1);
        ++fila;
    }
    // After the loop this is 6, one past the deepest column, so the deviation row spans both
    // columns below them.
    const int debajo = g->rowCount();
    auto* etiqueta = new QLabel(QStringLiteral("Porcentaje desviación"), grupo);
    EError = nrv::crea<QLineEdit>("EError", grupo);
    EError->setAlignment(Qt::AlignRight);
    // Wide enough for "000.000,00", plus 12 pixels of padding.
    EError->setMaximumWidth(EError->fontMetrics().horizontalAdvance(QStringLiteral("000.000,00")) + 12);
    etiqueta->setBuddy(EError);
    auto* error = new QHBoxLayout;
    error->addWidget(etiqueta);
    error->addWidget(EError);
    error->addStretch();
    g->addLayout(error, debajo, 0, 1, 2);
    SetError(0);
    return grupo;
}

double TFComparaOp::Error() const
{
    double v = 0;
    // Dots are removed before parsing, and a failed parse gives 0 rather than an error.
    return nrv::TryStrToFloat(EError->text().remove(QLatin1Char('.')), v) ? v : 0;
}

void TFComparaOp::SetError(double value)
{
    EError->setText(nrv::FormatFloat(QStringLiteral(",0.##"), value));
}
