// Unit funciones (continued): the prescription line record and the results
// of reading a code and of billing a line, and the special-code record.
//
// A TReceta lives in memory only; its owner clears it before each line and
// passes it by reference to the data module, which fills, prices and stores
// it. It is never copied between owners.
#pragma once

#include "common/brena_export.h"
#include "platform/Currency.h"

#include <QString>
#include <cstdint>

// A text of at most N characters: a longer value is cut when assigned.
template <int N>
class FixedString {
public:
    static constexpr int Capacity = N;
    FixedString() = default;
    FixedString(const QString& s) : s_(s.left(N)) {}
    FixedString(const char* s) : s_(QString::fromUtf8(s).left(N)) {}
    FixedString& operator=(const QString& s)
    {
        s_ = s.left(N);
        return *this;
    }
    const QString& str() const { return s_; }
    operator const QString&() const { return s_; }
    bool isEmpty() const { return s_.isEmpty(); }
    int size() const { return int(s_.size()); }
    void clear() { s_.clear(); }
    bool operator==(const FixedString& o) const { return s_ == o.s_; }
    bool operator==(const QString& o) const { return s_ == o; }

private:
    QString s_;
};

// What a typed or scanned code text held (ordinals in this order).
enum TResLectura { rlError, rlNulo, rlEnvases, rlCodigo, rlOptico, rlCodigoEnvases };

// The outcome of pricing and storing one line (ordinals in this order).
enum TResFactura { rfError, rfPVP, rfNoFacturable, rfFacturado };

// One prescription line. Field order and names as the Recetas columns.
struct BRENA_EXPORT TReceta {
    char Clase = '\0'; // first character of the code as read
    std::int32_t Codigo = 0;
    QString Nombre;
    std::int32_t Familia = 0;
    nrv::Currency PVP;
    nrv::Currency PVPRef;
    bool Cicero = false;
    std::int32_t Envases = 0;
    FixedString<1> Situacion;
    std::int32_t Paquete = 0;
    std::int32_t Orden = 0;
    std::int32_t Entrega = 0;
    std::int32_t TipoReceta = 0;
    nrv::Currency Aport;
    nrv::Currency AportC;
    QString TSI;        // 6 characters are stored
    bool PB = false;    // never set
    QString NumReceta;  // 20 characters are stored
    char Moneda = '\0'; // 'E' euros, 'P' pesetas; '\0' never priced
    FixedString<62> TAIR;
    FixedString<12> NReceta; // read from a college data file only
    bool Especial = false;
    std::int32_t IdxEspecial = 0;

    TReceta() = default;
    TReceta(const TReceta&) = delete;
    TReceta& operator=(const TReceta&) = delete;

    // Zeroes the whole record: numbers 0, texts empty, flags false, chars NUL.
    void clear();
};

// A special code, one line of "codigos.dat".
struct TCodsEsp {
    FixedString<1> Id; // key matched against a type's CodigosEspeciales
    std::int32_t Codigo = 0;
    nrv::Currency Aport;
    nrv::Currency PVP;
    std::int32_t Envases = 0; // unit limit per line
    QString Descripcion;
    QString Cicero; // "True" or "False"
};
