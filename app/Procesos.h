// Unit procesos: the print entry of the delivery statement that the
// deliveries window, the month control and the main menu share.
#pragma once

#include <cstdint>

// Asks the zone "Estadillo Castrela" and prints the statement of month Mes
// (yyyymm), delivery Entrega (0 = all) through FEstCastrela, made on first
// use; the hourglass shows meanwhile. A refused zone prints nothing.
void ImprimeEstadilloCastrela(std::int32_t Mes, std::int32_t Entrega);
