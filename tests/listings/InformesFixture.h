// The report dialogs' fixture: the data module's tables, the default
// templates in the store, one printer whose jobs land as PDF files, and
// helpers to put lines in the history and the current month and to print
// through the print dialog.
#pragma once

#include "listings/Impresora.h"
#include "listings/templates/Impresos.h"
#include "tests/data/DatosFixture.h"
#include "tests/report/ReportTestUtil.h"

#include <QDir>
#include <QPushButton>
#include <functional>

namespace informestest {

// One prescription line: month (0 for the current month's table), type,
// bundle, order, code, units, unit price and contribution (texts with ".").
struct Linea {
    int mes, tipo, paquete, orden, codigo, envases;
    const char* pvp;
    const char* aport = "0";
    const char* nombre = nullptr;
};

class InformesTest : public datostest::DatosTest {
protected:
    void SetUp() override
    {
        DatosTest::SetUp();
        EscribeImpresosPorDefecto(env.path(QStringLiteral("Impresos.dat")));
        FijaListaImpresoras([] { return QStringList{QStringLiteral("Laser")}; },
                            [] { return QStringLiteral("Laser"); });
        sink_ = env.dataDir() + QStringLiteral("impresas");
        qputenv("NRV_PRINT_TO_PDF", sink_.toUtf8());
        Config->Nombre = QStringLiteral("FARMACIA CENTRAL");
        Config->NumeroFarmacia = 123;
        Config->Mes = 200203;
    }
    void TearDown() override
    {
        delete FImpresora.data();
        FijaListaImpresoras(nullptr, nullptr);
        qunsetenv("NRV_PRINT_TO_PDF");
        DatosTest::TearDown();
    }

    void lineas(const std::vector<Linea>& ls)
    {
        eng::Table& h = d->RecetasH;
        const bool abierta = h.active();
        if (!abierta)
            h.open();
        for (const Linea& l : ls) {
            eng::Table& t = l.mes ? h : d->Recetas;
            t.append();
            if (l.mes) {
                t.field(QStringLiteral("Mes")).set(l.mes);
                t.field(QStringLiteral("SOrden")).set(++sorden_);
            }
            pon(t, {{"TipoReceta", l.tipo},
                    {"Paquete", l.paquete},
                    {"Orden", l.orden},
                    {"Codigo", l.codigo},
                    {"Envases", l.envases},
                    {"PVP", C(l.pvp)},
                    {"Aport", C(l.aport)},
                    {"Nombre", l.nombre ? QString::fromUtf8(l.nombre) : QStringLiteral("ART %1").arg(l.codigo)}});
            t.post();
        }
        if (!abierta)
            h.close();
    }

    // Runs pulsa (which starts a print) with the print dialog answered
    // "Impresora" once and then "Cancelar"; every other dialog is answered
    // Aceptar and recorded. Returns the printed PDF's text, "" when nothing
    // was printed.
    QString imprime(const std::function<void()>& pulsa)
    {
        int vistas = 0;
        nrv::ModalScript::SetResponder([&](const nrv::ModalRequest& q) {
            if (q.widget && q.widget == FImpresora.data()) {
                if (vistas++ > 0)
                    return nrv::ModalAnswer{nrv::mrCancel, {}};
                FImpresora->show();
                FImpresora->BImpresora->click();
                const int r = FImpresora->ModalResult();
                FImpresora->Close();
                return nrv::ModalAnswer{r, {}};
            }
            return nrv::ModalAnswer{nrv::mrOk, {}};
        });
        QDir(sink_).removeRecursively();
        nrv::ModalScript::ClearShown();
        pulsa();
        const QStringList pdf = QDir(sink_).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
        if (pdf.isEmpty())
            return {};
        EXPECT_EQ(pdf.size(), 1);
        return rt::pdfText(sink_ + QLatin1Char('/') + pdf.first());
    }

    // The words of the first line of text that holds clave.
    static QStringList fila(const QString& texto, const QString& clave)
    {
        for (const QString& l : texto.split(u'\n'))
            if (l.contains(clave))
                return l.split(u' ', Qt::SkipEmptyParts);
        return {};
    }
    static bool hayPdf() { return !rt::pdftotext().isEmpty(); }

    QString sink_;
    int sorden_ = 0;
};

} // namespace informestest
