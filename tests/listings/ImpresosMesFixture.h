// The fixture of the monthly printed forms: a data directory with the
// report tables filled (entities, concepts, the type maps, groups and the
// deduction articles), the default templates, one printer whose jobs land
// as PDF files, and the print dialog answered "Impresora" for each job
// queued and "Cancelar" after.
#pragma once

#include "common/Dialogo.h"
#include "listings/EstadilloCastrela.h"
#include "listings/Impreso.h"
#include "listings/Impresora.h"
#include "listings/templates/Impresos.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "tests/data/DatosFixture.h"
#include "tests/report/ReportTestUtil.h"

#include <QDir>
#include <QPushButton>

namespace impresostest {

using nrv::Currency;

// A prescription line of a month.
struct L {
    int tipo, paquete, orden, codigo, envases;
    const char* pvp;
    const char* aport = "0";
    const char* pvpref = "0";
    const char* aportc = "0";
    int entrega = 1;
};

inline Currency C(const char* t)
{
    return Currency::parseDecimal(QString::fromLatin1(t));
}

class ImpresosMesTest : public datostest::DatosTest {
public:
    using DatosTest::env;

protected:
    void SetUp() override
    {
        DatosTest::SetUp();
        new nrv::TApplication();
        Config->Mes = 201006;
        Config->Entrega = 2;
        Config->Nombre = QStringLiteral("FARMACIA CENTRAL");
        Config->NumeroFarmacia = 123;
        EscribeImpresosPorDefecto(env.path(QStringLiteral("Impresos.dat")));
        sink_ = env.dataDir() + QStringLiteral("impresas");
        qputenv("NRV_PRINT_TO_PDF", sink_.toUtf8());
        FijaListaImpresoras([] { return QStringList{QStringLiteral("Laser")}; },
                            [] { return QStringLiteral("Laser"); });
        nrv::ModalScript::SetResponder([this](const nrv::ModalRequest& r) { return responde(r); });
        tablasDeInformes();
    }
    void TearDown() override
    {
        delete FEstCastrela.data();
        delete FImpreso.data();
        delete FImpresora.data();
        FijaListaImpresoras(nullptr, nullptr);
        qunsetenv("NRV_PRINT_TO_PDF");
        DatosTest::TearDown();
        delete nrv::Application;
        nrv::Application = nullptr;
    }

    nrv::ModalAnswer responde(const nrv::ModalRequest& r)
    {
        if (r.widget && r.widget == FImpresora.data()) {
            ++dialogos;
            if (trabajos <= 0)
                return {nrv::mrCancel, {}};
            --trabajos;
            FImpresora->show();
            FImpresora->BImpresora->click();
            FImpresora->Close();
            return {nrv::mrOk, {}};
        }
        if (r.kind == nrv::ModalKind::InputBox) {
            entradas << r.caption + u'|' + r.text + u'|' + r.value;
            return {nrv::mrOk, tecleo};
        }
        if (r.kind == nrv::ModalKind::ErrorBox)
            errores << r.text;
        else
            avisos << r.text + u'|' + r.caption;
        if (r.kind == nrv::ModalKind::Form)
            return {nrv::mrCancel, {}};
        return {Dialogo && Dialogo->Flags().Has(tdSiNo) ? nrv::mrYes : nrv::mrOk, {}};
    }

public:
    // Entities 1, 2 and 5; concepts 1 and 2 of entity 1, 3 of entity 2 and
    // 4 of entity 5; types 10 -> 1, 20 and 21 -> 2, 110 and 120 -> 3,
    // 300 -> 4; groups 1 to 3; orphan article 650001, others 650002 and
    // 650003 ("si" in lower case).
    void tablasDeInformes()
    {
        filas(QStringLiteral("entidades.dbf"), {"entidad", "descripcio"},
              {{1, "SERVICIO DE SALUD"}, {2, "MUFACE"}, {5, "OTRA ENTIDAD"}});
        filas(QStringLiteral("concepto.dbf"), {"clave", "entidad", "orden", "descripcio", "trs"},
              {{1, 1, 1, "ACTIVOS", "10"},
               {2, 1, 2, "PENSIONISTAS", "20,21"},
               {3, 2, 1, "MUFACE ACTIVOS", "110,120"},
               {4, 5, 1, "OTROS", "300"}});
        filas(QStringLiteral("trapdt.dbf"), {"tr", "concepto"},
              {{10, 1}, {20, 2}, {21, 2}, {110, 3}, {120, 3}, {300, 4}});
        filas(QStringLiteral("traconce.DB"), {"tr", "claveconce", "grupo"},
              {{10, 1, 1}, {20, 2, 1}, {21, 2, 1}, {110, 3, 7}, {120, 3, 8}, {300, 4, 3}});
        filas(QStringLiteral("grupo.DB"), {"IDGRUPO", "Descripcion"},
              {{1, "SEGURIDAD SOCIAL"}, {2, "MUTUAS"}, {3, "OTROS GRUPOS"}});
        filas(QStringLiteral("nomendes.DB"), {"codigo", "huerfano"}, {{650001, "Si"}, {650002, "No"}, {650003, "si"}});
        for (int t : {10, 20, 21, 110, 120, 300})
            tipo(t);
    }
    void filas(const QString& tabla, const QStringList& campos, const std::vector<std::vector<eng::Value>>& valores)
    {
        eng::Table t(d->BaseDeDatos, tabla);
        t.open();
        for (const auto& v : valores) {
            t.append();
            for (int i = 0; i < campos.size(); ++i)
                t.field(campos[i]).set(v[std::size_t(i)]);
            t.post();
        }
        t.close();
    }
    // Lines of the settings month (Mes 0) or of a month of the history.
    void lineas(const std::vector<L>& ls, int mes = 0)
    {
        eng::Table& t = mes == 0 ? d->Recetas : d->RecetasH;
        const bool abierta = t.active();
        if (!abierta)
            t.open();
        for (const L& l : ls) {
            t.append();
            if (mes != 0) {
                t.field(QStringLiteral("Mes")).set(mes);
                t.field(QStringLiteral("SOrden")).set(++sorden_);
            }
            pon(t, {{"TipoReceta", l.tipo},
                    {"Paquete", l.paquete},
                    {"Orden", l.orden},
                    {"Codigo", l.codigo},
                    {"Envases", l.envases},
                    {"PVP", C(l.pvp)},
                    {"Aport", C(l.aport)},
                    {"PVPRef", C(l.pvpref)},
                    {"AportC", C(l.aportc)},
                    {"Entrega", l.entrega},
                    {"Nombre", QStringLiteral("ART %1").arg(l.codigo)}});
            t.post();
        }
        if (!abierta)
            t.close();
    }
    // The text of the PDF files printed since the last call, in order.
    QStringList impresos()
    {
        QStringList out;
        const QStringList pdfs = QDir(sink_).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
        for (const QString& f : pdfs) {
            if (leidos_.contains(f))
                continue;
            leidos_ << f;
            out << rt::pdfText(QDir(sink_).filePath(f));
        }
        return out;
    }

    int trabajos = 0; // print jobs still to answer "Impresora"
    int dialogos = 0; // times the print dialog showed
    QString tecleo;   // what input boxes are answered
    QStringList entradas;
    QStringList avisos; // "text|caption" of every other message
    QStringList errores;

private:
    QString sink_;
    QStringList leidos_;
    int sorden_ = 0;
};

} // namespace impresostest
