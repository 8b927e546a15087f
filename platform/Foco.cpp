#include "platform/Foco.h"

#include "platform/Component.h"

#include <QApplication>
#include <QEvent>

namespace nrv {

namespace {
// Moves made by handlers that keep bouncing the focus stop after this many.
constexpr int kMaxMoves = 32;
} // namespace

TFoco::TFoco(QWidget* form) : QObject(form), form_(form)
{
    connect(qApp, &QApplication::focusChanged, this, &TFoco::focusChanged);
    form->installEventFilter(this);
}

bool TFoco::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == form_.data() && event->type() == QEvent::Hide)
        current_ = nullptr;
    return QObject::eventFilter(watched, event);
}

void TFoco::OnEnter(QWidget* control, std::function<void()> handler)
{
    watch(control);
    enter_.insert(control, std::move(handler));
}

void TFoco::OnExit(QWidget* control, std::function<void()> handler)
{
    watch(control);
    exit_.insert(control, std::move(handler));
}

void TFoco::watch(QWidget* control)
{
    if (enter_.contains(control) || exit_.contains(control))
        return;
    connect(control, &QObject::destroyed, this, [this, control]() {
        enter_.remove(control);
        exit_.remove(control);
    });
}

bool TFoco::inForm(const QWidget* w) const
{
    return w && form_ && w->window() == form_.data();
}

void TFoco::run(const QHash<const QWidget*, std::function<void()>>& table, const QWidget* control)
{
    auto it = table.constFind(control);
    if (it == table.constEnd() || !*it)
        return;
    std::function<void()> handler = *it; // the handler may replace the table entry
    RunGuarded(handler);
}

void TFoco::focusChanged(QWidget* /*old*/, QWidget* now)
{
    if (busy_ || !inForm(now))
        return;
    follow();
}

void TFoco::follow()
{
    busy_ = true;
    bool exited = false; // current_'s exit already ran for this move
    for (int moves = 0; moves < kMaxMoves; ++moves) {
        QWidget* target = QApplication::focusWidget();
        if (!inForm(target) || target == current_)
            break;
        QWidget* prev = current_;
        if (prev && !exited) {
            exited = true;
            run(exit_, prev);
            QWidget* now = QApplication::focusWidget();
            if (now == prev)
                break; // veto: the focus went back
            if (now != target)
                continue; // redirected: enter the new target instead
        }
        current_ = target;
        exited = false;
        run(enter_, target);
    }
    // Whatever holds the focus now is current, so no stale exit runs later.
    QWidget* last = QApplication::focusWidget();
    if (inForm(last) && last != current_)
        current_ = last;
    busy_ = false;
}

} // namespace nrv
