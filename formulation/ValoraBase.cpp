/*
 * Runs the valuation window shared by both fee families. The user keys components, by id or
 * through a chooser, into an in-memory table shown in a grid. A TValoracion object V computes the
 * totals, fee, container, VAT and amount to charge. Each step goes through Paso, which copies the
 * editable boxes into V (Lee), runs V's calls and writes V's results back to the boxes (Muestra),
 * even when a call throws. The derived window supplies the table, queries, chooser, formula list
 * and record. V exists only after FormCreate, and until then Paso, Lee and Muestra do nothing.
 */
#include "formulation/ValoraBase.h"

#include "formulation/Ayuda.h"
#include "formulation/ConfigFM.h"
#include "formulation/CreaFM.h"
#include "formulation/DatosFM.h"
#include "formulation/EligeComponente.h"
#include "formulation/FactorP.h"
#include "formulation/Formulas.h"
#include "formulation/NumEdit.h"
#include "formulation/RejillaFM.h"

#include "common/Funciones.h"
#include "data/Rejilla.h"
#include "engine/MemTable.h"
#include "engine/Query.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionText.h"
#include "platform/Foco.h"
#include "platform/FormKit.h"
#include "platform/Format.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace campos;

namespace fm {

namespace {

bool esIntro(int k)
{
    return k == Qt::Key_Return || k == Qt::Key_Enter;
}

// Returns the dialog's result; callers compare it with nrv::mrYes.
int pregunta(const QString& texto)
{
    return nrv::MessageDlg(texto, nrv::TMsgDlgType::mtConfirmation, nrv::mbYes | nrv::mbNo);
}

} // namespace

// Controls, actions and layout must be built in this order. creaAcciones wires buttons made by
// creaControles, and coloca places the menu bar made by creaAcciones.
TFValoraBase::TFValoraBase(nrv::TComponent* owner, TFamilia familia) : nrv::TForm(owner), familia_(familia)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                   Qt::WindowSystemMenuHint);
    SetKeyPreview(true);
    SetPosition(nrv::TPosition::poScreenCenter);
    Componente = std::make_unique<TComponente>();
    creaControles();
    creaAcciones();
    coloca();
    // The second family has no peseta column and no insurer or private choice, and its total and
    // fee rows are relabelled for active ingredient and professional fees. The first family has no
    // excipient row.
    if (familia == TFamilia::Segunda) {
        rbSeguro->hide();
        rbParticular->hide();
        for (QWidget* w :
             {static_cast<QWidget*>(LPta), static_cast<QWidget*>(ETImporteE), static_cast<QWidget*>(EArancelE),
              static_cast<QWidget*>(EEnvaseE), static_cast<QWidget*>(EIVAE), static_cast<QWidget*>(EACobrarE)})
            w->hide();
        LTImporte->setText(QStringLiteral("Principio Activo:"));
        LArancel->setText(QStringLiteral("Honorarios:"));
    } else {
        LExcipiente->hide();
        EExcipiente->hide();
    }

    // Entering the quantity box with no component sends focus back to the component box. Leaving
    // the formula quantity values the formula, and leaving the container or excipient box
    // recomputes the amount to charge.
    foco_ = new nrv::TFoco(this);
    foco_->OnEnter(ECantidad, [this] {
        if (EComponente->text().isEmpty())
            EComponente->setFocus();
    });
    foco_->OnExit(EUniGra, [this] { EUniGraExit(); });
    foco_->OnExit(EEnvase, [this] { CalculaACobrarExecute(); });
    foco_->OnExit(EExcipiente, [this] { CalculaACobrarExecute(); });
}

TFValoraBase::~TFValoraBase() = default;

void TFValoraBase::creaControles()
{
    // Every numeric box is a TNumEdit with 2 decimals unless told otherwise.
    auto numero = [&](const char* n, bool soloLectura, int decimales = 2) {
        auto* e = nrv::crea<TNumEdit>(n, this);
        e->setReadOnly(soloLectura);
        e->SetDecimales(decimales);
        return e;
    };
    // Peseta boxes are read-only, take no focus and show whole numbers with thousands grouping.
    auto pesetas = [&](const char* n) {
        TNumEdit* e = numero(n, true, 0);
        e->SetDisplayFormat(QStringLiteral(",0."));
        e->setFocusPolicy(Qt::NoFocus);
        return e;
    };
    cbGrupo = nrv::crea<QComboBox>("cbGrupo", this);
    cbGrupo->setToolTip(QStringLiteral("Forma farmacéutica"));
    ENombre = nrv::crea<QLineEdit>("ENombre", this);
    ENombre->setMaxLength(50);
    ENombre->setToolTip(QStringLiteral("Nombre de la formula"));
    ECaducidad = numero("ECaducidad", false, 0);
    ECaducidad->SetDisplayFormat(QStringLiteral(",0"));
    ECaducidad->setToolTip(QStringLiteral("Caducidad en diás"));
    EComponente = nrv::crea<QLineEdit>("EComponente", this);
    EComponente->setToolTip(QStringLiteral("Componente"));
    EPrecio = numero("EPrecio", true, 2);
    EPrecio->setToolTip(QStringLiteral("Precio por g/cc"));
    EPrecio->setFocusPolicy(Qt::NoFocus);
    ECantidad = nrv::crea<QLineEdit>("ECantidad", this);
    ECantidad->setToolTip(QStringLiteral("Cantidad de componente"));
    BtComp = nrv::boton(this, "BtComp", QStringLiteral("A"));
    BBSustituir = nrv::boton(this, "BBSustituir", QStringLiteral("S"));
    BBSustituir->setToolTip(QStringLiteral("Sustituir Componente"));
    BBBorrar = nrv::boton(this, "BBBorrar", QStringLiteral("B"));
    RxDBGrid = nrv::crea<TRejilla>("RxDBGrid", this);
    // The filter lets eventFilter see the Delete key released on the grid.
    RxDBGrid->installEventFilter(this);
    RxDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);

    EGrCC = numero("EGrCC", true);
    EGrCC->setFocusPolicy(Qt::NoFocus);
    EUniGra = numero("EUniGra", false);
    LTImporte = new QLabel(QStringLiteral("Total:"), this);
    ETImporte = numero("ETImporte", true);
    LArancel = new QLabel(QStringLiteral("Arancel:"), this);
    EArancel = numero("EArancel", true);
    EEnvase = numero("EEnvase", true);
    LExcipiente = new QLabel(QStringLiteral("Excipientes:"), this);
    EExcipiente = numero("EExcipiente", true);
    EExcipiente->SetDisplayFormat(QStringLiteral(",0.00"));
    EIVA = numero("EIVA", true);
    EACobrar = numero("EACobrar", true);
    QFont negrita = EACobrar->font();
    negrita.setBold(true);
    EACobrar->setFont(negrita);
    for (TNumEdit* e : {ETImporte, EIVA, EACobrar})
        e->setFocusPolicy(Qt::NoFocus);
    LPta = new QLabel(QStringLiteral("Pta"), this);
    ETImporteE = pesetas("ETImporteE");
    EArancelE = pesetas("EArancelE");
    EEnvaseE = pesetas("EEnvaseE");
    EIVAE = pesetas("EIVAE");
    EACobrarE = pesetas("EACobrarE");
    rbSeguro = nrv::crea<QRadioButton>("rbSeguro", QStringLiteral("Seguro"), this);
    rbSeguro->setChecked(true);
    rbParticular = nrv::crea<QRadioButton>("rbParticular", QStringLiteral("Particular"), this);
    EFactorP = numero("EFactorP", true, 6);
    EFactorP->setFocusPolicy(Qt::NoFocus);
    // These three buttons get their captions and hints from their actions in creaAcciones.
    Button1 = nrv::boton(this, "Button1", QString());
    Button2 = nrv::boton(this, "Button2", QString());
    BGuardaFormula = nrv::boton(this, "BGuardaFormula", QString());
}

void TFValoraBase::creaAcciones()
{
    // Each row ties an action member to its object name, text, hint, shortcut and the member
    // function it triggers. The loop below builds them all alike and stores each action through
    // the member pointer.
    struct Def {
        QAction** accion;
        const char* nombre;
        QString texto;
        QString pista;
        QKeySequence atajo;
        void (TFValoraBase::*manejador)();
    };
    const Def defs[] = {
        {&NuevaFormula,
         "NuevaFormula",
         QStringLiteral("Nueva &Formula"),
         {},
         QKeySequence(Qt::CTRL | Qt::Key_N),
         &TFValoraBase::NuevaFormulaExecute},
        {&UsarFormula, "UsarFormula", QStringLiteral("Formula Guardada"), {}, {}, &TFValoraBase::UsarFormulaExecute},
        {&GuardarFormula,
         "GuardarFormula",
         QStringLiteral("Guardar Formula"),
         QStringLiteral("Guarda la formula"),
         {},
         &TFValoraBase::GuardarFormulaExecute},
        {&Agregar,
         "Agregar",
         QStringLiteral("&Agregar"),
         QStringLiteral("Añade un componente"),
         {},
         &TFValoraBase::AgregarExecute},
        {&Anadir,
         "Anadir",
         QStringLiteral("Anadir"),
         QStringLiteral("Añadir Componente"),
         {},
         &TFValoraBase::AnadirExecute},
        {&Sustituir,
         "Sustituir",
         QStringLiteral("&Sustituir"),
         QStringLiteral("Sustituir Componente"),
         {},
         &TFValoraBase::SustituirExecute},
        {&Elimina,
         "Elimina",
         QStringLiteral("Elimina"),
         QStringLiteral("Elimina el componente seleccionado"),
         {},
         &TFValoraBase::EliminaExecute},
        {&ValoraFormula,
         "ValoraFormula",
         QStringLiteral("Valora Formula"),
         QStringLiteral("Valora la formula"),
         {},
         &TFValoraBase::ValoraFormulaExecute},
        {&CalculaArancel, "CalculaArancel", QStringLiteral("Calcula &Arancel"), QStringLiteral("Calcula el Arancel"),
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A), &TFValoraBase::CalculaArancelExecute},
        {&CalculaEnvCad,
         "CalculaEnvCad",
         QStringLiteral("Calcula Envase"),
         {},
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E),
         &TFValoraBase::CalculaEnvCadExecute},
        {&CalculaCantidad,
         "CalculaCantidad",
         QStringLiteral("Calcula cantidad"),
         QStringLiteral("Calcula la cantidad en función de la relación."),
         {},
         &TFValoraBase::CalculaCantidadExecute},
        {&CalculaACobrar,
         "CalculaACobrar",
         QStringLiteral("A Cobrar"),
         QStringLiteral("Calcula el valor total de la formula"),
         {},
         &TFValoraBase::CalculaACobrarExecute},
        {&SetFactorP, "SetFactorP", QStringLiteral("Selecciona Factor P"), {}, {}, &TFValoraBase::SetFactorPExecute},
        {&CambiaFactorP,
         "CambiaFactorP",
         QStringLiteral("Cambia Factor &P"),
         QStringLiteral("Cambia el Factor P"),
         {},
         &TFValoraBase::CambiaFactorPExecute},
        {&Imprimir, "Imprimir", QStringLiteral("&Imprimir"), QStringLiteral("Imprime la valoración"),
         QKeySequence(Qt::CTRL | Qt::Key_P), &TFValoraBase::ImprimirExecute},
    };
    for (const Def& d : defs) {
        auto* a = new QAction(d.texto, this);
        a->setObjectName(QString::fromLatin1(d.nombre));
        a->setToolTip(d.pista);
        a->setStatusTip(d.pista);
        a->setShortcut(d.atajo);
        // WindowShortcut makes shortcuts such as Ctrl+N and Ctrl+P work wherever the focus is
        // inside this window.
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        const auto m = d.manejador;
        nrv::conecta(a, &QAction::triggered, this, m);
        *d.accion = a;
    }
    CalculaEnvCad->setVisible(false);

    // Each of these buttons copies text and hint from its action and triggers it on click. A
    // button, a shortcut and a menu entry therefore reach the same handler.
    auto enlaza = [](QPushButton* b, QAction* a) {
        b->setText(a->text());
        b->setToolTip(a->toolTip());
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
    };
    enlaza(Button1, NuevaFormula);
    enlaza(Button2, UsarFormula);
    enlaza(BGuardaFormula, GuardarFormula);
    // The one-letter buttons keep their own captions and just trigger the actions.
    connect(BtComp, &QPushButton::clicked, Agregar, &QAction::trigger);
    connect(BBBorrar, &QPushButton::clicked, Elimina, &QAction::trigger);
    // BBSustituir runs BBSustituirClick, not the Sustituir action, so a replace from the button
    // also refreshes the totals.
    nrv::conecta(BBSustituir, &QPushButton::clicked, this, &TFValoraBase::BBSustituirClick);
    // Either radio button triggers SetFactorP, which reads which one is checked.
    for (QRadioButton* rb : {rbSeguro, rbParticular})
        connect(rb, &QRadioButton::clicked, SetFactorP, &QAction::trigger);
    // Choosing a form goes through Paso, so Lee stores the new GrupoActual in V before the
    // quantity is revised and the formula valued. Muestra sets the index with signals blocked,
    // which keeps this handler from re-entering.
    nrv::conecta(cbGrupo, &QComboBox::activated, this, [this] {
        Paso([this] {
            V->RevisaCantidad();
            V->ValoraFormula();
        });
    });
    nrv::conecta(RxDBGrid, &QAbstractItemView::doubleClicked, this, &TFValoraBase::RxDBGridDblClick);

    // Menu entries only forward to the actions, so the same handlers run from menus, buttons and
    // shortcuts.
    MainMenu = nrv::crea<QMenuBar>("MainMenu", this);
    QMenu* mImprimir = MainMenu->addMenu(QStringLiteral("&Imprimir"));
    QAction* mFormula = mImprimir->addAction(QStringLiteral("&Formula"));
    mFormula->setObjectName(QStringLiteral("MFormula"));
    connect(mFormula, &QAction::triggered, Imprimir, &QAction::trigger);
    QMenu* mUtilidades = MainMenu->addMenu(QStringLiteral("&Utilidades"));
    MCambiaFactorP = mUtilidades->addAction(CambiaFactorP->text());
    MCambiaFactorP->setObjectName(QStringLiteral("MCambiaFactorP"));
    connect(MCambiaFactorP, &QAction::triggered, CambiaFactorP, &QAction::trigger);
    MainMenu->addMenu(QStringLiteral("&Ayuda"));

    PopupMenu = nrv::crea<QMenu>("PopupMenu", this);
    QAction* nueva = PopupMenu->addAction(NuevaFormula->text());
    nueva->setObjectName(QStringLiteral("NuevaFormula1"));
    connect(nueva, &QAction::triggered, NuevaFormula, &QAction::trigger);
    PopupMenu->addSeparator();
    QAction* eliminar = PopupMenu->addAction(QStringLiteral("&Elimina Componente"));
    eliminar->setObjectName(QStringLiteral("Eliminar1"));
    connect(eliminar, &QAction::triggered, Elimina, &QAction::trigger);
    // The click point is in viewport coordinates and is mapped to the screen for the popup.
    connect(RxDBGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu->popup(RxDBGrid->viewport()->mapToGlobal(p)); });
}

void TFValoraBase::coloca()
{
    // Widths are given in average characters. Example: ancho(w, 12) with a 7-pixel character gives
    // 12*7+16 = 100 pixels.
    const int ch = fontMetrics().averageCharWidth();
    auto ancho = [ch](QWidget* w, int caracteres) { w->setFixedWidth(caracteres * ch + 16); };
    ancho(cbGrupo, 22);
    ENombre->setMinimumWidth(36 * ch);
    ancho(ECaducidad, 7);
    ancho(EPrecio, 10);
    ancho(ECantidad, 14);
    for (QPushButton* b : {BtComp, BBSustituir, BBBorrar})
        b->setFixedWidth(3 * ch + 18);
    for (TNumEdit* e : {EGrCC, EUniGra, ETImporte, EArancel, EEnvase, EExcipiente, EIVA, EACobrar})
        ancho(e, 12);
    for (TNumEdit* e : {ETImporteE, EArancelE, EEnvaseE, EIVAE, EACobrarE})
        ancho(e, 10);
    ancho(EFactorP, 11);
    RxDBGrid->setMinimumSize(96 * ch, 220);

    auto* l = new QVBoxLayout(this);
    l->setMenuBar(MainMenu);
    // SetFixedSize holds the window at its layout's size hint, matching the fixed-size dialog
    // flags set in the constructor.
    l->setSizeConstraint(QLayout::SetFixedSize);

    auto* cabeza = new QHBoxLayout;
    cabeza->addWidget(nrv::etiqueta(this, QStringLiteral("Forma:"), cbGrupo));
    cabeza->addWidget(cbGrupo);
    cabeza->addSpacing(8);
    cabeza->addWidget(nrv::etiqueta(this, QStringLiteral("Nombre:"), ENombre));
    cabeza->addWidget(ENombre, 1);
    cabeza->addSpacing(8);
    cabeza->addWidget(nrv::etiqueta(this, QStringLiteral("Caducidad:"), ECaducidad));
    cabeza->addWidget(ECaducidad);
    l->addLayout(cabeza);

    auto* entrada = new QGridLayout;
    entrada->addWidget(nrv::etiqueta(this, QStringLiteral("Componente"), EComponente), 0, 0);
    entrada->addWidget(nrv::etiqueta(this, QStringLiteral("Precio"), EPrecio), 0, 1);
    entrada->addWidget(nrv::etiqueta(this, QStringLiteral("Cantidad"), ECantidad), 0, 2);
    entrada->addWidget(EComponente, 1, 0);
    entrada->addWidget(EPrecio, 1, 1);
    entrada->addWidget(ECantidad, 1, 2);
    entrada->addWidget(BtComp, 1, 3);
    entrada->addWidget(BBSustituir, 1, 4);
    entrada->addWidget(BBBorrar, 1, 5);
    entrada->setColumnStretch(0, 1);
    l->addLayout(entrada);
    l->addWidget(RxDBGrid);

    auto* pie = new QHBoxLayout;
    auto* izquierda = new QGridLayout;
    izquierda->addWidget(nrv::etiqueta(this, QStringLiteral("C. Formula:"), EGrCC), 0, 0);
    izquierda->addWidget(EGrCC, 0, 1);
    izquierda->addWidget(nrv::etiqueta(this, QStringLiteral("Cantidad:"), EUniGra), 1, 0);
    izquierda->addWidget(EUniGra, 1, 1);
    izquierda->addWidget(rbSeguro, 2, 0);
    izquierda->addWidget(rbParticular, 2, 1);
    izquierda->addWidget(nrv::etiqueta(this, QStringLiteral("Factor P"), EFactorP), 3, 0);
    izquierda->addWidget(EFactorP, 3, 1);
    izquierda->setRowStretch(4, 1);
    pie->addLayout(izquierda);
    pie->addStretch(1);

    auto* importes = new QGridLayout;
    importes->addWidget(new QLabel(QStringLiteral("€"), this), 0, 1, Qt::AlignCenter);
    importes->addWidget(LPta, 0, 2, Qt::AlignCenter);
    int fila = 1;
    // Adds one amount row: label, euro box and, when given, a peseta box. The label's buddy is the
    // euro box, so its mnemonic focuses that box. fila moves down one row per call.
    auto linea = [&](QLabel* et, TNumEdit* euros, TNumEdit* pts) {
        et->setBuddy(euros);
        importes->addWidget(et, fila, 0);
        importes->addWidget(euros, fila, 1);
        if (pts)
            importes->addWidget(pts, fila, 2);
        ++fila;
    };
    linea(LTImporte, ETImporte, ETImporteE);
    linea(LArancel, EArancel, EArancelE);
    linea(LExcipiente, EExcipiente, nullptr);
    linea(new QLabel(QStringLiteral("Envase:"), this), EEnvase, EEnvaseE);
    linea(new QLabel(QStringLiteral("I.V.A.:"), this), EIVA, EIVAE);
    auto* lCobrar = new QLabel(QStringLiteral("A Cobrar:"), this);
    QFont negrita = lCobrar->font();
    negrita.setBold(true);
    lCobrar->setFont(negrita);
    linea(lCobrar, EACobrar, EACobrarE);
    pie->addLayout(importes);
    l->addLayout(pie);

    auto* botones = new QHBoxLayout;
    botones->addWidget(Button1);
    botones->addWidget(Button2);
    botones->addStretch(1);
    botones->addWidget(BGuardaFormula);
    l->addLayout(botones);
}

// ---- creation and showing ----

void TFValoraBase::formatos()
{
    // The formats come from DatosFM, so this must run after Crea(DatosFM) in FormCreate.
    EPrecio->SetDisplayFormat(DatosFM->FormatoPrecio);
    EFactorP->SetDisplayFormat(DatosFM->FormatoPrecio);
    EGrCC->SetDisplayFormat(DatosFM->FormatoUnidad);
    EUniGra->SetDisplayFormat(DatosFM->FormatoUnidad);
    for (TNumEdit* e : {ETImporte, EArancel, EEnvase, EIVA, EACobrar})
        e->SetDisplayFormat(DatosFM->FormatoMoneda);
}

// Order matters. The data module comes first, then V over the table, then the grid columns, then
// configuration, forms and fee rules. Muestra comes last so the boxes show V's starting state.
void TFValoraBase::FormCreate()
{
    Crea(DatosFM);
    // V works on the same table the grid shows, so its recalculations appear in the grid.
    V = std::make_unique<TValoracion>(familia_, Filas());
    V->ReglasEnvase = &DatosFM->ReglasEnvase;
    const bool ss = familia_ == TFamilia::Segunda;
    // Without the Env. column, the second family's name column widens from 38 to 44 characters.
    QList<TColumna> columnas = {{memoria::Nombre, QStringLiteral("Nombre"), ss ? 44 : 38}};
    if (!ss)
        columnas << TColumna{memoria::Envase, QStringLiteral("Env."), 4};
    columnas << TColumna{memoria::Cantidad, QStringLiteral("Relación"), 16, true}
             << TColumna{memoria::Precio, QStringLiteral("Precio"), 9}
             << TColumna{memoria::ValorN, QStringLiteral("Cantidad"), 10}
             << TColumna{memoria::Importe, QStringLiteral("Importe"), 9};
    AsignaColumnas(RxDBGrid, &Filas(), columnas);
    DatosConectados();

    // Both Factor P values and VAT are read from the Formulacion section.
    Conf->setSeccion(QStringLiteral("Formulacion"));
    V->FPSeguro = Conf->AsReal(QStringLiteral("FPSeguro"));
    V->FPParticular = Conf->AsReal(QStringLiteral("FPParticular"));
    V->IVA = Conf->AsReal(QStringLiteral("IVA"));
    formatos();
    V->LeeGrupos();
    {
        // The blocker keeps refilling the combo from emitting its change signals.
        const QSignalBlocker b(cbGrupo);
        cbGrupo->clear();
        for (const TGrupo& g : V->Grupos)
            cbGrupo->addItem(g.Nombre);
    }
    try {
        V->LeeReglasArancel();
    } catch (const std::exception& e) {
        // Reported; the Factor P is set all the same.
        nrv::ShowStandardError(nrv::ExceptionText(e));
    }
    // rbSeguro starts checked, so the insurer factor is the starting Factor P.
    V->Cajas.FactorP = V->FPSeguro;
    V->RevisaCantidad();
    Muestra();
}

void TFValoraBase::FormShow()
{
    cbGrupo->setFocus();
    // Focus goes to the form combo first, then the formula is valued with the boxes as shown.
    Paso([this] { V->ValoraFormula(); });
}

// ---- boxes ----

void TFValoraBase::Muestra()
{
    if (!V)
        return;
    const TCajas& c = V->Cajas;
    {
        // GrupoActual is shown without running the form-change handler.
        const QSignalBlocker b(cbGrupo);
        cbGrupo->setCurrentIndex(V->GrupoActual);
    }
    EGrCC->SetValor(c.GrCC);
    EUniGra->SetValor(c.UniGra);
    ECaducidad->SetValor(c.Caducidad);
    EFactorP->SetValor(c.FactorP);
    ETImporte->SetImporte(c.TImporte);
    EArancel->SetImporte(c.Arancel);
    EEnvase->SetImporte(c.Envase);
    EExcipiente->SetImporte(c.Excipiente);
    EIVA->SetImporte(c.IVA);
    EACobrar->SetImporte(c.ACobrar);
    // Peseta amounts come from V->Pesetas, separate from the euro amounts in Cajas.
    ETImporteE->SetImporte(V->Pesetas.TImporte);
    EArancelE->SetImporte(V->Pesetas.Arancel);
    EEnvaseE->SetImporte(V->Pesetas.Envase);
    EIVAE->SetImporte(V->Pesetas.IVA);
    EACobrarE->SetImporte(V->Pesetas.ACobrar);
    RxDBGrid->SigueCursor();
}

void TFValoraBase::Lee()
{
    if (!V)
        return;
    // Copies the editable boxes into V before each step. Fee and container are read back only for
    // private customers, where SetFactorPExecute makes those boxes editable. For the insurer they
    // keep the values V computed.
    V->GrupoActual = cbGrupo->currentIndex();
    V->Seguro = rbSeguro->isChecked();
    V->Cajas.UniGra = CantidadCaja(EUniGra->Valor());
    V->Cajas.Caducidad = std::int32_t(ECaducidad->Valor());
    if (!V->Seguro) {
        V->Cajas.Arancel = EArancel->Importe();
        V->Cajas.Envase = EEnvase->Importe();
    }
}

// Wraps one step as Lee, run, Muestra. If the step throws, the boxes still show whatever V reached
// before the throw, and the exception then goes on to the caller.
template <class F>
void TFValoraBase::Paso(F paso)
{
    if (!V)
        return;
    Lee();
    try {
        paso();
    } catch (...) {
        Muestra();
        throw;
    }
    Muestra();
}

// ---- keying a component ----

void TFValoraBase::LimpiaEntrada()
{
    EComponente->clear();
    ECantidad->clear();
    EPrecio->SetImporte({});
}

// Opens the chooser searching for texto. The result is true only when the user confirms with Yes,
// which leaves the chosen row current in ListaComponentes.
bool TFValoraBase::BuscaComponenteLista(const QString& texto)
{
    TFEligeBase* elige = Elige();
    elige->Busca(texto);
    return elige->ShowModal() == nrv::mrYes;
}

// Digits only means a component id, looked up with Tipo 0. Example: "125" fills Componente from
// IdPA 125, or shows NoEncontrado and leaves the boxes unchanged. Any other text opens the
// chooser, where a row with Tipo 1 is taken as a formula.
void TFValoraBase::EligeComponentes()
{
    const QString texto = EComponente->text();
    bool relleno = false;
    if (SoloNumeros(texto)) {
        const std::int32_t id = StrAEntero(texto);
        eng::Query* q = ListaComponentes();
        if (!q)
            throw nrv::Exception(QStringLiteral("Cannot perform this operation on a closed dataset"));
        if (q->locate(eng::fieldList({memoria::IdPA, consultas::Tipo}), {id, 0})) {
            Rellena(id, ttComponente);
            relleno = true;
        } else {
            nrv::ShowMessage(NoEncontrado());
        }
    } else if (BuscaComponenteLista(texto)) {
        eng::Query* q = ListaComponentes();
        Rellena(q->field(memoria::IdPA).asInteger(),
                q->field(consultas::Tipo).asInteger() == 1 ? ttFormula : ttComponente);
        relleno = true;
    }
    // Only after a match do the name and price fill the boxes and focus move to the quantity.
    if (relleno) {
        EComponente->setText(Componente->Nombre);
        EPrecio->SetImporte(Componente->Precio);
        ECantidad->setFocus();
    }
}

// Unreadable quantity text throws EEntradaIncorrecta before any table change. The row amount is
// price times the parsed ValorN.
void TFValoraBase::EntradaAComponente()
{
    if (!Componente->Cantidad.Asigna(ECantidad->text()))
        throw EEntradaIncorrecta(QStringLiteral("No se reconoce la entrada"));
    Componente->Importe = Multiplica(Componente->Precio, Componente->Cantidad.ValorN);
}

bool TFValoraBase::YaExiste()
{
    return V->YaExiste(*Componente);
}

void TFValoraBase::AnadirExecute()
{
    EntradaAComponente();
    eng::MemTable& m = Filas();
    // On failure an unposted insert is cancelled, so the table is not left in insert state. The
    // error is shown and rethrown, which stops AgregarExecute before TrasAgregar runs.
    try {
        m.append();
        CompAMForCom();
        m.post();
    } catch (const std::exception& e) {
        if (m.state() == eng::DataSet::Insert)
            m.cancel();
        nrv::ShowMessage(QStringLiteral("No se puede añadir el componente: ") + nrv::ExceptionText(e));
        throw;
    }
}

void TFValoraBase::SustituirExecute()
{
    EntradaAComponente();
    eng::MemTable& m = Filas();
    // edit changes the table's current row. On failure an unposted edit is cancelled and the
    // exception rethrown.
    try {
        m.edit();
        CompAMForCom();
        m.post();
    } catch (const std::exception& e) {
        if (m.state() == eng::DataSet::Edit)
            m.cancel();
        nrv::ShowMessage(QStringLiteral("Error: No se puede sustituir el componente (") + nrv::ExceptionText(e) + u')');
        throw;
    }
}

void TFValoraBase::PreguntaSustituir()
{
    // A No keeps the existing row unchanged. AgregarExecute still runs TrasAgregar afterwards.
    if (pregunta(QStringLiteral("Ya existe el componente, ¿desea sustituir?")) == nrv::mrYes)
        SustituirExecute();
}

// Clears the entry, then runs recalculation, quantity revision and valuation in that order within
// one Paso.
void TFValoraBase::TrasAgregar()
{
    LimpiaEntrada();
    Paso([this] {
        V->Recalcula();
        V->RevisaCantidad();
        V->ValoraFormula();
    });
    EComponente->setFocus();
}

void TFValoraBase::AgregarExecute()
{
    // A component already in the table is replaced only after a Yes; otherwise it is appended.
    if (YaExiste())
        PreguntaSustituir();
    else
        AnadirExecute();
    TrasAgregar();
}

// Replaces the current row with the entry without the duplicate question.
void TFValoraBase::BBSustituirClick()
{
    YaExiste();
    SustituirExecute();
    // The totals follow the replaced row at once.
    TrasAgregar();
}

void TFValoraBase::RxDBGridDblClick()
{
    // Does nothing on an empty table. Otherwise it loads the current row into Componente and the
    // entry boxes so the row can be edited and replaced.
    if (Filas().isEmpty())
        return;
    MForComAComp();
    EComponente->setText(Componente->Nombre);
    EPrecio->SetImporte(Componente->Precio);
    // The quantity goes back as text, so EntradaAComponente can parse it again.
    ECantidad->setText(Componente->Cantidad.AsString());
}

void TFValoraBase::EliminaExecute()
{
    eng::MemTable& m = Filas();
    // Deletes only on an open, non-empty table and after a Yes. The recalculation below runs in
    // every case.
    if (m.active() && !m.isEmpty() &&
        pregunta(QStringLiteral("¿Esta seguro de querer borrar el componente?")) == nrv::mrYes)
        m.remove();
    // The quantity to prepare follows the formula without the row before
    // the amounts are valued.
    Paso([this] {
        V->Recalcula();
        V->RevisaCantidad();
        V->ValoraFormula();
    });
    EComponente->setFocus();
}

// ---- the steps ----

void TFValoraBase::Recalcula()
{
    Paso([this] { V->Recalcula(); });
}

void TFValoraBase::RevisaCantidad()
{
    Paso([this] { V->RevisaCantidad(); });
}

void TFValoraBase::ValoraFormulaExecute()
{
    Paso([this] { V->ValoraFormula(); });
}

void TFValoraBase::CalculaArancelExecute()
{
    Paso([this] { V->CalculaArancel(); });
}

void TFValoraBase::CalculaEnvCadExecute()
{
    Paso([this] { V->CalculaEnvCad(); });
}

void TFValoraBase::CalculaCantidadExecute()
{
    Paso([this] { V->CalculaCantidad(); });
}

void TFValoraBase::CalculaACobrarExecute()
{
    Paso([this] { V->CalculaACobrar(); });
}

void TFValoraBase::SetFactorPExecute()
{
    // For the insurer, fee and container are computed, so their boxes are locked and skipped by
    // focus. For private customers they are editable and Lee reads them back.
    const bool seguro = rbSeguro->isChecked();
    EArancel->setReadOnly(seguro);
    EEnvase->setReadOnly(seguro);
    EArancel->setFocusPolicy(seguro ? Qt::NoFocus : Qt::StrongFocus);
    EEnvase->setFocusPolicy(seguro ? Qt::NoFocus : Qt::StrongFocus);
    Paso([this] { V->SetFactorP(); });
}

void TFValoraBase::CambiaFactorPExecute()
{
    // Only an OK reloads both factors from configuration and reapplies the one for the checked
    // customer type.
    if (Crea(FFactorP)->ShowModal() != nrv::mrOk)
        return;
    V->FPSeguro = Conf->AsReal(QStringLiteral("FPSeguro"));
    V->FPParticular = Conf->AsReal(QStringLiteral("FPParticular"));
    SetFactorPExecute();
}

QWidget* TFValoraBase::trasCantidad() const
{
    // After the formula quantity, the insurer path goes to the save button and the private path to
    // the fee box for the user to fill.
    return rbSeguro->isChecked() ? static_cast<QWidget*>(BGuardaFormula) : static_cast<QWidget*>(EArancel);
}

void TFValoraBase::EUniGraExit()
{
    ValoraFormulaExecute();
    trasCantidad()->setFocus();
}

// ---- formulas ----

void TFValoraBase::NuevaFormulaExecute()
{
    // The question is asked only when the formula quantity GrCC is nonzero, so an empty formula is
    // cleared without asking.
    if (V->Cajas.GrCC != 0 &&
        pregunta(QStringLiteral("¿Esta seguro de querer empezar una nueva Formula?")) != nrv::mrYes)
        return;
    Paso([this] { V->NuevaFormula(); });
    EComponente->setFocus();
    ECantidad->clear();
    EComponente->clear();
    ENombre->clear();
    EPrecio->SetImporte({});
    Componente->Limpia();
    Registro().Limpia();
}

// Shows a loaded formula. Its group selects the form, and its name, quantity and expiry fill the
// boxes.
void TFValoraBase::ActualizaIndicadores()
{
    const TComponente& f = Registro();
    V->SeleccionaGrupo(GrupoFormula());
    ENombre->setText(f.Nombre);
    V->Cajas.UniGra = CantidadCaja(f.Cantidad.Valor);
    V->Cajas.Caducidad = CaducidadFormula();
    Muestra();
}

void TFValoraBase::UsarFormulaExecute()
{
    TFFormulasBase* lista = Lista();
    // A list already visible is used as it stands. Otherwise it is shown modally and must be
    // closed with Yes.
    if (!lista->isVisible() && lista->ShowModal() != nrv::mrYes) {
        lista->Cierra();
        return;
    }
    eng::MemTable& m = Filas();
    if (m.active() && !m.isEmpty() &&
        pregunta(QStringLiteral("¿Esta seguro de querer borrar la formula actual?")) != nrv::mrYes)
        return;
    // Zeroing GrCC makes NuevaFormulaExecute clear the table without asking a second time.
    V->Cajas.GrCC = 0;
    NuevaFormulaExecute();
    TablaAFormula();
    ActualizaIndicadores();
    eng::Query* q = Composicion();
    // The composition query is opened for this window's family when it is closed.
    if (!q->active())
        DatosFM->AbreComposicion(familia_ == TFamilia::Segunda);
    {
        // Copying moves the query's cursor, so its position is saved and its bound controls are
        // frozen. Afterwards the position is restored when the bookmark is still valid.
        const eng::Bookmark marca = q->bookmark();
        q->disableControls();
        // Each composition row becomes a table row. Shared fields are copied by name, Tipo goes to
        // IdTIpo, Cantidad to Valor as currency, and Unidades to Unidad.
        for (q->first(); !q->eof(); q->next()) {
            m.append();
            using namespace memoria;
            for (const eng::FieldName& n : {IdPA, Nombre, Precio, Envase, CSP, PA, Seguro})
                m.field(n).set(q->field(n).value());
            m.field(IdTIpo).set(q->field(consultas::Tipo).asInteger());
            m.field(Valor).set(nrv::Currency::fromDouble(q->field(forcom::Cantidad).asFloat()));
            m.field(Unidad).set(q->field(forcom::Unidades).asInteger());
            m.post();
        }
        if (marca.valid && q->bookmarkValid(marca))
            q->gotoBookmark(marca);
        q->enableControls();
    }
    lista->Cierra();
    Paso([this] { V->ValoraFormula(); });
}

void TFValoraBase::CompruebaPA()
{
    Paso([this] { V->CompruebaPA(); });
}

void TFValoraBase::GuardarFormulaExecute()
{
    // CompruebaPA runs first; if it throws, nothing is copied or saved.
    CompruebaPA();
    VentanAFormula();
    QString nombre = ENombre->text();
    if (nombre.isEmpty()) {
        nombre = nrv::InputBox(QStringLiteral("Formula"), QStringLiteral("Introduzca nombre"), QString());
        ENombre->setText(nombre);
    }
    if (nombre.isEmpty()) {
        nrv::MessageBox(QStringLiteral("Se debe introducir un nombre"), QStringLiteral("Error"),
                        nrv::MB_OK | nrv::MB_ICONERROR);
        return;
    }
    // The record carries the name typed in the box, not the empty one.
    Registro().Nombre = nombre;
    // The lookup uses the name just written into the record.
    const bool existe = BuscaFormula();
    if (existe && pregunta(QStringLiteral("Ya existe una formula con ese nombre ¿Desea sustituir?")) != nrv::mrYes)
        return;
    try {
        if (existe)
            SustituyeFormula();
        else
            AgregaFormula();
    } catch (const std::exception&) {
        // The data module has shown the failure and rolled the store back.
        throw nrv::EAbort();
    }
    // Reached only after a successful add or replace.
    nrv::MessageDlg(QStringLiteral("Formula agregada con exito"), nrv::TMsgDlgType::mtInformation, nrv::mbOK);
}

void TFValoraBase::ImprimirExecute()
{
    CompruebaPA();
    VentanAFormula();
    ImprimeFormula();
}

// ---- keys ----

void TFValoraBase::FormKeyPress(QKeyEvent* event, bool& handled)
{
    // Escape in the component box closes the window; elsewhere it returns focus to that box. F1
    // opens help with context 100 on the delete button, 110 on the new-formula button, and 1
    // otherwise.
    const int k = event->key();
    QWidget* foco = focusWidget();
    if (k == Qt::Key_Escape) {
        handled = true;
        if (foco == EComponente)
            Close();
        else
            EComponente->setFocus();
        return;
    }
    if (k == Qt::Key_F1) {
        handled = true;
        const int contexto = foco == BBBorrar ? 100 : foco == Button1 ? 110 : 1;
        AbreAyuda(QStringLiteral("formulacion.hlp"), QStringLiteral("contexto%1").arg(contexto));
        return;
    }
    if (foco == EComponente) {
        // "+" in the component box jumps straight to the formula quantity.
        if (event->text() == QStringLiteral("+")) {
            handled = true;
            EUniGra->setFocus();
        } else if (esIntro(k)) {
            handled = true;
            // Enter on an empty component box clears price and quantity; otherwise it looks up the
            // text.
            if (EComponente->text().isEmpty())
                LimpiaEntrada();
            else
                EligeComponentes();
        }
    } else if (esIntro(k)) {
        if (foco == ECantidad) {
            handled = true;
            // Enter in the quantity box adds the component, or asks to replace it when it already
            // exists.
            AgregarExecute();
        } else if (foco == EUniGra) {
            handled = true;
            trasCantidad()->setFocus(); // leaving it values the formula
        } else if (foco == EArancel) {
            // Enter on the fee box recomputes the amount to charge and moves on to the container
            // box.
            handled = true;
            CalculaACobrarExecute();
            EEnvase->setFocus();
        } else if (foco == EEnvase || foco == EExcipiente) {
            handled = true;
            BGuardaFormula->setFocus();
        }
    }
}

bool TFValoraBase::eventFilter(QObject* watched, QEvent* event)
{
    // Delete released over the grid runs EliminaExecute inside nrv::RunGuarded. Returning true
    // consumes the event so the grid does not handle it too.
    if (watched == RxDBGrid && event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        nrv::RunGuarded([this] { EliminaExecute(); });
        return true;
    }
    return nrv::TForm::eventFilter(watched, event);
}

} // namespace fm
