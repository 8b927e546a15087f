#include "app/Procesos.h"

#include "app/Articulos.h"
#include "app/Fondo.h"
#include "common/Clave.h"
#include "common/Config.h"
#include "common/Dialogo.h"
#include "data/Datos.h"
#include "data/DefEnt.h"
#include "data/Espera.h"
#include "engine/Database.h"
#include "platform/Application.h"
#include "listings/EstadilloCastrela.h"
#include "listings/Impreso.h"

namespace {

// The main menu opens the printed forms and their definitions by their
// global names.
[[maybe_unused]] const TFondo::Creador impreso =
    TFondo::AsignaCarga(QStringLiteral("FImpreso"), &TFondo::CargaForm<&FImpreso>);
[[maybe_unused]] const TFondo::Creador defEnt =
    TFondo::AsignaCarga(QStringLiteral("FDefEnt"), &TFondo::CargaForm<&FDefEnt>);

} // namespace

void ImprimeEstadilloCastrela(std::int32_t Mes, std::int32_t Entrega)
{
    TEspera espera;
    if (!PideZona(QStringLiteral("Estadillo Castrela")))
        return;
    CreaFEstCastrela()->Listado(Mes, Entrega);
}

TResFactura Factura(TReceta& R, bool Nueva)
{
    eng::Table& Recetas = Datos->Recetas;
    eng::Table& Nom = Datos->Nomenclator;
    eng::Table& Tipo = Datos->TipoRec;
    R.TipoReceta = Recetas.field(QStringLiteral("TipoReceta")).asInteger();
    // The billing rules read the line's type from the current TipoRec row.
    if (Tipo.isEmpty() || Tipo.field(QStringLiteral("TipoReceta")).asInteger() != R.TipoReceta)
        Tipo.findKey({R.TipoReceta});
    QString s = QString::number(R.Codigo);
    const std::int32_t c7 = s.size() == 6 ? Datos->CalculaCodigoNacional(R.Codigo) : 0;

    if (Datos->EsEspecial(R)) {
        if (!Datos->EsFacturable(R))
            return rfNoFacturable;
        if (R.PVP == nrv::Currency())
            return rfPVP;
    } else {
        bool nacional = true;
        if (s.size() == 6)
            nacional = Datos->EsCodigoNacional(R.Codigo) || Datos->EsCodigoNacional(c7);
        else if (s.size() == 7)
            nacional = Datos->EsCodigoNacional(R.Codigo);
        if (!nacional) {
            Aviso(QStringLiteral("No es Código Nacional\r\n(") + s + QLatin1Char(')'), QStringLiteral("Articulo no aceptado"),
                  {tdAceptar});
            return rfNoFacturable;
        }
        if (s.size() == 6)
            R.Codigo = c7;
        bool hallado = Nom.findKey({s.toInt()});
        if (!hallado) {
            s = s.size() == 6 ? QString::number(c7) : s.left(s.size() - 1);
            if (Datos->EsCodigoNacional(s.toInt()))
                hallado = Nom.findKey({s.toInt()});
        }
        if (!hallado) {
            if (R.Clase == '5' || !Config->Bloqueado5) {
                Aviso(QStringLiteral("Este código no se puede utilizar en este tipo de receta"),
                      QStringLiteral("Introducción"), {tdAceptar, tdExclamacion});
                return rfError;
            }
            if (Aviso(QStringLiteral("Articulo ") + s + QStringLiteral(" no encontrado\n\r¿Desea darlo de alta?"),
                      QStringLiteral("Alta de articulos"), {tdSiNo}) != nrv::mrYes)
                return rfError;
            if (!FArticulos)
                nrv::Application->CreateForm(FArticulos);
            FArticulos->Add(R.Codigo);
            FArticulos->ShowModal();
            if (!FArticulos->Aceptado())
                return rfError;
        }
    }

    if (!Datos->EsFacturable(R))
        return rfError;
    if (!Nueva) {
        R.Paquete = Recetas.field(QStringLiteral("Paquete")).asInteger();
        R.Orden = Recetas.field(QStringLiteral("Orden")).asInteger();
        R.Entrega = Recetas.field(QStringLiteral("Entrega")).asInteger();
        R.TAIR = Recetas.field(QStringLiteral("TAIR")).asString();
    }
    // RellenaReceta ends with CalculaAport.
    if (R.Especial)
        Datos->CalculaAportEsp(R);
    else
        Datos->RellenaReceta(R, true);
    eng::Transaction tx(Datos->BaseDeDatos);
    Datos->InsertaReceta(R, Nueva);
    tx.commit();
    return rfFacturado;
}
