// TFondo: the background form. It is the application's first form (so its
// main form) and is never shown. Its creation makes and reads the settings
// object Config, loads the plug-in libraries and reads the external menu
// files; its destruction frees those libraries. It also creates the forms
// that plug-ins ask for by name (Carga) and brings a running application
// forward (UMActiva), also when another program writes "1134" to the local
// socket "nrvshell-<uid>" that it listens on.
#pragma once

#include "app/orbane_export.h"
#include "platform/Application.h"
#include "platform/Form.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// One loaded plug-in library: the name it gave itself and its handle.
struct TLibDin {
    QString Nombre;
    void* Handle = nullptr;
};

// One external menu entry: the item's caption and the command line it runs.
struct TMenuUtil {
    QString Nombre;
    QString Exe;
};

class ORBANE_EXPORT TFondo : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFondo(nrv::TComponent* owner);
    // Frees the plug-in libraries of IdLibs, newest first, then MenuUtil.
    ~TFondo() override;

    // Creates, hidden and owned by the application, the form whose global
    // variable is named Nombre, when that global is still nil. The name is
    // compared exactly; a name outside the table (the empty one included)
    // or one whose form class does not exist yet does nothing.
    virtual void Carga(const QString& Nombre);

    // Restores the application when it is minimised and brings it forward.
    void UMActiva();

    // What Carga runs for one name.
    using Creador = void (*)();
    // The names Carga knows, in table order.
    static QStringList NombresCarga();
    // Gives a name of the table its creator (the form's unit does this once
    // the form exists, usually with CargaForm<&Global>) and returns the one
    // it had. Names outside the table are refused with nullptr and no change.
    static Creador AsignaCarga(const QString& Nombre, Creador crea);
    // The same for a form outside Carga's table that the main menu opens by
    // the name of its global (the special codes, the template list). Names
    // of the table and the empty name are refused with nullptr.
    static Creador AsignaFormulario(const QString& Nombre, Creador crea);
    // The creator of the form whose global is named Nombre, from either
    // table (case counts); nullptr when that form is not built.
    static Creador CreadorDe(const QString& Nombre);
    // Creates the form into *Global through the application when it is nil.
    template <auto* Global>
    static void CargaForm()
    {
        if (!*Global)
            nrv::Application->CreateForm(*Global);
    }

    // Makes Config (owned by the application) and reads it. A test may set
    // another maker (one that throws); an empty one restores the real maker.
    using CreadorConfig = std::function<void()>;
    static void SetCreadorConfig(CreadorConfig crea);

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormActivate() override;

private:
    void Reactiva();
    void Escucha();
};

// The background form (filled by the application's form creation).
extern ORBANE_EXPORT QPointer<TFondo> Fondo;
// The form that is given back its normal state and the focus when the
// application comes forward; set by the main menu, cleared here.
extern ORBANE_EXPORT QPointer<nrv::TForm> Activo;
// The loaded plug-in libraries, in loading order.
extern ORBANE_EXPORT std::vector<TLibDin> IdLibs;
// The external menu entries, in reading order.
extern ORBANE_EXPORT std::vector<TMenuUtil> MenuUtil;
