// TForm: a top-level Qt widget with the original runtime's form events, and
// TDataModule: a non-visual container of components.
//
// Forms are made in two phases: the constructor builds the controls and
// never throws; AfterConstruction (called by TApplication::CreateForm, or by
// whoever creates the form) runs FormCreate guarded. Every event handler
// runs guarded: an exception shows the standard error box. Handlers of
// signals are connected with conecta, which runs them guarded too.
#pragma once

#include "platform/Component.h"
#include "platform/nrv_platform_export.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <type_traits>
#include <utility>

class QEventLoop;
class QKeyEvent;

namespace nrv {

enum ModalResultCode : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8
};

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// Where a form appears each time it is shown: where the window system puts
// it, or centred on its screen's work area.
enum class TPosition { poDesigned, poScreenCenter };

class NRV_PLATFORM_EXPORT TForm : public QWidget, public TComponent {
    Q_OBJECT
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    void AfterConstruction() override;
    void BeforeDestruction() override;
    void SetName(const QString& name) override;

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }

    // Shows the form modally through the platform's modal entry point (a
    // test responder may answer instead) and returns the modal result.
    // While the application terminates it returns mrCancel at once.
    virtual int ShowModal();
    int ModalResult() const { return modalResult_; }
    // Setting a result other than mrNone ends a modal run of the form.
    void SetModalResult(int result);
    bool Modal() const { return inModal_; }

    void Show() { show(); }
    void Hide() { hide(); }
    // Asks FormCloseQuery, then FormClose, and hides or frees the form.
    void Close();

    // Key preview: the form sees key presses of its controls first.
    void SetKeyPreview(bool on);

    void SetPosition(TPosition position) { position_ = position; }
    TPosition Position() const { return position_; }

signals:
    void Shown();
    void Hidden();

protected:
    virtual void FormCreate() {}
    virtual void FormShow() {}
    virtual void FormHide() {}
    virtual void FormActivate() {}
    virtual void FormCloseQuery(bool& /*canClose*/) {}
    virtual void FormClose(TCloseAction& /*action*/) {}
    // Run by Free (the owner freeing its components, or Close with caFree).
    virtual void FormDestroy() {}
    // Key preview handler; set handled to stop the key.
    virtual void FormKeyPress(QKeyEvent* /*event*/, bool& /*handled*/) {}

    // Enter that no control took presses the focused button, else the
    // form's default button (a visible, enabled QPushButton with isDefault).
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Asks FormCloseQuery and FormClose; false when the close is refused.
    bool queryClose(TCloseAction& action);
    void endModal();

    int modalResult_ = mrNone;
    bool inModal_ = false;
    bool keyPreview_ = false;
    bool closing_ = false;
    bool destroyed_ = false;
    QEventLoop* loop_ = nullptr;
    const QEvent* lastKey_ = nullptr;
    QPointer<QWidget> lastKeyTarget_;
    int lastKeyCode_ = 0;
    quint64 lastKeyTime_ = 0;
    TCloseAction modalAction_ = TCloseAction::caHide;
    TPosition position_ = TPosition::poDesigned;
};

namespace detail {

// A slot with the parameters of Call (a member function type) that runs f
// guarded, so that Qt passes f as many of the signal's arguments as it takes.
template <typename Call>
struct Guardado;
template <typename R, typename C, typename... A>
struct Guardado<R (C::*)(A...)> {
    template <typename F>
    static auto slot(F f)
    {
        return [f = std::move(f)](A... a) mutable { RunGuarded([&] { f(a...); }); };
    }
};
template <typename R, typename C, typename... A>
struct Guardado<R (C::*)(A...) const> : Guardado<R (C::*)(A...)> {
};

} // namespace detail

// Connects signal of sender to handler, run guarded like every event
// handler: an exception it throws shows the standard error box (EAbort
// silently) instead of leaving the slot. handler is a member function of
// receiver, or a callable (not a generic lambda) run in receiver's context;
// it takes none or the first of the signal's arguments.
template <typename Sender, typename Signal, typename Receiver, typename Handler>
QMetaObject::Connection conecta(Sender* sender, Signal signal, Receiver* receiver, Handler handler)
{
    if constexpr (std::is_member_function_pointer_v<Handler>) {
        auto llama = [receiver, handler](auto&&... a) { (receiver->*handler)(std::forward<decltype(a)>(a)...); };
        return QObject::connect(sender, signal, receiver, detail::Guardado<Handler>::slot(std::move(llama)));
    } else {
        return QObject::connect(sender, signal, receiver,
                                detail::Guardado<decltype(&Handler::operator())>::slot(std::move(handler)));
    }
}

class NRV_PLATFORM_EXPORT TDataModule : public QObject, public TComponent {
    Q_OBJECT
public:
    explicit TDataModule(TComponent* owner);
    void AfterConstruction() override;
    void BeforeDestruction() override;
    void SetName(const QString& name) override;

protected:
    virtual void DataModuleCreate() {}
    virtual void DataModuleDestroy() {}
};

} // namespace nrv
