// TFoco: enter and exit events on the controls of one form, in the order the
// original runtime gave them.
//
// When the focus moves from control A to control B of the form, A's exit
// handler runs first. If it moved the focus elsewhere, B is not entered:
// back to A is a veto (A stays current, nothing more runs), any other
// control is entered instead. Otherwise B's enter handler runs; an enter
// handler may move the focus again, which exits B and enters the new one.
// Focus leaving the form (a modal box, a pop-up, the window deactivating)
// and coming back to the same control runs nothing; hiding the form forgets
// the current control, so a new showing exits nothing. Handlers run
// guarded; focus changes made inside a handler are taken up when it returns.
#pragma once

#include "platform/nrv_platform_export.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace nrv {

class NRV_PLATFORM_EXPORT TFoco : public QObject {
    Q_OBJECT
public:
    explicit TFoco(QWidget* form);

    void OnEnter(QWidget* control, std::function<void()> handler);
    void OnExit(QWidget* control, std::function<void()> handler);

    // The control last entered (the one whose exit runs on the next move).
    QWidget* Current() const { return current_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusChanged(QWidget* old, QWidget* now);
    void follow();
    bool inForm(const QWidget* w) const;
    void watch(QWidget* control);
    static void run(const QHash<const QWidget*, std::function<void()>>& table, const QWidget* control);

    QPointer<QWidget> form_;
    QPointer<QWidget> current_;
    QHash<const QWidget*, std::function<void()>> enter_;
    QHash<const QWidget*, std::function<void()>> exit_;
    bool busy_ = false;
};

} // namespace nrv
