/*
 * Keeps the text and the number in step lazily. An edit only raises a flag, and lee turns the text
 * into the value when Valor, Importe or a focus change needs it. muestra writes the held value
 * back: plain while focused and editable, formatted with the picture otherwise. SetValor and
 * SetImporte choose the double or exact-amount mode and drop any typed text that has not been read
 * yet.
 */
#include "formulation/NumEdit.h"

#include "platform/Format.h"

#include <QKeyEvent>

TNumEdit::TNumEdit(QWidget* parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // textEdited fires only for the user's edits, not for setText, so muestra's rewrites never
    // mark the text as typed.
    connect(this, &QLineEdit::textEdited, this, [this] { tecleado_ = true; });
    muestra();
}

void TNumEdit::SetDisplayFormat(const QString& formato)
{
    formato_ = formato;
    muestra();
}

void TNumEdit::SetDecimales(int decimales)
{
    decimales_ = decimales;
    muestra();
}

QString TNumEdit::formato() const
{
    if (!formato_.isEmpty())
        return formato_;
    // With no picture, 2 decimals give ",0.00", and 0 or fewer give ",0.".
    return decimales_ > 0 ? QStringLiteral(",0.") + QString(decimales_, u'0') : QStringLiteral(",0.");
}

// The typed text becomes the value.
void TNumEdit::lee() const
{
    if (!tecleado_)
        return;
    // The flag is cleared first, so later calls do not parse again; text that does not read stores
    // 0 in the current mode.
    tecleado_ = false;
    const QString t = nrv::Trim(text());
    double v = 0;
    nrv::Currency c;
    if (esImporte_) {
        importe_ = nrv::TryStrToCurr(t, c) ? c : nrv::Currency();
        valor_ = importe_.toDouble();
    } else {
        valor_ = nrv::TryStrToFloat(t, v) ? v : 0.0;
    }
}

double TNumEdit::Valor() const
{
    lee();
    return valor_;
}

nrv::Currency TNumEdit::Importe() const
{
    lee();
    // In double mode the amount is built from valor_ on each call.
    return esImporte_ ? importe_ : nrv::Currency::fromDouble(valor_);
}

void TNumEdit::SetValor(double v)
{
    esImporte_ = false;
    valor_ = v;
    tecleado_ = false;
    muestra();
}

void TNumEdit::SetImporte(nrv::Currency c)
{
    esImporte_ = true;
    importe_ = c;
    valor_ = c.toDouble();
    tecleado_ = false;
    muestra();
}

void TNumEdit::muestra()
{
    // A focused, editable box shows the ungrouped number so that it can be edited; otherwise the
    // display picture is used.
    if (hasFocus() && !isReadOnly())
        setText(esImporte_ ? nrv::CurrToStr(importe_) : nrv::FloatToStr(valor_));
    else
        setText(esImporte_ ? nrv::FormatCurr(formato(), importe_) : nrv::FormatFloat(formato(), valor_));
}

void TNumEdit::focusInEvent(QFocusEvent* e)
{
    // Reading first keeps text typed while unfocused from being overwritten by the old value.
    lee();
    muestra();
    QLineEdit::focusInEvent(e);
    if (!isReadOnly())
        selectAll();
}

void TNumEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    lee();
    muestra();
}

void TNumEdit::keyPressEvent(QKeyEvent* e)
{
    const QString t = e->text();
    // Only single printable characters typed without Ctrl or Alt are filtered, so shortcuts,
    // arrows and deletion pass through.
    if (t.size() == 1 && t[0].isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        const QChar c = t[0];
        if (c == u'.' || c == u',') {
            // Both "." and "," are passed on as a "," key, so either one types the decimal comma.
            QKeyEvent coma(e->type(), Qt::Key_Comma, e->modifiers(), QStringLiteral(","));
            QLineEdit::keyPressEvent(&coma);
            return;
        }
        if (!c.isDigit() && c != u'-' && c != u'+') {
            // Accepting without passing the key to QLineEdit discards any other character.
            e->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}
