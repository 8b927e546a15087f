// Printing through the print dialog into PDF files: the dialog is answered
// "Imprimir" on its one printer, the report goes to a PDF in a folder of the
// test (NRV_PRINT_TO_PDF), and pdftotext reads it back. Header only: the
// programs that use it link the listings.
#pragma once

#include "listings/Impresora.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include <algorithm>
#include <optional>
#include <utility>

namespace nrvtest {

class ImpresionPdf {
public:
    explicit ImpresionPdf(const QString& carpeta) : carpeta_(carpeta)
    {
        qputenv("NRV_PRINT_TO_PDF", carpeta_.toUtf8());
        FijaListaImpresoras([] { return QStringList{QStringLiteral("Laser")}; },
                            [] { return QStringLiteral("Laser"); });
    }
    ~ImpresionPdf()
    {
        FijaListaImpresoras(nullptr, nullptr);
        qunsetenv("NRV_PRINT_TO_PDF");
    }
    ImpresionPdf(const ImpresionPdf&) = delete;
    ImpresionPdf& operator=(const ImpresionPdf&) = delete;

    static bool hayPdftotext() { return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(); }

    // The answer to the print dialog ("Imprimir", once per print); nothing
    // for any other request.
    std::optional<nrv::ModalAnswer> responde(const nrv::ModalRequest& r)
    {
        if (!r.widget || r.widget != FImpresora.data())
            return std::nullopt;
        if (dialogos_++ > 0)
            return nrv::ModalAnswer{nrv::mrCancel, {}};
        FImpresora->show();
        FImpresora->BImpresora->click();
        FImpresora->Close();
        return nrv::ModalAnswer{nrv::mrOk, {}};
    }
    // The PDFs printed so far, oldest first: by printer, then by the number
    // each print adds to its name ("Laser-9.pdf" before "Laser-10.pdf").
    QStringList impresos() const
    {
        QStringList pdfs = QDir(carpeta_).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
        const auto clave = [](const QString& f) {
            const qsizetype guion = f.lastIndexOf(u'-');
            return std::pair{f.left(guion), f.mid(guion + 1).chopped(4).toInt()};
        };
        std::stable_sort(pdfs.begin(), pdfs.end(),
                         [&](const QString& a, const QString& b) { return clave(a) < clave(b); });
        return pdfs;
    }
    // The text of the last PDF printed (empty when none); the next print
    // is answered again.
    QString ultimo()
    {
        dialogos_ = 0;
        const QStringList pdfs = impresos();
        if (pdfs.isEmpty())
            return {};
        QProcess p;
        p.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")),
                {QStringLiteral("-layout"), carpeta_ + u'/' + pdfs.last(), QStringLiteral("-")});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }

private:
    QString carpeta_;
    int dialogos_ = 0;
};

} // namespace nrvtest
