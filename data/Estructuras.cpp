/*
 * Declares, once and in a fixed order, the fields and indexes of every table of the data directory
 * and of the in-memory entrega record, and answers questions against those declarations. declara()
 * and declaraEntrega() build the two lists, and Estructuras() and CamposEntrega() each keep theirs
 * in a static built on the first call. BuscaEstructura finds a declaration by file name,
 * CreaTablas makes the declared files that are not on disk yet, and ComparaCampos lists how a real
 * field list departs from the declared one, by position.
 */
#include "data/Estructuras.h"

#include "engine/Database.h"
#include "engine/Table.h"
#include "platform/FileNames.h"

#include <QFileInfo>

using eng::FieldDef;
using eng::FieldType;
using eng::IndexDef;
using eng::TableDesc;

namespace {

// A primary key is both primary and unique and has no name. caseInsens is not set here, so it
// keeps whatever IndexDef gives by default.
IndexDef clave(const QStringList& campos)
{
    IndexDef d;
    d.primary = true;
    d.unique = true;
    d.fields = campos;
    return d;
}

// A named secondary index that does not set unique. It is case-insensitive unless sinMayusculas is
// false, as for the Receta index of the validation tables.
IndexDef indice(const QString& nombre, const QStringList& campos, bool sinMayusculas = true)
{
    IndexDef d;
    d.name = nombre;
    d.fields = campos;
    d.caseInsens = sinMayusculas;
    return d;
}

// The prescription line fields after the leading key ones; tsi is the name of
// the health-card key field, which differs between current and history.
QList<FieldDef> camposLinea(eng::FieldName tsi, FieldType sorden)
{
    using namespace campos::linea;
    // This order is the column order of both line tables. ComparaCampos checks fields by position,
    // so moving one here makes every existing recetas and recetash file report differences. Only
    // SOrden's kind and the name of the tsi field change between the two.
    return {{TipoReceta, FieldType::SmallInt}, {Paquete, FieldType::SmallInt},
            {Orden, FieldType::SmallInt},      {SOrden, sorden},
            {Codigo, FieldType::Integer},      {Nombre, FieldType::Text, 40},
            {Familia, FieldType::SmallInt},    {PVP, FieldType::Currency},
            {PVPRef, FieldType::Currency},     {Cicero, FieldType::Bool},
            {Envases, FieldType::SmallInt},    {Situacion, FieldType::Text, 2},
            {Entrega, FieldType::SmallInt},    {Aport, FieldType::Currency},
            {AportC, FieldType::Currency},     {Moneda, FieldType::Text, 1},
            {TAIR, FieldType::Text, 62},       {NReceta, FieldType::Text, 12},
            {tsi, FieldType::Text, 6},         {PB, FieldType::Bool},
            {NumReceta, FieldType::Text, 20}};
}

// Leaves desc.type and desc.level at TableDesc's defaults; only tablaDbf sets them.
TEstructura tabla(const QString& fichero, QList<FieldDef> campos, QList<IndexDef> indices)
{
    TEstructura e;
    e.fichero = fichero;
    e.desc.fields = std::move(campos);
    e.desc.indexes = std::move(indices);
    return e;
}

// A dBase table: genuine ".DBF" file, no index tags.
TEstructura tablaDbf(const QString& fichero, QList<FieldDef> campos)
{
    TEstructura e = tabla(fichero, std::move(campos), {});
    e.desc.type = QStringLiteral("DBASE");
    e.desc.level = QStringLiteral("4");
    return e;
}

// The order built here is the order Estructuras() returns and CreaTablas creates in. Each fichero
// keeps its mixed case, because CreaTablas hands it to the engine as the file name and
// BuscaEstructura matches it without regard to case.
QList<TEstructura> declara()
{
    namespace c = campos;
    QList<TEstructura> t;
    t << tabla("recetas.DB", camposLinea(c::recetas::TSI, FieldType::AutoInc),
               {clave({c::linea::TipoReceta, c::linea::Paquete, c::linea::Orden, c::linea::SOrden})});

    // The history line is the current one with Mes put first and SOrden a plain Integer rather
    // than AutoInc. Its tsi field is spelled Tsi, against TSI in recetas.
    QList<FieldDef> h = camposLinea(c::recetash::Tsi, FieldType::Integer);
    h.prepend({c::recetash::Mes, FieldType::Integer});
    // Mes leads the key, so the same TipoReceta, Paquete, Orden and SOrden may appear once per
    // month: (1,1,1,1) can be stored under Mes 3 and again under Mes 4.
    t << tabla("recetash.db", h,
               {clave({c::recetash::Mes, c::linea::TipoReceta, c::linea::Paquete, c::linea::Orden, c::linea::SOrden})});

    {
        using namespace c::nomenclator;
        // The field names come from campos::nomenclator, where some carry an accent or a space
        // ("Situación", "Fecha baja"), unlike the line's Situacion.
        t << tabla("nomenclator.DB",
                   {{Codigo, FieldType::Integer},
                    {Nombre, FieldType::Text, 40},
                    {Familia, FieldType::SmallInt},
                    {Cicero, FieldType::Bool},
                    {Grupo, FieldType::Text, 5},
                    {PVP, FieldType::Currency},
                    {PVPRef, FieldType::Currency},
                    {Envases, FieldType::SmallInt},
                    {Situacion, FieldType::Text, 2},
                    {FechaBaja, FieldType::Date},
                    {Facturable, FieldType::Bool},
                    {FechaRetirada, FieldType::Date},
                    {Estado, FieldType::Text, 1},
                    {PVPB, FieldType::Currency},
                    {PVPM, FieldType::Currency}},
                   {clave({Codigo}), indice("Index Nombre", {Nombre})});
    }
    {
        using namespace c::nomenclatorb;
        // The key on Rama then Codigo allows one price row per code in each branch.
        t << tabla("nomenclatorb.db",
                   {{Rama, FieldType::SmallInt},
                    {Codigo, FieldType::Integer},
                    {PVP, FieldType::Currency},
                    {PVPRef, FieldType::Currency}},
                   {clave({Rama, Codigo})});
    }
    {
        using namespace c::tiporec;
        // Aport is SmallInt and PVPRef is Bool here, while the line fields of the same names are
        // Currency. Each table is checked only against its own list, so the shared names do not
        // clash.
        t << tabla("tiporec.db",
                   {{TipoReceta, FieldType::SmallInt},
                    {Nombre, FieldType::Text, 20},
                    {Paquete, FieldType::SmallInt},
                    {PaqueteN, FieldType::SmallInt},
                    {Aport, FieldType::SmallInt},
                    {AportMax, FieldType::Currency},
                    {AportCicero, FieldType::SmallInt},
                    {AportCiceroMax, FieldType::Currency},
                    {Entrega, FieldType::SmallInt},
                    {Incompleto, FieldType::SmallInt},
                    {CodigosDispensables, FieldType::Text, 10},
                    {Familia, FieldType::SmallInt},
                    {GrupoIX, FieldType::Text, 1},
                    {Grupo, FieldType::Text, 5},
                    {TLD, FieldType::Text, 1},
                    {CodigosEspeciales, FieldType::Text, 10},
                    {PVPRef, FieldType::Bool},
                    {Rama, FieldType::SmallInt},
                    {SNTSI, FieldType::Bool},
                    {SnPB, FieldType::Bool},
                    {SnNumRec, FieldType::Bool},
                    {SnExento, FieldType::Bool}},
                   {clave({TipoReceta}), indice("Index Nombre", {Nombre})});
    }
    {
        using namespace c::tsi;
        // Codigo is six characters, the same width as the line's tsi field.
        t << tabla("Tsi.db", {{Codigo, FieldType::Text, 6}, {Clave, FieldType::Text, 7}, {Aporta, FieldType::Float}},
                   {clave({Codigo})});
    }
    {
        using namespace c::camposd;
        // Two ways in: the key by form and field number, and the Define index by form and field
        // name.
        t << tabla("campos.db",
                   {{Impreso, FieldType::Text, 2},
                    {IdCampo, FieldType::Integer},
                    {Entrega, FieldType::SmallInt},
                    {Campo, FieldType::Text, 25},
                    {Valor, FieldType::Text, 1}},
                   {clave({Impreso, IdCampo}), indice("Define", {Impreso, Campo})});
    }
    {
        using namespace c::tiposd;
        // All three fields make the key, so a field of a form may hold several types, one row
        // each.
        t << tabla("tipos.db",
                   {{Impreso, FieldType::Text, 2}, {IdCampo, FieldType::Integer}, {Tipo, FieldType::SmallInt}},
                   {clave({Impreso, IdCampo, Tipo})});
    }
    {
        using namespace c::valida;
        // One list serves both the current and the history validation tables, so a change here
        // changes both. Neither table has a primary key, only a Receta index made case-sensitive
        // by the false passed.
        const QList<FieldDef> valida = {{Receta, FieldType::Text, 20}, {Presc, FieldType::Text, 6},
                                        {Gpresc, FieldType::Text, 5},  {Pvppresc, FieldType::Float},
                                        {Medica, FieldType::Text, 6},  {Gmedica, FieldType::Text, 5},
                                        {Pvpmedica, FieldType::Float}, {Fecha, FieldType::Date},
                                        {Periodo, FieldType::Text, 7}, {Valido, FieldType::Bool}};
        t << tabla("validarec.DB", valida, {indice("Receta", {Receta}, false)});
        t << tabla("validarecH.DB", valida, {indice("Receta", {Receta}, false)});
    }

    // Substitution groups and their lowest prices, shipped with the data.
    {
        using namespace c::tvalida;
        t << tabla("tvalida.DB",
                   {{Presc, FieldType::Text, 6},
                    {Cagru, FieldType::Text, 5},
                    {Nagru, FieldType::Text, 60},
                    {CN, FieldType::Text, 6},
                    {PVP, FieldType::Float}},
                   {});
    }

    // Report tables: paying entities, billing concepts and the type to
    // concept maps of the economic summary (trapdt) and the statement (traconce).
    t << tablaDbf("trapdt.dbf", {{c::trapdt::tr, FieldType::Integer}, {c::trapdt::concepto, FieldType::Integer}});
    {
        namespace cn = c::concepto;
        // descripcio has ten letters, within the ten-character limit dBase places on field names.
        t << tablaDbf("concepto.dbf", {{cn::clave, FieldType::Integer},
                                       {cn::entidad, FieldType::Integer},
                                       {cn::orden, FieldType::Integer},
                                       {cn::descripcio, FieldType::Text, 50},
                                       {cn::trs, FieldType::Text, 100}});
    }
    t << tablaDbf("entidades.dbf",
                  {{c::entidades::entidad, FieldType::Integer}, {c::entidades::descripcio, FieldType::Text, 50}});
    // traconce also gives each ordinary type its group of the statement.
    {
        using namespace c::traconce;
        // Unlike trapdt, traconce is declared with tr as its primary key, so each type has at most
        // one row.
        t << tabla("traconce.DB",
                   {{tr, FieldType::Integer}, {claveconce, FieldType::Integer}, {grupo, FieldType::Integer}},
                   {clave({tr})});
    }
    t << tabla("grupo.DB", {{c::grupo::IDGRUPO, FieldType::Integer}, {c::grupo::Descripcion, FieldType::Text, 50}},
               {clave({c::grupo::IDGRUPO})});

    // Articles with deduction data ("Si" for orphan drugs).
    t << tabla("nomendes.DB", {{c::nomendes::codigo, FieldType::Integer}, {c::nomendes::huerfano, FieldType::Text, 2}},
               {clave({c::nomendes::codigo})});
    return t;
}

QList<FieldDef> declaraEntrega()
{
    using namespace campos::entrega;
    // The nine texts, with their widths, come first. The integer boxes follow in the order of the
    // two arrays below, and that order is the column order of the record.
    QList<FieldDef> c = {
        {N_Farmacia, FieldType::Text, 6}, {Licenciado, FieldType::Text, 50}, {Mes, FieldType::Text, 7},
        {Entrega, FieldType::Text, 5},    {Nif, FieldType::Text, 10},        {Nombre, FieldType::Text, 50},
        {Domicilio, FieldType::Text, 25}, {Localidad, FieldType::Text, 20},  {CODIGOPOS, FieldType::Text, 6}};
    // 90 single boxes, each one Integer field named exactly as written.
    static const char* const cajas[] = {
        // A
        "A_T_Activos_1", "A_T_Activos_NPR", "A_T_Activos_2", "A_T_Activos_Tld_1", "A_T_Act_Tld_NPR",
        "A_T_Activos_Tld_2", "A_Pensionistas_1", "A_Pensionistas_NPR", "A_Pensionistas_2", "A_Pensionistas_Tld_1",
        "A_Pens_Tld_NPR", "A_Pensionistas_Tld_2", "A_Accidentes_1", "A_Accidentes_NPR", "A_Accidentes_2",
        "A_Minusvalidos_1", "A_Minusvalidos_NPR", "A_Minusvalidos_2", "A_C_Sanitaria_1", "A_C_Sanitaria_NPR",
        "A_C_Sanitaria_2", "A_S_Toxico_1", "A_S_Toxico_NPR", "A_S_Toxico_2", "A_Asistencia_1", "A_Asistencia_NPR",
        "A_Asistencia_2",
        // B
        "B_Pensionistas_D", "B_Pensionistas_E", "B_Pensionistas_NPR", "B_Accidentes_D", "B_Accidentes_E",
        "B_Accidentes_NPR", "B_Minusvalidos_D", "B_Minusvalidos_E", "B_Minusvalidos_NPR", "B_C_Sanitaria_D",
        "B_C_Sanitaria_E", "B_C_Sanitaria_NPR", "B_S_Toxico_D", "B_S_Toxico_E", "B_S_Toxico_NPR", "B_T_Activos_D",
        "B_T_Activos_E", "B_T_Activos_NPR",
        // C
        "C_T_Activos_N", "C_T_Activos_V", "C_Pensionistas_N", "C_Pensionistas_V", "C_Accidentes", "C_Minusvalidos",
        "C_C_Sanitaria", "C_S_Toxico",
        // D to H
        "D_Espec", "D_Espec_NPR", "D_DH_NPR", "D_Etiqu_D", "D_Etiqu_E", "D_Efect", "D_Camp", "E_Esp_G", "E_Esp_P",
        "E_Eti_G_D", "E_Eti_G_E", "E_Eti_P_D", "E_Eti_P_E", "E_Efec_G", "E_Efec_P", "F_Esp", "F_Esp_NPR", "F_DH_NPR",
        "F_Eti_D", "F_Eti_E", "F_Efe", "F_Camp", "G_Espe", "G_Esp_NPR", "G_DH_NPR", "G_Eti_D", "G_Eti_E", "G_Efe",
        "G_Camp", "H_Esp", "H_Esp_NPR", "H_DH_NPR", "H_Eti_D", "H_Eti_E", "H_Efec", "H_Camp", "I_Seguro_Acc"};
    for (const char* n : cajas)
        c.append({QString::fromLatin1(n), FieldType::Integer});
    // Each base is followed by its price, contribution and client contribution boxes.
    static const char* const bases[] = {"Ss_Gral_Tox_Esp",
                                        "Ss_Gral_Tox_For",
                                        "Ss_Gral_Efe_Vis",
                                        "Ss_Pens_Efe_Vis",
                                        "Ss_Gral_Esp",
                                        "Ss_Gral_Esp_Tld",
                                        "Ss_Gral_Eti_Esp_Vis",
                                        "Ss_Gral_Efe",
                                        "Ss_Gral_Camp",
                                        "Ss_Pens_Esp_Tld",
                                        "Ss_Pens_Esp",
                                        "Ss_Pens_Eti_Esp_Vis",
                                        "Ss_Pens_Efe",
                                        "Ss_Acc_Esp",
                                        "Ss_Acc_For_Efe",
                                        "Ss_Min_Esp",
                                        "Ss_Min_For_Efe",
                                        "Ss_Asi_San",
                                        "Mu_Esp",
                                        "Mu_For",
                                        "Mu_Efe",
                                        "Mu_Camp",
                                        "Is_Esp",
                                        "Is_For",
                                        "Is_Efe",
                                        "Is_Camp",
                                        "Ju_Esp",
                                        "Ju_For",
                                        "Ju_Efe",
                                        "Ju_Camp",
                                        "On_Esp_Gen",
                                        "On_Mag_Esp",
                                        "On_EfeAcc",
                                        "On_Pen_Esp",
                                        "On_Pen_Mag",
                                        "On_Pen_Acc",
                                        "Ar_Esp",
                                        "Ar_For",
                                        "Ar_Efe",
                                        "Ar_Camp"};
    // Each of the 40 bases gives four fields in this order: "Mu_Esp" yields Mu_Esp, Mu_Esp_P,
    // Mu_Esp_A and Mu_Esp_C. That is 160 fields, which with the 90 single boxes make the 250
    // integers after the nine texts.
    for (const char* b : bases)
        for (const char* fin : {"", "_P", "_A", "_C"})
            c.append({QString::fromLatin1(b) + QLatin1String(fin), FieldType::Integer});
    return c;
}

} // namespace

const QList<TEstructura>& Estructuras()
{
    // A function-local static, initialised once on the first call (C++ makes this initialisation
    // thread-safe) and never rebuilt. The references returned, and the pointers BuscaEstructura
    // hands out, stay valid for the life of the program.
    static const QList<TEstructura> lista = declara();
    return lista;
}

const QList<eng::FieldDef>& CamposEntrega()
{
    static const QList<FieldDef> campos = declaraEntrega();
    return campos;
}

const TEstructura* BuscaEstructura(const QString& fichero)
{
    // Only the file name counts; folders are dropped. With no extension, ".db" and then ".dbf" are
    // tried: "Tsi" finds "Tsi.db", "trapdt" finds "trapdt.dbf", and "recetas" finds "recetas.DB"
    // because case is ignored.
    const QString nombre = QFileInfo(fichero).fileName();
    // A name that already has an extension is looked up only as given, so "trapdt.db" finds
    // nothing.
    const QStringList buscados = QFileInfo(nombre).suffix().isEmpty()
                                     ? QStringList{nombre + QStringLiteral(".db"), nombre + QStringLiteral(".dbf")}
                                     : QStringList{nombre};
    // The candidate names form the outer loop, so a ".db" declaration wins over a ".dbf" one of
    // the same base name whatever their order in the list.
    for (const QString& buscado : buscados)
        for (const TEstructura& e : Estructuras())
            if (e.fichero.compare(buscado, Qt::CaseInsensitive) == 0)
                return &e;
    return nullptr;
}

QStringList CreaTablas(eng::Database& db)
{
    QStringList creadas;
    for (const TEstructura& e : Estructuras()) {
        // An existing file is skipped without any look at its structure; only ComparaCampos
        // reports a mismatch.
        if (nrv::pathExists(db.dir() + e.fichero))
            continue;
        // If create throws, the files made before it stay on disk and the error passes on without
        // the list of those created.
        eng::Table::create(db, e.fichero, e.desc);
        creadas << e.fichero;
    }
    return creadas;
}

QStringList ComparaCampos(const QString& fichero, const QList<eng::FieldDef>& campos)
{
    QStringList dif;
    const TEstructura* e = BuscaEstructura(fichero);
    // An undeclared table gives a one-message list rather than an exception, so the caller always
    // gets a list back.
    if (!e)
        return {QStringLiteral("%1: tabla no declarada").arg(fichero)};
    const QList<FieldDef>& decl = e->desc.fields;
    // A count mismatch is reported, but the fields both lists share are still compared: with 23
    // declared and 22 in the file, fields 1 to 22 are checked one by one.
    if (decl.size() != campos.size())
        dif << QStringLiteral("%1: %2 campos, se esperaban %3").arg(fichero).arg(campos.size()).arg(decl.size());
    for (qsizetype i = 0; i < std::min(decl.size(), campos.size()); ++i) {
        const FieldDef& a = decl[i];
        const FieldDef& b = campos[i];
        // Size counts only when the declared field is Text; a Currency or Integer field matches
        // whatever size the file reports.
        const bool tamano = a.type == FieldType::Text && a.size != b.size;
        // Names compare without case, so a file's "TSI" matches a declared "Tsi". Positions are
        // reported from 1, so index 0 appears as "campo 1".
        if (a.name.compare(b.name, Qt::CaseInsensitive) != 0 || a.type != b.type || tamano)
            dif << QStringLiteral("%1: campo %2 es %3 %4(%5), se esperaba %6 %7(%8)")
                       .arg(fichero)
                       .arg(i + 1)
                       .arg(b.name, eng::fieldTypeName(b.type))
                       .arg(b.size)
                       .arg(a.name, eng::fieldTypeName(a.type))
                       .arg(a.size);
    }
    return dif;
}
