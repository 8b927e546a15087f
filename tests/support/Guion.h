// Scripted answers for the windows' messages: answers queued in order, the
// messages shown through Dialogo recorded with caption and flags, error
// boxes apart. Header only: the windows' libraries are not linked here.
#pragma once

#include "common/Dialogo.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <ostream>
#include <vector>

namespace nrvtest {

// A message as Dialogo showed it.
struct Visto {
    QString texto;
    QString titulo;
    std::uint8_t flags = 0;
    bool operator==(const Visto&) const = default;
};

inline void PrintTo(const Visto& v, std::ostream* os)
{
    *os << '"' << v.texto.toStdString() << "\" / \"" << v.titulo.toStdString() << "\" flags " << int(v.flags);
}

// A refusal: Aceptar with the stop icon.
inline Visto pare(const char* texto, const char* titulo)
{
    return {QString::fromUtf8(texto), QString::fromUtf8(titulo), TTDialogos{tdAceptar, tdStop}.Bits()};
}

// A yes/no question with its icon.
inline Visto pregunta(const char* texto, const char* titulo, TTDialogo icono = tdInterrogacion)
{
    return {QString::fromUtf8(texto), QString::fromUtf8(titulo), TTDialogos{tdSiNo, icono}.Bits()};
}

// Answers for the dialogs, taken in order.
class Respuestas {
public:
    std::deque<int> respuestas;

protected:
    // The next queued answer; porDefecto once they have run out.
    int siguiente(int porDefecto)
    {
        if (respuestas.empty())
            return porDefecto;
        const int r = respuestas.front();
        respuestas.pop_front();
        return r;
    }
};

class Guion : public Respuestas {
public:
    std::vector<Visto> vistos;
    QStringList errores;

protected:
    // An error box goes to errores and is answered Ok. Any other message
    // goes to vistos with Dialogo's flags and gets the next queued answer,
    // else siNo for a yes/no question and Ok for the rest.
    int responde(const nrv::ModalRequest& r, int siNo)
    {
        if (r.kind == nrv::ModalKind::ErrorBox) {
            errores << r.text;
            return nrv::mrOk;
        }
        const TTDialogos flags = Dialogo ? Dialogo->Flags() : TTDialogos{};
        vistos.push_back({r.text, r.caption, flags.Bits()});
        return siguiente(flags.Has(tdSiNo) ? siNo : nrv::mrOk);
    }
};

// Lets the event loop run until the label shows texto (5 s at the most);
// false when it never does.
inline bool esperaTexto(const QLabel* etiqueta, const QString& texto)
{
    QElapsedTimer t;
    t.start();
    while (etiqueta->text() != texto && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return etiqueta->text() == texto;
}

} // namespace nrvtest
