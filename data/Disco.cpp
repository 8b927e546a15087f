#include "data/Datos.h"

bool TDatos::HayFicheros(const QString&) { return false; }
void TDatos::BorrarDisco(const QString&) {}
void TDatos::EmpaquetaTabla(eng::Table&) {}
void TDatos::CompruebaTablas() {}
