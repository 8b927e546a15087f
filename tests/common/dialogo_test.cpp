// The message dialog and the progress window: what each flag set shows and
// answers, scripted and with real key presses on the real window.
#include "common/Dialogo.h"
#include "common/Mensaje.h"

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Sound.h"

#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace nrv;

namespace {

// A Terminate of an earlier test leaves Qt's quit flag set, which ends every
// new event loop at once; one pass of the main loop clears it.
void limpiaSalida()
{
    // The zero timer fires once exec has started its loop and ends it at once, after which a new
    // loop runs normally.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// Fixture for the message dialog: a fresh application whose quit flag is cleared, and a new
// Dialogo for each test.
class DialogoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app_ = std::make_unique<TApplication>(); // a fresh one: a terminated one stays so
        limpiaSalida();
        // Created here and deleted in TearDown, so each test sees the dialog's initial idle state.
        Application->CreateForm(Dialogo);
    }
    void TearDown() override
    {
        delete Dialogo.data();
        ModalScript::Reset();
        // Removes the tone counter the key tests install.
        SetToneSink({});
    }
    // Name of the page a stacked widget shows: Notebook holds the text pages, Notebook1 the button
    // pages.
    QString pagina(QStackedWidget* nb) const { return nb->currentWidget()->objectName(); }

    nrvtest::TempEnv env;
    std::unique_ptr<TApplication> app_;
};

// ---- What each flag set shows (scripted answers) ----

struct CasoFlags {
    const char* nombre;
    TTDialogos flags;
    ModalIcon icono;
    QStringList botones;
    // Name of the button page expected while shown.
    QString paginaBotones;
    // The scripted answer, which Mensaje must also return.
    int respuesta;
};

class DialogoFlags : public DialogoTest, public ::testing::WithParamInterface<CasoFlags> {};

TEST_P(DialogoFlags, ShowsIconAndButtonsThenReturnsToIdle)
{
    const CasoFlags& c = GetParam();
    QString visto, pagBotones, pagTexto, caption;
    // The responder runs while the dialog is shown, so it captures the window as the user would
    // see it.
    ModalScript::SetResponder([&](const ModalRequest&) {
        visto = Dialogo->LMensaje->text();
        pagTexto = pagina(Dialogo->Notebook);
        pagBotones = pagina(Dialogo->Notebook1);
        caption = Dialogo->windowTitle();
        return ModalAnswer{c.respuesta, QString()};
    });

    const int r = Dialogo->Mensaje(QStringLiteral("¿Esta seguro de querer salir de la aplicación?"),
                                   QStringLiteral("Salir"), c.flags);

    EXPECT_EQ(r, c.respuesta);
    ASSERT_EQ(ModalScript::Shown().size(), 1u);
    const ModalRequest& req = ModalScript::Shown().front();
    EXPECT_EQ(req.kind, ModalKind::Custom);
    EXPECT_EQ(req.caption, QStringLiteral("Salir"));
    EXPECT_EQ(req.text, QStringLiteral("¿Esta seguro de querer salir de la aplicación?"));
    EXPECT_EQ(req.icon, c.icono);
    EXPECT_EQ(req.buttons, c.botones);
    // The window itself while shown.
    EXPECT_EQ(visto, req.text);
    EXPECT_EQ(caption, QStringLiteral("Salir"));
    EXPECT_EQ(pagTexto, QStringLiteral("Mensaje"));
    EXPECT_EQ(pagBotones, c.paginaBotones);
    // Idle again afterwards; the flag set stays.
    EXPECT_EQ(Dialogo->windowTitle(), QStringLiteral("Paquete Completo"));
    EXPECT_EQ(pagina(Dialogo->Notebook), QStringLiteral("Principal"));
    EXPECT_EQ(pagina(Dialogo->Notebook1), QStringLiteral("Aceptar"));
    EXPECT_EQ(Dialogo->Flags(), c.flags);
}

const QStringList kAceptar{QStringLiteral("&Aceptar")};
const QStringList kSiNo{QStringLiteral("&Si"), QStringLiteral("&No")};

// Stop gives the error icon whatever comes with it, Interrogacion gives the question icon when
// Stop is absent, and any other set shows the warning icon; a set with neither Aceptar nor SiNo
// shows the Aceptar button.
INSTANTIATE_TEST_SUITE_P(
    Conjuntos, DialogoFlags,
    ::testing::Values(
        CasoFlags{"Aceptar", {tdAceptar}, ModalIcon::Warning, kAceptar, "Aceptar", mrOk},
        CasoFlags{"SiNo", {tdSiNo}, ModalIcon::Warning, kSiNo, "SiNo", mrNo},
        CasoFlags{"AceptarExclamacion", {tdAceptar, tdExclamacion}, ModalIcon::Warning, kAceptar, "Aceptar", mrOk},
        CasoFlags{"SiNoExclamacion", {tdSiNo, tdExclamacion}, ModalIcon::Warning, kSiNo, "SiNo", mrYes},
        CasoFlags{"Pregunta", {tdSiNo, tdInterrogacion}, ModalIcon::Question, kSiNo, "SiNo", mrYes},
        CasoFlags{"Error", {tdAceptar, tdStop}, ModalIcon::Error, kAceptar, "Aceptar", mrOk},
        CasoFlags{"SiNoStop", {tdSiNo, tdStop}, ModalIcon::Error, kSiNo, "SiNo", mrNo},
        CasoFlags{"StopGanaSinTeclas", {tdExclamacion, tdStop}, ModalIcon::Error, kAceptar, "Aceptar", mrOk},
        CasoFlags{"PreguntaYStop", {tdInterrogacion, tdStop}, ModalIcon::Error, kAceptar, "Aceptar", mrCancel},
        CasoFlags{"Vacio", {}, ModalIcon::Warning, kAceptar, "Aceptar", mrCancel}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

TEST(TTDialogosTest, OneBytePerSetWithBitPerOrdinal)
{
    // Each flag sets bit 1 << ordinal: Aceptar 1, SiNo 2, Exclamacion 4, Interrogacion 8, Stop 16,
    // Intro 32; FromBits(18) turns back into SiNo and Stop.
    EXPECT_EQ((TTDialogos{tdAceptar}).Bits(), 1);
    EXPECT_EQ((TTDialogos{tdSiNo, tdInterrogacion}).Bits(), 2 | 8);
    EXPECT_EQ((TTDialogos{tdExclamacion, tdStop, tdIntro}).Bits(), 4 | 16 | 32);
    EXPECT_EQ(TTDialogos::FromBits(2 | 16), (TTDialogos{tdSiNo, tdStop}));
}

// ---- Keys and buttons on the real window ----

enum class Final { Ninguno, Aceptar, Si, No, Cierre };

struct CasoTeclas {
    const char* nombre;
    bool aviso; // plain showing after Tipo (the bundle-full notice)
    TTDialogos flags;
    QString teclas; // pressed in order; each but the last answering one must do nothing
    Final final;    // then this, if the window is still open
    // The result expected from the showing.
    int resultado;
};

class DialogoTeclas : public DialogoTest, public ::testing::WithParamInterface<CasoTeclas> {};

TEST_P(DialogoTeclas, KeysAnswerOnlyWhereAllowed)
{
    const CasoTeclas& c = GetParam();
    int pitidos = 0;
    // Counts the tones played while the dialog runs.
    SetToneSink([&](const ToneRecord&) { ++pitidos; });
    std::vector<bool> abiertoTrasTecla;
    // Still open: no modal result yet.
    auto abierto = [] { return Dialogo->isVisible() && Dialogo->ModalResult() == mrNone; };
    // A zero timer fires only after the modal loop below has started, so the keys reach the real
    // shown window.
    QTimer::singleShot(0, [&] {
        for (QChar ch : c.teclas) {
            if (!abierto())
                break;
            // Keys go to the focused widget, or to the dialog when nothing has focus.
            QWidget* w = QApplication::focusWidget() ? QApplication::focusWidget() : Dialogo.data();
            // '\x1b' in the script stands for the Escape key.
            if (ch == QLatin1Char('\x1b'))
                QTest::keyClick(w, Qt::Key_Escape);
            else
                QTest::keyClick(w, ch.toLatin1());
            // Lets the key take effect before checking whether the window is still open.
            QApplication::processEvents();
            abiertoTrasTecla.push_back(abierto());
        }
        if (!abierto())
            return;
        switch (c.final) {
        case Final::Aceptar: Dialogo->SBAceptar->click(); break;
        case Final::Si: Dialogo->SBSi->click(); break;
        case Final::No: Dialogo->SBNo->click(); break;
        case Final::Cierre: Dialogo->close(); break;
        case Final::Ninguno: Dialogo->SetModalResult(99); break; // a key should have answered
        }
    });

    int r;
    if (c.aviso) {
        Dialogo->Tipo(c.flags);
        r = Dialogo->ShowModal();
    } else {
        r = Dialogo->Mensaje(QStringLiteral("Texto"), QStringLiteral("Titulo"), c.flags);
    }

    EXPECT_EQ(r, c.resultado);
    // Keys that must leave the window open: every key when an action follows, all but the last
    // when the last key must answer; for "* " with Ninguno, '*' must do nothing and the space
    // answers.
    const std::size_t mudas = c.final == Final::Ninguno ? c.teclas.size() - 1 : c.teclas.size();
    // At least, since the loop stops once the window has closed.
    ASSERT_GE(abiertoTrasTecla.size(), mudas);
    for (std::size_t i = 0; i < mudas; ++i)
        EXPECT_TRUE(abiertoTrasTecla[i]) << "key " << i << " answered";
    EXPECT_GE(pitidos, 1);
    EXPECT_FALSE(Dialogo->isVisible());
}

// A question is answered only by its buttons; an error dialog takes the space or '+' as Ok but not
// Escape or '*'; Exclamacion with Stop takes no key; after Tipo with Aceptar, '*' gives
// mrAsterisco and the space Ok, but with SiNo neither does. Closing the window always gives
// mrCancel.
INSTANTIATE_TEST_SUITE_P(
    Ventana, DialogoTeclas,
    ::testing::Values(
        CasoTeclas{
            "PreguntaSinTeclasSi", false, {tdSiNo, tdInterrogacion}, QStringLiteral(" \x1b+*"), Final::Si, mrYes},
        CasoTeclas{"PreguntaNo", false, {tdSiNo, tdInterrogacion}, QStringLiteral(" "), Final::No, mrNo},
        CasoTeclas{"PreguntaCierre", false, {tdSiNo, tdInterrogacion}, QString(), Final::Cierre, mrCancel},
        CasoTeclas{"ErrorAsteriscoNoEspacioSi", false, {tdAceptar, tdStop}, QStringLiteral("* "), Final::Ninguno, mrOk},
        CasoTeclas{"ErrorMas", false, {tdAceptar, tdStop}, QStringLiteral("+"), Final::Ninguno, mrOk},
        CasoTeclas{"ErrorEscNoCierra", false, {tdAceptar, tdStop}, QStringLiteral("\x1b"), Final::Aceptar, mrOk},
        CasoTeclas{
            "StopSinAceptarNingunaTecla", false, {tdExclamacion, tdStop}, QStringLiteral(" +*"), Final::Aceptar, mrOk},
        CasoTeclas{"AvisoAsterisco", true, {tdAceptar}, QStringLiteral("*"), Final::Ninguno, mrAsterisco},
        CasoTeclas{"AvisoEspacio", true, {tdAceptar}, QStringLiteral(" "), Final::Ninguno, mrOk},
        CasoTeclas{"AvisoCierre", true, {tdAceptar}, QString(), Final::Cierre, mrCancel},
        CasoTeclas{"AvisoSinAceptar", true, {tdSiNo}, QStringLiteral("* "), Final::Cierre, mrCancel}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(DialogoTest, AfterAMessageThePlainShowingIsTheNotice)
{
    // Answers the scripted message, then Reset makes the next ShowModal show the window for real.
    ModalScript::Queue(mrOk);
    Dialogo->Mensaje(QStringLiteral("x"), QStringLiteral("y"), {tdSiNo, tdStop});
    ModalScript::Reset();
    QString caption, pagina1;
    bool imagenVacia = false;
    QTimer::singleShot(0, [&] {
        caption = Dialogo->windowTitle();
        pagina1 = pagina(Dialogo->Notebook);
        imagenVacia = Dialogo->Image->pixmap().isNull();
        Dialogo->SetModalResult(mrOk);
    });
    Dialogo->Tipo({tdAceptar});
    Dialogo->ShowModal();
    EXPECT_EQ(caption, QStringLiteral("Paquete Completo"));
    EXPECT_EQ(pagina1, QStringLiteral("Principal"));
    EXPECT_TRUE(imagenVacia);
}

// Shown for real: centred, sized to its text, fixed (no maximise, no
// resize border), with only the close box besides the title.
TEST_F(DialogoTest, ShownCentredAndFixedAtTheSizeOfItsText)
{
    // Long enough to need wrapping; "\n\r" starts the question on a new line.
    const QString largo = QStringLiteral("Este proceso transfiere las recetas al historico para empezar un nuevo mes") +
                          QStringLiteral("\n\r¿Desea continuar?");
    struct Visto {
        QSize min, max, tam;
        QPoint centro;
        bool cabe = false;
    } visto;
    QTimer::singleShot(0, [&] {
        // Captured while shown; the checks run after the dialog closes.
        visto = {Dialogo->minimumSize(), Dialogo->maximumSize(), Dialogo->size(), Dialogo->frameGeometry().center()};
        const QRect texto = Dialogo->LMensaje->contentsRect();
        // The label needs no more height for its width than it has, so no text is cut.
        visto.cabe = Dialogo->LMensaje->heightForWidth(texto.width()) <= texto.height();
        Dialogo->SBSi->click();
    });
    EXPECT_EQ(Dialogo->Mensaje(largo, QStringLiteral("Cerrar Mes"), {tdSiNo, tdInterrogacion}), mrYes);
    EXPECT_EQ(visto.min, visto.max);
    EXPECT_EQ(visto.min, visto.tam);
    EXPECT_TRUE(visto.cabe) << "the whole text is in view";
    const QPoint centro = Dialogo->screen()->availableGeometry().center();
    // Its centre is within 3 pixels of the centre of the screen's available area.
    EXPECT_LE((visto.centro - centro).manhattanLength(), 3);
    const Qt::WindowFlags f = Dialogo->windowFlags();
    EXPECT_FALSE(f & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
}

// ---- Progress window ----

class MensajeTest : public ::testing::Test {
protected:
    // Fixture for the progress window; FMensaje is created only when it is null and is closed
    // after each test.
    void SetUp() override
    {
        app_ = std::make_unique<TApplication>(); // a fresh one: a terminated one stays so
        if (!FMensaje)
            Application->CreateForm(FMensaje);
    }
    void TearDown() override { FMensaje->Close(); }
    std::unique_ptr<TApplication> app_;
};

TEST_F(MensajeTest, ShowClearsPanelAndBarStepItAdvances)
{
    // Showing resets the panel text and the bar, which the second showing below checks.
    FMensaje->Show();
    EXPECT_TRUE(FMensaje->isVisible());
    EXPECT_EQ(FMensaje->Caption(), QStringLiteral("Proceso..."));
    FMensaje->ProgressBar->SetMax(3);
    FMensaje->ProgressBar->SetStep(1);
    FMensaje->StepIt();
    FMensaje->StepIt();
    FMensaje->Mensaje(QStringLiteral("Actualizando..."));
    // Two steps of 1 out of 3.
    EXPECT_EQ(FMensaje->ProgressBar->Position(), 2);
    EXPECT_EQ(FMensaje->Panel->text(), QStringLiteral("Actualizando..."));
    FMensaje->Close();
    EXPECT_FALSE(FMensaje->isVisible());
    FMensaje->Show();
    EXPECT_EQ(FMensaje->Panel->text(), QString());
    EXPECT_EQ(FMensaje->ProgressBar->Position(), 0);
}

TEST_F(MensajeTest, StepItPastTheMaximumWrapsToTheMinimum)
{
    // mostrado: what the bar shows, which follows once the steps make a
    // thousandth of the range, or reach an end.
    struct Caso {
        // Range maximum, step size, number of StepIt calls, then the expected Position and shown
        // value.
        int max, step, pasos, posicion, mostrado;
    };
    // With max 10 and step 4 the steps reach 4, 8, then wrap to 0 instead of 12, and two more give
    // 8. With max 2000 a thousandth is 2, so one step keeps the shown value at 0 and two show 2;
    // step 2001 wraps to 0.
    for (const Caso& c :
         {Caso{3, 1, 3, 3, 3}, Caso{3, 1, 4, 0, 0}, Caso{10, 4, 3, 0, 0}, Caso{10, 4, 5, 8, 8}, Caso{100, 1, 1, 1, 1},
          Caso{2000, 1, 1, 1, 0}, Caso{2000, 1, 2, 2, 2}, Caso{2000, 1, 2000, 2000, 2000}, Caso{2000, 1, 2001, 0, 0}}) {
        // Each showing starts the bar again from 0.
        FMensaje->Show();
        FMensaje->ProgressBar->SetMax(c.max);
        FMensaje->ProgressBar->SetStep(c.step);
        for (int i = 0; i < c.pasos; ++i)
            FMensaje->StepIt();
        EXPECT_EQ(FMensaje->ProgressBar->Position(), c.posicion)
            << "max " << c.max << " step " << c.step << " steps " << c.pasos;
        // value() is what the bar displays, against Position, the count kept by the steps.
        EXPECT_EQ(FMensaje->ProgressBar->value(), c.mostrado)
            << "max " << c.max << " step " << c.step << " steps " << c.pasos;
        FMensaje->Close();
    }
}

} // namespace
