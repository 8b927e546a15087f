// The college data file's format, without a window or a table of its own:
// the fixed-width line of one prescription line as the writer makes it,
// the validation twin's line, and the reader's layouts that turn a line
// back into a prescription record.
//
// Writer layouts (Config->FormatoDisco): 0, the plain line of 46 columns
// (pharmacy 4, type 3, bundle 3, order 2, code 7, units 1, price 6,
// currency 1, health-card key 6, prescription number 12, a final "0");
// 1, the T.A.I.R. line of 98 (pharmacy 4, type 2, bundle 3, order 2, code
// 6, units 1, price 6, label code 62 and label number 12, right-aligned).
// Numbers are written in full: a value with more digits than its columns
// widens its field and shifts the rest of the line. Texts are Windows-1252;
// one holding a character the code page lacks is refused (ERechazo).
//
// Reader layouts, by the length of a line without its line end: 44 (a
// six-digit code, its check digit added), 45 (seven digits), 119 (45 and
// the label columns 46-107 and 108-119), and 46 ending in "0", the plain
// line the writer makes, read as 45. Any other line, a field that is not
// a number, a negative price and a currency other than "E" (whole cents)
// or "P" (whole pesetas) are refused (ELinea, naming the field).
#pragma once

#include "data/dravon_export.h"
#include "platform/Currency.h"
#include "platform/Exceptions.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

struct TReceta;

namespace eng {
class DataSet;
struct FieldDef;
class Value;
enum class FieldType;
} // namespace eng

namespace colegio {

// A value that the file's layout cannot hold; the text says which and why.
class DRAVON_EXPORT ERechazo : public nrv::Exception {
public:
    using nrv::Exception::Exception;
};

// A line that does not read; the text says which field and why.
class DRAVON_EXPORT ELinea : public nrv::Exception {
public:
    using nrv::Exception::Exception;
};

// One prescription line as the writer puts it in the file.
struct DRAVON_EXPORT TLineaColegio {
    std::int32_t TipoReceta = 0;
    std::int32_t Paquete = 0;
    std::int32_t Orden = 0;
    std::int32_t Codigo = 0;
    std::int32_t Envases = 0;
    nrv::Currency PVP;
    QString Tsi;       // plain layout
    QString NumReceta; // plain layout
    QString TAIR;      // T.A.I.R. layout
    QString NReceta;   // T.A.I.R. layout
};

// The columns of a line in the report query's result, found by name
// (without regard to case) once per walk. Throws the engine's NotFound
// error, as a field of that name would, for a missing one.
class DRAVON_EXPORT CamposLinea {
public:
    explicit CamposLinea(const QList<eng::FieldDef>& defs);
    // The columns a line of the layout is made of.
    QList<int> columnas(bool tair) const;
    // The delivery of row v.
    std::int32_t entrega(const QList<eng::Value>& v) const;
    // Row v as the writer's line; only the layout's texts are read.
    TLineaColegio linea(const QList<eng::Value>& v, bool tair) const;

private:
    QString texto(const QList<eng::Value>& v, int c) const;

    int entrega_, tipo_, paquete_, orden_, codigo_, envases_, pvp_, tair_, nreceta_, tsi_, numReceta_;
    QList<eng::FieldType> tipos_;
};

// The names of the college file of delivery Entrega and of its validation
// twin: "CD" + the month of the year (Mes yyyymm; 2 digits) + the pharmacy
// number (4 digits) + "." + the delivery (3 digits), or + ".Vali". Numbers
// are padded with leading zeros; wider ones widen the name.
DRAVON_EXPORT QString NombreDisco(std::int32_t Mes, std::int32_t Farmacia, std::int32_t Entrega);
DRAVON_EXPORT QString NombreVali(std::int32_t Mes, std::int32_t Farmacia);

// The price columns for a stored price: whole cents cut toward zero for
// euros ('E'), whole pesetas rounded halves to even otherwise.
DRAVON_EXPORT qint64 PrecioDisco(nrv::Currency pvp, QChar moneda);

// Appends the line of L (without its line end) for pharmacy Farmacia in the
// currency Moneda ('E' or 'P'), in the T.A.I.R. layout when Tair, else the
// plain one. Throws ERechazo naming a text that Windows-1252 cannot hold;
// l may then hold part of the line.
DRAVON_EXPORT void EscribeLinea(QByteArray& l, const TLineaColegio& L, std::int32_t Farmacia, QChar Moneda, bool Tair);

// The validation file line of the current row of T (without its line end):
// Receta 20, Presc 6, Gpresc 5, Pvppresc 9, Medica 6, Gmedica 5, Pvpmedica
// 9, Fecha 8 ("dd/mm/yy"), Periodo 7, right-aligned, and Valido ("True" or
// "Fals"). Throws ERechazo naming a text field Windows-1252 cannot hold.
DRAVON_EXPORT QByteArray EscribeLineavalirec(eng::DataSet& T);

// One record of a validation file as it reads.
struct DRAVON_EXPORT TValidacion {
    QString Receta, Presc, Gpresc;
    double Pvppresc = 0;
    QString Medica, Gmedica;
    double Pvpmedica = 0;
    QDate Fecha;
    QString Periodo;
    bool Valido = false;
};

// A validation file line (79 columns, the layout EscribeLineavalirec
// writes): texts without surrounding blanks but the period, amounts with
// the decimal comma, the date's two-digit year of this century. Throws
// ELinea naming the field for a line that does not read.
DRAVON_EXPORT TValidacion LeeLineavali(QByteArrayView Linea);

// The lines of a college or validation file, read a block at a time so
// that memory stays the same whatever the file's size. A line ends at LF,
// a CR before it dropped; the last line needs no line end.
class DRAVON_EXPORT TLineas {
public:
    // Opens Fichero. Throws nrv::EInOutError naming it when it cannot.
    explicit TLineas(const QString& Fichero);
    ~TLineas();
    TLineas(const TLineas&) = delete;
    TLineas& operator=(const TLineas&) = delete;

    qint64 Tamano() const;
    // The next line, valid until the next call; false after the last one.
    // Throws nrv::EInOutError when the file does not read, and ELinea for a
    // line longer than a block (no layout has one).
    bool Siguiente(QByteArrayView& Linea);

private:
    struct Datos;
    std::unique_ptr<Datos> d_;
};

// Whether a file whose first line is Primera is read without the label
// columns: for reading, a first line of 44 or 45 columns (or the writer's
// 46); for comparing, one of 44 (or the writer's 46).
DRAVON_EXPORT bool CortoAlLeer(QByteArrayView Primera);
DRAVON_EXPORT bool CortoAlComparar(QByteArrayView Primera);

// The pharmacy number (columns 1-4) of a line of one of the reading
// layouts. Throws ELinea for an empty line, a stray carriage return, a
// length no layout has, or columns that are not a number.
DRAVON_EXPORT std::int32_t Farmacia(QByteArrayView Linea);

// Fills Receta (cleared first) from a line by the layout its length gives:
// Clase, Codigo (a six-digit code with its check digit), TipoReceta,
// Paquete, Orden, Envases, PVP and Moneda, when Claves TSI (without its
// "X" or "XX") and NumReceta, and, unless Corto, TAIR and NReceta without
// surrounding blanks. Throws ELinea as Farmacia does, for a field that is
// not a number, a negative price and a currency other than "E" or "P".
DRAVON_EXPORT void LeeLinea(QByteArrayView Linea, bool Corto, TReceta& Receta, bool Claves = true);

} // namespace colegio
