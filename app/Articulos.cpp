#include "app/Articulos.h"

#include "app/Fondo.h"

QPointer<TFArticulos> FArticulos;

namespace {
// The main menu opens the catalogue by its global name.
[[maybe_unused]] const TFondo::Creador registrado =
    TFondo::AsignaCarga(QStringLiteral("FArticulos"), &TFondo::CargaForm<&FArticulos>);
} // namespace

TFArticulos::TFArticulos(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FArticulos"));
    SetCaption(QStringLiteral("Mantenimiento de Articulos"));
}

TFArticulos::~TFArticulos() = default;

void TFArticulos::Add(std::int32_t) {}

bool TFArticulos::Aceptado()
{
    return false;
}

void TFArticulos::Bajas() {}
