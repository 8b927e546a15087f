// The structure of every table the data directory holds, declared once:
// fields (kind, size), primary key and secondary indexes. Creating the tables
// of a new data directory, checking an open table against what the code
// expects, and the table check program's structure files all read this list.
#pragma once

#include "data/dravon_export.h"
#include "engine/FieldName.h"
#include "engine/FieldValue.h"

#include <QList>
#include <QString>

namespace eng {
class Database;
}

// The names of every table's fields, one namespace per declared field list.
// The declarations below are made from them, and code reaches the fields
// through them: Datos->TipoRec.field(campos::tiporec::PaqueteN).
namespace campos {
using eng::FieldName;

// The prescription line, current (recetas.DB) and history (recetash.db).
namespace linea {
inline constexpr FieldName TipoReceta{u"TipoReceta"}, Paquete{u"Paquete"}, Orden{u"Orden"}, SOrden{u"SOrden"},
    Codigo{u"Codigo"}, Nombre{u"Nombre"}, Familia{u"Familia"}, PVP{u"PVP"}, PVPRef{u"PVPRef"}, Cicero{u"Cicero"},
    Envases{u"Envases"}, Situacion{u"Situacion"}, Entrega{u"Entrega"}, Aport{u"Aport"}, AportC{u"AportC"},
    Moneda{u"Moneda"}, TAIR{u"TAIR"}, NReceta{u"NReceta"}, PB{u"PB"}, NumReceta{u"NumReceta"};
} // namespace linea
namespace recetas {
using namespace linea;
inline constexpr FieldName TSI{u"TSI"};
} // namespace recetas
namespace recetash {
using namespace linea;
inline constexpr FieldName Mes{u"Mes"}, Tsi{u"Tsi"};
} // namespace recetash

namespace nomenclator {
inline constexpr FieldName Codigo{u"Codigo"}, Nombre{u"Nombre"}, Familia{u"Familia"}, Cicero{u"Cicero"},
    Grupo{u"Grupo"}, PVP{u"PVP"}, PVPRef{u"PVPRef"}, Envases{u"Envases"}, Situacion{u"Situación"},
    FechaBaja{u"Fecha baja"}, Facturable{u"Facturable"}, FechaRetirada{u"Fecha retirada"}, Estado{u"Estado"},
    PVPB{u"PVPB"}, PVPM{u"PVPM"};
} // namespace nomenclator

namespace nomenclatorb {
inline constexpr FieldName Rama{u"Rama"}, Codigo{u"Codigo"}, PVP{u"PVP"}, PVPRef{u"PVPRef"};
} // namespace nomenclatorb

namespace tiporec {
inline constexpr FieldName TipoReceta{u"TipoReceta"}, Nombre{u"Nombre"}, Paquete{u"Paquete"}, PaqueteN{u"PaqueteN"},
    Aport{u"Aport"}, AportMax{u"AportMax"}, AportCicero{u"AportCicero"}, AportCiceroMax{u"AportCiceroMax"},
    Entrega{u"Entrega"}, Incompleto{u"Incompleto"}, CodigosDispensables{u"CodigosDispensables"}, Familia{u"Familia"},
    GrupoIX{u"GrupoIX"}, Grupo{u"Grupo"}, TLD{u"TLD"}, CodigosEspeciales{u"CodigosEspeciales"}, PVPRef{u"PVPRef"},
    Rama{u"Rama"}, SNTSI{u"SNTSI"}, SnPB{u"SnPB"}, SnNumRec{u"SnNumRec"}, SnExento{u"SnExento"};
} // namespace tiporec

namespace tsi {
inline constexpr FieldName Codigo{u"Codigo"}, Clave{u"Clave"}, Aporta{u"Aporta"};
} // namespace tsi

// The delivery form definitions: campos.db and tipos.db.
namespace camposd {
inline constexpr FieldName Impreso{u"Impreso"}, IdCampo{u"IdCampo"}, Entrega{u"Entrega"}, Campo{u"Campo"},
    Valor{u"Valor"};
} // namespace camposd
namespace tiposd {
inline constexpr FieldName Impreso{u"Impreso"}, IdCampo{u"IdCampo"}, Tipo{u"Tipo"};
} // namespace tiposd

// validarec.DB and its history validarecH.DB.
namespace valida {
inline constexpr FieldName Receta{u"Receta"}, Presc{u"Presc"}, Gpresc{u"Gpresc"}, Pvppresc{u"Pvppresc"},
    Medica{u"Medica"}, Gmedica{u"Gmedica"}, Pvpmedica{u"Pvpmedica"}, Fecha{u"Fecha"}, Periodo{u"Periodo"},
    Valido{u"Valido"};
} // namespace valida

namespace tvalida {
inline constexpr FieldName Presc{u"Presc"}, Cagru{u"Cagru"}, Nagru{u"Nagru"}, CN{u"CN"}, PVP{u"PVP"};
} // namespace tvalida

namespace trapdt {
inline constexpr FieldName tr{u"tr"}, concepto{u"concepto"};
} // namespace trapdt
namespace concepto {
inline constexpr FieldName clave{u"clave"}, entidad{u"entidad"}, orden{u"orden"}, descripcio{u"descripcio"},
    trs{u"trs"};
} // namespace concepto
namespace entidades {
inline constexpr FieldName entidad{u"entidad"}, descripcio{u"descripcio"};
} // namespace entidades
namespace traconce {
inline constexpr FieldName tr{u"tr"}, claveconce{u"claveconce"}, grupo{u"grupo"};
} // namespace traconce
namespace grupo {
inline constexpr FieldName IDGRUPO{u"IDGRUPO"}, Descripcion{u"Descripcion"};
} // namespace grupo

namespace nomendes {
inline constexpr FieldName codigo{u"codigo"}, huerfano{u"huerfano"};
} // namespace nomendes

// The identity fields of the in-memory entrega.dbf (its boxes are named by
// the rows of campos.db).
namespace entrega {
inline constexpr FieldName N_Farmacia{u"N_Farmacia"}, Licenciado{u"Licenciado"}, Mes{u"Mes"}, Entrega{u"Entrega"},
    Nif{u"Nif"}, Nombre{u"Nombre"}, Domicilio{u"Domicilio"}, Localidad{u"Localidad"}, CODIGOPOS{u"CODIGOPOS"};
} // namespace entrega

} // namespace campos

struct TEstructura {
    QString fichero; // file name as the system spells it ("recetas.DB")
    eng::TableDesc desc;
};

// Every table of the data directory, in a fixed order.
DRAVON_EXPORT const QList<TEstructura>& Estructuras();
// The fields of the per-delivery record "entrega.dbf", in order: nine
// identity texts and 250 integer boxes. It is an in-memory table, made by
// TDatos::CreaEntrega; no file of the data directory holds it.
const QList<eng::FieldDef>& CamposEntrega();
// The structure of a table by file name (compared without regard to case,
// ".db", then ".dbf", tried when no extension is given); nullptr when it is
// not one of ours.
DRAVON_EXPORT const TEstructura* BuscaEstructura(const QString& fichero);
// Creates in db's folder every declared table that is missing (existing
// files are left as they are). Returns the files created. Engine errors pass on.
DRAVON_EXPORT QStringList CreaTablas(eng::Database& db);
// The differences between the declared fields of fichero and the fields of
// a table file: empty when they match in order, names, kinds and sizes.
DRAVON_EXPORT QStringList ComparaCampos(const QString& fichero, const QList<eng::FieldDef>& campos);
