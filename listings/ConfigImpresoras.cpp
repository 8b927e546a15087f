// The settings dialog lists the printers the print dialog uses.
#include "data/Configura.h"
#include "listings/Impresora.h"

namespace {

[[maybe_unused]] const bool enlazado =
    (TFConfig::ListaImpresoras = ListaImpresoras, TFConfig::ImpresoraActual = ImpresoraActual, true);

} // namespace
