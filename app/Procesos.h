// Unit procesos: billing one line in place of the current one (the
// substitution), and the print entry of the delivery statement that the
// deliveries window, the month control and the main menu share.
#pragma once

#include "app/orbane_export.h"
#include "common/Receta.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// Prices the article of R for the type of the current Datos->Recetas line
// and stores it: Nueva false rewrites the current line (which lends R its
// bundle, order, delivery and T.A.I.R. code), true appends. rfPVP: a special
// code whose price (R.PVP) is still 0; rfNoFacturable / rfError: refused,
// with its message shown, nothing stored; rfFacturado: stored in one
// transaction. Engine errors pass on with the line as it was.
TResFactura Factura(TReceta& R, bool Nueva);

// Asks the zone "Revisa PVP" and, after the question, prices every line of
// the month's Recetas again from the catalogue under its type, storing the
// lines whose price changed in whole cents (with their contributions) in one
// transaction. Reports them, prints them on request through FListados and
// saves them as "dif.log" in the current directory (Windows-1252, CR LF).
// An engine failure rolls every line back and says so; nothing is saved.
ORBANE_EXPORT void ActualizaPVP();

// What a re-pricing changed: the lines stored and their report lines.
struct TCorreccionPVP {
    int Cuenta = 0;
    QStringList Reporte;
};
// The walk of ActualizaPVP, without its questions: needs Datos with
// Recetas, Nomenclator, TipoRec and Tsi open. Paso runs once per line;
// Error shows a line's contribution failure (that line stays as it was).
// All changed lines are stored in one transaction: an engine failure rolls
// every line back and passes on, Fallo then naming the line it could not
// store (empty when it failed elsewhere).
ORBANE_EXPORT TCorreccionPVP CorrigePVP(const std::function<void()>& Paso,
                                        const std::function<void(const QString&)>& Error, QString& Fallo);

// Asks the zone "Estadillo Castrela" and prints the statement of month Mes
// (yyyymm), delivery Entrega (0 = all) through FEstCastrela, made on first
// use; the hourglass shows meanwhile. A refused zone prints nothing.
void ImprimeEstadilloCastrela(std::int32_t Mes, std::int32_t Entrega);
