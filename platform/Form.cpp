/*
 * Gives Qt windows the form life cycle of the platform: every virtual Form handler runs through
 * RunGuarded from the matching Qt event. ShowModal runs a nested QEventLoop whose pointer is kept
 * in loop_; SetModalResult, Close, hideEvent, application termination and the destructor end it,
 * while ShowModal itself hides and, for caFree, frees the form after the loop. Close and
 * SetModalResult share queryClose, so FormCloseQuery and FormClose can refuse either. Key preview
 * installs the form as an application-wide event filter, and TDataModule repeats the create and
 * destroy events without a window.
 */
#include "platform/Form.h"

#include "platform/Application.h"
#include "platform/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace nrv {

TForm::TForm(TComponent* owner) : QWidget(nullptr, Qt::Window), TComponent(owner)
{
}

TForm::~TForm()
{
    // Quitting lets a running ShowModal return; it then sees self null and leaves the deleted form
    // alone.
    if (loop_)
        loop_->quit();
    if (keyPreview_ && qApp)
        qApp->removeEventFilter(this);
}

void TForm::AfterConstruction()
{
    RunGuarded([this] { FormCreate(); });
}

void TForm::BeforeDestruction()
{
    // Close with caFree and ShowModal call this before deleteLater, and it can be reached again
    // later; the flag makes FormDestroy run only once.
    if (destroyed_)
        return;
    destroyed_ = true;
    RunGuarded([this] { FormDestroy(); });
}

void TForm::SetName(const QString& name)
{
    TComponent::SetName(name);
    setObjectName(name);
}

int TForm::ShowModal()
{
    modalResult_ = mrNone;
    ModalRequest request;
    request.kind = ModalKind::Form;
    request.caption = windowTitle();
    request.text = objectName();
    request.widget = this;
    QPointer<TForm> self(this);
    // A responder answers without the form being shown; the QPointer check covers a responder that
    // freed the form.
    if (auto answer = ModalScript::Intercept(request)) {
        if (self)
            modalResult_ = answer->result;
        return answer->result;
    }
    // A second call while the form is already modal does not start a nested run.
    if (inModal_)
        return mrCancel; // already running modally

    setWindowModality(Qt::ApplicationModal);
    inModal_ = true;
    // Reset so a caFree from an earlier run cannot free the form after this one.
    modalAction_ = TCloseAction::caHide;
    QEventLoop loop;
    loop_ = &loop;
    QMetaObject::Connection term;
    if (Application)
        term = QObject::connect(Application, &TApplication::Terminating, &loop, [&loop] { loop.quit(); });
    show();
    // FormShow may already have set a result or hidden the form; a quit issued before exec would
    // be lost, so the loop is not entered at all.
    if (modalResult_ == mrNone && isVisible())
        loop.exec(QEventLoop::DialogExec);
    QObject::disconnect(term);
    // The form was deleted while looping, and none of its members may be touched.
    if (!self)
        return mrCancel;
    loop_ = nullptr;
    inModal_ = false;
    // A loop ended by termination, by hiding, or with no result set reports mrCancel.
    if (modalResult_ == mrNone || (Application && Application->Terminated()))
        modalResult_ = mrCancel;
    int result = modalResult_;
    hide();
    setWindowModality(Qt::NonModal);
    if (modalAction_ == TCloseAction::caFree) {
        BeforeDestruction();
        deleteLater();
    }
    return result;
}

void TForm::endModal()
{
    if (loop_)
        loop_->quit();
}

void TForm::SetModalResult(int result)
{
    modalResult_ = result;
    // Outside a modal run the value is only stored; a refused close puts mrNone back, so the loop
    // keeps running.
    if (!inModal_ || result == mrNone)
        return;
    TCloseAction action = TCloseAction::caHide;
    if (!queryClose(action)) {
        modalResult_ = mrNone;
        return;
    }
    modalAction_ = action;
    endModal();
}

bool TForm::queryClose(TCloseAction& action)
{
    bool canClose = true;
    // When RunGuarded reports failure, the handler's exception counts as a refusal.
    if (!RunGuarded([&] { FormCloseQuery(canClose); }))
        return false;
    if (!canClose)
        return false;
    action = TCloseAction::caHide;
    if (!RunGuarded([&] { FormClose(action); }))
        return false;
    // caNone from FormClose is a refusal as well.
    return action != TCloseAction::caNone;
}

void TForm::Close()
{
    // Guards against handlers that call Close again; the QPointer check covers a handler that
    // deleted the form, in which case closing_ is never reset.
    if (closing_)
        return;
    closing_ = true;
    QPointer<TForm> self(this);
    TCloseAction action = TCloseAction::caHide;
    bool ok = queryClose(action);
    if (!self)
        return;
    closing_ = false;
    if (!ok)
        return;
    // In a modal run the loop is only ended; ShowModal hides or frees the form with modalAction_
    // when exec returns.
    if (inModal_) {
        if (modalResult_ == mrNone)
            modalResult_ = mrCancel;
        modalAction_ = action;
        endModal();
        return;
    }
    switch (action) {
    case TCloseAction::caNone: break;
    case TCloseAction::caHide: hide(); break;
    case TCloseAction::caMinimize: showMinimized(); break;
    case TCloseAction::caFree:
        hide();
        BeforeDestruction();
        deleteLater(); // ~TComponent takes the form off its owner's list
        break;
    }
}

void TForm::SetKeyPreview(bool on)
{
    if (on == keyPreview_)
        return;
    keyPreview_ = on;
    if (!qApp)
        return;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void TForm::keyPressEvent(QKeyEvent* event)
{
    const bool intro = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad modifier is masked out so the numeric keypad's Enter counts as a plain Enter.
    if (intro && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        auto usable = [this](const QAbstractButton* b) {
            return b && b->window() == this && b->isVisible() && b->isEnabled();
        };
        auto* enfocado = qobject_cast<QAbstractButton*>(focusWidget());
        if (usable(enfocado)) {
            enfocado->click();
            event->accept();
            return;
        }
        // A focused button that is hidden or disabled blocks the default button; only a focus on
        // something that is not a button, or no focus, falls back to it.
        if (!enfocado) {
            for (QPushButton* b : findChildren<QPushButton*>())
                if (b->isDefault() && usable(b)) {
                    b->click();
                    event->accept();
                    return;
                }
        }
    }
    QWidget::keyPressEvent(event);
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shows that come from the window system, such as restoring from minimized, run neither
    // FormShow nor the centring.
    if (event->spontaneous())
        return;
    RunGuarded([this] { FormShow(); });
    if (position_ == TPosition::poScreenCenter && isWindow()) {
        // At the size the show handler left; the frame is centred (before
        // the first mapping only the client size is known).
        if (QLayout* l = layout())
            l->activate();
        if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
            const QRect zona = s->availableGeometry();
            // Example: a 1920x1040 work area at 0,0 and an 800x600 frame give move(560, 220).
            const QSize marco = frameGeometry().size().expandedTo(size());
            move(zona.x() + (zona.width() - marco.width()) / 2, zona.y() + (zona.height() - marco.height()) / 2);
        }
    }
    emit Shown();
}

void TForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // Hiding a modal form by any means ends its loop, with mrCancel unless a result was set.
    if (inModal_ && loop_) {
        if (modalResult_ == mrNone)
            modalResult_ = mrCancel;
        endModal();
    }
    RunGuarded([this] { FormHide(); });
    emit Hidden();
}

void TForm::closeEvent(QCloseEvent* event)
{
    // The window's close button: the same path as Close().
    event->ignore();
    Close();
}

void TForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        RunGuarded([this] { FormActivate(); });
}

bool TForm::eventFilter(QObject* watched, QEvent* event)
{
    if (keyPreview_ && event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // A key its control ignores travels up to the parents: see it once.
        auto* key = static_cast<QKeyEvent*>(event);
        // An application-wide filter sees the same QKeyEvent again as it climbs to each parent;
        // the same pointer, key and timestamp on an ancestor of the last target marks such a
        // repeat.
        const bool propagated = event == lastKey_ && lastKeyTarget_ && w != lastKeyTarget_ &&
                                w->isAncestorOf(lastKeyTarget_) && key->key() == lastKeyCode_ &&
                                key->timestamp() == lastKeyTime_;
        if (w->window() == this && !propagated) {
            lastKey_ = event;
            lastKeyTarget_ = w;
            lastKeyCode_ = key->key();
            lastKeyTime_ = key->timestamp();
            bool handled = false;
            RunGuarded([&] { FormKeyPress(key, handled); });
            // Returning true stops the key before it reaches its control.
            if (handled)
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

TDataModule::TDataModule(TComponent* owner) : QObject(nullptr), TComponent(owner)
{
}

void TDataModule::AfterConstruction()
{
    RunGuarded([this] { DataModuleCreate(); });
}

void TDataModule::BeforeDestruction()
{
    RunGuarded([this] { DataModuleDestroy(); });
}

void TDataModule::SetName(const QString& name)
{
    TComponent::SetName(name);
    setObjectName(name);
}

} // namespace nrv
