// A form whose FormActivate runs when the user comes to it, not when a
// modal box it opened closes: the original's message boxes gave the focus
// back without activating the form again, so a form that empties its
// fields on activation keeps what was typed across its own messages.
#pragma once

#include "platform/Form.h"

#include <QApplication>
#include <QEvent>

class TFormActiva : public nrv::TForm {
public:
    using nrv::TForm::TForm;

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::ActivationChange) {
            if (!isActiveWindow()) {
                // Another window was made active; a modal one over this form
                // gives the activation back when it closes.
                QWidget* modal = QApplication::activeModalWidget();
                trasModal_ = modal && modal != this;
            } else if (trasModal_) {
                trasModal_ = false;
                QWidget::changeEvent(event);
                return;
            }
        }
        nrv::TForm::changeEvent(event);
    }

private:
    bool trasModal_ = false;
};
