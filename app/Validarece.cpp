/*
 * Checks one prescription at a time. RecetaExit, PrescExit and MedicaExit run as the three fields
 * lose focus; they test length, prefix and check digit and cut each code down to its six-digit
 * number, and MedicaExit also reads the dispensed article's price into pvpMedica_. Button1Click
 * then compares the two codes through tvalida groups and nomenclator prices, shows one message and
 * appends the outcome to validarec. Each lookup opens its own table on Datos->BaseDeDatos and
 * drops it on return. porRaton_ links the button's focus filter to its focus handler, so a
 * keyboard arrival checks once and a mouse press leaves the check to the click.
 */
#include "app/Validarece.h"

#include "app/Intro.h"
#include "app/Menu.h"
#include "data/Datos.h"
#include "engine/Table.h"
#include "listings/Impresora.h"
#include "platform/ClassRegistry.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Foco.h"
#include "platform/FormKit.h"
#include "platform/Format.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>
#include <utility>

// The constructor fills it if empty; CreaFValida makes the window only when it is null.
QPointer<TFValida> FValida;

// The main menu opens the window by its class.
NRV_REGISTER_CLASS(TFValida)

TFValida* CreaFValida()
{
    return CreaFormulario(FValida);
}

namespace {

using nrv::Currency;

// Shown whenever a group is missing or the two groups differ: the dispensation must be looked at
// by hand.
const QString kRevisar =
    QStringLiteral("¡ATENCIÓN!, REVISAR DISPENSACION      (Verificar: Dosis, Forma Farmaceutica y/o "
                   "Tamaño del envase)");

void error(const QString& texto)
{
    nrv::MessageDlg(texto, nrv::TMsgDlgType::mtError, nrv::mbOK);
}

void informa(const QString& texto)
{
    nrv::MessageDlg(texto, nrv::TMsgDlgType::mtInformation, nrv::mbOK);
}

// The not-billable text with both prices as currency strings; used when a dispensed price is above
// a nonzero reference.
QString noFacturable(Currency pvp, Currency referencia)
{
    return QStringLiteral("¡ATENCIÓN!, PVP Dispensación : ") + nrv::CurrToStr(pvp) +
           QStringLiteral(" superior a PVP de referencia : ") + nrv::CurrToStr(referencia) +
           QStringLiteral(". REVISAR RECETA!. ¡NO FACTURABLE!");
}

// A digit that a check digit weighs; any other character is the runtime's
// conversion error.
int digito(QChar c)
{
    return nrv::StrToInt(QString(c));
}

eng::Database& baseDeDatos()
{
    if (!Datos)
        throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
    return Datos->BaseDeDatos;
}

// Prices of one nomenclator row; the checks read a pvpRef of zero as no reference price.
struct Articulo {
    Currency pvp;
    Currency pvpRef;
};

// The catalogue row of a six-digit code: its national code with the check
// digit first (what the catalogue mostly holds), then the code as it is.
std::optional<Articulo> articulo(const QString& codigo)
{
    int c = 0;
    // Text that is not an integer cannot be a catalogue key, so there is no row.
    if (!nrv::TryStrToInt(codigo, c))
        return std::nullopt;
    // Opened read-only for each lookup and closed with t when the function returns.
    eng::Table t(baseDeDatos(), QStringLiteral("nomenclator.DB"));
    t.setReadOnly(true);
    t.open();
    // The first key that finds a row wins, so a row under the computed code hides one under the
    // raw code.
    for (int clave : {Datos->CalculaCodigoNacional(c), c})
        if (t.findKey({clave}))
            return Articulo{t.field(campos::nomenclator::PVP).asCurrency(),
                            t.field(campos::nomenclator::PVPRef).asCurrency()};
    return std::nullopt;
}

struct Grupo {
    QString cagru;
    double pvp = 0; // the group's lowest price
};

// The first tvalida row whose fields ("A;B") hold the values.
std::optional<Grupo> grupo(const QString& campos, const QList<eng::Value>& valores)
{
    // tvalida is opened read-only on every call; a locate over several fields must match all of
    // them at once.
    eng::Table t(baseDeDatos(), QStringLiteral("tvalida.DB"));
    t.setReadOnly(true);
    t.open();
    if (!t.locate(campos, valores))
        return std::nullopt;
    return Grupo{t.field(campos::tvalida::Cagru).asString(), t.field(campos::tvalida::PVP).asFloat()};
}

} // namespace

TFValida::TFValida(nrv::TComponent* owner) : TFormActiva(owner)
{
    SetName(QStringLiteral("FValida"));
    SetCaption(QStringLiteral("Validación de recetas"));
    // The first instance made becomes FValida; later ones leave it alone.
    if (!FValida)
        FValida = this;

    auto* rejilla = new QGridLayout;
    auto edita = [&](QLineEdit*& e, const char* nombre, const char* etiqueta, int fila) {
        e = new QLineEdit(this);
        e->setObjectName(QLatin1String(nombre));
        rejilla->addWidget(new QLabel(QString::fromUtf8(etiqueta), this), fila, 0);
        rejilla->addWidget(e, fila, 1);
        // Each field is filtered for Enter and Escape; see eventFilter.
        e->installEventFilter(this);
    };
    edita(Receta, "Receta", "Receta :", 0);
    edita(Presc, "Presc", "Prescripción :", 1);
    edita(Medica, "Medica", "Medicamento :", 2);
    // The identifier is stored in 20 characters.
    Receta->setMaxLength(20);
    // Twenty-two zeros wide: the twenty stored characters plus a margin, the same for all three
    // fields.
    const int ancho = Receta->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 22;
    for (QLineEdit* e : {Receta, Presc, Medica})
        e->setMinimumWidth(ancho);
    Button1 = nrv::crea<QPushButton>("Button1", QStringLiteral("Validar"), this);
    // Not the default button, so Enter in a field is handled only by the event filter, which moves
    // the focus instead of pressing it.
    Button1->setAutoDefault(false);
    control = nrv::crea<QLineEdit>("control", this);
    // Stays empty until a caller writes 1 or 2 into it; the user never sees it.
    control->hide();

    auto* raiz = new QVBoxLayout(this);
    raiz->addLayout(rejilla);
    auto* boton = new QHBoxLayout;
    boton->addStretch();
    boton->addWidget(Button1);
    raiz->addLayout(boton);
    raiz->setSizeConstraint(QLayout::SetFixedSize);

    nrv::conecta(Button1, &QPushButton::clicked, this, &TFValida::Button1Click);
    foco_ = new nrv::TFoco(this);
    foco_->OnExit(Receta, [this] { RecetaExit(); });
    foco_->OnExit(Presc, [this] { PrescExit(); });
    foco_->OnExit(Medica, [this] { MedicaExit(); });
    // A mouse press that focuses the button leaves the check to its click:
    // one check per press.
    Button1->installEventFilter(this);
    foco_->OnEnter(Button1, [this] {
        // std::exchange reads and clears the flag. Focus from Enter in Medica or from MedicaExit
        // leaves porRaton_ false, so the check runs here; a mouse press set it true, so this entry
        // skips and the click checks instead.
        if (!std::exchange(porRaton_, false))
            Button1Click();
    });
}

void TFValida::Limpia()
{
    for (QLineEdit* e : {Receta, Presc, Medica})
        e->clear();
    // The dispensed price is cleared too, so a check after Escape cannot reuse the last article's
    // price.
    pvpMedica_ = Currency();
    Receta->setFocus();
}

void TFValida::FormActivate()
{
    // Each activation starts from empty fields with the focus on Receta.
    Limpia();
}

void TFValida::FormClose(nrv::TCloseAction&)
{
    nrv::TForm* vuelta = nullptr;
    // Anything but 1, an empty control included, returns to the entry window.
    if (control->text() == QLatin1String("1"))
        vuelta = FMenu;
    else
        vuelta = FIntro;
    // Action is left alone, so the window always closes; the other window is shown only if it
    // exists.
    if (vuelta)
        vuelta->Show();
}

bool TFValida::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Button1 && event->type() == QEvent::FocusIn)
        porRaton_ = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
    if (event->type() == QEvent::KeyPress && (watched == Receta || watched == Presc || watched == Medica)) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            // Enter walks Receta, Presc, Medica and then the button.
            QWidget* siguiente = watched == Receta  ? static_cast<QWidget*>(Presc)
                                 : watched == Presc ? static_cast<QWidget*>(Medica)
                                                    : static_cast<QWidget*>(Button1);
            siguiente->setFocus();
            return true;
        }
        if (k == Qt::Key_Escape) {
            // Escape in any of the three fields clears all of them, not only the one it was
            // pressed in.
            Limpia();
            return true;
        }
    }
    return TFormActiva::eventFilter(watched, event);
}

void TFValida::RecetaExit()
{
    // An empty identifier leaves the focus where it went.
    if (!Receta->text().isEmpty())
        Presc->setFocus();
}

void TFValida::PrescExit()
{
    const QString t = Presc->text();
    // Empty passes without a message; Button1Click deals with missing codes.
    if (t.isEmpty())
        return;
    // Exactly fourteen characters, with 847000 right after the first one.
    if (t.size() != 14 || t.mid(1, 6) != QLatin1String("847000")) {
        error(QStringLiteral("Codigo prescipción no valido"));
        Presc->setFocus();
        return;
    }
    // A "P" weighs 2; a digit weighs three times at odd positions.
    int suma = 0;
    // Thirteen characters are weighed, and the fourteenth is the check digit.
    for (int i = 0; i < 13; ++i)
        suma += t[i] == u'P' ? 2 : (i % 2 == 0 ? 3 : 1) * digito(t[i]);
    // The check digit brings the sum up to a multiple of ten: a sum of 87 needs 3, and a sum of 90
    // gives (10 - 0) % 10 = 0.
    if (QString::number((10 - suma % 10) % 10) != t.mid(13, 1)) {
        error(QStringLiteral("Digito de control erroneo"));
        Presc->setFocus();
        return;
    }
    // Only the six characters after 847000 stay, the same form MedicaExit leaves.
    Presc->setText(t.mid(7, 6));
    Medica->setFocus();
}

void TFValida::MedicaExit()
{
    const QString t = Medica->text();
    if (t.isEmpty())
        return;
    // Thirteen characters starting with 847000.
    if (t.size() != 13 || !t.startsWith(QLatin1String("847000"))) {
        error(QStringLiteral("Codigo de medicamento no valido"));
        Medica->setFocus();
        return;
    }
    // EAN-13: 27 for "847000", then the digits at odd positions once and
    // at even positions three times.
    int suma = 27;
    // Indices 6 to 11 hold the six article digits; 27 is 8 + 3×4 + 7 for the prefix, so the prefix
    // is not weighed again.
    for (int i = 6; i < 12; ++i)
        suma += (i % 2 == 0 ? 1 : 3) * digito(t[i]);
    // The same rule as for the prescription, checked against the thirteenth character.
    if (QString::number((10 - suma % 10) % 10) != t.mid(12, 1)) {
        error(QStringLiteral("Digito de control erroneo"));
        Medica->setFocus();
        return;
    }
    // The field keeps only the six article digits, which articulo and the tvalida lookups search
    // by.
    Medica->setText(t.mid(6, 6));
    const std::optional<Articulo> a = articulo(Medica->text());
    // Not in the catalogue: pvpMedica_ keeps its earlier value and the focus stays.
    if (!a) {
        error(QStringLiteral("El medicamento no esta en Nomenclator"));
        Medica->setFocus();
        return;
    }
    pvpMedica_ = a->pvp;
    // The focus is moved by code, not by mouse, so the button's entry handler runs the check at
    // once.
    Button1->setFocus();
}

void TFValida::Button1Click()
{
    // With neither code there is nothing to compare (the two empty texts
    // would read as the same article): said, and nothing stored.
    if (Presc->text().isEmpty() && Medica->text().isEmpty()) {
        error(QStringLiteral("Indique la prescripción y el medicamento."));
        (Receta->text().isEmpty() ? Receta : Presc)->setFocus();
        return;
    }
    const QString P = Presc->text();
    const QString M = Medica->text();
    double pvpPresc = 0;
    double pvpMedica = 0;
    bool valido = false;
    std::optional<Grupo> gPresc;
    std::optional<Grupo> gMedica;

    // The same code on both sides: one group lookup is shared by both columns, and pvpMedica stays
    // 0 in this branch.
    if (P == M) {
        // The group codes of the article itself.
        gPresc = grupo(campos::tvalida::CN, {P});
        gMedica = gPresc;
        const std::optional<Articulo> a = articulo(P);
        // An article not in the catalogue reads as zero prices, which passes the reference test
        // below.
        const Articulo art = a.value_or(Articulo{});
        // Example: a pvp of 12,50 over a reference of 10,00 is not billable; a reference of 0
        // never refuses.
        if (art.pvpRef > Currency() && art.pvp > art.pvpRef) {
            error(noFacturable(art.pvp, art.pvpRef));
        } else {
            informa(QStringLiteral("Receta correcta"));
            valido = true;
        }
        pvpPresc = art.pvp.toDouble();
    } else if (P.startsWith(u'P')) {
        // A prescription starting with P: the group row must match it and the dispensed code
        // together.
        gPresc = grupo(eng::fieldList({campos::tvalida::Presc, campos::tvalida::CN}), {P, M});
        gMedica = grupo(campos::tvalida::CN, {M});
        pvpMedica = pvpMedica_.toDouble();
        if (!gPresc)
            error(kRevisar);
        else
            informa(QStringLiteral("Validación correcta.  Precio Menor del Grupo = ") + nrv::FloatToStr(gPresc->pvp) +
                    QStringLiteral(". Precio del Medicamento = ") + nrv::CurrToStr(pvpMedica_));
    } else {
        // Two different codes: both need a group and the prescribed one a catalogue row; then the
        // groups must agree and the dispensed price must not exceed the prescribed article's
        // nonzero reference.
        gPresc = grupo(campos::tvalida::CN, {P});
        gMedica = grupo(campos::tvalida::CN, {M});
        pvpMedica = pvpMedica_.toDouble();
        if (!gPresc || !gMedica) {
            error(kRevisar);
        } else if (const std::optional<Articulo> a = articulo(P); !a) {
            error(
                QStringLiteral("¡ATENCIÓN!, CODIGO NACIONAL DE PRESCRIPCIÓN NO ESTA EN NOMENCLATOR. REVISAR RECETA!"));
        } else {
            // The prescribed price stored is the group's lowest, not the article's own.
            pvpPresc = gPresc->pvp;
            if (gPresc->cagru != gMedica->cagru)
                error(kRevisar);
            else if (a->pvpRef > Currency() && pvpMedica_ > a->pvpRef)
                error(noFacturable(pvpMedica_, a->pvpRef));
            else
                informa(QStringLiteral("Validación correcta: PVP Menor: ") + nrv::FloatToStr(gPresc->pvp) +
                        QStringLiteral(". PVP Dispensación: ") + nrv::CurrToStr(pvpMedica_));
        }
    }

    const QDate hoy = TDatos::Reloj().date();
    // Opened for writing; one row is appended per check, whatever the verdict.
    eng::Table t(baseDeDatos(), QStringLiteral("validarec.DB"));
    t.open();
    t.append();
    // A missing group is stored as a single space; prices the branch did not set stay 0.
    const std::pair<eng::FieldName, eng::Value> valores[] = {
        {campos::valida::Receta, Receta->text()},
        {campos::valida::Presc, P},
        {campos::valida::Gpresc, gPresc ? gPresc->cagru : QStringLiteral(" ")},
        {campos::valida::Pvppresc, pvpPresc},
        {campos::valida::Medica, M},
        {campos::valida::Gmedica, gMedica ? gMedica->cagru : QStringLiteral(" ")},
        {campos::valida::Pvpmedica, pvpMedica},
        {campos::valida::Fecha, hoy},
        // The month and year of the pinned short date dd/mm/yyyy.
        {campos::valida::Periodo, nrv::DateToStr(hoy).mid(3, 7)},
        {campos::valida::Valido, valido}};
    for (const auto& [campo, valor] : valores)
        t.field(campo).set(valor);
    t.post();
    t.close();

    Limpia();
    // Opened from the entry window, one check ends the window; opened from the menu, it stays for
    // the next check.
    if (control->text() == QLatin1String("2"))
        Close();
}
