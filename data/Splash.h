// Unit creditos: the splash window shown while the application starts.
//
// It may close after a click on it or on the first tick of Timer (4000 ms
// after creation), whichever comes first; every other attempt to close it
// before then is refused. The main menu's creation polls CloseQuery,
// processing messages, and then closes (hides) it.
#pragma once

#include "data/dravon_export.h"
#include "platform/Form.h"

#include <QPointer>

class QLabel;
class QTimer;

class DRAVON_EXPORT TSplash : public nrv::TForm {
    Q_OBJECT
public:
    explicit TSplash(nrv::TComponent* owner);

    // The answer of the close query: may the window close now?
    bool CloseQuery();

    QLabel* Image1 = nullptr;
    QLabel* LVersion = nullptr;
    QLabel* Version = nullptr; // the host program's file version
    QLabel* Label2 = nullptr;
    QTimer* Timer = nullptr; // 4000 ms; its tick is the click handler
    bool PuedeCerrar = false;

protected:
    void FormCloseQuery(bool& canClose) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The constructor's steps, in order.
    void construyeVersion();
    void construyePie();
    void arranca();
    void Click();
};

// Made and shown by the start-up, with the application as owner.
extern DRAVON_EXPORT QPointer<TSplash> Splash;
