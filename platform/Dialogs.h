// The one entry point for every modal interaction: message boxes, input
// boxes, file and folder choosers, print dialogs and modal forms.
//
// Normally each call opens the real dialog. A test installs a responder (or
// queues answers) through ModalScript: then no dialog opens, each request is
// recorded (kind, caption, text, buttons, icon) and answered by the
// responder. While the application terminates every request is answered
// mrCancel at once, without a dialog.
#pragma once

#include "platform/nrv_platform_export.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace nrv {

enum class ModalKind {
    MessageBox, // MessageBox / MessageDlg / ShowMessage
    ErrorBox,   // the standard error box
    InputBox,   // InputBox / InputQuery
    SelectDirectory,
    OpenFile,
    SaveFile,
    Print, // printer choice
    Form,  // a form shown modally (widget is set)
    Custom // a system dialog of a library (for example the message dialog)
};

enum class ModalIcon { None, Information, Warning, Error, Question };

struct ModalRequest {
    ModalKind kind = ModalKind::MessageBox;
    QString caption;
    QString text;        // message, prompt, or the form's object name
    QStringList buttons; // captions in display order
    ModalIcon icon = ModalIcon::None;
    QString value;             // default text of an input box, start folder of a chooser
    QString fileName;          // the file a file chooser proposes
    QString defaultExt;        // the extension a file chooser adds to a name typed without one
    QWidget* widget = nullptr; // the form shown modally
};

struct ModalAnswer {
    int result = 1; // modal result or box id
    QString text;   // typed text or chosen path
};

class NRV_PLATFORM_EXPORT ModalScript {
public:
    using Responder = std::function<ModalAnswer(const ModalRequest&)>;

    // Scripted mode with a responder; queued answers come first.
    static void SetResponder(Responder responder);
    // Scripted mode; answers are given in queue order. An unanswered request
    // in scripted mode is answered mrCancel (2) and recorded.
    static void Queue(int result, const QString& text = QString());
    static void Reset(); // back to real dialogs, queue and record cleared
    static bool Active();
    static const std::vector<ModalRequest>& Shown();
    static void ClearShown();

    // Used by every dialog: records request and answers it when scripted or
    // terminating; otherwise returns nothing and the caller opens the real dialog.
    static std::optional<ModalAnswer> Intercept(const ModalRequest& request);
};

// Windows message box flags and results.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONSTOP = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

NRV_PLATFORM_EXPORT int MessageBox(const QString& text, const QString& caption, unsigned flags);

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7
};
// Returns the modal result of the button pressed (mrYes, mrOk, ...).
NRV_PLATFORM_EXPORT int MessageDlg(const QString& text, TMsgDlgType type, unsigned buttons);
NRV_PLATFORM_EXPORT void ShowMessage(const QString& text);

// Returns def when cancelled.
NRV_PLATFORM_EXPORT QString InputBox(const QString& caption, const QString& prompt, const QString& def);
// True on OK, with value changed; password hides the typing.
NRV_PLATFORM_EXPORT bool InputQuery(const QString& caption, const QString& prompt, QString& value,
                                    bool password = false);

// "" when cancelled. Scripted, the answer's text is the path chosen
// (result mrOk), the request's value the start folder and, for the file
// choosers, its text the filter ("Paquetes|*.bpl"). The open chooser may
// propose a file name and add a default extension to a name typed without
// one (the request's fileName and defaultExt).
NRV_PLATFORM_EXPORT QString SelectDirectory(const QString& title, const QString& startDir = QString());
NRV_PLATFORM_EXPORT QString GetOpenFileName(const QString& caption, const QString& dir, const QString& filter,
                                            const QString& fileName = QString(), const QString& defaultExt = QString());
NRV_PLATFORM_EXPORT QString GetSaveFileName(const QString& caption, const QString& dir, const QString& filter);

} // namespace nrv
