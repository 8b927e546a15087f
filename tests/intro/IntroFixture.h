// The entry window over a small data directory: prescription types (an
// ordinary one, one without special codes, one with a price branch, one
// with a second bundle series, one asking for health-card key and number,
// mutual ones), a few catalogue articles, one health-card key and one
// special code. The real window is shown and active; every modal is
// answered by the script below and recorded.
#pragma once

#include "app/Articulos.h"
#include "app/Intro.h"
#include "common/Config.h"
#include "common/Dialogo.h"
#include "components/EuroCalculadora.h"
#include "data/Elegir.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Format.h"
#include "platform/Sound.h"
#include "tests/data/DatosFixture.h"
#include "tests/support/AplicacionTest.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <deque>
#include <functional>

// Lets googletest print QString values in failure output as quoted text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace introtest {

using datostest::Campos;

// "text|caption|flags" of one message of the dialog.
inline QString Flags(TTDialogos f)
{
    // Indexed by TTDialogo value 0–5. Set flags are listed in that order, so SiNo plus
    // Interrogacion gives "SiNo,Interrogacion".
    static const char* const nombres[] = {"Aceptar", "SiNo", "Exclamacion", "Interrogacion", "Stop", "Intro"};
    QStringList out;
    for (int i = 0; i < 6; ++i)
        if (f.Has(TTDialogo(i)))
            out << QString::fromLatin1(nombres[i]);
    return out.join(QLatin1Char(','));
}

// Keys to whatever holds the focus, one at a time: "\r" Enter, "\x1b" Esc, "\t" Tab.
inline void Teclea(const QString& s)
{
    for (QChar c : s) {
        // The focus is read again before each key, because a key such as Enter may move it to
        // another control.
        QWidget* f = QApplication::focusWidget();
        // A failed ASSERT returns from Teclea, so the remaining keys are not sent.
        ASSERT_NE(f, nullptr) << "no focus before " << c.toLatin1();
        if (c == QLatin1Char('\r'))
            QTest::keyClick(f, Qt::Key_Return);
        else if (c == QLatin1Char('\x1b'))
            QTest::keyClick(f, Qt::Key_Escape);
        else if (c == QLatin1Char('\t'))
            QTest::keyClick(f, Qt::Key_Tab);
        else
            QTest::keyClick(f, c.toLatin1());
    }
}

class IntroTest : public datostest::DatosTest {
public:
    // One special code row for code list "A", the default that tipoF gives to every type except
    // 11.
    QByteArray codigosDat() const override { return "A,500123,0,0,2,OXIGENO,False\r\n"; }

    void SetUp() override
    {
        // A new application object for each test. Config is set before the forms are created so
        // the window reads these values when it is built.
        nrvtest::NuevaAplicacion();
        DatosTest::SetUp();
        Config->Mes = 200203;
        Config->Entrega = 0;
        Config->Bloqueado5 = true;
        Config->LeerTAIR = false;
        Config->PermiteTAIRNulo = false;
        siembra();
        // The responder and tone sink are installed before CreateForm, so any modal or tone raised
        // while the forms are built is already recorded.
        nrv::ModalScript::SetResponder([this](const nrv::ModalRequest& r) { return responde(r); });
        nrv::SetToneSink([this](const nrv::ToneRecord& t) { tonos << t.frequency; });
        nrv::Application->CreateForm(Dialogo);
        nrv::Application->CreateForm(FIntro);
        w = FIntro.data();
    }
    // Undoes SetUp in reverse: hides and destroys the forms, drops the tone sink that captures
    // this, tears down the data, then deletes the application.
    void TearDown() override
    {
        if (FIntro)
            FIntro->hide();
        nrv::Application->DestroyComponents();
        nrv::SetToneSink({});
        DatosTest::TearDown();
        delete nrv::Application;
        nrv::Application = nullptr;
    }

    void tipoF(int numero, const Campos& extra = {})
    {
        // Defaults shared by every seeded type. Entries in extra overwrite or add keys, e.g.
        // tipoF(60, {{"PaqueteN", 50}}) changes only PaqueteN.
        Campos c{{"Paquete", 1},      {"PaqueteN", 0},
                 {"Aport", 40},       {"AportMax", 0},
                 {"AportCicero", 10}, {"AportCiceroMax", 0},
                 {"Entrega", 1},      {"Incompleto", 1},
                 {"Familia", 0},      {"CodigosEspeciales", QStringLiteral("A")},
                 {"PVPRef", false},   {"SNTSI", false},
                 {"SnPB", false},     {"SnNumRec", false},
                 {"SnExento", false}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            c[it.key()] = it.value();
        tipo(numero, c);
    }
    void articuloF(int codigo, const char* nombre, const char* pvp, const char* pvpm)
    {
        articulo(codigo, {{"Nombre", QString::fromLatin1(nombre)},
                          {"PVP", C(pvp)},
                          {"PVPM", C(pvpm)},
                          {"Familia", 1},
                          {"Cicero", false},
                          {"PVPRef", C("0")},
                          {"Envases", 4},
                          {"Facturable", true},
                          {"PVPB", C("0")}});
    }
    void siembra()
    {
        // Types 10–70 differ in a single field each; 150, 299 and 300 use the defaults apart from
        // 150's name. The Tsi row is the one health-card key.
        tipoF(10, {{"Nombre", QStringLiteral("ORDINARIA")}});
        tipoF(11, {{"CodigosEspeciales", QString()}});
        tipoF(20, {{"Rama", 1}});
        tipoF(60, {{"PaqueteN", 50}});
        tipoF(70, {{"SNTSI", true}, {"SnNumRec", true}});
        tipoF(150, {{"Nombre", QStringLiteral("MUTUA A")}});
        tipoF(299);
        tipoF(300);
        articuloF(1234568, "ARTICULO A", "10", "0");
        articuloF(6543214, "ARTICULO B", "5", "0");
        articuloF(7654322, "ARTICULO C", "10", "8");
        articuloF(111111, "VIEJO", "3", "0");
        d->Tsi.append();
        pon(d->Tsi, {{"Codigo", QStringLiteral("000001")}, {"Clave", QStringLiteral("1234567")}, {"Aporta", 10.0}});
        d->Tsi.post();
    }
    // Lines of a bundle stored before the window opens: orders desde..hasta.
    void lineas(int tipoR, int paquete, int desde, int hasta, int entrega = 0)
    {
        // One line per order, both ends included, always for article 1234568: lineas(10, 1, 1, 3)
        // stores orders 1, 2 and 3.
        for (int o = desde; o <= hasta; ++o)
            linea(tipoR, paquete, o, 1234568, entrega);
    }

    nrv::ModalAnswer responde(const nrv::ModalRequest& r)
    {
        // Custom dialogs are recorded as "text|caption|flags" and answered from respuestas front
        // first, or mrOk once it runs dry.
        if (r.kind == nrv::ModalKind::Custom) {
            dialogos << r.text + QLatin1Char('|') + r.caption + QLatin1Char('|') + Flags(Dialogo->Flags());
            if (respuestas.empty())
                return {nrv::mrOk, {}};
            const int a = respuestas.front();
            respuestas.pop_front();
            return {a, {}};
        }
        // Error boxes are recorded by text and always answered IDOK.
        if (r.kind == nrv::ModalKind::ErrorBox) {
            errores << r.text;
            return {nrv::IDOK, {}};
        }
        if (r.kind == nrv::ModalKind::Form) {
            // The Dialogo form records only its flags and is answered from avisosResp, or
            // mrAsterisco when that is empty.
            if (r.text == QLatin1String("Dialogo")) {
                avisos << Flags(Dialogo->Flags());
                if (avisosResp.empty())
                    return {mrAsterisco, {}};
                const int a = avisosResp.front();
                avisosResp.pop_front();
                return {a, {}};
            }
            if (r.text == QLatin1String("FElegir")) {
                // The chooser is closed with OK after setting the type the test stored in elegido.
                FElegir->TipoReceta = elegido;
                return {nrv::mrOk, {}};
            }
            if (r.text == QLatin1String("FArticulos"))
                return {alta ? alta() : nrv::mrCancel, {}};
            if (qobject_cast<TEuroCalcForm*>(r.widget))
                return {euro ? euro() : nrv::mrOk, {}};
        }
        return {nrv::mrOk, {}};
    }

    void abre()
    {
        // Waits until the window is really active and events are processed, then insists the focus
        // starts on the prescription-type box.
        w->Show();
        QApplication::setActiveWindow(w);
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), w->ETipoReceta);
    }
    void teclas(const QString& s) { Teclea(s); }
    void elige(int tipoR)
    {
        w->ETipoReceta->setFocus();
        // Selecting all makes the typed number replace the box's current contents instead of
        // appending to it.
        w->ETipoReceta->selectAll();
        teclas(QString::number(tipoR) + QStringLiteral("\r"));
    }
    // Opens the window, chooses the type and forgets the messages so far.
    void empieza(int tipoR)
    {
        abre();
        elige(tipoR);
        // On failure the recorded dialogs are printed to show why the type was refused.
        ASSERT_TRUE(w->TipoAceptado) << dialogos.join(QLatin1Char('\n')).toStdString();
        limpiaRegistro();
    }
    void limpiaRegistro()
    {
        dialogos.clear();
        errores.clear();
        avisos.clear();
        tonos.clear();
    }
    QWidget* foco() const { return QApplication::focusWidget(); }

    // Every stored line: "paquete/orden codigo units pvp aport" and the key
    // and number when set.
    QStringList filas()
    {
        eng::Table t(d->BaseDeDatos, QStringLiteral("recetas.DB"));
        t.open();
        QStringList out;
        // The isEmpty check skips the loop on a table with no rows. The key and number are
        // appended only when either one is set.
        for (t.first(); !t.isEmpty() && !t.eof(); t.next()) {
            QString s = QStringLiteral("%1/%2 %3 %4 %5 %6")
                            .arg(t.field(QStringLiteral("Paquete")).asInteger())
                            .arg(t.field(QStringLiteral("Orden")).asInteger())
                            .arg(t.field(QStringLiteral("Codigo")).asInteger())
                            .arg(t.field(QStringLiteral("Envases")).asInteger())
                            .arg(nrv::CurrToStr(t.field(QStringLiteral("PVP")).asCurrency()))
                            .arg(nrv::CurrToStr(t.field(QStringLiteral("Aport")).asCurrency()));
            const QString tsi = t.field(QStringLiteral("TSI")).asString();
            const QString num = t.field(QStringLiteral("NumReceta")).asString();
            if (!tsi.isEmpty() || !num.isEmpty())
                s += QStringLiteral(" ") + tsi + QStringLiteral(" ") + num;
            out << s;
        }
        return out;
    }

    TFIntro* w = nullptr;
    QStringList dialogos;
    QStringList errores;
    QStringList avisos;
    QList<int> tonos;
    // respuestas answers Custom dialogs and avisosResp answers the Dialogo form; both are consumed
    // front first.
    std::deque<int> respuestas;
    std::deque<int> avisosResp;
    std::int32_t elegido = 0;
    std::function<int()> alta;
    std::function<int()> euro;
};

} // namespace introtest
