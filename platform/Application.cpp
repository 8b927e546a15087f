#include "platform/Application.h"

#include "platform/Dialogs.h"
#include "platform/ExceptionText.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <clocale>

namespace nrv {

TApplication* Application = nullptr;

namespace {

// The original runtime ended the message with a period when it lacked one.
QString withPeriod(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > '.')
        return message + u'.';
    return message;
}

void errorBox(const QString& caption, const QString& message)
{
    ModalRequest request;
    request.kind = ModalKind::ErrorBox;
    request.caption = caption;
    request.text = withPeriod(message);
    request.buttons = {QStringLiteral("OK")};
    request.icon = ModalIcon::Error;
    if (ModalScript::Intercept(request))
        return;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qWarning().noquote() << caption << ":" << request.text;
        return;
    }
    QMessageBox box(QMessageBox::Critical, caption, request.text, QMessageBox::Ok);
    if (QAbstractButton* ok = box.button(QMessageBox::Ok))
        ok->setText(QStringLiteral("OK"));
    box.exec();
}

} // namespace

namespace {

// Qt keeps a quit asked for outside QCoreApplication::exec pending, and no
// event loop runs until exec has run again.
bool quitPending = false;
bool inRun = false;

} // namespace

TApplication::TApplication() : QObject(nullptr), TComponent(nullptr)
{
    Application = this;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setQuitOnLastWindowClosed(false);
    // Qt's own dialogs and menus (the file chooser, an edit's context menu)
    // in Spanish, from the Qt translations the system installs.
    static bool traducido = false;
    if (!traducido && QCoreApplication::instance()) {
        traducido = true;
        auto* qt = new QTranslator(QCoreApplication::instance());
        if (qt->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(qt);
        else
            delete qt;
    }
    // An earlier application object of this process terminated (tests make
    // several): clear Qt's pending quit so this one's modal loops run.
    if (quitPending && QCoreApplication::instance() && QThread::currentThread()->loopLevel() == 0) {
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
    quitPending = false;
}

TApplication::~TApplication()
{
    DestroyComponents(); // newest first, while the application object still exists
    if (Application == this)
        Application = nullptr;
}

void TApplication::Terminate()
{
    bool first = !terminated_;
    terminated_ = true;
    QCoreApplication::exit(0); // leaves the main loop and every nested one
    if (!inRun)
        quitPending = true;
    if (first)
        emit Terminating();
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents();
}

void TApplication::Run()
{
    if (terminated_ || !QCoreApplication::instance())
        return;
    inRun = true;
    QCoreApplication::exec();
    inRun = false;
    terminated_ = true;
}

void TApplication::ShowException(const QString& message)
{
    errorBox(Title(), message);
}

void TApplication::HandleException(const std::exception& e)
{
    if (dynamic_cast<const EAbort*>(&e))
        return;
    ShowException(ExceptionText(e));
}

void TApplication::Minimize()
{
    minimized_ = true;
    if (mainForm_)
        mainForm_->showMinimized();
    emit Minimized_();
}

void TApplication::Restore()
{
    if (mainForm_ && mainForm_->isMinimized())
        mainForm_->showNormal();
    minimized_ = false;
    emit Restored();
}

void TApplication::SetHostInfo(const QStringList& arguments, const QString& startDir)
{
    arguments_ = arguments;
    startDir_ = startDir;
}

QString TApplication::ExeName() const
{
    return runningProgramPath();
}

void ShowStandardError(const QString& message)
{
    if (Application)
        Application->ShowException(message);
    else
        errorBox(QStringLiteral("Norvela"), message);
}

void UseSpanishLocale()
{
    // Qt reads the system locale from the environment when the application
    // object is made; LC_ALL outranks whatever the session sets.
    qputenv("LC_ALL", "es_ES.UTF-8");
    // Run at the end of the application object's construction, after its
    // setlocale(LC_ALL, "").
    qAddPreRoutine([] {
        std::setlocale(LC_NUMERIC, "C");
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    });
}

} // namespace nrv
