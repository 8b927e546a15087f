/*
 * TEdFecha is a line edit for day/month/year dates that opens a pop-up calendar from a trailing
 * arrow or with Alt+Down. TFEligeFecha places two of them, for the initial and final dates, both
 * starting at today. Accept closes with OK only when both parse. Otherwise it reports the first
 * bad one and gives it the focus.
 */
#include "data/EligeFecha.h"

#include "data/Avisos.h"
#include "platform/Exceptions.h"
#include "platform/FormKit.h"
#include "platform/Format.h"

#include <QAction>
#include <QCalendarWidget>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyleOption>

QPointer<TFEligeFecha> FEligeFecha;

namespace {

// The style's down arrow, as a drop-down box shows it.
QIcon flecha(const QWidget* w)
{
    // A transparent 12 by 12 pixmap with the current style's down arrow drawn on it, so the icon
    // matches the style.
    QPixmap p(12, 12);
    p.fill(Qt::transparent);
    QPainter pintor(&p);
    QStyleOption o;
    o.initFrom(w);
    o.rect = p.rect();
    w->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &o, &pintor, w);
    return QIcon(p);
}

} // namespace

// ---- TEdFecha ----

TEdFecha::TEdFecha(QWidget* parent) : QLineEdit(parent)
{
    setMaxLength(10);
    // Only digits, slashes and spaces, at most ten characters, which is the length of dd/mm/aaaa.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/ ]*")), this));
    // Wide enough for "88/88/8888" plus 48 pixels for the arrow icon and margins.
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("88/88/8888")) + 48);
    QAction* abre = addAction(flecha(this), QLineEdit::TrailingPosition);
    abre->setToolTip(QStringLiteral("Calendario"));
    connect(abre, &QAction::triggered, this, [this] { Calendario(); });
    // Shown as it was read once the clerk leaves it.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        // Only a valid date is rewritten. Unreadable text stays as typed, so SBAceptarClick can
        // quote it.
        if (const QDate d = date(); d.isValid())
            setText(nrv::DateToStr(d));
    });
}

QDate TEdFecha::date() const
{
    QDate d;
    // Returns an invalid QDate when the text does not parse; callers test isValid.
    return nrv::TryStrToDate(text(), d) ? d : QDate();
}

void TEdFecha::setDate(const QDate& fecha)
{
    setText(nrv::DateToStr(fecha));
}

void TEdFecha::Calendario()
{
    // The calendar is made once and reused. As a Qt::Popup it closes when the user clicks outside
    // it.
    if (!calendario_) {
        calendario_ = new QCalendarWidget(this);
        calendario_->setWindowFlags(Qt::Popup);
        // Spanish names, with weeks starting on Monday.
        calendario_->setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
        calendario_->setFirstDayOfWeek(Qt::Monday);
        calendario_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        const auto elige = [this](QDate d) {
            setDate(d);
            calendario_->hide();
            setFocus();
        };
        // A click and Enter on a day both pick it, close the pop-up and return the focus to the
        // edit.
        connect(calendario_, &QCalendarWidget::clicked, this, elige);
        connect(calendario_, &QCalendarWidget::activated, this, elige);
    }
    const QDate d = date();
    // Opens on the typed date, or on today when the text does not read.
    calendario_->setSelectedDate(d.isValid() ? d : QDate::currentDate());
    // Placed just below the edit's bottom-left corner.
    calendario_->move(mapToGlobal(rect().bottomLeft()));
    calendario_->show();
    calendario_->setFocus();
}

void TEdFecha::keyPressEvent(QKeyEvent* event)
{
    // Alt+Down opens the calendar; every other key keeps the normal line-edit behaviour.
    if (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) {
        Calendario();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ---- TFEligeFecha ----

TFEligeFecha::TFEligeFecha(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FEligeFecha"));
    SetCaption(QStringLiteral("Elige Fechas"));
    auto fecha = [this](const char* nombre) {
        auto* e = new TEdFecha(this);
        e->setObjectName(QString::fromLatin1(nombre));
        // Both dates start at today.
        e->setDate(QDate::currentDate());
        return e;
    };
    deFechaI = fecha("deFechaI");
    deFechaF = fecha("deFechaF");
    SBAceptar = nrv::crea<QPushButton>("SBAceptar", QStringLiteral("&Aceptar"), this);
    SBCancelar = nrv::crea<QPushButton>("SBCancelar", QStringLiteral("&Salir"), this);
    auto* l = new QGridLayout(this);
    l->addWidget(new QLabel(QStringLiteral("Inicial"), this), 0, 0);
    l->addWidget(deFechaI, 0, 1);
    l->addWidget(new QLabel(QStringLiteral("Final"), this), 1, 0);
    l->addWidget(deFechaF, 1, 1);
    l->addWidget(SBAceptar, 2, 0);
    l->addWidget(SBCancelar, 2, 1);
    nrv::conecta(SBAceptar, &QPushButton::clicked, this, &TFEligeFecha::SBAceptarClick);
    connect(SBCancelar, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrCancel); });
    l->setSizeConstraint(QLayout::SetFixedSize);
    SetPosition(nrv::TPosition::poScreenCenter);
}

void TFEligeFecha::FormShow()
{
    deFechaI->setFocus();
    deFechaI->selectAll();
}

// Closes with OK only when both dates read; the first that does not is
// named and keeps the focus.
void TFEligeFecha::SBAceptarClick()
{
    // The initial date is checked first, so when both are bad only the initial one is named.
    const std::pair<TEdFecha*, const char*> fechas[] = {{deFechaI, "Inicial"}, {deFechaF, "Final"}};
    for (const auto& [e, campo] : fechas) {
        if (e->date().isValid()) {
            // A date typed in a looser form is rewritten the way DateToStr writes it.
            e->setDate(e->date());
            continue;
        }
        // Two short lines: the format is not broken at a "/".
        Aviso(QStringLiteral("\"") + nrv::Trim(e->text()) + QStringLiteral("\" no es una fecha válida\nen el campo ") +
                  QString::fromLatin1(campo) + QStringLiteral(" (dd/mm/aaaa)."),
              QStringLiteral("Error"), {tdAceptar, tdStop});
        // The focus and a full selection go to the bad date so it can be retyped at once.
        e->setFocus();
        e->selectAll();
        return;
    }
    SetModalResult(nrv::mrOk);
}
