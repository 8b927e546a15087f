// Unit informesImpresos: which report each template is designed on in the
// list window. A form that prints a template registers a function that
// gives its report with that form's data sources, variables and functions
// bound, so that the designer's preview and field picker show the template
// as it prints. Names are compared without regard to case; a name no form
// registered is designed on the list window's own report.
#pragma once

#include "listings/quillo_export.h"
#include "report/Report.h"

#include <QString>
#include <functional>

// Gives the printing form's report, made ready to prepare (the form is made
// on first use). Throws when the form cannot be made.
using InformeDeImpreso = std::function<nrv::report::Report*()>;
// Puts back what readying the report opened or made (datasets opened,
// scratch tables), once the designer closes.
using FinInformeDeImpreso = std::function<void()>;

// Registers (or replaces) the report of template Nombre.
void RegistraInformeImpreso(const QString& Nombre, InformeDeImpreso Informe, FinInformeDeImpreso Fin = {});
void QuitaInformeImpreso(const QString& Nombre);
// The report of template Nombre, or null when no form registered it.
QUILLO_EXPORT nrv::report::Report* InformeImpreso(const QString& Nombre);
// Runs the end step of template Nombre, if it has one; after InformeImpreso.
void TerminaInformeImpreso(const QString& Nombre);

// Registers while it lives: a module package's static registrations go
// when the package is unloaded.
class QUILLO_EXPORT RegistroInformeImpreso {
public:
    RegistroInformeImpreso(QString Nombre, InformeDeImpreso Informe, FinInformeDeImpreso Fin = {});
    ~RegistroInformeImpreso();
    RegistroInformeImpreso(const RegistroInformeImpreso&) = delete;
    RegistroInformeImpreso& operator=(const RegistroInformeImpreso&) = delete;

private:
    QString nombre_;
};
