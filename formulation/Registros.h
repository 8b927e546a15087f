// Unit udatosfm, records: a quantity typed by the user, a component or
// sub-formula line, a whole formula of either insurer family and a
// container price rule.
#pragma once

#include "platform/Currency.h"
#include "platform/Exceptions.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace fm {

enum TUnidades { uk, ug, umg, ul, uml, ucc, uporc, umcg };
inline constexpr int NumUnidades = 8;

// Display name and factor to the base unit (grams, millilitres).
QString aUni(TUnidades u);
double aFactor(TUnidades u);
// True for l, ml and cc.
bool EsLiquido(TUnidades u);
// The unit of a stored ordinal; an ordinal out of range gives uk.
TUnidades UnidadDe(int ordinal);

enum TTipo { ttComponente = 0, ttFormula = 1 };

// An incomplete quantity entry.
class EEntradaIncorrecta : public nrv::Exception {
public:
    using nrv::Exception::Exception;
};

class TCantidad {
public:
    double Valor = 0;  // the number as typed
    double ValorN = 0; // Valor times the unit's factor
    bool CSP = false;  // up to this total: the line takes the remainder
    TUnidades Unidad = uk;

    // Parses a quantity text ("100 ml", "csp 200 g", "5 %"); true when a
    // quantity was taken. An entry without number or without unit throws
    // EEntradaIncorrecta ("Falta indicar la cantidad" / "Falta indicar las
    // unidades"); a letter that opens no unit gives false with Valor, ValorN
    // and Unidad untouched; a number that does not read gives false, Valor 0.
    bool Asigna(const QString& texto);
    // ("CSP " when CSP) + Valor as ",0.00" + " " + unit name ("CSP 200,00 g").
    QString AsString() const;
    // The same number without digit grouping, as Asigna reads it back.
    QString AsEntrada() const;
    static double Normaliza(double valor, TUnidades unidad);
    // Valor, ValorN := 0, CSP := false; Unidad unchanged.
    void Limpia();
};

class TComponente {
public:
    TComponente() = default;
    virtual ~TComponente() = default;
    TComponente(const TComponente&) = delete;
    TComponente& operator=(const TComponente&) = delete;

    TTipo Tipo = ttComponente;
    std::int32_t Id = 0;
    QString Nombre;
    nrv::Currency Precio;
    QString Envase; // "", "X", "O", "OX"
    bool PA = false;
    bool Seguro = false;
    TCantidad Cantidad;
    nrv::Currency Importe;
    std::int32_t Caducidad = 0;
    QString KeyAyuda;
    QString Via; // second family only

    // Id := 0, Nombre and Envase emptied, Precio := 0, Cantidad.Limpia,
    // Importe := 0; Tipo, PA, Seguro, Caducidad, KeyAyuda and Via kept.
    virtual void Limpia();
};

class TFormula : public TComponente {
public:
    QString Grupo; // fee group letter
    std::int32_t CaducidadFormula = 0;
    bool PAFormula = false;
    bool SeguroFormula = false;
    nrv::Currency FactorP;
    nrv::Currency Honorarios;
    nrv::Currency PrecioEnvase;
    nrv::Currency IVA;
    nrv::Currency ACobrar;

    // Inherited, then Grupo emptied and the four amounts := 0.
    void Limpia() override;
};

class TFormulaSS : public TComponente {
public:
    QString Grupo;
    std::int32_t CaducidadFormula = 0;
    bool PAFormula = false;
    bool SeguroFormula = false;
    nrv::Currency FactorP;
    nrv::Currency Honorarios;
    nrv::Currency PrecioExcipiente;
    nrv::Currency PrecioEnvase;
    nrv::Currency IVA;
    nrv::Currency ACobrar;

    // Inherited, then Grupo emptied and the five amounts := 0.
    void Limpia() override;
};

// One container price rule: bounds of the quantity in base units and the
// prices of a plain container and of the codes "X", "O" and "OX".
struct TReglaEnvase {
    std::int32_t Min = 0;
    std::int32_t Max = 0;
    double P0 = 0;
    double PX = 0;
    double PO = 0;
    double POX = 0;
};

// The rule of one value of section "Envase": at least six comma-separated
// items, Min and Max integers, then four decimals with "." (an exponent
// allowed, no digit grouping). Fewer items
// throw nrv::Exception "Regla de envase erronea: " + each item followed by
// CR LF; a number that does not read throws nrv::EConvertError.
TReglaEnvase ReglaEnvaseDe(const QString& valor);

// The items of a rule text as one message line each ("a\r\nb\r\n").
QString LineasDe(const QStringList& items);

} // namespace fm
