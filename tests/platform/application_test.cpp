/*
 * Tests the platform layer that the application is built on: component ownership and destruction
 * order, TApplication's form creation and error boxes, Terminate cancelling modal requests and
 * loops, and form behaviour (modal runs, close actions, key preview, Enter handling, centring).
 * The global destroyedLog and the static TFPrueba::throwWhat are shared across tests, and the
 * fixtures clear both in SetUp. ModalScript records every modal request, and a responder or queued
 * answers stand in for the user. Each ApplicationTest makes a fresh TApplication and checks that
 * deleting it clears the global Application pointer.
 */
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Form.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <stdexcept>

using namespace nrv;

namespace {

// Names of destroyed components in the order their destructor bodies ran; each test clears it
// before it relies on it.
QStringList destroyedLog;

class Logged : public TComponent {
public:
    Logged(TComponent* owner, const QString& name) : TComponent(owner) { SetName(name); }
    ~Logged() override { destroyedLog << Name(); }
};

TEST(Component, FreesOwnedNewestFirst)
{
    destroyedLog.clear();
    QStringList notified;
    auto* root = new Logged(nullptr, QStringLiteral("root"));
    auto* a = new Logged(root, QStringLiteral("A"));
    auto* b = new Logged(root, QStringLiteral("B"));
    new Logged(b, QStringLiteral("B1"));
    new Logged(b, QStringLiteral("B2"));
    auto* c = new Logged(root, QStringLiteral("C"));
    new Logged(root, QStringLiteral("D"));
    // Counts only the direct children A, B, C and D; B1 and B2 belong to b.
    EXPECT_EQ(root->ComponentCount(), 4);
    // Searching for "b" returns the component named "B", so the lookup ignores case.
    EXPECT_EQ(root->FindComponent(QStringLiteral("b")), b);
    EXPECT_EQ(root->FindComponent(QStringLiteral("B1")), nullptr); // only its own
    EXPECT_EQ(a->Owner(), root);
    // The callback reports how many components the owner still has, which shows when it is called
    // relative to freeing them.
    root->AddFreeNotification(
        [&](TComponent* x) { notified << x->Name() + QStringLiteral(" owns %1").arg(x->ComponentCount()); });
    delete c; // leaves its owner's list
    EXPECT_EQ(root->ComponentCount(), 3);
    EXPECT_EQ(root->Components(2)->Name(), QStringLiteral("D"));
    destroyedLog.clear();
    delete root;
    // Each destructor body runs before its owned components go.
    EXPECT_EQ(destroyedLog.join(u' '), QStringLiteral("root D B B2 B1 A"));
    // Notified before any owned component went.
    EXPECT_EQ(notified, QStringList{QStringLiteral("root owns 3")});
}

TEST(Component, InsertMovesBetweenOwners)
{
    destroyedLog.clear();
    Logged one(nullptr, QStringLiteral("one"));
    Logged two(nullptr, QStringLiteral("two"));
    auto* x = new Logged(&one, QStringLiteral("x"));
    // Moving x to a new owner removes it from its old owner's list, as the zero count shows.
    two.InsertComponent(x);
    EXPECT_EQ(one.ComponentCount(), 0);
    EXPECT_EQ(x->Owner(), &two);
    // Only x is freed here; one and two are stack objects destroyed after the check, so the log
    // holds just "x".
    two.DestroyComponents();
    EXPECT_EQ(destroyedLog, QStringList{QStringLiteral("x")});
}

class TFPrueba : public TForm {
public:
    explicit TFPrueba(TComponent* owner) : TForm(owner)
    {
        SetName(QStringLiteral("FPrueba"));
        edit = new QLineEdit(this);
    }
    ~TFPrueba() override { destroyedLog << Name(); }
    // Static, so that FormCreate, which runs inside CreateForm before the test can reach the
    // instance, can read which exception to throw.
    static inline QString throwWhat;
    QLineEdit* edit;
    QStringList events;
    bool allowClose = true;
    TCloseAction closeAction = TCloseAction::caHide;
    int createdCalls = 0;

protected:
    // Counts its calls and throws the kind named by throwWhat; the empty string throws nothing.
    void FormCreate() override
    {
        ++createdCalls;
        if (throwWhat == QLatin1String("exception"))
            throw Exception(QStringLiteral("No se puede leer la configuración"));
        if (throwWhat == QLatin1String("std"))
            throw std::runtime_error("bad thing");
        if (throwWhat == QLatin1String("abort"))
            throw EAbort();
    }
    void FormShow() override { events << QStringLiteral("show"); }
    void FormHide() override { events << QStringLiteral("hide"); }
    void FormCloseQuery(bool& canClose) override
    {
        events << QStringLiteral("closequery");
        canClose = allowClose;
    }
    void FormClose(TCloseAction& action) override
    {
        events << QStringLiteral("close");
        action = closeAction;
    }
    void FormKeyPress(QKeyEvent* event, bool& handled) override
    {
        events << QStringLiteral("key ") + event->text();
        // Only '+' is marked handled, so only that key is kept from the focused control.
        handled = event->key() == Qt::Key_Plus;
    }
    void FormDestroy() override
    {
        events << QStringLiteral("destroy");
        destroyedLog << Name() + QStringLiteral(":destroy");
    }
};

// A second form class with its own name, so the destruction order of two forms can be told apart.
class TFOtra : public TFPrueba {
public:
    explicit TFOtra(TComponent* owner) : TFPrueba(owner) { SetName(QStringLiteral("FOtra")); }
};

class TDMPrueba : public TDataModule {
public:
    explicit TDMPrueba(TComponent* owner) : TDataModule(owner) { SetName(QStringLiteral("DMPrueba")); }
    bool created = false;

protected:
    // Sets the flag before throwing, so the test can see the handler ran even though creation
    // failed.
    void DataModuleCreate() override
    {
        created = true;
        throw Exception(QStringLiteral("Sin base de datos."));
    }
};

class ApplicationTest : public nrvtest::EnvTest {
protected:
    void SetUp() override
    {
        TFPrueba::throwWhat.clear();
        destroyedLog.clear();
        app = new TApplication;
    }
    void TearDown() override
    {
        delete app;
        // Deleting the TApplication must reset the global pointer to null.
        EXPECT_EQ(Application, nullptr);
    }
    // Keeps only the error boxes among all recorded modal requests, in the order they were shown.
    static std::vector<ModalRequest> errorBoxes()
    {
        std::vector<ModalRequest> out;
        for (const ModalRequest& r : ModalScript::Shown())
            if (r.kind == ModalKind::ErrorBox)
                out.push_back(r);
        return out;
    }
    TApplication* app = nullptr;
};

TEST_F(ApplicationTest, ApplicationPointerAndSettings)
{
    EXPECT_EQ(Application, app);
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    // The host info replaces the arguments and start directory, while ExeName still reports Qt's
    // application path.
    app->SetHostInfo({QStringLiteral("nrvfm.bpl")}, QStringLiteral("/srv"));
    EXPECT_EQ(app->Arguments(), QStringList{QStringLiteral("nrvfm.bpl")});
    EXPECT_EQ(app->StartDir(), QStringLiteral("/srv"));
    EXPECT_EQ(app->ExeName(), QCoreApplication::applicationFilePath());
}

TEST_F(ApplicationTest, CreateFormShowsCreationErrorsAndGoesOn)
{
    ModalScript::SetResponder([](const ModalRequest&) { return ModalAnswer{IDOK, {}}; });
    struct Case {
        const char* thrown;
        const char* shown;
    };
    const Case cases[] = {
        {"exception", "No se puede leer la configuración."}, // the standard box ends it with a period
        {"std", "bad thing."},
        {"abort", nullptr}, // silent
        {"", nullptr},
    };
    TFPrueba* first = nullptr;
    for (const Case& c : cases) {
        ModalScript::ClearShown();
        TFPrueba::throwWhat = QString::fromLatin1(c.thrown);
        TFPrueba* f = nullptr;
        // CreateForm assigns the form even when FormCreate throws, shows the error and returns
        // normally.
        app->CreateForm(f);
        ASSERT_NE(f, nullptr) << c.thrown;
        EXPECT_EQ(f->createdCalls, 1);
        EXPECT_EQ(f->Owner(), app);
        if (!first)
            first = f;
        const auto boxes = errorBoxes();
        if (!c.shown) {
            EXPECT_TRUE(boxes.empty()) << c.thrown;
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u) << c.thrown;
        EXPECT_EQ(boxes[0].caption, QStringLiteral("Norvela"));
        EXPECT_EQ(boxes[0].text, QString::fromUtf8(c.shown));
        EXPECT_EQ(boxes[0].buttons, QStringList{QStringLiteral("OK")});
        EXPECT_EQ(boxes[0].icon, ModalIcon::Error);
    }
    EXPECT_EQ(app->MainForm(), first); // the first form made is the main form
    // Four forms, one per case: none is freed after a creation error, and each stays owned by the
    // application.
    EXPECT_EQ(app->ComponentCount(), 4);

    ModalScript::ClearShown();
    app->SetTitle(QStringLiteral("Facturación"));
    TDMPrueba* dm = nullptr;
    app->CreateForm(dm);
    EXPECT_TRUE(dm->created);
    EXPECT_EQ(app->MainForm(), first); // a data module is no main form
    ASSERT_EQ(errorBoxes().size(), 1u);
    // The error box caption follows the title set with SetTitle rather than the default one.
    EXPECT_EQ(errorBoxes()[0].caption, QStringLiteral("Facturación"));
    EXPECT_EQ(errorBoxes()[0].text, QStringLiteral("Sin base de datos."));
}

TEST_F(ApplicationTest, FreesFormsNewestFirst)
{
    TFPrueba* a = nullptr;
    TFOtra* b = nullptr;
    app->CreateForm(a);
    app->CreateForm(b);
    QPointer<TFPrueba> watch(a);
    delete app;
    // A new application is made so that TearDown has one to delete and can check the pointer
    // again.
    app = new TApplication;
    // Each form's destruction handler runs while it is whole, newest form first.
    EXPECT_EQ(destroyedLog.join(u' '), QStringLiteral("FOtra:destroy FOtra FPrueba:destroy FPrueba"));
    EXPECT_TRUE(watch.isNull());
}

TEST_F(ApplicationTest, TerminateCancelsModalRequestsAndRun)
{
    QSignalSpy spy(app, &TApplication::Terminating);
    TFPrueba* f = nullptr;
    app->CreateForm(f);
    app->Terminate();
    // The second call must not emit Terminating again, as the spy count of one shows.
    app->Terminate();
    EXPECT_TRUE(app->Terminated());
    EXPECT_EQ(spy.count(), 1);
    // No responder: a real dialog would block; while terminating none opens.
    EXPECT_FALSE(ModalScript::Active());
    // With no responder set, each call below returns its cancel or default value at once instead
    // of opening a dialog.
    EXPECT_EQ(MessageBox(QStringLiteral("¿Salir?"), QStringLiteral("Norvela"), MB_YESNO), IDCANCEL);
    EXPECT_EQ(MessageDlg(QStringLiteral("x"), TMsgDlgType::mtConfirmation, mbYes | mbNo), mrCancel);
    EXPECT_EQ(InputBox(QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(SelectDirectory(QStringLiteral("Indique el directorio de datos")), QString());
    EXPECT_EQ(f->ShowModal(), mrCancel);
    EXPECT_EQ(f->ModalResult(), mrCancel);
    EXPECT_FALSE(f->isVisible());
    // Five requests: the message box, the message dialog, the input box, the directory picker and
    // the form's ShowModal.
    ASSERT_EQ(ModalScript::Shown().size(), 5u); // recorded though not scripted
    EXPECT_EQ(ModalScript::Shown()[0].buttons, (QStringList{QStringLiteral("Sí"), QStringLiteral("No")}));
    EXPECT_EQ(ModalScript::Shown()[4].kind, ModalKind::Form);

    QElapsedTimer t;
    t.start();
    // If Run does not return, the guard ends the loop with exit code 1 after three seconds; the
    // elapsed time under one second shows Run returned at once.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(3000);
    app->Run();
    EXPECT_LT(t.elapsed(), 1000);
}

TEST_F(ApplicationTest, TerminateDuringAModalRun)
{
    TFPrueba* f = nullptr;
    app->CreateForm(f);
    // Terminate fires while ShowModal's loop is running, and the run must end as cancelled.
    QTimer::singleShot(20, app, [this] { app->Terminate(); });
    EXPECT_EQ(f->ShowModal(), mrCancel);
    EXPECT_FALSE(f->isVisible());
    EXPECT_FALSE(f->Modal());
}

TEST_F(ApplicationTest, ANewApplicationAfterATerminatedOneRunsModalLoops)
{
    app->Terminate();
    delete app;
    app = new TApplication;
    EXPECT_FALSE(app->Terminated());
    TFPrueba* f = nullptr;
    app->CreateForm(f);
    // The new application is not terminated, so a real modal loop runs and returns the result set
    // by the timer.
    QTimer::singleShot(10, f, [f] { f->SetModalResult(mrYes); });
    EXPECT_EQ(f->ShowModal(), mrYes);
}

TEST_F(ApplicationTest, RunEndsOnTerminate)
{
    QTimer::singleShot(20, app, [this] { app->Terminate(); });
    QElapsedTimer t;
    t.start();
    app->Run();
    EXPECT_TRUE(app->Terminated());
    EXPECT_LT(t.elapsed(), 2000);
}

TEST_F(ApplicationTest, ShowModalRealLoop)
{
    TFPrueba* f = nullptr;
    app->CreateForm(f);
    // A result ends the run and hides the form.
    QTimer::singleShot(10, f, [f] {
        EXPECT_TRUE(f->Modal());
        EXPECT_EQ(f->windowModality(), Qt::ApplicationModal);
        f->SetModalResult(mrOk);
    });
    EXPECT_EQ(f->ShowModal(), mrOk);
    EXPECT_FALSE(f->isVisible());
    // Setting a result runs the close sequence: close query, close, then hide.
    EXPECT_EQ(f->events, (QStringList{QStringLiteral("show"), QStringLiteral("closequery"), QStringLiteral("close"),
                                      QStringLiteral("hide")}));

    // A refused close keeps the run going until the form may close.
    f->events.clear();
    f->allowClose = false;
    QTimer::singleShot(10, f, [f] {
        f->SetModalResult(mrYes);
        // The close query refused, so the result is not kept and the run goes on.
        EXPECT_EQ(f->ModalResult(), mrNone);
        f->allowClose = true;
        f->Close();
    });
    // The run ends through Close, not through the result, so it reports mrCancel.
    EXPECT_EQ(f->ShowModal(), mrCancel);

    // Hiding the form ends the run as cancelled.
    QTimer::singleShot(10, f, [f] { f->hide(); });
    EXPECT_EQ(f->ShowModal(), mrCancel);
}

TEST_F(ApplicationTest, ShowModalIntercepted)
{
    TFPrueba* f = nullptr;
    app->CreateForm(f);
    // The responder plays the user: it fills the edit and answers mrOk without the form ever being
    // shown.
    ModalScript::SetResponder([](const ModalRequest& r) {
        EXPECT_EQ(r.kind, ModalKind::Form);
        auto* form = static_cast<TFPrueba*>(r.widget);
        form->edit->setText(QStringLiteral("1234"));
        return ModalAnswer{mrOk, {}};
    });
    EXPECT_EQ(f->ShowModal(), mrOk);
    EXPECT_EQ(f->ModalResult(), mrOk);
    EXPECT_EQ(f->edit->text(), QStringLiteral("1234"));
    EXPECT_FALSE(f->isVisible());
    ASSERT_EQ(ModalScript::Shown().size(), 1u);
    // A form's request carries the form's name as its text and the form itself as its widget.
    EXPECT_EQ(ModalScript::Shown()[0].text, QStringLiteral("FPrueba"));
    EXPECT_EQ(ModalScript::Shown()[0].widget, f);
}

TEST_F(ApplicationTest, CloseActions)
{
    TFPrueba* f = nullptr;
    app->CreateForm(f);
    f->Show();
    EXPECT_TRUE(f->isVisible());
    f->allowClose = false;
    f->Close();
    EXPECT_TRUE(f->isVisible());
    f->allowClose = true;
    f->closeAction = TCloseAction::caNone;
    f->Close();
    EXPECT_TRUE(f->isVisible());
    f->closeAction = TCloseAction::caHide;
    f->Close();
    EXPECT_FALSE(f->isVisible());
    // Hiding keeps the form owned by the application.
    EXPECT_EQ(app->ComponentCount(), 1);

    f->Show();
    f->closeAction = TCloseAction::caFree;
    QPointer<TFPrueba> watch(f);
    f->Close();
    // caFree schedules deletion: the form is still alive after its destroy handler has run.
    EXPECT_FALSE(watch.isNull()); // freed later, not inside its own handler
    EXPECT_EQ(f->events.last(), QStringLiteral("destroy"));
    // Handling the deferred deletes frees the form and removes it from the application's list.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(app->ComponentCount(), 0);
}

TEST_F(ApplicationTest, KeyPreviewSeesControlKeysFirst)
{
    TFPrueba* f = nullptr;
    app->CreateForm(f);
    f->Show();
    f->events.clear();
    QTest::keyClick(f->edit, Qt::Key_A);
    EXPECT_TRUE(f->events.isEmpty()); // off by default
    f->SetKeyPreview(true);
    QTest::keyClick(f->edit, Qt::Key_B);
    // Traced: 'b' reaches both the form and the edit, '+' is stopped by the form and so never
    // typed, and F5 has empty text, which gives "key ".
    QTest::keyClick(f->edit, Qt::Key_Plus); // stopped by the form
    QTest::keyClick(f->edit, Qt::Key_F5);   // ignored by the edit, seen once
    EXPECT_EQ(f->edit->text(), QStringLiteral("ab"));
    EXPECT_EQ(f->events, (QStringList{QStringLiteral("key b"), QStringLiteral("key +"), QStringLiteral("key ")}));
}

// Enter that no control takes presses the focused button, else the
// default button; a control's own Enter presses nothing more.
TEST_F(ApplicationTest, EnterPressesTheFocusedOrTheDefaultButton)
{
    TForm f(nullptr);
    auto* edit = new QLineEdit(&f);
    auto* propio = new QLineEdit(&f); // takes Enter itself
    auto* uno = new QPushButton(QStringLiteral("Uno"), &f);
    auto* dos = new QPushButton(QStringLiteral("Dos"), &f);
    auto* l = new QVBoxLayout(&f);
    for (QWidget* w : std::initializer_list<QWidget*>{edit, propio, uno, dos})
        l->addWidget(w);
    QStringList pulsados;
    QObject::connect(uno, &QPushButton::clicked, [&] { pulsados << QStringLiteral("uno"); });
    QObject::connect(dos, &QPushButton::clicked, [&] { pulsados << QStringLiteral("dos"); });
    // Swallows Return presses, standing in for a control that takes Enter itself.
    struct Consume : QObject {
        bool eventFilter(QObject*, QEvent* e) override
        {
            return e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return;
        }
    } consume;
    propio->installEventFilter(&consume);
    f.show();
    struct Caso {
        const char* nombre;
        QWidget* foco;
        QPushButton* defecto;
        Qt::Key tecla;
        Qt::KeyboardModifiers mods;
        QStringList esperado;
    };
    const Caso casos[] = {
        {"focused button", uno, nullptr, Qt::Key_Return, Qt::NoModifier, {"uno"}},
        {"focused button before the default", uno, dos, Qt::Key_Return, Qt::NoModifier, {"uno"}},
        {"an edit with a default button", edit, dos, Qt::Key_Return, Qt::NoModifier, {"dos"}},
        {"an edit without one", edit, nullptr, Qt::Key_Return, Qt::NoModifier, {}},
        {"a control that takes Enter", propio, dos, Qt::Key_Return, Qt::NoModifier, {}},
        {"the keypad's Enter", edit, uno, Qt::Key_Enter, Qt::KeypadModifier, {"uno"}},
        {"Ctrl+Enter is not Enter", edit, dos, Qt::Key_Return, Qt::ControlModifier, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        pulsados.clear();
        // Each case sets the default button from scratch, so no default is left over from the case
        // before.
        uno->setDefault(c.defecto == uno);
        dos->setDefault(c.defecto == dos);
        c.foco->setFocus();
        QTest::keyClick(c.foco, c.tecla, c.mods);
        EXPECT_EQ(pulsados, c.esperado);
    }
}

TEST_F(ApplicationTest, CentredFormsOpenInTheMiddleOfTheScreen)
{
    // A designed form stays where it was moved to at 10,10, so only the centred one should match
    // the screen centre.
    for (TPosition p : {TPosition::poScreenCenter, TPosition::poDesigned}) {
        TForm f(nullptr);
        f.resize(300, 200);
        f.move(10, 10);
        f.SetPosition(p);
        f.show();
        const QRect zona = f.screen()->availableGeometry();
        // One pixel either way allows for rounding of the centre.
        const bool centrada = std::abs(f.frameGeometry().center().x() - zona.center().x()) <= 1 &&
                              std::abs(f.frameGeometry().center().y() - zona.center().y()) <= 1;
        EXPECT_EQ(centrada, p == TPosition::poScreenCenter);
    }
}

TEST_F(ApplicationTest, MinimizeAndRestoreSignals)
{
    // The minimize signal is Minimized_, since Minimized is the query used below.
    QSignalSpy minimized(app, &TApplication::Minimized_);
    QSignalSpy restored(app, &TApplication::Restored);
    app->Minimize();
    EXPECT_TRUE(app->Minimized());
    app->Restore();
    EXPECT_FALSE(app->Minimized());
    EXPECT_EQ(minimized.count(), 1);
    EXPECT_EQ(restored.count(), 1);
}

// A form whose handlers are connected with conecta: a member function and a
// lambda, each throwing what the case says.
class TFConecta : public TForm {
public:
    explicit TFConecta(TComponent* owner) : TForm(owner)
    {
        boton = new QPushButton(this);
        texto = new QLineEdit(this);
        // Both handlers go through conecta, which the test below expects to run them guarded
        // against what they throw.
        conecta(boton, &QPushButton::clicked, this, &TFConecta::BotonClick);
        conecta(texto, &QLineEdit::textEdited, this, [this](const QString& t) {
            log << QStringLiteral("texto ") + t;
            lanza();
        });
    }
    QPushButton* boton;
    QLineEdit* texto;
    QString throwWhat;
    QStringList log;

private:
    void BotonClick()
    {
        log << QStringLiteral("boton");
        lanza();
    }
    void lanza()
    {
        if (throwWhat == QLatin1String("exception"))
            throw Exception(QStringLiteral("No hay recetas"));
        if (throwWhat == QLatin1String("abort"))
            throw EAbort();
    }
};

TEST_F(ApplicationTest, ConectaRunsHandlersGuarded)
{
    struct Caso {
        const char* lanza;
        QStringList cajas;
    };
    // An Exception shows one box per handler, so two in all; EAbort and no throw show none.
    const Caso casos[] = {
        {"", {}},
        {"exception", {QStringLiteral("No hay recetas."), QStringLiteral("No hay recetas.")}},
        {"abort", {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.lanza);
        ModalScript::Reset();
        // Two queued answers cover the at most two boxes a case can show.
        ModalScript::Queue(IDOK);
        ModalScript::Queue(IDOK);
        TFConecta f(nullptr);
        f.throwWhat = QString::fromLatin1(c.lanza);
        f.boton->click();
        emit f.texto->textEdited(QStringLiteral("abc"));
        // Each handler ran once, with the signal's argument, and the signal
        // returned whatever it threw.
        EXPECT_EQ(f.log, (QStringList{QStringLiteral("boton"), QStringLiteral("texto abc")}));
        QStringList cajas;
        for (const ModalRequest& r : errorBoxes())
            cajas << r.text;
        EXPECT_EQ(cajas, c.cajas);
    }
}

TEST(RunGuarded, WithoutApplicationObject)
{
    nrvtest::TempEnv env;
    ASSERT_EQ(Application, nullptr);
    ModalScript::Queue(IDOK);
    // RunGuarded returns true only when the callable does not throw.
    EXPECT_TRUE(RunGuarded([] {}));
    EXPECT_FALSE(RunGuarded([] { throw EConvertError(QStringLiteral("'x' is not a valid integer value")); }));
    EXPECT_FALSE(RunGuarded([] { throw EAbort(); }));
    // Only the EConvertError shows a box; EAbort returns false silently.
    ASSERT_EQ(ModalScript::Shown().size(), 1u);
    // With no application object, the box uses the caption "Norvela" and adds a period to the
    // message.
    EXPECT_EQ(ModalScript::Shown()[0].caption, QStringLiteral("Norvela"));
    EXPECT_EQ(ModalScript::Shown()[0].text, QStringLiteral("'x' is not a valid integer value."));
}

} // namespace
