// The print dialog: the remembered printer index, the print/preview loop,
// the copies, the hidden "QWZ" menu and its save command.
#include "common/Config.h"
#include "listings/Impresora.h"
#include "platform/Dialogs.h"
#include "tests/report/ReportTestUtil.h"
#include "tests/support/TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace nrv;
using namespace nrv::report;

namespace {

// Fixture for the print dialog. Three printers with "Matricial" as the default, PDF output in
// sink_, and a one-band report r. TearDown undoes the globals in reverse.
class ImpresoraTest : public nrvtest::EnvTest {
protected:
    void SetUp() override
    {
        DirDatos = env.dataDir();
        ModalScript::SetResponder([](const ModalRequest&) { return ModalAnswer{mrOk, {}}; });
        cfg_ = std::make_unique<TConfig>(nullptr);
        Config = cfg_.get();
        sink_ = env.dataDir() + QStringLiteral("impresas");
        qputenv("NRV_PRINT_TO_PDF", sink_.toUtf8());
        impresoras({"Laser", "Matricial", "Oficina"}, "Matricial");
        f = std::make_unique<TFImpresora>(nullptr);
        f->AfterConstruction();
        r.setTemplate(plantilla());
    }
    void TearDown() override
    {
        f.reset();
        FijaListaImpresoras(nullptr, nullptr);
        qunsetenv("NRV_PRINT_TO_PDF");
        ModalScript::Reset();
        Config = nullptr;
        DirDatos.clear();
    }
    // Both functions capture copies of their arguments, so the list stays valid after the call.
    static void impresoras(QStringList lista, QString defecto)
    {
        FijaListaImpresoras([lista] { return lista; }, [defecto] { return defecto; });
    }
    static ReportTemplate plantilla()
    {
        ReportTemplate t;
        // Each page prints "Hoja" and its number, so counting "Hoja 1" in the PDF text counts the
        // copies.
        t.bands.push_back(rt::textBand(BandKind::MasterData, QStringLiteral("Hoja [PAGE#]")));
        return t;
    }
    // The PDF files the print sink holds, sorted.
    QStringList impresas() const { return QDir(sink_).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name); }
    // Shows the dialog the way the modal run does, then closes it.
    void muestraYCierra(int indice)
    {
        Config->Impresora = indice;
        f->show();
        estado = {f->cbImpresoras->currentIndex(), f->BImpresora->isEnabled(), f->focusWidget() == f->BPantalla,
                  ImpresoraActual()};
        f->Close();
    }

    struct Estado {
        // -2 marks "not recorded", apart from the -1 of no entry selected.
        int seleccion = -2;
        bool imprimir = false;
        bool focoPantalla = false;
        QString actual;
    } estado;
    std::unique_ptr<TConfig> cfg_;
    std::unique_ptr<TFImpresora> f;
    Report r;
    QString sink_;
};

TEST_F(ImpresoraTest, RememberedIndexSelectsThePrinter)
{
    struct Caso {
        const char* nombre;
        QStringList lista;
        const char* defecto;
        int indice;
        int seleccion;      // entry selected
        bool imprimir;      // BImpresora enabled
        const char* actual; // current printer afterwards
    };
    // As the cases show, 0 and any index outside 1..count−1 (3, 9, −1) select the current printer;
    // other indexes select their own entry. With no printer the only entry is "Archivo PDF". A
    // default that is not listed selects nothing, disables printing and moves focus to the preview
    // button.
    const Caso casos[] = {
        {"0 follows the current printer", {"Laser", "Matricial", "Oficina"}, "Matricial", 0, 1, true, "Matricial"},
        {"1 selects the second", {"Laser", "Matricial", "Oficina"}, "Matricial", 1, 1, true, "Matricial"},
        {"last index", {"Laser", "Matricial", "Oficina"}, "Matricial", 2, 2, true, "Oficina"},
        {"index = count", {"Laser", "Matricial", "Oficina"}, "Oficina", 3, 2, true, "Oficina"},
        {"index above count", {"Laser", "Matricial", "Oficina"}, "Laser", 9, 0, true, "Laser"},
        {"negative index", {"Laser", "Matricial"}, "Matricial", -1, 1, true, "Matricial"},
        {"no printer: the PDF file", {}, "", 0, 0, true, "Archivo PDF"},
        {"no printer, index 1", {}, "", 1, 0, true, "Archivo PDF"},
        {"default not listed", {"Laser"}, "Fax", 0, -1, false, "Fax"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        impresoras(c.lista, QString::fromUtf8(c.defecto));
        muestraYCierra(c.indice);
        EXPECT_EQ(estado.seleccion, c.seleccion);
        EXPECT_EQ(estado.imprimir, c.imprimir);
        EXPECT_EQ(estado.focoPantalla, !c.imprimir);
        EXPECT_EQ(estado.actual, QString::fromUtf8(c.actual));
        // Closing takes the selection into the setting and enables printing again.
        EXPECT_EQ(Config->Impresora, c.seleccion);
        EXPECT_TRUE(f->BImpresora->isEnabled());
    }
}

TEST_F(ImpresoraTest, ChosenPrinterStaysCurrentForTheRun)
{
    // Choosing entry 2 makes "Oficina" the current printer, so a later index 0 lands on entry 2.
    muestraYCierra(2);
    EXPECT_EQ(ImpresoraActual(), QStringLiteral("Oficina"));
    // Index 0 now follows the printer chosen during the run, not the first entry.
    muestraYCierra(0);
    EXPECT_EQ(estado.seleccion, 2);
    // Picking an entry in the list makes it current.
    Config->Impresora = 0;
    f->show();
    f->cbImpresoras->setCurrentIndex(0);
    // setCurrentIndex alone does not emit activated, so the signal is raised by hand as a user
    // pick would raise it.
    emit f->cbImpresoras->activated(0);
    EXPECT_EQ(ImpresoraActual(), QStringLiteral("Laser"));
    f->Close();
    EXPECT_EQ(Config->Impresora, 0);
}

TEST_F(ImpresoraTest, LoopPreviewsAndPrintsUntilCancel)
{
    struct Paso {
        // A pointer to a member picks which button each step clicks.
        QPushButton* TFImpresora::*boton;
        const char* copias;
    };
    const std::vector<Paso> pasos = {{&TFImpresora::BPantalla, "1"},
                                     {&TFImpresora::BImpresora, "2"},
                                     {&TFImpresora::BImpresora, "0"},
                                     {&TFImpresora::BCancelar, "1"}};
    std::size_t paso = 0;
    int previas = 0;
    QStringList mensajes;
    std::vector<bool> informeDurante;
    // Messages (Custom) are recorded as "text|caption" and accepted. Any other widget than the
    // form is the preview, which is counted and cancelled. The form itself runs the next step and
    // returns its ModalResult.
    ModalScript::SetResponder([&](const ModalRequest& q) {
        if (q.kind == ModalKind::Custom) {
            mensajes << q.text + QLatin1Char('|') + q.caption;
            return ModalAnswer{mrOk, {}};
        }
        if (q.widget != f.get()) { // the preview
            ++previas;
            return ModalAnswer{mrCancel, {}};
        }
        // While the dialog shows, Informe points at the report being printed. After Imprimir it is
        // nullptr again.
        informeDurante.push_back(f->Informe == &r);
        f->show();
        const Paso& p = pasos.at(paso++);
        f->ECopias->setText(QString::fromLatin1(p.copias));
        (f.get()->*p.boton)->click();
        const int res = f->ModalResult();
        f->Close();
        return ModalAnswer{res, {}};
    });
    // Index 2 is "Oficina", the file name the job is expected under.
    Config->Impresora = 2;
    EXPECT_TRUE(f->Imprimir(r));
    EXPECT_EQ(paso, pasos.size());
    EXPECT_EQ(previas, 1);
    EXPECT_EQ(informeDurante, std::vector<bool>(4, true));
    EXPECT_EQ(f->Informe, nullptr);
    // One job: two copies on the chosen printer; the job of 0 copies printed nothing and said so.
    ASSERT_EQ(impresas(), QStringList{QStringLiteral("Oficina-1.pdf")});
    EXPECT_EQ(mensajes, QStringList{QStringLiteral("El número de copias debe ser mayor que cero.|Impresión")});
    if (!rt::pdftotext().isEmpty()) {
        // Two copies of a one-page report give "Hoja 1" twice.
        EXPECT_EQ(rt::pdfText(sink_ + QStringLiteral("/Oficina-1.pdf")).count(QStringLiteral("Hoja 1")), 2);
    }
}

TEST_F(ImpresoraTest, WithoutDialogOneCopyOnTheCurrentPrinter)
{
    // The report is stored under a mixed-case name and asked for in lower case.
    GuardaImpreso(QStringLiteral("Etiqueta Disco"), r);
    ModalScript::ClearShown();
    EXPECT_TRUE(f->ImprimirSinPreguntar(QStringLiteral("etiqueta disco"), r));
    // One copy on the default printer, and the form itself never runs modally.
    EXPECT_EQ(impresas(), QStringList{QStringLiteral("Matricial-1.pdf")});
    for (const ModalRequest& q : ModalScript::Shown())
        EXPECT_NE(q.widget, f.get());
    EXPECT_EQ(f->Informe, nullptr);
}

// With no printer installed the PDF entry asks for the file in the
// system's file dialog; a folder named by NRV_PRINT_TO_PDF takes it as is.
TEST_F(ImpresoraTest, WithoutPrintersAPdfFileIsOffered)
{
    // With no printers, the current printer is the "Archivo PDF" entry.
    impresoras({}, "");
    r.prepare();
    struct Caso {
        const char* nombre;
        bool carpeta;        // NRV_PRINT_TO_PDF set
        const char* fichero; // the answer of the file dialog ("" cancels)
        bool impreso;
    };
    const Caso casos[] = {{"a file chosen", false, "informe", true},
                          {"the choice cancelled", false, "", false},
                          {"the test folder", true, "", true}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        if (!c.carpeta)
            qunsetenv("NRV_PRINT_TO_PDF");
        const QString ruta = *c.fichero ? env.path(QString::fromLatin1(c.fichero)) : QString();
        std::vector<ModalRequest> pedidas;
        ModalScript::SetResponder([&](const ModalRequest& q) {
            pedidas.push_back(q);
            return ModalAnswer{ruta.isEmpty() ? mrCancel : mrOk, ruta};
        });
        // Prints two copies of the prepared pages on the current printer and returns whether
        // anything was written.
        EXPECT_EQ(ImprimePaginas(r.prepared(), ImpresoraActual(), 2), c.impreso);
        if (c.carpeta) {
            EXPECT_TRUE(pedidas.empty());
            EXPECT_EQ(impresas(), QStringList{QStringLiteral("Archivo PDF-1.pdf")});
        } else {
            ASSERT_EQ(pedidas.size(), 1u);
            EXPECT_EQ(pedidas[0].kind, ModalKind::SaveFile);
            EXPECT_EQ(pedidas[0].text, QStringLiteral("Archivos PDF|*.pdf"));
            EXPECT_EQ(QFile::exists(ruta + QStringLiteral(".pdf")), c.impreso);
            if (c.impreso && !rt::pdftotext().isEmpty()) {
                EXPECT_EQ(rt::pdfText(ruta + QStringLiteral(".pdf")).count(QStringLiteral("Hoja 1")), 2);
            }
        }
        // Puts the sink folder back so the following cases and TearDown find it set.
        qputenv("NRV_PRINT_TO_PDF", sink_.toUtf8());
    }
}

// The preview's "Imprimir" opens this dialog (printer and copies only) and
// prints there; no other print dialog appears.
TEST_F(ImpresoraTest, PrintingFromThePreviewUsesThisDialog)
{
    r.prepare();
    QStringList vistos;
    bool pantallaVisible = true;
    ModalScript::SetResponder([&](const ModalRequest& q) {
        vistos << q.text;
        if (q.text == QLatin1String("PrintPreview")) {
            // Triggers the preview's own "Imprimir" action, which must open this form rather than
            // another print dialog.
            q.widget->findChild<QAction*>(QStringLiteral("Imprimir"))->trigger();
            return ModalAnswer{mrCancel, {}};
        }
        if (q.widget == f.get()) {
            f->show();
            // When opened from the preview, the form hides its preview button.
            pantallaVisible = f->BPantalla->isVisible();
            f->ECopias->setText(QStringLiteral("3"));
            f->BImpresora->click();
            const int res = f->ModalResult();
            f->Close();
            return ModalAnswer{res, {}};
        }
        return ModalAnswer{mrCancel, {}};
    });
    // The preview finds the form through the global FImpresora, so it is set only around the
    // preview.
    FImpresora = f.get();
    r.showPrepared(nullptr);
    FImpresora = nullptr;
    EXPECT_EQ(vistos, (QStringList{"PrintPreview", "FImpresora"}));
    EXPECT_FALSE(pantallaVisible);
    EXPECT_FALSE(f->SoloImpresora);
    ASSERT_EQ(impresas(), QStringList{QStringLiteral("Matricial-1.pdf")});
    if (!rt::pdftotext().isEmpty()) {
        // Three copies typed in the dialog give "Hoja 1" three times.
        EXPECT_EQ(rt::pdfText(sink_ + QStringLiteral("/Matricial-1.pdf")).count(QStringLiteral("Hoja 1")), 3);
    }
}

// Sized to its contents: labels, the copies and the longest printer name whole.
TEST_F(ImpresoraTest, SizedToItsContents)
{
    impresoras({"Laser", "Impresora de la oficina principal, planta baja"}, "Laser");
    f->show();
    QApplication::processEvents();
    for (QLabel* l : f->findChildren<QLabel*>())
        EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
    EXPECT_GE(f->cbImpresoras->width(), f->cbImpresoras->fontMetrics().horizontalAdvance(
                                            QStringLiteral("Impresora de la oficina principal, planta baja")));
    EXPECT_GE(f->ECopias->width(), f->ECopias->fontMetrics().horizontalAdvance(QStringLiteral("9999")));
    // Equal minimum and maximum sizes mean the form cannot be resized.
    EXPECT_EQ(f->minimumSize(), f->maximumSize());
    f->Close();
}

TEST_F(ImpresoraTest, AccessCodeNeedsCtrlAltOnEveryKey)
{
    const auto ca = Qt::ControlModifier | Qt::AltModifier;
    struct Tecla {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    struct Caso {
        const char* nombre;
        std::vector<Tecla> teclas;
        int menus;
    };
    // Ctrl+Alt on Q, W, Z in order opens the menu, and each further Ctrl+Alt key opens it again. A
    // plain key clears the progress, while presses of modifier keys themselves are ignored.
    const Caso casos[] = {
        {"QWZ", {{Qt::Key_Q, ca}, {Qt::Key_W, ca}, {Qt::Key_Z, ca}}, 1},
        {"every further key pops again", {{Qt::Key_Q, ca}, {Qt::Key_W, ca}, {Qt::Key_Z, ca}, {Qt::Key_A, ca}}, 2},
        {"plain key starts over", {{Qt::Key_Q, ca}, {Qt::Key_W, ca}, {Qt::Key_X, {}}, {Qt::Key_Z, ca}}, 0},
        {"plain key clears the code",
         {{Qt::Key_Q, ca}, {Qt::Key_W, ca}, {Qt::Key_Z, ca}, {Qt::Key_A, {}}, {Qt::Key_B, ca}},
         1},
        {"Ctrl alone",
         {{Qt::Key_Q, Qt::ControlModifier}, {Qt::Key_W, Qt::ControlModifier}, {Qt::Key_Z, Qt::ControlModifier}},
         0},
        {"Alt alone", {{Qt::Key_Q, Qt::AltModifier}, {Qt::Key_W, Qt::AltModifier}, {Qt::Key_Z, Qt::AltModifier}}, 0},
        {"modifier keys do not break it", {{Qt::Key_Q, ca}, {Qt::Key_Alt, ca}, {Qt::Key_W, ca}, {Qt::Key_Z, ca}}, 1},
        {"wrong order", {{Qt::Key_W, ca}, {Qt::Key_Q, ca}, {Qt::Key_Z, ca}}, 0},
    };
    f->show();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Escape is a plain key, so each case starts with the code cleared.
        QTest::keyClick(f->ECopias, Qt::Key_Escape); // a plain key: a fresh start
        f->MenusMostrados = 0;
        for (const Tecla& t : c.teclas)
            QTest::keyClick(f->ECopias, t.key, t.mods);
        EXPECT_EQ(f->MenusMostrados, c.menus);
        f->PopupMenu->hide();
    }
    // The menu opens 60 by 40 pixels from the form's top-left corner, in screen coordinates.
    EXPECT_EQ(f->UltimoMenu, f->mapToGlobal(QPoint(0, 0)) + QPoint(60, 40));
}

TEST_F(ImpresoraTest, HiddenSaveStoresTheReportBeingPrinted)
{
    struct Caso {
        const char* nombre;
        const char* respuesta; // typed name ("" = none)
        bool guardado;
        bool disena; // "Guardar" of the designer opened by "Diseña"
    };
    // Both paths end in the same name prompt. The designer path clicks the designer's BStore
    // button.
    const Caso casos[] = {{"named", "Mi Impreso", true, false},
                          {"empty name", "", false, false},
                          {"from the designer", "Mi Impreso", true, true},
                          {"designer, empty name", "", false, true}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Removing the store first means its existence afterwards shows whether a save happened.
        QFile::remove(env.path(QStringLiteral("Impresos.dat")));
        std::vector<ModalRequest> entradas;
        ModalScript::SetResponder([&](const ModalRequest& q) {
            if (q.kind == ModalKind::InputBox) {
                entradas.push_back(q);
                return ModalAnswer{c.respuesta[0] ? mrOk : mrCancel, QString::fromUtf8(c.respuesta)};
            }
            if (q.widget == f.get())
                (c.disena ? f->MDisena : f->MGuarda)->trigger();
            if (q.kind == ModalKind::Form && q.text == QLatin1String("TemplateDesigner"))
                q.widget->findChild<QPushButton*>(QStringLiteral("BStore"))->click();
            return ModalAnswer{mrCancel, {}};
        });
        f->Imprimir(r);
        ASSERT_EQ(entradas.size(), 1u);
        EXPECT_EQ(entradas[0].caption, QStringLiteral("Nombre del Impreso"));
        EXPECT_EQ(QFile::exists(env.path(QStringLiteral("Impresos.dat"))), c.guardado);
        if (c.guardado) {
            Report leido;
            // The template is read back under a lower-case name and must equal the one being
            // printed.
            LeeImpreso(QStringLiteral("mi impreso"), leido);
            EXPECT_EQ(leido.templ(), r.templ());
        }
    }
    // Outside a print operation the commands do nothing.
    ModalScript::SetResponder([](const ModalRequest&) { return ModalAnswer{mrOk, QStringLiteral("Otro")}; });
    ModalScript::ClearShown();
    f->MGuarda->trigger();
    // With no report being printed, the save command shows nothing at all.
    EXPECT_TRUE(ModalScript::Shown().empty());
}

} // namespace
