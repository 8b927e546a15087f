// Tavrel: the table check program.
#include "platform/Application.h"
#include "tablecheck/FileChk.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Closing the window does not stop the event loop by itself; TFM_Reindex::FormClose ends the
    // application.
    QApplication::setQuitOnLastWindowClosed(false);
    auto* application = new nrv::TApplication();
    application->SetTitle(QStringLiteral("Tavrel"));
    application->CreateForm(tavrel::FM_Reindex);
    tavrel::FM_Reindex->Show();
    application->Run();
    // After Run returns, the forms created through the application are destroyed before exit.
    application->DestroyComponents();
    return 0;
}
