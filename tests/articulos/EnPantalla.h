// A print through the print dialog, scripted: "Pantalla" the first time the
// dialog shows, the text of the report then previewed kept in texto, every
// other window cancelled.
#pragma once

#include "listings/Impresora.h"
#include "listings/Listados.h"
#include "platform/Dialogs.h"
#include "tests/report/ReportTestUtil.h"

#include <QPushButton>
#include <functional>

namespace articulostest {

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

} // namespace articulostest
