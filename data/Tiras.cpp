/*
 * Lays out prescription rows as fixed-width strip pages for a matrix printer and sends them to a
 * printer port. TirasDeGrupo drives the flow: it filters Recetas with FiltroTiras, asks
 * PaginasTiras for the pages, and hands the Windows-1252 bytes to EscribePuertoImpresora.
 * PaginasTiras fills two blocks of five columns per page, and bloque and pie render each block.
 * The port text is checked by RutaPuertoImpresora, which throws for any form it does not accept,
 * or is routed to lp for a "cups:" queue. The table's filter, open state and control updates are
 * put back, and the lines are saved to "tiras", whether or not printing succeeds.
 */
#include "data/Tiras.h"

#include "data/Avisos.h"
#include "data/CuentaPaquete.h"
#include "data/Estructuras.h"
#include "engine/Table.h"
#include "engine/TableState.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/SafeFile.h"
#include "platform/Text1252.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <array>
#include <vector>

using namespace campos;

namespace {

// Rows per column; PaginasTiras starts a new slot when a bundle has more rows than this.
constexpr int FilasColumna = 25;
constexpr int LineasBloque = 31;
constexpr int Columnas = 5;

// printf "%Nd": right-aligned in at least width characters.
QString num(qint64 v, int width)
{
    // Longer numbers are not cut, because rightJustified only pads by default. A 7-digit sum in
    // width 6 therefore widens that cell past 16 characters.
    return QString::number(v).rightJustified(width, u' ');
}

// One strip line: its position, the Cicero mark, the product code and the number of packs.
struct Fila {
    int orden = 0;
    bool cicero = false;
    qint64 codigo = 0;
    int envases = 0;
};

// The rows of one type and bundle, at most FilasColumna of them. suma is the total of ControlTira
// over those rows.
struct Columna {
    int tipo = 0;
    int paquete = 0; // 0: empty column
    QString nombre;
    std::vector<Fila> filas;
    qint64 suma = 0;
};

// The cell of a column that shows no line: dashes, the sum, then blanks.
QString pie(const Columna& c, int& estado)
{
    // bloque keeps estado per column across lines. The value 0 gives the dash line, 1 gives the
    // sum and 2 gives blanks. Each cell is 16 characters wide, like the row and header cells.
    switch (estado) {
    case 0: estado = 1; return QStringLiteral("------------    ");
    case 1: estado = 2; return QStringLiteral("Suma: ") + num(c.suma, 6) + QStringLiteral("    ");
    default: return QString(16, u' ');
    }
}

void bloque(const std::array<Columna, Columnas>& cols, std::int32_t nf, QStringList& out)
{
    // Counting stops at the first column whose paquete is 0, so only the leading filled columns
    // print. Trailing empty columns give shorter lines, not blank cells.
    int k = 0;
    while (k < Columnas && cols[std::size_t(k)].paquete != 0)
        ++k;
    // Zero-initialised so that each column's footer starts at the dash line.
    std::array<int, Columnas> estado{};
    for (int linea = 1; linea <= LineasBloque; ++linea) {
        QString texto;
        for (int i = 0; i < k; ++i) {
            const Columna& c = cols[std::size_t(i)];
            if (linea == 1) {
                texto += c.nombre.left(16).leftJustified(16, u' ');
            } else if (linea == 2) {
                texto += QStringLiteral("NF:") + num(nf, 4) + QStringLiteral(" P:") + num(c.paquete, 3) +
                         QStringLiteral("   ");
            } else if (linea == 3) {
                texto += QStringLiteral("Or  Codigo U    ");
            } else if (linea == 4) {
                texto += QStringLiteral("-------------   ");
            } else {
                const int fila = linea - 5;
                if (fila < FilasColumna && fila < int(c.filas.size())) {
                    const Fila& f = c.filas[std::size_t(fila)];
                    // Order 3 with Cicero set, code 123456 and 2 packs gives " 3 *123456 2    ".
                    texto += num(f.orden, 2) + u' ' + (f.cicero ? u'*' : u' ') + num(f.codigo, 6) + u' ' +
                             num(f.envases, 1) + QStringLiteral("    ");
                } else {
                    texto += pie(c, estado[std::size_t(i)]);
                }
            }
        }
        // When k is 0 the block is 31 empty lines. With a single bundle, for example, block 2
        // comes out blank.
        out << texto;
    }
}

} // namespace

QString NombreTipoReceta(eng::Table& TipoRec, std::int32_t Tipo)
{
    // Type 0 stands for all types and never touches the table.
    if (Tipo == 0)
        return QStringLiteral("Todos");
    // By number, whatever index or filter a window left on the table.
    eng::TableState porNumero(TipoRec);
    porNumero.whole();
    // "Desconocido" is returned when no row has the key Tipo.
    if (TipoRec.findKey({eng::Value(Tipo)}))
        return TipoRec.field(tiporec::Nombre).asString();
    return QStringLiteral("Desconocido");
}

// Example: Entrega 3, TipoIni 10 and every other bound 0 give "(TipoReceta>= 10) and (Entrega= 3)
// and (TipoReceta< 110)".
QString FiltroTiras(std::int32_t Entrega, std::int32_t TipoIni, std::int32_t TipoFin, std::int32_t PaqIni,
                    std::int32_t PaqFin, const QString& clausulaTipos)
{
    QStringList partes;
    if (TipoIni != 0)
        partes << QStringLiteral("(TipoReceta>= %1)").arg(TipoIni);
    if (TipoFin != 0)
        partes << QStringLiteral("(TipoReceta<= %1)").arg(TipoFin);
    if (PaqIni != 0)
        partes << QStringLiteral("(Paquete>= %1)").arg(PaqIni);
    if (PaqFin != 0)
        partes << QStringLiteral("(Paquete<= %1)").arg(PaqFin);
    if (Entrega != 0)
        partes << QStringLiteral("(Entrega= %1)").arg(Entrega);
    // clausulaTipos is appended last whatever the bounds are.
    partes << clausulaTipos;
    return partes.join(QStringLiteral(" and "));
}

QStringList PaginasTiras(eng::DataSet& Recetas, std::int32_t NumeroFarmacia,
                         const std::function<QString(std::int32_t)>& Nombre)
{
    QStringList out;
    // Starts at the first row in the caller's order; rows of one type and bundle must be adjacent,
    // or they split into several columns.
    Recetas.first();
    eng::Field& fTipo = Recetas.field(recetas::TipoReceta);
    eng::Field& fPaquete = Recetas.field(recetas::Paquete);
    eng::Field& fOrden = Recetas.field(recetas::Orden);
    eng::Field& fCicero = Recetas.field(recetas::Cicero);
    eng::Field& fCodigo = Recetas.field(recetas::Codigo);
    eng::Field& fEnvases = Recetas.field(recetas::Envases);
    while (!Recetas.eof()) {
        // Slots in filling order: block 1 column 1, block 2 column 1, block 1 column 2, ...
        std::array<std::array<Columna, Columnas>, 2> bloques{};
        // Up to ten columns per page. slot%2 picks the block and slot/2 the column, so with three
        // bundles block 1 gets columns 1 and 2 and block 2 gets column 1.
        for (int slot = 0; slot < 2 * Columnas && !Recetas.eof(); ++slot) {
            Columna& c = bloques[std::size_t(slot % 2)][std::size_t(slot / 2)];
            c.tipo = fTipo.asInteger();
            c.paquete = fPaquete.asInteger();
            c.nombre = Nombre ? Nombre(c.tipo) : QString();
            // A column takes rows while type and bundle stay the same and it holds fewer than 25.
            // A bundle of 30 rows therefore continues in the next slot with the same header.
            while (!Recetas.eof() && int(c.filas.size()) < FilasColumna && fTipo.asInteger() == c.tipo &&
                   fPaquete.asInteger() == c.paquete) {
                Fila f{fOrden.asInteger(), fCicero.asBool(), fCodigo.asInt(), fEnvases.asInteger()};
                c.suma += ControlTira(f.codigo, f.envases);
                c.filas.push_back(f);
                // The loops end only through next() reaching eof, so eof is tested before every
                // field read.
                Recetas.next();
            }
        }
        // Both blocks are always emitted, separated by one empty line; a page with any rows ends
        // with a form-feed line.
        bloque(bloques[0], NumeroFarmacia, out);
        out << QString();
        bloque(bloques[1], NumeroFarmacia, out);
        out << QString(QChar(0x0C));
    }
    return out;
}

namespace {

[[noreturn]] void puertoNoValido(const QString& Puerto)
{
    throw nrv::EInOutError(
        QStringLiteral("El puerto de la impresora matricial \"%1\" no es válido.\r\nIndique LPT1 a LPT9, "
                       "una ruta de dispositivo (/dev/...), una ruta de fichero con su unidad (C:\\...) "
                       "o una cola de impresión (cups:COLA).")
            .arg(Puerto));
}

// A path that names its file without climbing out with "..".
bool rutaLimpia(const QString& ruta)
{
    // Backslashes count as separators. "a\..\b" gives the parts a, .., b and is refused. "/" alone
    // has no parts and is refused too.
    const QStringList partes = QString(ruta).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
    return !partes.isEmpty() && !partes.contains(QStringLiteral("..")) && !partes.contains(QStringLiteral("."));
}

// The queue of a "cups:QUEUE" port: printable, without the characters a
// queue name may not hold.
QString colaCups(const QString& p)
{
    // mid(5) drops the "cups:" prefix in any case. The pattern refuses an empty name, whitespace,
    // slashes, quotes, '?' and '#', and the function then returns an empty string.
    const QString cola = p.mid(5).trimmed();
    static const QRegularExpression valida(QStringLiteral("^[^\\s/\\\\'\"?#]+$"));
    return valida.match(cola).hasMatch() ? cola : QString();
}

bool esCups(const QString& p)
{
    return p.startsWith(QStringLiteral("cups:"), Qt::CaseInsensitive);
}

} // namespace

QString RutaPuertoImpresora(const QString& Puerto)
{
    const QString p = Puerto.trimmed();
    // A valid queue yields an empty path, so callers must test esCups before writing, as
    // EscribePuertoImpresora does.
    if (esCups(p)) {
        if (colaCups(p).isEmpty())
            puertoNoValido(Puerto);
        return QString();
    }
    // Case-insensitive, with an optional colon: "lpt2:" matches.
    static const QRegularExpression lpt(QStringLiteral("^LPT[1-9]:?$"), QRegularExpression::CaseInsensitiveOption);
    if (lpt.match(p).hasMatch())
        return nrv::fromWindowsPath(p);
    // Absolute paths are used exactly as written once they pass rutaLimpia.
    if (p.startsWith(u'/') && rutaLimpia(p))
        return p;
    static const QRegularExpression unidad(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    // Only the part after the drive and its separator is checked, so "C:\dir\f.txt" checks
    // "dir\f.txt".
    if (unidad.match(p).hasMatch() && rutaLimpia(p.mid(3)))
        return nrv::fromWindowsPath(p);
    // No form matched; puertoNoValido never returns.
    puertoNoValido(Puerto);
}

void EscribePuertoImpresora(const QString& Puerto, const QByteArray& bytes)
{
    const QString p = Puerto.trimmed();
    if (esCups(p)) {
        const QString cola = colaCups(p);
        if (cola.isEmpty())
            puertoNoValido(Puerto);
        QProcess lp;
        // lp -d names the queue, -o raw sends the bytes unchanged, -s suppresses lp's job message
        // and "-" reads the job from standard input.
        lp.start(QStringLiteral("lp"), {QStringLiteral("-d"), cola, QStringLiteral("-o"), QStringLiteral("raw"),
                                        QStringLiteral("-s"), QStringLiteral("-")});
        // Waits 10 s for lp to start. A later failure, timeout, crash or nonzero exit within 60 s
        // raises EInOutError with lp's stderr.
        if (!lp.waitForStarted(10000))
            throw nrv::EInOutError(QStringLiteral("Cannot send to print queue \"%1\". %2").arg(cola, lp.errorString()));
        lp.write(bytes);
        // Closing stdin tells lp that the job is complete; without it lp would keep waiting until
        // the 60 s timeout.
        lp.closeWriteChannel();
        if (!lp.waitForFinished(60000) || lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0)
            throw nrv::EInOutError(QStringLiteral("Cannot send to print queue \"%1\". %2")
                                       .arg(cola, QString::fromLocal8Bit(lp.readAllStandardError()).trimmed()));
        return;
    }
    // RutaPuertoImpresora validates the name or throws before anything is written.
    nrv::WriteInPlace(RutaPuertoImpresora(p), bytes);
}

namespace {

QByteArray bytesLineas(const QStringList& lineas)
{
    QByteArray out;
    for (const QString& l : lineas) {
        // Every line, the last one included, is followed by CR LF.
        out += nrv::toCp1252(l);
        out += "\r\n";
    }
    return out;
}

} // namespace

void TirasDeGrupo(eng::Table& Recetas, const std::function<QString(std::int32_t)>& NombreTipo,
                  std::int32_t NumeroFarmacia, const QString& PuertoImpresora, std::int32_t Entrega,
                  std::int32_t TipoIni, std::int32_t TipoFin, std::int32_t PaqIni, std::int32_t PaqFin)
{
    QStringList lineas;
    // Remembers whether the table was open, so restaura closes it only in the case where this
    // function opened it.
    const bool abierta = Recetas.active();
    // The month's lines in key order under the strips' filter, whatever a
    // window left on the table; put back at the end.
    eng::TableState estado(Recetas);
    // The 0Fh line comes first, ahead of the pages and ahead of any save to "tiras".
    lineas << QString(QChar(0x0F));

    auto restaura = [&] {
        if (!abierta)
            Recetas.close();
        // The table is closed first, then estado puts back the saved filter and index, and
        // controls are enabled once the table is settled.
        estado.release();
        Recetas.enableControls();
        // The current folder is often the college folder, which others may write.
        nrv::WriteFileSafely(nrv::resolvePath(QDir::currentPath() + QStringLiteral("/tiras")), bytesLineas(lineas));
    };

    // controles tells the catch whether disableControls ran. If it threw, the catch calls it once
    // so that restaura's enableControls stays paired.
    bool controles = false;
    try {
        Recetas.disableControls();
        controles = true;
        if (!abierta)
            Recetas.open();
        // whole() clears what a window left on the view before the strips' filter applies.
        estado.whole().filter(FiltroTiras(Entrega, TipoIni, TipoFin, PaqIni, PaqFin));
        Recetas.first();
        if (Recetas.isEmpty()) {
            Aviso(QStringLiteral("No hay recetas que imprimir"), QStringLiteral("Imprimir Tiras"), {tdAceptar, tdStop});
            // After the message, restaura still runs in the catch and saves "tiras" with only the
            // 0Fh line.
            throw nrv::EAbort();
        }
        lineas << PaginasTiras(Recetas, NumeroFarmacia, NombreTipo);
        // If the port throws, the catch saves the full lines to "tiras" and then rethrows.
        EscribePuertoImpresora(PuertoImpresora, bytesLineas(lineas));
    } catch (...) {
        if (!controles)
            Recetas.disableControls();
        restaura();
        throw;
    }
    restaura();
}
