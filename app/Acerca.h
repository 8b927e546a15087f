// Unit Acerca: the about box "Acerca de Norvela", shown modally from the
// help menu. Its panel holds the program's icon, name and version and, once
// activated ("Creditos" or a double click on it), scrolls its credits
// upward every 45 ms.
#pragma once

#include "app/orbane_export.h"
#include "platform/Form.h"

#include <QFrame>
#include <QPointer>
#include <QStringList>

class QLabel;
class QPushButton;
class QTimer;

// A panel whose lines of text scroll upward, in the room under its
// controls, once it is activated.
class ORBANE_EXPORT TPanelTexto : public QFrame {
    Q_OBJECT
public:
    explicit TPanelTexto(QWidget* parent = nullptr);

    QStringList Lineas;
    // Height kept for the scrolling lines.
    int AltoTexto = 0;
    void Activa();
    bool Activo() const;
    // Pixels scrolled so far.
    int Desplazamiento() const { return desplazamiento_; }

signals:
    void DobleClic();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QTimer* timer_ = nullptr;
    int desplazamiento_ = 0;
};

class TFAcerca : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFAcerca(nrv::TComponent* owner);

    QPushButton* OKButton = nullptr;
    TPanelTexto* Panel = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* LVersion = nullptr;
    QLabel* Version = nullptr;
    QPushButton* Button1 = nullptr;

    void Button1Click();
    void PanelDblClick();

protected:
    void FormCreate() override;
};

extern ORBANE_EXPORT QPointer<TFAcerca> FAcerca;
