/*
 * A dialog that prints the current month's prescription lines whose type lies in a range of
 * mutual-insurer types, using the template "Mutuas". An event filter checks each type field as the
 * focus leaves it and calls Sale, which either accepts the value and shows its name or restores
 * the last accepted value. The types table is opened on show only if it was closed, and
 * TipoRecAbierta limits the close in FormClose or TerminaDiseno to that case. Printing and the
 * designer both go through FiltraRecetas, which reopens the lazily made Recetas table with a range
 * filter.
 */
#include "listings/ImpMutuas.h"

#include "data/Datos.h"
#include "data/Espera.h"
#include "listings/ImpTiras.h"
#include "listings/Impresora.h"
#include "listings/Listados.h"
#include "platform/Dialogs.h"

#include <QFocusEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFImprimeMutuas> FImprimeMutuas;

TFImprimeMutuas* CreaFImprimeMutuas()
{
    // CreaFormulario hands back the form held in FImprimeMutuas; the QPointer becomes null again
    // when the form is destroyed.
    return CreaFormulario(FImprimeMutuas);
}

TFImprimeMutuas::TFImprimeMutuas(nrv::TComponent* owner) : TForm(owner)
{
    SetName(QStringLiteral("FImprimeMutuas"));
    SetCaption(QStringLiteral("Listado de Recetas de Mutuas"));
    setWindowFlags(Qt::Dialog);
    SetPosition(nrv::TPosition::poScreenCenter);
    SetKeyPreview(true);

    ERecIni = TFImprimeTiras::CampoNumero(this, QStringLiteral("ERecIni"));
    MutuaIni = TFImprimeTiras::CampoNombre(this, QStringLiteral("MutuaIni"));
    ERecFin = TFImprimeTiras::CampoNumero(this, QStringLiteral("ERecFin"));
    MutuaFin = TFImprimeTiras::CampoNombre(this, QStringLiteral("MutuaFin"));
    // Only the two type fields are watched, because their focus-out events drive the validation in
    // eventFilter.
    ERecIni->installEventFilter(this);
    ERecFin->installEventFilter(this);
    auto* g = new QGridLayout();
    g->addWidget(new QLabel(QStringLiteral("Mutua Inicial"), this), 0, 0);
    g->addWidget(ERecIni, 0, 1);
    g->addWidget(MutuaIni, 0, 2);
    g->addWidget(new QLabel(QStringLiteral("Mutua Final"), this), 1, 0);
    g->addWidget(ERecFin, 1, 1);
    g->addWidget(MutuaFin, 1, 2);
    g->setColumnStretch(2, 1);

    SBImprimir = new QPushButton(QStringLiteral("&Imprimir"), this);
    SBImprimir->setObjectName(QStringLiteral("SBImprimir"));
    QFont negrita = SBImprimir->font();
    negrita.setBold(true);
    SBImprimir->setFont(negrita);
    SBCancelar = new QPushButton(QStringLiteral("&Salir"), this);
    SBCancelar->setObjectName(QStringLiteral("SBCancelar"));
    auto* b = new QHBoxLayout();
    b->addStretch(1);
    b->addWidget(SBImprimir);
    b->addWidget(SBCancelar);
    auto* root = new QVBoxLayout(this);
    root->addLayout(g);
    root->addLayout(b);

    nrv::conecta(SBImprimir, &QPushButton::clicked, this, &TFImprimeMutuas::SBImprimirClick);
    // Salir only ends the modal dialog with mrCancel and prints nothing.
    connect(SBCancelar, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrCancel); });
    // The report's value requests go to the common variables alone.
    frReport.setOnGetValue([](const QString& n, nrv::report::Value& v) { VariablesInforme(n, v); });
    // Template calls such as NOMBRETIPORECETA(t) come back through frReportUserFunction.
    frReport.setOnUserFunction(
        [this](const QString& n, const QStringList& p, nrv::report::Value& r) { frReportUserFunction(n, p, r); });
}

TFImprimeMutuas::~TFImprimeMutuas() = default;

eng::Table& TFImprimeMutuas::Recetas()
{
    // The table, its report source and that source's registration are made together once, so
    // frDBRecetas in the template always refers to this table.
    if (!recetas_) {
        if (!Datos)
            throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
        recetas_ = std::make_unique<eng::Table>(Datos->BaseDeDatos, QStringLiteral("recetas"));
        frDBRecetas_ = std::make_unique<nrv::report::DataSetSource>(*recetas_);
        frReport.setDataSource(QStringLiteral("frDBRecetas"), frDBRecetas_.get());
    }
    return *recetas_;
}

void TFImprimeMutuas::AbreTipos()
{
    // The flag is true only when this form opens the table itself; a table that was already open
    // stays as the caller left it.
    TipoRecAbierta = Datos && !Datos->TipoRec.active();
    if (TipoRecAbierta)
        Datos->TipoRec.open();
}

void TFImprimeMutuas::FormShow()
{
    AbreTipos();
    ERecIni->setFocus();
    // The accepted values start as whatever the callers put in the fields, so a first refused edit
    // puts that value back.
    MutuaIniValida = TFImprimeTiras::Valor(ERecIni);
    MutuaFinValida = TFImprimeTiras::Valor(ERecFin);
    if (Datos) {
        MutuaIni->setText(Datos->NombreTReceta(MutuaIniValida));
        MutuaFin->setText(Datos->NombreTReceta(MutuaFinValida));
    }
}

void TFImprimeMutuas::FormClose(nrv::TCloseAction&)
{
    CierraTipos();
}

void TFImprimeMutuas::CierraTipos()
{
    if (Datos && TipoRecAbierta)
        Datos->TipoRec.close();
}

bool TFImprimeMutuas::Sale(QLineEdit* Tipo, QLineEdit* Nombre, std::int32_t& Valida)
{
    const std::int32_t valor = TFImprimeTiras::Valor(Tipo);
    // Example: typing 105 is refused because 105 < 110, and the field gets back the last accepted
    // value, say 120.
    if (valor < PrimeraMutua) {
        // saliendo_ stays set while the message box is up, so the focus loss that the box causes
        // does not run the check a second time.
        saliendo_ = true;
        nrv::MessageBox(QStringLiteral("El valor no corresponde a una Mutua"), QStringLiteral("Error T. Receta"),
                        nrv::MB_OK | nrv::MB_ICONSTOP);
        saliendo_ = false;
        TFImprimeTiras::PonValor(Tipo, Valida);
        Tipo->setFocus();
        return false;
    }
    if (Datos)
        Nombre->setText(Datos->NombreTReceta(valor));
    Valida = valor;
    return true;
}

void TFImprimeMutuas::ERecIniExit()
{
    Sale(ERecIni, MutuaIni, MutuaIniValida);
}

void TFImprimeMutuas::ERecFinExit()
{
    Sale(ERecFin, MutuaFin, MutuaFinValida);
}

bool TFImprimeMutuas::eventFilter(QObject* watched, QEvent* event)
{
    // A field is left when the focus moves to another control of the form,
    // not when the window itself loses it (a message box over it).
    if (event->type() == QEvent::FocusOut && !saliendo_ && (watched == ERecIni || watched == ERecFin)) {
        // Focus lost to another window or to a popup is not a real exit from the field, so no
        // check runs.
        const Qt::FocusReason r = static_cast<QFocusEvent*>(event)->reason();
        if (r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason)
            nrv::RunGuarded([this, watched] { watched == ERecIni ? ERecIniExit() : ERecFinExit(); });
    }
    // The event is never consumed here; the base filter still decides what happens to it.
    return TForm::eventFilter(watched, event);
}

void TFImprimeMutuas::FormKeyPress(QKeyEvent* event, bool& handled)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return;
    QWidget* f = focusWidget();
    if (f == ERecIni)
        ERecFin->setFocus();
    else if (f == ERecFin)
        SBImprimir->setFocus();
    else
        return;
    // handled is set only when the focus moved, so Return on the buttons keeps its usual effect.
    handled = true;
}

void TFImprimeMutuas::SBImprimirClick()
{
    // Leaving the field being edited validates it first.
    ERecIni->setFocus();
    // The button stays disabled while the print runs, and pending events are processed before the
    // table is used.
    SBImprimir->setEnabled(false);
    ProcesaMensajes();
    eng::Table& t = Recetas();
    // The normal path and the exception path both close the table and re-enable the button; an
    // exception is then rethrown.
    auto fin = [&] {
        t.close();
        SBImprimir->setEnabled(true);
    };
    try {
        FiltraRecetas();
        CreaFImpresora()->Imprimir(QStringLiteral("Mutuas"), frReport);
    } catch (...) {
        fin();
        throw;
    }
    fin();
}

void TFImprimeMutuas::FiltraRecetas()
{
    eng::Table& t = Recetas();
    // The table is closed before the filter changes and opened again afterwards, so the new range
    // takes effect. Example: fields 110 and 150 give (TipoReceta>= 110) and (TipoReceta<= 150).
    t.close();
    // The numbers of the fields, not their texts (which show thousands).
    t.setFilter(QStringLiteral("(TipoReceta>= %1) and (TipoReceta<= %2)")
                    .arg(TFImprimeTiras::Valor(ERecIni))
                    .arg(TFImprimeTiras::Valor(ERecFin)));
    t.setFiltered(true);
    t.open();
}

void TFImprimeMutuas::PreparaDiseno()
{
    if (!Datos)
        throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
    AbreTipos();
    // If either field is below 110, both are replaced, so the designer always previews a mutual
    // range.
    if (TFImprimeTiras::Valor(ERecIni) < PrimeraMutua || TFImprimeTiras::Valor(ERecFin) < PrimeraMutua) {
        std::int32_t primera = 0, ultima = 0;
        Datos->MutuaPrimeraUltima(primera, ultima);
        TFImprimeTiras::PonValor(ERecIni, primera);
        TFImprimeTiras::PonValor(ERecFin, ultima);
    }
    FiltraRecetas();
}

void TFImprimeMutuas::TerminaDiseno()
{
    // recetas_ can still be absent here, and it is not created just to be closed.
    if (recetas_)
        recetas_->close();
    CierraTipos();
}

void TFImprimeMutuas::frReportUserFunction(const QString& Nombre, const QStringList& Params,
                                           nrv::report::Value& Resultado)
{
    // The name is compared in upper case, so the template may write it in any case; for any other
    // name Resultado is left untouched.
    if (Nombre.toUpper() == QLatin1String("NOMBRETIPORECETA"))
        Resultado = TextoNombreTipoReceta(frReport, Params.value(0));
}
