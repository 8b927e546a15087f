/*
 * Collects a valuation's print details and prints the valuation with its composition rows.
 * Imprimir hands each window a formula; the window keeps a pointer to it and shows without
 * blocking. The report asks frReportGetValue for each name, which is answered first from the text
 * boxes, then from the formula through the family's VariableFormula, then from the shared report
 * variables. The composition rows come from the family's memory table, which is wired into the
 * report the first time Informe runs.
 */
#include "formulation/ImpVal.h"

#include "platform/FormKit.h"

#include "formulation/DatosFM.h"

#include "listings/Impresora.h"
#include "report/DataSetSource.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace fm {

QPointer<TFImpVal> FImpVal;
QPointer<TFImpValSS> FImpValSS;

namespace {

// An empty date shows blank (the lowest date of the box).
const QDate kSinFecha(1900, 1, 1);

QString textoFecha(const QDateEdit* e)
{
    // The lowest date stands for no date and prints as an empty string; any other date prints as
    // displayed, dd/MM/yyyy.
    return e->date() == kSinFecha ? QString() : e->text();
}

// The amounts and name both families print.
template <class F>
bool comunes(const F& f, const QString& n, nrv::report::Value& v)
{
    // Answers only these six names; returning false lets the caller try the family's own names and
    // then the general ones.
    if (n == QLatin1String("COSTE"))
        v = f.Precio;
    else if (n == QLatin1String("HONORARIOS"))
        v = f.Honorarios;
    else if (n == QLatin1String("PRECIOENVASE"))
        v = f.PrecioEnvase;
    else if (n == QLatin1String("IVA"))
        v = f.IVA;
    else if (n == QLatin1String("ACOBRAR"))
        v = f.ACobrar;
    else if (n == QLatin1String("FORMULA"))
        v = f.Nombre;
    else
        return false;
    return true;
}

} // namespace

QString FormaFarmaceutica(const QString& letra)
{
    static const char* const formas[] = {"Inyectables soluciones",
                                         "Inyectables suspensiones",
                                         "supositorios",
                                         "Papeles, sellos",
                                         "Grageas",
                                         "Comprimidos, pildoras",
                                         "Cápsulas",
                                         "Pastas, pomadas",
                                         "Granulados",
                                         "Polvos compuestos",
                                         "Suspensiones acuosas",
                                         "Soluciones acuosas",
                                         "Soluciones, alcoholicas",
                                         "Emulsiones, Geles",
                                         "Enemas",
                                         "Ovulos",
                                         "Jarabes solución",
                                         "Soluciones esteriles",
                                         "Suspensiones alcoholicas",
                                         "Colirios solución",
                                         "Colirios suspensión",
                                         "Pomadas oftalmologicas",
                                         "Jarabes suspensión"};
    // Only one capital letter from A to W is accepted, one per entry; lower case, empty or longer
    // text gives an empty string.
    if (letra.size() != 1 || letra[0] < u'A' || letra[0] > u'W')
        return {};
    // The letter's distance from 'A' is the index, so "C" gives "supositorios".
    return QString::fromUtf8(formas[letra[0].unicode() - u'A']);
}

TFImpValBase::TFImpValBase(nrv::TComponent* owner, bool ss) : nrv::TForm(owner), ss_(ss)
{
    SetPosition(nrv::TPosition::poScreenCenter);
    // Shown over the valuation, itself modal: without waiting, but the
    // only window that takes input until it closes.
    setWindowModality(Qt::ApplicationModal);
    auto* l = new QVBoxLayout(this);
    rejilla_ = new QGridLayout;
    l->addLayout(rejilla_);
    int fila = 0;
    auto linea = [&](const QString& etiqueta, QWidget* w) {
        // Each field takes the next grid row, with its label in column 0 and the field in column
        // 1; TFImpValSS adds its row below these.
        rejilla_->addWidget(nrv::etiqueta(this, etiqueta), fila, 0);
        rejilla_->addWidget(w, fila++, 1);
    };
    auto edit = [&](QLineEdit*& e, const char* nombre, const QString& etiqueta) {
        e = nrv::edit(this, nombre);
        e->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
        linea(etiqueta, e);
    };
    auto fecha = [&](QDateEdit*& e, const char* nombre, const QString& etiqueta) {
        e = nrv::crea<QDateEdit>(nombre, this);
        e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        e->setCalendarPopup(true);
        e->setMinimumDate(kSinFecha);
        e->setSpecialValueText(QStringLiteral(" "));
        // Starts at the no-date value, so an untouched date prints blank.
        e->setDate(kSinFecha);
        linea(etiqueta, e);
    };
    edit(EDoctor, "EDoctor", QStringLiteral("Doctor:"));
    edit(EFarmaceutico, "EFarmaceutico", QStringLiteral("Farmaceutico:"));
    edit(EPaciente, "EPaciente", QStringLiteral("Paciente:"));
    edit(ELibroRec, "ELibroRec", QStringLiteral("Libro Recetario:"));
    edit(ENLote, "ENLote", QStringLiteral("Nº Lote:"));
    fecha(DEFElab, "DEFElab", QStringLiteral("Fecha elaboración:"));
    fecha(DEFCad, "DEFCad", QStringLiteral("Fecha caducidad:"));
    edit(EViaAdmin, "EViaAdmin", QStringLiteral("Via administración:"));
    edit(EConservacion, "EConservacion", QStringLiteral("Conservación:"));
    edit(EObservaciones, "EObservaciones", QStringLiteral("Observaciones:"));
    BImprimir = nrv::crea<QPushButton>("BImprimir", QStringLiteral("Imprimir"), this);
    BImprimir->setDefault(true);
    Button2 = nrv::crea<QPushButton>("Button2", QStringLiteral("Cancela"), this);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(BImprimir);
    botones->addWidget(Button2);
    l->addLayout(botones);
    // The window takes the size its layout needs and cannot be resized.
    l->setSizeConstraint(QLayout::SetFixedSize);
    nrv::conecta(BImprimir, &QPushButton::clicked, this, &TFImpValBase::BImprimirClick);
    // Cancela closes the window without printing.
    nrv::conecta(Button2, &QPushButton::clicked, this, &TFImpValBase::Close);
    frReport.setOnGetValue([this](const QString& n, nrv::report::Value& v) { frReportGetValue(n, v); });
}

TFImpValBase::~TFImpValBase() = default;

void TFImpValBase::Muestra()
{
    // Returns at once, and the caller's code carries on while the window is open.
    Show();
    raise();
    activateWindow();
}

nrv::report::Report& TFImpValBase::Informe()
{
    // Created only once. With no data module the report gets no rows, and a later call tries
    // again.
    if (!filas_ && DatosFM) {
        filas_ = std::make_unique<nrv::report::DataSetSource>(ss_ ? DatosFM->MForComSS : DatosFM->MForCom);
        // The report template refers to the rows by this name.
        frReport.setDataSource(QStringLiteral("frDBMForCom"), filas_.get());
    }
    return frReport;
}

void TFImpValBase::BImprimirClick()
{
    // Each family prints with its own template.
    CreaFImpresora()->Imprimir(ss_ ? QStringLiteral("ValoraciónSS") : QStringLiteral("Valoración"), Informe());
}

void TFImpValBase::frReportGetValue(const QString& Nombre, nrv::report::Value& Valor)
{
    const QString n = Nombre.toUpper();
    // Built afresh on each call, so every value reflects the boxes at print time.
    const std::pair<const char*, QString> textos[] = {
        {"DOCTOR", EDoctor->text()},
        {"FARMACEUTICO", EFarmaceutico->text()},
        {"PACIENTE", EPaciente->text()},
        {"LIBROREC", ELibroRec->text()},
        {"NLOTE", ENLote->text()},
        {"FECHAELAB", textoFecha(DEFElab)},
        {"FECHACAD", textoFecha(DEFCad)},
        {"VIAADMIN", EViaAdmin->text()},
        {"CONSERVACION", EConservacion->text()},
        {"OBSERVACIONES", EObservaciones->text()},
    };
    for (const auto& [nombre, texto] : textos)
        if (n == QLatin1String(nombre)) {
            Valor = texto;
            return;
        }
    // The family's names come before the shared variables, which receive the original name rather
    // than the capitalised one.
    if (!VariableFormula(n, Valor))
        VariablesInforme(Nombre, Valor);
}

TFImpVal::TFImpVal(nrv::TComponent* owner) : TFImpValBase(owner, false)
{
    SetName(QStringLiteral("FImpVal"));
    SetCaption(QStringLiteral("Impresión de Formula"));
}

void TFImpVal::Imprimir(const TFormula& formula)
{
    // Only the address is kept, so the formula must outlive the printing; a later call replaces
    // it.
    formula_ = &formula;
    Muestra();
}

bool TFImpVal::VariableFormula(const QString& n, nrv::report::Value& v) const
{
    // Before any Imprimir there is no formula, and its names fall through to the shared variables.
    return formula_ && comunes(*formula_, n, v);
}

TFImpValSS::TFImpValSS(nrv::TComponent* owner) : TFImpValBase(owner, true)
{
    SetName(QStringLiteral("FImpValSS"));
    SetCaption(QStringLiteral("Impresión de Formula KDV"));
    RBKDV = nrv::crea<QRadioButton>("RBKDV", QStringLiteral("KDV"), this);
    RBKDV->setChecked(true);
    RBmuface = nrv::crea<QRadioButton>("RBmuface", QStringLiteral("ISFAS-Muface"), this);
    auto* entidad = new QHBoxLayout;
    entidad->addWidget(RBKDV);
    entidad->addWidget(RBmuface);
    entidad->addStretch();
    // Placed in the grid's next free row, under the field column.
    Rejilla()->addLayout(entidad, Rejilla()->rowCount(), 1);
}

void TFImpValSS::Imprimir(const TFormulaSS& formula)
{
    formula_ = &formula;
    Muestra();
}

bool TFImpValSS::VariableFormula(const QString& n, nrv::report::Value& v) const
{
    if (!formula_)
        return false;
    // A second-family formula answers the shared names first, then its own.
    if (comunes(*formula_, n, v))
        return true;
    if (n == QLatin1String("PRECIOEXCIPIENTE")) {
        v = formula_->PrecioExcipiente;
    } else if (n == QLatin1String("FORMAFAR")) {
        // A letter outside the table gives no value.
        const QString forma = FormaFarmaceutica(formula_->Grupo);
        if (!forma.isEmpty())
            v = forma;
    } else if (n == QLatin1String("FMKDV")) {
        // A single space rather than an empty string when ISFAS-Muface is chosen.
        v = RBKDV->isChecked() ? QStringLiteral("FKDV") : QStringLiteral(" ");
    } else {
        return false;
    }
    return true;
}

} // namespace fm
