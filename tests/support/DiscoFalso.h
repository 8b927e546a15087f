// A college file window that writes nothing: it records each call and the
// progress bar lent to it (and its window's size then), and answers resultado (or fails when falla;
// reports a failed write through Fallido when fallido). Header only: the windows'
// libraries are not linked here.
#pragma once

#include "app/DiscoQel.h"
#include "common/Mensaje.h"
#include "platform/Exceptions.h"

#include <QSize>

#include <cstdint>
#include <utility>
#include <vector>

namespace nrvtest {

class DiscoFalso : public TFDiscoQel {
public:
    using TFDiscoQel::TFDiscoQel;
    bool GeneraDiscoColegio(std::int32_t Mes, std::int32_t Entrega) override
    {
        llamadas.push_back({Mes, Entrega});
        barra = Progreso;
        barraVisible = Progreso && Progreso->isVisible();
        maximo = Progreso ? Progreso->Max() : -1;
        ventana = Progreso ? Progreso->window()->size() : QSize();
        fallido_ = fallido;
        if (falla)
            throw nrv::Exception(QStringLiteral("disco lleno"));
        return resultado;
    }
    bool resultado = true;
    bool falla = false;
    bool fallido = false; // the write failed after its own message
    std::vector<std::pair<int, int>> llamadas;
    TBarraProgreso* barra = nullptr;
    bool barraVisible = false;
    int maximo = -1;
    QSize ventana; // the size of the bar's window while the bar shows
};

} // namespace nrvtest
