// Unit sustituir: the substitution dialog.
#include "app/Sustituir.h"

#include "app/Procesos.h"
#include "data/Datos.h"
#include "data/Estructuras.h"
#include "engine/Table.h"
#include "platform/Application.h"
#include "platform/Foco.h"
#include "platform/FormKit.h"
#include "platform/Format.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace campos;

// Holds the dialog while it exists; QPointer becomes null once it is destroyed.
QPointer<TFSustituir> FSustituir;

namespace {

// Thousands separators and no decimals, for the units and the PVP.
const QString kFormato = QStringLiteral(",0.");

// Wide enough for the given number of zeros plus a 16-pixel margin; numbers are right-aligned.
QLineEdit* Edit(QWidget* parent, const char* nombre, int caracteres, bool numero = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(nombre));
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(caracteres, u'0')) + 16);
    if (numero)
        e->setAlignment(Qt::AlignRight);
    return e;
}

} // namespace

TFSustituir::TFSustituir(nrv::TComponent* owner) : TForm(owner)
{
    SetName(QStringLiteral("FSustituir"));
    SetCaption(QStringLiteral("Sustitución de recetas"));
    // A fixed-size dialog with only a title bar.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetPosition(nrv::TPosition::poScreenCenter);
    // With key preview on, FormKeyPress sees keys before the focused edit does, so it can swallow
    // them.
    SetKeyPreview(true);

    ECodigo = Edit(this, "ECodigo", 13);
    EEnvases = Edit(this, "EEnvases", 4, true);
    // Only Acepta writes the units, from what reading the code returns.
    EEnvases->setReadOnly(true);
    EEnvases->setFocusPolicy(Qt::NoFocus);
    EPVP = Edit(this, "EPVP", 8, true);
    ETsi = Edit(this, "ETsi", 7);
    EReceta = Edit(this, "EReceta", 20);

    auto* raiz = new QVBoxLayout(this);
    auto* g = new QGridLayout();
    const std::pair<const char*, QLineEdit*> filas[] = {
        {"Código:", ECodigo}, {"Envases:", EEnvases}, {"PVP:", EPVP}, {"TSI:", ETsi}, {"Nº Receta:", EReceta}};
    int fila = 0;
    for (const auto& [texto, edit] : filas) {
        auto* l = new QLabel(QString::fromUtf8(texto), this);
        l->setBuddy(edit);
        g->addWidget(l, fila, 0);
        g->addWidget(edit, fila, 1, Qt::AlignLeft);
        ++fila;
    }
    raiz->addLayout(g);

    BAceptar = nrv::crea<QPushButton>("BAceptar", QStringLiteral("&Aceptar"), this);
    QFont negrita = BAceptar->font();
    negrita.setBold(true);
    BAceptar->setFont(negrita);
    SBCancelar = nrv::crea<QPushButton>("SBCancelar", QStringLiteral("Cancelar"), this);
    auto* b = new QHBoxLayout();
    b->addStretch(1);
    b->addWidget(BAceptar);
    b->addWidget(SBCancelar);
    raiz->addLayout(b);
    raiz->setSizeConstraint(QLayout::SetFixedSize);
    // EEnvases is left out of the tab order, since it cannot take focus.
    setTabOrder(ECodigo, EPVP);
    setTabOrder(EPVP, ETsi);
    setTabOrder(ETsi, EReceta);
    setTabOrder(EReceta, BAceptar);
    setTabOrder(BAceptar, SBCancelar);

    connect(BAceptar, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrOk); });
    connect(SBCancelar, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrCancel); });
    // Checks the TSI code each time focus leaves ETsi.
    foco_ = new nrv::TFoco(this);
    foco_->OnExit(ETsi, [this] { ETsiExit(); });
}

TFSustituir::~TFSustituir() = default;

// The Tsi.DB table is created lazily, and again whenever the data module's database object is no
// longer the one it was built on.
eng::Table& TFSustituir::Tsi()
{
    if (!Datos)
        throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
    if (!tsi_ || &tsi_->database() != &Datos->BaseDeDatos)
        tsi_ = std::make_unique<eng::Table>(Datos->BaseDeDatos, QStringLiteral("Tsi.DB"));
    return *tsi_;
}

void TFSustituir::FormShow()
{
    // Each showing starts from an empty line with one unit. The TSI read for it is kept in
    // tsiLinea_ so that ETsiExit accepts it unchanged without a lookup.
    Receta.clear();
    Receta.Envases = 1;
    Tsi().open();
    ECodigo->clear();
    EEnvases->setText(nrv::FormatFloat(kFormato, 1));
    EPVP->setText(nrv::FormatFloat(kFormato, 0));
    tsiLinea_ = Datos->LecturaTsi(Receta);
    ETsi->setText(tsiLinea_);
    EReceta->setText(QStringLiteral("000000000000"));
    ECodigo->setFocus();
}

void TFSustituir::FormHide()
{
    if (tsi_)
        tsi_->close();
}

void TFSustituir::FormKeyPress(QKeyEvent* event, bool& handled)
{
    // Enter walks code → TSI → prescription → Aceptar, while Enter on PVP accepts with that price.
    const int k = event->key();
    const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
    QWidget* f = focusWidget();
    if (f == ECodigo) {
        // Escape cancels only from the code field.
        if (k == Qt::Key_Escape) {
            handled = true;
            SetModalResult(nrv::mrCancel);
        } else if (enter) {
            handled = true;
            ETsi->setFocus();
        } else {
            // Only digits (and Backspace) are typed.
            const QString t = event->text();
            // Printable non-digits are swallowed; control keys such as Backspace and the arrows
            // still reach the edit.
            if (t.size() == 1 && t[0].isPrint() && !t[0].isDigit())
                handled = true;
        }
    } else if (enter && f == ETsi) {
        handled = true;
        EReceta->setFocus();
    } else if (enter && f == EReceta) {
        handled = true;
        BAceptar->setFocus();
    } else if (enter && f == EPVP) {
        handled = true;
        EPVPEnter();
    }
}

// Points are removed as thousands separators before parsing, so "1.234" becomes "1234". Text that
// does not parse is ignored and the dialog stays. On success, closing with mrOk runs FormClose and
// so Acepta.
void TFSustituir::EPVPEnter()
{
    nrv::Currency pvp;
    QString t = EPVP->text().trimmed();
    t.remove(QLatin1Char('.'));
    if (!nrv::TryStrToCurr(t, pvp))
        return;
    Receta.PVP = pvp;
    SetModalResult(nrv::mrOk);
}

void TFSustituir::ETsiExit()
{
    const QString t = ETsi->text();
    auto noValido = [this, &t] {
        nrv::ShowStandardError(QStringLiteral("Codigo ") + t + QStringLiteral(" TSI no valido"));
        ETsi->clear();
        ETsi->setFocus();
    };
    // More than 7 characters is refused at once, and focus returns to the cleared field.
    if (t.size() > 7) {
        noValido();
        return;
    }
    // The TSI proposed at showing is accepted as it stands.
    if (t == tsiLinea_)
        return;
    eng::Table& T = Tsi();
    // The table is searched by tsi::Clave, and the field then shows the matching tsi::Codigo. A
    // closed table or no match is refused.
    if (T.active() && T.locate(tsi::Clave, {t})) {
        ETsi->setText(T.field(tsi::Codigo).asString());
        return;
    }
    noValido();
}

void TFSustituir::FormClose(nrv::TCloseAction& Action)
{
    // Only an accept is checked, so cancelling always closes.
    if (ModalResult() != nrv::mrOk)
        return;
    // A refused accept keeps the dialog open by cancelling both the close and the modal result.
    if (!Acepta()) {
        Action = nrv::TCloseAction::caNone;
        SetModalResult(nrv::mrNone);
    }
}

bool TFSustituir::Acepta()
{
    // A zero code means the code has not yet been read. After a price request the code is kept, so
    // the next accept bills again with the new PVP without rereading.
    if (Receta.Codigo == 0) {
        // A new code starts from a clean line but for the units, so that
        // nothing of an earlier attempt carries over.
        const std::int32_t envases = Receta.Envases;
        Receta.clear();
        Receta.Envases = envases;
        // rlNulo stays on the dialog. rlEnvases shows the units and stays. rlCodigoEnvases shows
        // them and goes on to bill.
        switch (TDatos::LecturaCodigoSustituir(ECodigo->text(), ETsi->text(), EReceta->text(), Receta)) {
        case rlNulo: return false;
        case rlEnvases: EEnvases->setText(nrv::FormatFloat(kFormato, Receta.Envases)); return false;
        case rlCodigoEnvases: EEnvases->setText(nrv::FormatFloat(kFormato, Receta.Envases)); break;
        default: break;
        }
    }
    // On an error or a line that cannot be billed, the code is reset so the next accept reads a
    // new one. rfPVP asks for the price, with the field set to zero and selected.
    switch (Factura(Receta, false)) {
    case rfError:
    case rfNoFacturable:
        ECodigo->clear();
        ECodigo->setFocus();
        Receta.Codigo = 0;
        return false;
    case rfPVP:
        EPVP->setText(nrv::FormatFloat(kFormato, 0));
        EPVP->setFocus();
        EPVP->selectAll();
        return false;
    case rfFacturado: break;
    }
    return true;
}
