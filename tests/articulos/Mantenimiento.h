// What the maintenance window tests share: a scripted print preview, and a
// fresh application that the main menu can log into.
#pragma once

#include "common/Funciones.h"
#include "listings/Impresora.h"
#include "listings/Listados.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Text1252.h"
#include "tests/report/ReportTestUtil.h"
#include "tests/support/TestEnv.h"

#include <QPushButton>
#include <functional>

namespace articulostest {

// A print through the print dialog, scripted: "Pantalla" the first time the
// dialog shows, the text of the report then previewed kept in texto, every
// other window cancelled.
inline std::function<nrv::ModalAnswer(const nrv::ModalRequest&)> enPantalla(QString& texto)
{
    return [&texto, dialogos = 0](const nrv::ModalRequest& r) mutable {
        if (r.widget && r.widget == FImpresora.data() && dialogos++ == 0) {
            FImpresora->show();
            FImpresora->BPantalla->click();
            FImpresora->Close();
            return nrv::ModalAnswer{nrv::mrOk, {}};
        }
        if (r.kind == nrv::ModalKind::Form && FListados)
            texto = rt::allText(FListados->frReport.prepared()).join(u'\n');
        return nrv::ModalAnswer{nrv::mrCancel, {}};
    };
}

// A new application object over a sealed users file whose zone "Entrada"
// everyone may enter, as the main menu's login needs.
inline void aplicacionConEntrada(nrvtest::TempEnv& env)
{
    env.writeFile(QStringLiteral("nrvusu.ini"),
                  nrv::toCp1252(QStringLiteral("[Zonas]\r\nEntrada=0\r\n[Usuarios]\r\n[Hash]\r\nZonas=") +
                                Sha(QStringLiteral("Entrada0"))));
    delete nrv::Application;
    nrv::Application = nullptr;
    new nrv::TApplication();
}

} // namespace articulostest
