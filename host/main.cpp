// nrvshell.exe: the host program of the application.
//
// Creates the application object, loads libOrbane.so from its own folder
// (which loads the libraries it links against and runs their static
// initialisers: the class "TAplicacion" is registered then), creates one
// "TAplicacion" without an owner (its constructor is the whole start-up)
// and runs the event loop until the application terminates. Then the
// application frees what it owns, newest first. The library is never
// unloaded: its classes and static objects stay valid until exit.
//
// SIGTERM and SIGINT ask the application to terminate, through a pipe
// watched by the event loop (a signal handler may only write to it).
// With NRV_TRACE_FREE set, the name of each component the application
// frees at the end is written to stderr ("freed <name>"), in order.
#include "platform/Application.h"
#include "platform/ClassRegistry.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/SystemNames.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[0], &c, 1);
}

// Turns SIGTERM and SIGINT into Terminate on the event loop's thread.
void watchSignals(QObject* parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
        char buf[16];
        [[maybe_unused]] ssize_t n = ::read(signalPipe[1], buf, sizeof buf);
        if (nrv::Application)
            nrv::Application->Terminate();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

// A failure of the host itself: on stderr, and in a box on a real display.
void fatal(const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(nrv::HostProgramName), qPrintable(text));
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        QMessageBox::critical(nullptr, nrv::HostProgramName, text);
}

void traceFrees(nrv::TComponent* owner)
{
    for (int i = 0; i < owner->ComponentCount(); ++i)
        owner->Components(i)->AddFreeNotification(
            [](nrv::TComponent* c) { std::fprintf(stderr, "freed %s\n", qPrintable(c->Name())); });
}

} // namespace

int main(int argc, char** argv)
{
    nrv::UseSpanishLocale();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QString startDir = QDir::currentPath();

    auto* application = new nrv::TApplication();
    if (!nrv::Application)
        nrv::Application = application;
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    nrv::Application->SetHostInfo(arguments, startDir);
    watchSignals(&app);

    const QString library = nrv::runningProgramDir() + QLatin1Char('/') + nrv::ApplicationLibrary;
    if (!::dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_GLOBAL)) {
        fatal(QString::fromLocal8Bit(::dlerror()));
        return 1;
    }

    nrv::ComponentFactory factory = nullptr;
    try {
        factory = nrv::FindClass(QStringLiteral("TAplicacion"));
    } catch (const nrv::Exception& e) {
        fatal(e.Message());
        return 1;
    }

    // The start-up; the object has no owner and is never freed.
    nrv::RunGuarded([factory] { factory(nullptr); });

    if (!nrv::Application->Terminated())
        nrv::Application->Run();

    if (qEnvironmentVariableIsSet("NRV_TRACE_FREE"))
        traceFrees(nrv::Application);
    nrv::Application->DestroyComponents();
    std::fflush(stderr);
    return 0;
}
