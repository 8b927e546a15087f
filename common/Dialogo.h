// Unit dialogos: the modal message dialog of the whole system.
//
// Dialogo.Mensaje shows a text with a stop, question or warning icon and
// either "Aceptar" or "Si"/"No", and answers with the modal result. Shown
// plainly (after Tipo), the same window is the bundle-full notice "Para
// continuar pulse asterisco", answered with "*". Every showing goes through
// the platform's modal entry point, so a test can answer and read it.
#pragma once

#include "common/brena_export.h"
#include "platform/Form.h"

#include <QPointer>
#include <QString>
#include <cstdint>
#include <initializer_list>

class QLabel;
class QStackedWidget;
class QToolButton;
class QWidget;

enum TTDialogo : int { tdAceptar, tdSiNo, tdExclamacion, tdInterrogacion, tdStop, tdIntro };

// A set of TTDialogo in one byte (bit 1 << ordinal).
class TTDialogos {
public:
    constexpr TTDialogos() = default;
    constexpr TTDialogos(std::initializer_list<TTDialogo> flags)
    {
        for (TTDialogo f : flags)
            bits_ = std::uint8_t(bits_ | (1u << unsigned(f)));
    }
    static constexpr TTDialogos FromBits(std::uint8_t bits)
    {
        TTDialogos s;
        s.bits_ = std::uint8_t(bits & 0x3F);
        return s;
    }
    constexpr bool Has(TTDialogo f) const { return (bits_ >> unsigned(f)) & 1u; }
    constexpr std::uint8_t Bits() const { return bits_; }
    constexpr bool operator==(const TTDialogos&) const = default;

private:
    std::uint8_t bits_ = 0;
};

// Modal results of the dialog besides mrOk (1), mrCancel (2, the close box),
// mrYes (6) and mrNo (7): "*" on the notice.
inline constexpr int mrAsterisco = 8;

class BRENA_EXPORT TDialogo : public nrv::TForm {
    Q_OBJECT
public:
    explicit TDialogo(nrv::TComponent* owner);

    // Shows Texto under the caption Titulo modally and returns 1 (Aceptar,
    // or space / "+" when tdAceptar is set), 6 (Si), 7 (No) or 2 (closed).
    // The icon is stop with tdStop, else question with tdInterrogacion,
    // else warning; tdSiNo gives Si and No, else Aceptar. Afterwards the
    // dialog is idle again; the flag set stays as given.
    virtual int Mensaje(const QString& Texto, const QString& Titulo, TTDialogos Flags);
    // Only stores the flag set (for the notice shown with ShowModal).
    void Tipo(TTDialogos Flags) { flags_ = Flags; }
    TTDialogos Flags() const { return flags_; }

    QStackedWidget* Notebook = nullptr;  // pages "Mensaje" and "Principal"
    QStackedWidget* Notebook1 = nullptr; // pages "Aceptar" and "SiNo"
    QLabel* Image = nullptr;
    QLabel* LMensaje = nullptr;
    QToolButton* SBAceptar = nullptr;
    QToolButton* SBSi = nullptr;
    QToolButton* SBNo = nullptr;

protected:
    void FormShow() override;
    void FormKeyPress(QKeyEvent* event, bool& handled) override;

private:
    void construyeMensajes();
    void construyeBotones();
    void Inactivo();

    TTDialogos flags_{tdAceptar};
    QWidget* pagMensaje_ = nullptr;
    QWidget* pagPrincipal_ = nullptr;
    QWidget* pagAceptar_ = nullptr;
    QWidget* pagSiNo_ = nullptr;
};

// Made by the start-up with the application as owner.
extern BRENA_EXPORT QPointer<TDialogo> Dialogo;

// Dialogo->Mensaje(Texto, Titulo, Flags), the dialog made (owned by the
// application) when nobody has made it yet; returns its modal result.
BRENA_EXPORT int Aviso(const QString& Texto, const QString& Titulo, TTDialogos Flags);

// The one message of an operation that is not built yet: "Esta opción
// todavía no está disponible." under the caption Titulo, with Aceptar.
BRENA_EXPORT void NoDisponible(const QString& Titulo);
// Its text, for the callers' tests.
BRENA_EXPORT QString TextoNoDisponible();
