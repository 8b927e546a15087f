// The lines of the fee and form sections of "nrvfm.ini": "Grupos" /
// "GruposSS" (pharmaceutical forms), "Arancel" (first family's fees) and
// "ArancelSS" (second family's fees). Each function reads one value as
// LeeValoresSeccion gives it; decimals are doubles read with ".".
#pragma once

#include <QString>
#include <cstdint>

namespace fm {

// A pharmaceutical form: its name, fee group letter and whether its
// quantities admit no decimals.
struct TGrupo {
    QString Nombre;
    QString Grupo;
    bool SinDecimales = false;
};

// One text: name, one separator character, the group letter and a last
// character ("n": counted in units). The value is not split at commas.
// A value of 3 characters or fewer throws nrv::Exception
// "La definición de Formas es incorreta".
TGrupo GrupoDe(const QString& valor);

// First family: the fee of a quantity q with Min < q <= Max is
// FP * (Base + (q - Offset) * Factor).
struct TReglaArancel {
    QString Grupo;
    std::int32_t Min = 0;
    std::int32_t Max = 0;
    double Base = 0;
    double Offset = 0;
    double Factor = 0;
};

// Second family: professional fee, excipient mode (0, 1 or 2), excipient
// and container prices.
struct TReglaArancelSS {
    QString Grupo;
    std::int32_t Min = 0;
    std::int32_t Max = 0;
    double Honorarios = 0;
    double ExcipMode = 0; // compared as a number
    double Excipiente = 0;
    double Envase = 0;
};

// At least 6 (SS: 7) comma-separated items: group letter (first character
// of item 1), Min, Max (integers), then the decimals. Fewer items throw
// nrv::Exception "Regla de arancel erronea: " + each item followed by CR LF;
// a number that does not read throws nrv::EConvertError.
TReglaArancel ReglaArancelDe(const QString& valor);
TReglaArancelSS ReglaArancelSSDe(const QString& valor);

} // namespace fm
