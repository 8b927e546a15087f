/*
 * Turns the text values of the form and fee sections into TGrupo and fee-rule records. Fee rules
 * are split at commas and need a minimum number of items. A form value is read by character
 * position instead.
 */
#include "formulation/ReglasFM.h"

#include "common/Funciones.h"
#include "formulation/ConfigFM.h"
#include "formulation/Registros.h"
#include "platform/Format.h"
#include "platform/IniFile.h"

namespace fm {

namespace {

// Splits valor at commas and throws when fewer than minimo items result, so callers can index
// items 0 to minimo-1 without further checks. Any extra items are returned and ignored.
QStringList items(const QString& valor, int minimo)
{
    const QStringList it = nrv::SplitCommaText(valor);
    if (it.size() < minimo)
        throw nrv::Exception(QStringLiteral("Regla de arancel erronea: ") + LineasDe(it));
    return it;
}

} // namespace

TGrupo GrupoDe(const QString& valor)
{
    if (valor.size() <= 3)
        throw nrv::Exception(QStringLiteral("La definición de Formas es incorreta"));
    TGrupo g;
    // Example: "Jarabe-An" (9 characters) gives SinDecimales true from the final 'n', Grupo "A"
    // from position 7 and Nombre "Jarabe". The character between the name and the letter is
    // dropped.
    g.SinDecimales = valor.back() == u'n';
    g.Grupo = valor.at(valor.size() - 2);
    g.Nombre = valor.left(valor.size() - 3);
    return g;
}

TReglaArancel ReglaArancelDe(const QString& valor)
{
    const QStringList it = items(valor, 6);
    TReglaArancel r;
    // Only the first character of the group item is kept.
    r.Grupo = it[0].left(1);
    r.Min = StrAEntero(it[1]);
    r.Max = StrAEntero(it[2]);
    r.Base = StrToFloatPunto(it[3]);
    r.Offset = StrToFloatPunto(it[4]);
    r.Factor = StrToFloatPunto(it[5]);
    return r;
}

TReglaArancelSS ReglaArancelSSDe(const QString& valor)
{
    const QStringList it = items(valor, 7);
    TReglaArancelSS r;
    r.Grupo = it[0].left(1);
    r.Min = StrAEntero(it[1]);
    r.Max = StrAEntero(it[2]);
    r.Honorarios = StrToFloatPunto(it[3]);
    r.ExcipMode = StrToFloatPunto(it[4]);
    r.Excipiente = StrToFloatPunto(it[5]);
    r.Envase = StrToFloatPunto(it[6]);
    return r;
}

} // namespace fm
