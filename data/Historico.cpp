#include "data/Datos.h"

std::int32_t TDatos::NumeroRegistros() { return 0; }
std::int32_t TDatos::NumeroRecetas() { return 0; }
std::int32_t TDatos::NumeroRecetas0() { return 0; }
std::int32_t TDatos::NumeroRecetas1() { return 0; }
std::int32_t TDatos::NumeroRecetasE(std::int32_t) { return 0; }
std::int32_t TDatos::NumeroRecetasME(std::int32_t, std::int32_t) { return 0; }
bool TDatos::HayEntrega(std::int32_t) { return false; }
bool TDatos::HayDatos(std::int32_t) { return false; }
void TDatos::MutuaPrimeraUltima(std::int32_t& Primera, std::int32_t& Ultima) { Primera = Ultima = 0; }
void TDatos::MesesPrimeroUltimo(std::int32_t& Primero, std::int32_t& Ultimo) { Primero = Ultimo = 0; }
void TDatos::QueryInformes(std::int32_t) {}
std::int32_t TDatos::PasoAlHistorico() { return 0; }
std::int32_t TDatos::PasoDesdeHistorico(std::int32_t) { return 0; }
