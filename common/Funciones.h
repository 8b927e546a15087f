// Unit funciones: billing months, peseta/euro amounts and the small shared
// routines (digits test, text digest, platform, warning tones, user and
// computer names, file versions, folder chooser).
//
// A month is a 32-bit integer yyyymm (200203 is March 2002). Amounts are
// nrv::Currency (ten-thousandths); 1 euro is 166.386 pesetas, and months
// before January 2002 are billed in pesetas. Integer div and mod truncate
// toward zero. None of the month and currency routines touches a file.
#pragma once

#include "common/brena_export.h"
#include "platform/Currency.h"
#include "platform/Exceptions.h"

#include <QString>
#include <cstdint>

// Raised by StrAMes for a malformed month text; carries the message.
class BRENA_EXPORT EFormatoMes : public nrv::Exception {
public:
    using nrv::Exception::Exception;
};

// ---- Months ----

// "m mod 100/m div 100", the month without a leading zero: 200203 -> "3/2002".
BRENA_EXPORT QString MesAStr(std::int32_t m);
// Reads "M/YYYY" (at most four year digits are read, the rest is ignored)
// as month + year * 100. Throws EFormatoMes: month above 12, month below 0,
// year below 0, or a part that is not an integer (the month is checked
// before the year is read). Month 0 passes.
BRENA_EXPORT std::int32_t StrAMes(const QString& s);
// The month before m, across year ends (200201 -> 200112); not range-checked.
BRENA_EXPORT std::int32_t MesAnterior(std::int32_t m);
// The month after m, across year ends (200112 -> 200201); not range-checked.
BRENA_EXPORT std::int32_t MesSiguiente(std::int32_t m);
// The month of the year: m mod 100.
BRENA_EXPORT std::int32_t MesMes(std::int32_t m);

// A whole number of 32 bits as nrv::StrToInt reads it; throws
// nrv::EConvertError "'<s>' no es un número entero válido".
BRENA_EXPORT int StrAEntero(const QString& s);

// ---- Currency ----

// Pesetas to euros: to whole cents (rounded directly, ties to even) when
// Redondea, else to four decimals.
BRENA_EXPORT nrv::Currency CambiaMonedaE(nrv::Currency P, bool Redondea);
// Euros to pesetas: to four decimals, then to whole pesetas when Redondea
// (each step rounded to nearest, ties to even).
BRENA_EXPORT nrv::Currency CambiaMonedaP(nrv::Currency E, bool Redondea);
// Whether amounts stored for month Mes must be converted to be shown in
// currency M (0 pesetas, 1 euros). Convertir is always set; APesetas only
// when a conversion is needed (true: to pesetas with CambiaMonedaP, false:
// to euros with CambiaMonedaE).
BRENA_EXPORT void PruebaMoneda(std::int32_t Mes, std::int8_t M, bool& Convertir, bool& APesetas);
// Cut (toward zero, not rounded) to whole cents: 1.239 -> 1.23, -1.239 -> -1.23.
BRENA_EXPORT nrv::Currency RedondeaEuros(nrv::Currency C);

// ---- Small routines ----

// The platform identifier: 2 where the system's tone function is used (every
// Linux host), 0 when the system cannot be asked. Set at library load.
extern BRENA_EXPORT std::int32_t IdSO;

// True when s, trimmed of characters <= 0x20 at both ends, holds only the
// digits 0 to 9. A text that is empty after trimming gives true.
BRENA_EXPORT bool SoloNumeros(const QString& s);
// SHA-1 of the Windows-1252 bytes of s (a character it cannot hold counts as
// "?"), as 40 upper-case hexadecimal digits. The empty text gives the five
// initial words, 67452301EFCDAB8998BADCFE10325476C3D2E1F0, on which stored
// digests depend.
BRENA_EXPORT QString Sha(const QString& s);
// Asks the system for its identity; returns the identifier and sets IdSO.
BRENA_EXPORT std::int32_t SistemaOperativo();
// The name of IdSO: "Win32s on Windows 3.1x", "Windows 95/98", "Windows NT"
// or "Desconocido".
BRENA_EXPORT QString Plataforma();

// Plays a tone of f hertz for ms milliseconds (none when f is below 19) and
// blocks the caller for ms milliseconds in every case.
BRENA_EXPORT void Sonido(std::int32_t f, std::int32_t ms);
// Silences the speaker (tones end by themselves here: nothing to stop).
void NoSound();
// Warning patterns: 0 = 600/150, 700/150, 900/200 (Hz/ms); 1 = 500/250,
// 500/250, 700/250; any other n no tone. Blocks for the tones' length.
BRENA_EXPORT void AvisoBeep(std::int32_t n);

// The login name of the process's user (at most 253 characters).
QString GetCurrentUserName();
// The host name up to its first "." and at most 15 characters.
BRENA_EXPORT QString GetCurrentComputerName();
// The four parts of the file version of file; all 0 when the file has no
// version note or cannot be read.
BRENA_EXPORT void GetBuildInfo(const QString& file, std::uint16_t& V1, std::uint16_t& V2, std::uint16_t& V3,
                               std::uint16_t& V4);
// The running program's file version as "V1.V2.V3.V4".
BRENA_EXPORT QString VersionAsString();
// The folder chooser titled "Indique el directorio de datos": the chosen
// folder without a final "/" (the root stays "/"), "" when cancelled.
BRENA_EXPORT QString EligeDir();
