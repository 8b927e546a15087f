/*
 * Maps the menu entries' component names to handlers that open the formulation windows. kEntradas
 * pairs each name with its handler; Entradas lists the names in table order, and EjecutaEntrada
 * runs the handler of a name it finds there. Each handler makes sure the formulation data module
 * exists before opening its window, except Factor P, which never touches the data module.
 */
#include "formulation/Entradas.h"

#include "formulation/Componentes.h"
#include "formulation/CreaFM.h"
#include "formulation/FactorP.h"
#include "formulation/Formulas.h"
#include "formulation/Galenicos.h"
#include "formulation/Valora.h"
#include "formulation/Valorass.h"

#include "platform/Application.h"

#include <QLineEdit>

namespace fm {

namespace {

struct Entrada {
    const char* nombre;
    void (*manejador)();
};

// Table order is the order Entradas returns; EjecutaEntrada stops at the first name that matches.
const Entrada kEntradas[] = {
    {"MNuevaFormula", &MNuevaFormulaClick}, {"MPGalnicos", &MPGalnicosClick},     {"N3", &N3Click},
    {"MFormulas", &MFormulasClick},         {"MComponentes", &MComponentesClick}, {"MFactorP", &MFactorPClick},
};

// The application's main menu form ("FMenu"), when there is one.
nrv::TForm* FormMenu()
{
    return nrv::Application ? dynamic_cast<nrv::TForm*>(nrv::Application->FindComponent(QStringLiteral("FMenu")))
                            : nullptr;
}

// A valuation window shown modally with the main menu hidden meanwhile.
template <class T>
void valoracion(QPointer<T>& global)
{
    Crea(DatosFM);
    T* v = Crea(global);
    nrv::TForm* menu = FormMenu();
    if (menu)
        menu->Hide();
    // Lets the menu's hiding take effect before the modal loop starts.
    if (nrv::Application)
        nrv::Application->ProcessMessages();
    v->ShowModal();
    // The menu comes back only after the valuation window closes, since ShowModal blocks until
    // then.
    if (menu)
        menu->Show();
}

} // namespace

void MNuevaFormulaClick()
{
    valoracion(FValora);
}

void N3Click()
{
    valoracion(FValorass);
}

void MPGalnicosClick()
{
    Crea(DatosFM);
    Crea(FGalenicos)->ShowModal();
}

void MFormulasClick()
{
    Crea(DatosFM);
    Crea(FFormulas)->ShowModal();
}

void MComponentesClick()
{
    Crea(DatosFM);
    TFComponentes* f = Crea(FComponentes);
    f->EBusca->setFocus();
    f->ShowModal();
}

void MFactorPClick()
{
    Crea(FFactorP)->ShowModal();
}

QStringList Entradas()
{
    QStringList out;
    for (const Entrada& e : kEntradas)
        out << QString::fromLatin1(e.nombre);
    return out;
}

bool EjecutaEntrada(const QString& componente)
{
    for (const Entrada& e : kEntradas)
        if (componente == QLatin1String(e.nombre)) {
            e.manejador();
            return true;
        }
    return false;
}

} // namespace fm
