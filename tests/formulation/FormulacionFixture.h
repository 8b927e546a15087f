// The formulation windows' fixture: a fresh application object, a data
// directory with the formulation tables, a small catalogue and a rules file
// ("nrvfm.ini"), the module's settings on it, and every dialog recorded and
// answered from a queue (forms shown modally go to a handler of the test).
#pragma once

#include "Filas.h"
#include "Imprime.h"

#include "formulation/ConfigFM.h"
#include "formulation/CreaFM.h"
#include "formulation/DatosFM.h"
#include "formulation/EstructurasFM.h"
#include "formulation/ValoraBase.h"

#include "engine/Database.h"
#include "engine/MemTable.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Format.h"
#include "platform/Text1252.h"
#include "tests/support/Puesto.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace fmtest {

// A catalogue row.
struct Comp {
    int id;
    const char* nombre;
    const char* precio;
    const char* envase;
    bool pa;
    bool seguro;
    int caducidad;
    const char* keyAyuda = "";
    const char* via = "";
};

// The rules every test starts from: forms of each kind, two fee brackets for
// group A and B, one for C, none for Z; for the second family a rule for
// each excipient mode (A 0, M 1, N 2) and one counted in units (G); three
// container rules.
inline QString iniBase()
{
    return QStringLiteral(
        "[Formulacion]\r\nFormatoMoneda=,0.00\r\nFormatoPrecio=,0.0000\r\nFormatoUnidad=,0.00\r\n"
        "FPSeguro=1,5\r\nFPParticular=2\r\nIVA=4\r\n"
        "[Grupos]\r\n1=Pomadas;Ax\r\n2=Cápsulas;Bn\r\n3=Jarabes;Cx\r\n4=Sin regla;Zx\r\n"
        "[Arancel]\r\n1=A,0,50,3,0,0.1\r\n2=A,50,100,8,50,0.05\r\n3=B,0,20,2,0,0.5\r\n4=B,20,60,12,20,0.25\r\n"
        "5=C,0,100,4,0,0.02\r\n"
        "[GruposSS]\r\n1=Pomadas;Ax\r\n2=Cremas;Mx\r\n3=Geles;Nx\r\n4=Cápsulas;Gn\r\n5=Sin regla;Zx\r\n"
        "[ArancelSS]\r\n1=A,0,100,6,0,3,1\r\n2=M,0,100,6,1,3,1\r\n3=N,0,100,6,2,3,1\r\n4=G,0,60,5,1,0.1,0.2\r\n"
        "[Envase]\r\n1=0,50,0.30,0.40,0.50,0.60\r\n2=51,100,1,2,3,4\r\n3=101,250,1.5,2.5,3.5,4.5\r\n");
}

inline const std::vector<Comp>& catalogoBase()
{
    static const std::vector<Comp> c = {
        {1, "ACIDO SALICILICO", "0.05", "", true, true, 0},
        {2, "VASELINA", "0.01", "", false, true, 90},
        {3, "AGUA CONSERVANTE", "0.002", "X", false, true, 30},
        {4, "JARABE SIMPLE", "0.004", "O", false, true, 60},
        {5, "CODEINA", "1.2", "", true, false, 0},
        {6, "VITAMINA", "20", "", true, true, 0},
        {900000, "ENTREGADO ULTIMO", "1", "", true, true, 0},
        {900001, "PROPIO", "2", "", true, true, 0},
    };
    return c;
}

class FormulacionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        delete nrv::Application;
        nrv::Application = new nrv::TApplication();
        nrv::ModalScript::SetResponder([this](const nrv::ModalRequest& r) { return responde(r); });
        fm::DirDatos = env.dataDir();
        if (semilla()) {
            ASSERT_TRUE(env.seedFormulacion());
        }
        env.writeFile(QStringLiteral("nrvfm.ini"), nrv::toCp1252(ini()));
        fm::IniciaConfigFM();
        prueba_ = std::make_unique<nrvtest::Puesto>(env.dataDir(), QStringLiteral("Prueba"));
        fm::CreaTablasFM(db());
        if (!semilla())
            catalogo(QStringLiteral("Componentes.db"), catalogoBase());
        // As the module's menu does: the data module before any window.
        fm::Crea(fm::DatosFM);
    }
    void TearDown() override
    {
        nrv::Application->DestroyComponents();
        delete nrv::Application;
        nrv::Application = nullptr;
        prueba_.reset();
        fm::FinalizaConfigFM();
        nrv::ModalScript::Reset();
    }
    virtual QString ini() const { return iniBase(); }
    // The tables as a new data directory gets them (with its demo
    // components) instead of the test catalogue.
    virtual bool semilla() const { return false; }

    void catalogo(const QString& tabla, const std::vector<Comp>& filas)
    {
        eng::Table t(db(), tabla);
        t.open();
        for (const Comp& c : filas) {
            t.append();
            t.field(QStringLiteral("IdComponente")).set(c.id);
            t.field(QStringLiteral("Nombre")).set(QString::fromUtf8(c.nombre));
            t.field(QStringLiteral("Precio")).set(nrv::Currency::parseDecimal(QString::fromUtf8(c.precio)));
            t.field(QStringLiteral("Envase")).set(QString::fromUtf8(c.envase));
            t.field(QStringLiteral("PA")).set(c.pa);
            t.field(QStringLiteral("Seguro")).set(c.seguro);
            t.field(QStringLiteral("Caducidad")).set(c.caducidad);
            t.field(QStringLiteral("KeyAyuda")).set(QString::fromUtf8(c.keyAyuda));
            if (t.findField(QStringLiteral("Via")))
                t.field(QStringLiteral("Via")).set(QString::fromUtf8(c.via));
            t.post();
        }
    }
    QStringList filas(const QString& tabla, const QStringList& campos) { return filasDe(db(), tabla, campos); }

    // ---- dialogs ----
    // A message as shown: its text and, for the boxes, the kind.
    struct Visto {
        nrv::ModalKind kind;
        QString texto;
        nrv::ModalIcon icono;
    };
    std::vector<Visto> vistos;
    // Answers in order for the message boxes and input boxes (default: Yes
    // for a question, OK otherwise); texts for the input boxes.
    std::deque<int> respuestas;
    std::deque<QString> textos;
    // What a form shown modally does, by its object name (default: Cancel).
    std::map<QString, std::function<int(QWidget*)>> formas;

    nrv::ModalAnswer responde(const nrv::ModalRequest& r)
    {
        if (r.kind == nrv::ModalKind::Form) {
            vistos.push_back({r.kind, r.text, r.icon});
            const auto f = formas.find(r.text);
            return {f == formas.end() ? int(nrv::mrCancel) : f->second(r.widget), {}};
        }
        vistos.push_back({r.kind, r.text, r.icon});
        int res = r.buttons.contains(QStringLiteral("Sí")) ? int(nrv::mrYes) : int(nrv::mrOk);
        if (!respuestas.empty()) {
            res = respuestas.front();
            respuestas.pop_front();
        }
        QString texto;
        if (r.kind == nrv::ModalKind::InputBox && !textos.empty()) {
            texto = textos.front();
            textos.pop_front();
        }
        return {res, texto};
    }
    // The texts shown (forms by their object name), then forgotten.
    QStringList mensajes()
    {
        QStringList out;
        for (const Visto& v : vistos)
            out << v.texto;
        vistos.clear();
        return out;
    }

    nrvtest::TempEnv env;
    eng::Database& db() { return *prueba_->db; }
    std::unique_ptr<nrvtest::Puesto> prueba_;
};

// Types t into w (replacing its text) and presses Enter.
inline void escribe(QLineEdit* w, const QString& t)
{
    w->setFocus();
    w->selectAll();
    if (t.isEmpty())
        w->clear();
    QTest::keyClicks(w, t);
    QTest::keyClick(w, Qt::Key_Return);
}

// Keys a component into a valuation window: its id or name, then its
// quantity.
inline void componente(fm::TFValoraBase* v, const char* busca, const char* cantidad)
{
    escribe(v->EComponente, QString::fromUtf8(busca));
    escribe(v->ECantidad, QString::fromUtf8(cantidad));
}

// Chooses a pharmaceutical form of a valuation window as the user does.
inline void forma(fm::TFValoraBase* v, const QString& nombre)
{
    const int i = v->cbGrupo->findText(nombre);
    ASSERT_GE(i, 0) << nombre.toStdString();
    v->cbGrupo->setCurrentIndex(i);
    emit v->cbGrupo->activated(i);
}

// The working rows as "name|ValorN" texts.
inline QStringList lineasDe(eng::MemTable& m)
{
    QStringList out;
    for (m.first(); !m.eof(); m.next())
        out << m.field(QStringLiteral("Nombre")).asString() + u'|' +
                   nrv::FloatToStr(m.field(QStringLiteral("ValorN")).asFloat());
    return out;
}

// Shows a window and makes it the active one (for focus and keys).
inline void activa(QWidget* w)
{
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// The window, shown, stands in the middle of its screen.
inline bool centrada(const QWidget* w)
{
    const QRect zona = w->screen()->availableGeometry();
    const QPoint c = w->frameGeometry().center();
    return std::abs(c.x() - zona.center().x()) <= 1 && std::abs(c.y() - zona.center().y()) <= 1;
}

} // namespace fmtest
