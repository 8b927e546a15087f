/*
 * Runs the deliveries window. It stamps the pending prescription lines (Entrega 0) with a delivery
 * number and can reopen the last delivery stamped. It also prints a delivery's summary and lends
 * its progress bar to FDiscoQel while the college file is written. Every button checks the typed
 * number against 1..kMaxEntrega and runs under Ocupado, which disables the buttons and refuses
 * closing until the operation ends. Config->Entrega holds the last delivery stamped and is written
 * back after stamping or reopening. The data files are opened on show and closed on close.
 */
#include "app/Entregas.h"

#include "app/DiscoQel.h"
#include "app/Fondo.h"
#include "app/Procesos.h"
#include "common/Config.h"
#include "common/Dialogo.h"
#include "common/Funciones.h"
#include "common/Mensaje.h"
#include "data/Avisos.h"
#include "data/Datos.h"
#include "data/Espera.h"
#include "data/Estructuras.h"
#include "engine/Database.h"
#include "engine/Query.h"
#include "engine/TableState.h"
#include "platform/Application.h"
#include "platform/FormKit.h"
#include "platform/Format.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

using namespace campos;

QPointer<TFEntregas> FEntregas;

namespace {

// The main menu opens the window by its global name.
[[maybe_unused]] const TFondo::Creador registrado =
    TFondo::AsignaCarga(QStringLiteral("FEntregas"), &TFondo::CargaForm<&FEntregas>);

// The largest delivery number the buttons accept.
constexpr int kMaxEntrega = 2;

QString cuenta(std::int32_t n)
{
    return nrv::FormatFloat(QStringLiteral(",0."), double(n));
}

// The delivery rules of one prescription type.
struct Reglas {
    bool existe = false;
    int entrega = 0;
    int incompleto = 0;
};

// Reads a type's rules from TipoRec. A type that TipoRec lacks gives existe false, so its lines
// are never stamped. As used in AsignaEntrega, entrega is the first delivery the type may go in
// and incompleto the first one in which its incomplete bundles go too.
Reglas reglasDe(TDatos& d, int tipo)
{
    Reglas r;
    if (!d.TipoRec.findKey({tipo}))
        return r;
    r.existe = true;
    r.entrega = d.TipoRec.field(tiporec::Entrega).asInteger();
    r.incompleto = d.TipoRec.field(tiporec::Incompleto).asInteger();
    return r;
}

} // namespace

TFEntregas::TFEntregas(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FEntregas"));
    SetCaption(QStringLiteral("Entregas"));

    EEntrega = nrv::crea<QLineEdit>("EEntrega", this);
    EEntrega->setMaxLength(1);
    EEntrega->setAlignment(Qt::AlignRight);
    // Only one digit can be typed. The 1..2 range is checked later by CompruebaEntrega.
    EEntrega->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]")), EEntrega));
    EEntrega->setFixedWidth(EEntrega->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 12);
    LEntrega = nrv::crea<QLabel>("LEntrega", this);
    LMes = nrv::crea<QLabel>("LMes", this);
    LRecetas = nrv::crea<QLabel>("LRecetas", this);
    LTRecetas = nrv::crea<QLabel>("LTRecetas", this);
    LEstado = nrv::crea<QLabel>("LEstado", QStringLiteral("Gestión de entregas"), this);
    LEstado->setFrameShape(QFrame::Panel);
    LEstado->setFrameShadow(QFrame::Sunken);
    ProgressBar = nrv::crea<TBarraProgreso>("ProgressBar", this);
    ProgressBar->SetMin(0);
    ProgressBar->SetMax(100);
    ProgressBar->hide();

    // Each entry gives the member to fill, the object name, the caption and the slot; the loop
    // creates and connects every button.
    const struct {
        QPushButton* TFEntregas::*boton;
        const char* nombre;
        const char* texto;
        void (TFEntregas::*orden)();
    } kBotones[] = {
        {&TFEntregas::SBCerrar, "SBCerrar", "&Asignar Entrega", &TFEntregas::BCierrarClick},
        {&TFEntregas::SBAbrir, "SBAbrir", "&Reabrir Entrega", &TFEntregas::BAbrirClick},
        {&TFEntregas::SBEstadillo, "SBEstadillo", "Imprimir &Estadillo", &TFEntregas::SBEstadilloClick},
        {&TFEntregas::SBDisco, "SBDisco", "Genera &Disco", &TFEntregas::SBDiscoClick},
        {&TFEntregas::SBSalir, "SBSalir", "&Salir", &TFEntregas::SBSalirClick},
    };
    for (const auto& b : kBotones) {
        this->*b.boton = nrv::boton(this, b.nombre, QString::fromUtf8(b.texto));
        nrv::conecta(this->*b.boton, &QPushButton::clicked, this, b.orden);
    }

    RxTimerList = nrv::crea<QObject>("RxTimerList", this);
    RxTimerEvent = nrv::crea<QTimer>("RxTimerEvent", RxTimerList);
    // A single-shot 20 ms timer started by FormShow, so the counts are taken after the window
    // shows "Calculando recetas...".
    RxTimerEvent->setSingleShot(true);
    RxTimerEvent->setInterval(20);
    nrv::conecta(RxTimerEvent, &QTimer::timeout, this, &TFEntregas::RxTimerEventTimer);
    colocaControles();
}

void TFEntregas::colocaControles()
{
    auto* datos = new QGridLayout;
    datos->addWidget(nrv::etiqueta(this, QStringLiteral("Entrega:")), 0, 0);
    datos->addWidget(EEntrega, 0, 1, Qt::AlignLeft);
    datos->addWidget(nrv::etiqueta(this, QStringLiteral("Entrega cerrada:")), 0, 2);
    datos->addWidget(LEntrega, 0, 3);
    datos->addWidget(nrv::etiqueta(this, QStringLiteral("Mes act:")), 1, 0);
    datos->addWidget(LMes, 1, 1);
    datos->addWidget(nrv::etiqueta(this, QStringLiteral("Rec. ent.:")), 1, 2);
    datos->addWidget(LRecetas, 1, 3);
    datos->addWidget(nrv::etiqueta(this, QStringLiteral("Total Rec:")), 2, 2);
    datos->addWidget(LTRecetas, 2, 3);
    auto* botones = new QHBoxLayout;
    for (QPushButton* b : {SBCerrar, SBAbrir, SBEstadillo, SBDisco, SBSalir})
        botones->addWidget(b);
    auto* todo = new QVBoxLayout(this);
    todo->addLayout(datos);
    todo->addLayout(botones);
    todo->addWidget(LEstado);
    todo->addWidget(ProgressBar);
    // One size whether the bar shows or not.
    QSizePolicy barra = ProgressBar->sizePolicy();
    // Keeps the layout the same size whether the bar is shown or hidden; the fixed size constraint
    // stops resizing.
    barra.setRetainSizeWhenHidden(true);
    ProgressBar->setSizePolicy(barra);
    todo->setSizeConstraint(QLayout::SetFixedSize);

    // Key preview lets FormKeyPress see Escape before the focused control does.
    SetKeyPreview(true);
}

TFEntregas::~TFEntregas()
{
    // The window owns the query that Consulta creates lazily.
    delete Query;
}

eng::Query& TFEntregas::Consulta()
{
    // Created on first use against Datos->BaseDeDatos and then reused. Callers close it and set
    // their own SQL before using it.
    if (!Query)
        Query = new eng::Query(Datos->BaseDeDatos);
    return *Query;
}

void TFEntregas::FormShow()
{
    // Opened here and closed in FormClose.
    Datos->AbreFicheros();
    RxTimerEvent->start();
    LMes->setText(MesAStr(Config->Mes));
    EEntrega->setText(Config->sEntrega());
    LEntrega->setText(QString::number(Config->Entrega));
    LEstado->setText(QStringLiteral("Calculando recetas..."));
    EEntrega->setFocus();
}

void TFEntregas::RxTimerEventTimer()
{
    CalculaRecetas();
    LEstado->setText(QStringLiteral("Gestión de entregas"));
}

void TFEntregas::FormClose(nrv::TCloseAction&)
{
    RxTimerEvent->stop();
    // Datos may already be gone when the window closes at shutdown.
    if (Datos)
        Datos->CierraFicheros();
}

void TFEntregas::FormKeyPress(QKeyEvent* event, bool& handled)
{
    if (event->key() != Qt::Key_Escape)
        return;
    handled = true;
    Close();
}

void TFEntregas::SBSalirClick()
{
    Close();
}

void TFEntregas::CalculaRecetas()
{
    LRecetas->setText(cuenta(Datos->NumeroRecetas1()));
    LMes->setText(MesAStr(Config->Mes));
    // The month total is kept, because SBDiscoClick uses it as the progress bar's maximum.
    TotalRecetas = Datos->NumeroRecetas();
    LTRecetas->setText(cuenta(TotalRecetas));
}

void TFEntregas::Mensaje(const QString& Texto)
{
    Aviso(Texto, QStringLiteral("Entregas"), {tdAceptar, tdStop});
}

void TFEntregas::OnImpreso(int Posicion)
{
    ProgressBar->SetPosition(Posicion);
}

std::int32_t TFEntregas::Numero() const
{
    // Empty or blank text gives 0, which CompruebaEntrega refuses.
    return EEntrega->text().trimmed().toInt();
}

// While an operation runs the window takes no second click and does not close.
QScopeGuard<std::function<void()>> TFEntregas::Ocupado()
{
    // activa(false) marks the window busy and disables every button. The returned guard runs
    // activa(true) when the caller's scope ends, early returns included.
    auto activa = [this](bool si) {
        ocupado_ = !si;
        for (QPushButton* b : {SBCerrar, SBAbrir, SBEstadillo, SBDisco, SBSalir})
            b->setEnabled(si);
    };
    activa(false);
    return QScopeGuard<std::function<void()>>([activa] { activa(true); });
}

void TFEntregas::FormCloseQuery(bool& canClose)
{
    // While busy, closing is refused, whether it comes from Escape or any other way.
    if (ocupado_)
        canClose = false;
}

bool TFEntregas::CompruebaEntrega()
{
    // A typed "3" gets the maximum message; "0" or an empty field gets the minimum message.
    const std::int32_t n = Numero();
    if (n > kMaxEntrega) {
        Aviso(QStringLiteral("El valor máximo de la entrega debe ser ") + QString::number(kMaxEntrega),
              QStringLiteral("Error"), {tdAceptar, tdStop});
        return false;
    }
    if (n <= 0) {
        Aviso(QStringLiteral("El valor mínimo de la entrega debe ser 1"), QStringLiteral("Error"), {tdAceptar, tdStop});
        return false;
    }
    return true;
}

void TFEntregas::BCierrarClick()
{
    const auto libre = Ocupado();
    if (!CompruebaEntrega())
        return;
    const std::int32_t n = Numero();
    const QString texto = EEntrega->text();
    // A delivery at or below the last one stamped is refused. With Config->Entrega 1, typing 1 is
    // refused and typing 2 goes on.
    if (Config->Entrega >= n) {
        Aviso(QStringLiteral("La entrega ") + texto + QStringLiteral(" ya se ha realizado"),
              QStringLiteral("Error Entrega"), {tdAceptar, tdStop});
        return;
    }
    if (Aviso(QStringLiteral("¿Desea asignar la entrega ") + texto + QLatin1Char('?'),
              QStringLiteral("Asignar entrega"), {tdSiNo, tdExclamacion}) != nrv::mrYes)
        return;
    LEstado->setText(QStringLiteral("Cerrando entrega..."));
    LEstado->repaint();
    LEstado->setText(AsignaEntrega(n) ? QStringLiteral("Entrega cerrada.")
                                      : QStringLiteral("No hay recetas entregadas."));
    CalculaRecetas();
}

bool TFEntregas::AsignaEntrega(std::int32_t Entrega)
{
    TEspera espera;
    TDatos& d = *Datos;
    eng::Query& q = Consulta();
    q.close();
    constexpr eng::FieldName nLineas{u"nLineas"};
    // One row per type and bundle among the unstamped lines, with its line count, ordered by type.
    q.setSql({QStringLiteral("SELECT TipoReceta, Paquete, count(*) AS nLineas FROM Recetas"),
              QStringLiteral("WHERE Entrega= 0"), QStringLiteral("GROUP BY TipoReceta, Paquete"),
              QStringLiteral("ORDER BY TipoReceta, Paquete")});
    eng::Query marca(d.BaseDeDatos);
    // Stamps only the lines of that type and bundle that are still unassigned.
    marca.setSql({QStringLiteral("UPDATE Recetas SET Entrega= :n"), QStringLiteral("WHERE TipoReceta= :t"),
                  QStringLiteral("AND Paquete= :p AND Entrega= 0")});
    // The tables join before the transaction starts.
    d.QPCompletos.close();
    d.QPCompletos.prepare();
    q.prepare();
    marca.prepare();
    if (!d.TipoRec.active())
        d.TipoRec.open();
    // The types by number, whatever a window left on the table.
    eng::TableState tipos(d.TipoRec);
    tipos.whole();
    d.TipoRec.first();

    bool estampada = false;
    {
        eng::Transaction tx(d.BaseDeDatos);
        // The complete (type, bundle) pairs are read into memory once, so each group can be tested
        // without another query.
        QSet<std::pair<int, int>> completos;
        d.QPCompletos.open();
        for (d.QPCompletos.first(); !d.QPCompletos.eof(); d.QPCompletos.next())
            completos.insert({d.QPCompletos.field(recetas::TipoReceta).asInteger(),
                              d.QPCompletos.field(recetas::Paquete).asInteger()});
        d.QPCompletos.close();

        q.open();
        // The first pass sums the line counts for the bar's maximum. The second pass steps the bar
        // by each group's count, so it ends full.
        int lineas = 0;
        for (q.first(); !q.eof(); q.next())
            lineas += q.field(nLineas).asInteger();
        ProgressBar->SetMax(lineas);
        ProgressBar->SetPosition(0);
        ProgressBar->show();
        const auto oculta = qScopeGuard([this] { ProgressBar->hide(); });

        int tipo = 0;
        Reglas reglas;
        bool primero = true;
        for (q.first(); !q.eof(); q.next()) {
            const int t = q.field(recetas::TipoReceta).asInteger();
            const int p = q.field(recetas::Paquete).asInteger();
            // Because the rows are ordered by type, the rules are looked up once per type.
            if (primero || t != tipo) {
                primero = false;
                tipo = t;
                reglas = reglasDe(d, t);
            }
            // For a type with entrega 1 and incompleto 2, stamping delivery 1 takes its complete
            // bundles only; stamping delivery 2 takes every bundle.
            const bool entra = reglas.existe && reglas.entrega <= Entrega &&
                               (reglas.incompleto <= Entrega || completos.contains({t, p}));
            if (entra) {
                marca.setParam(QStringLiteral("n"), Entrega);
                marca.setParam(QStringLiteral("t"), t);
                marca.setParam(QStringLiteral("p"), p);
                // Set only when some line actually changed, so groups that match nothing do not
                // count.
                if (marca.execSql() > 0)
                    estampada = true;
            }
            ProgressBar->SetPosition(ProgressBar->Position() + q.field(nLineas).asInteger());
            ProgressBar->repaint();
        }
        q.close();
        // The commit comes only after every group has been processed.
        tx.commit();
    }

    if (estampada) {
        // Config->Entrega changes only when something was stamped; when nothing was, it is left
        // unchanged and the message is shown.
        if (Entrega == 1 || Entrega == 2) {
            Config->Entrega = Entrega;
            Config->Escribe();
            LEntrega->setText(QString::number(Config->Entrega));
        }
    } else {
        Aviso(QStringLiteral("No hay recetas para entregar"), QStringLiteral("Entrega"), {tdAceptar, tdStop});
    }
    return estampada;
}

void TFEntregas::BAbrirClick()
{
    const auto libre = Ocupado();
    if (!CompruebaEntrega())
        return;
    const std::int32_t n = Numero();
    const QString texto = EEntrega->text();
    // Only the delivery held in Config->Entrega may be reopened.
    if (n != Config->Entrega) {
        Aviso(QStringLiteral("Imposible abrir la entrega ") + texto +
                  QStringLiteral("\n\rSolo se puede reabrir la última cerrada"),
              QStringLiteral("Error entrega"), {tdAceptar, tdStop});
        return;
    }
    if (Aviso(QStringLiteral("¿Desea reabrir la entrega ") + texto + QLatin1Char('?'),
              QStringLiteral("Asignar entrega"), {tdSiNo, tdInterrogacion}) != nrv::mrYes)
        return;
    TEspera espera;
    LEstado->setText(QStringLiteral("Abriendo entrega..."));
    LEstado->repaint();
    eng::Query& q = Consulta();
    q.close();
    // Every line of delivery n goes back to 0. Config->Entrega then becomes n - 1, so reopening 2
    // leaves 1 as the last delivery stamped.
    q.setSql({QStringLiteral("UPDATE Recetas SET Entrega= 0"), QStringLiteral("WHERE Entrega= :n")});
    q.setParam(QStringLiteral("n"), n);
    q.prepare();
    q.execSql();
    q.close();
    CalculaRecetas();
    LEstado->setText(QStringLiteral("Entrega abierta."));
    Config->Entrega = n - 1;
    Config->Escribe();
    LEntrega->setText(QString::number(Config->Entrega));
}

void TFEntregas::SBDiscoClick()
{
    const auto libre = Ocupado();
    if (!CompruebaEntrega())
        return;
    const std::int32_t n = Numero();
    if (Aviso(QStringLiteral("¿Desea generar el fichero de recetas de la entrega ") + EEntrega->text() +
                  QLatin1Char('?'),
              QStringLiteral("Disco colegio"), {tdSiNo, tdInterrogacion}) != nrv::mrYes)
        return;
    LEstado->setText(QStringLiteral("Generando disco..."));
    LEstado->repaint();
    // The bar spans the month's total, and the writer reaches it through Progreso.
    ProgressBar->SetMax(TotalRecetas);
    ProgressBar->SetPosition(0);
    ProgressBar->show();
    // FDiscoQel is created on first use.
    if (!FDiscoQel)
        nrv::Application->CreateForm(FDiscoQel);
    bool ok = false;
    {
        // The bar goes back to this window whatever the writer does.
        const auto devuelve = qScopeGuard([this] {
            if (FDiscoQel)
                FDiscoQel->Progreso = nullptr;
            ProgressBar->hide();
        });
        FDiscoQel->Progreso = ProgressBar;
        ok = FDiscoQel->GeneraDiscoColegio(Config->Mes, n);
    }
    // A false result is reported as a failure only when the writer says it failed with lines to
    // write; any other false result shows "No hay recetas.".
    const QString texto = ok                                  ? QStringLiteral("Disco generado.")
                          : FDiscoQel && FDiscoQel->Fallido() ? QStringLiteral("No se ha generado el disco.")
                                                              : QStringLiteral("No hay recetas.");
    EEntrega->setFocus();
    Mensaje(texto);
    LEstado->setText(texto);
}

void TFEntregas::SBEstadilloClick()
{
    const auto libre = Ocupado();
    if (!CompruebaEntrega())
        return;
    const std::int32_t n = Numero();
    const QString texto = EEntrega->text();
    // The delivery must have lines before the summary is offered.
    if (!Datos->HayEntrega(n)) {
        Aviso(QStringLiteral("No hay recetas de la entrega ") + texto, QStringLiteral("Error"), {tdAceptar, tdStop});
        return;
    }
    if (Aviso(QStringLiteral("¿Desea imprimir estadillo de la entrega ") + texto + QLatin1Char('?'),
              QStringLiteral("Estadillo"), {tdSiNo, tdExclamacion}) != nrv::mrYes)
        return;
    // The summary is always for the settings' month.
    ImprimeEstadilloCastrela(Config->Mes, n);
}
