/*
 * Implements the modal entry points for message boxes, input boxes and file and folder choosers.
 * Each one builds a ModalRequest describing the dialog and first passes it to
 * ModalScript::Intercept. Only when Intercept returns nothing does it open a real Qt dialog.
 * ModalScript keeps one process-wide ScriptState holding the scripted flag, the responder, the
 * queued answers and the record of requests. Without a QApplication, no real dialog opens: message
 * boxes log their text and return their escape result, and input boxes and choosers report a
 * cancel.
 */
#include "platform/Dialogs.h"

#include "platform/Application.h"
#include "platform/Form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>

#include <deque>

namespace nrv {

namespace {

// Shared by every ModalScript call. active turns on at the first SetResponder or Queue and turns
// off only in Reset; shown keeps growing until Reset or ClearShown.
struct ScriptState {
    bool active = false;
    ModalScript::Responder responder;
    std::deque<ModalAnswer> queue;
    std::vector<ModalRequest> shown;
};

ScriptState& state()
{
    // A function-local static is built on first use, so it exists whenever any entry point first
    // reaches it.
    static ScriptState s;
    return s;
}

bool haveWidgets()
{
    // A plain QCoreApplication cannot show widgets. The cast then fails and the callers skip the
    // real dialog.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

QMessageBox::Icon boxIcon(ModalIcon icon)
{
    switch (icon) {
    case ModalIcon::Information: return QMessageBox::Information;
    case ModalIcon::Warning: return QMessageBox::Warning;
    case ModalIcon::Error: return QMessageBox::Critical;
    case ModalIcon::Question: return QMessageBox::Question;
    case ModalIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

struct Button {
    QString caption;
    int result;
};

// A real message box with the buttons in order; returns the result of the
// button pressed, or escapeResult when the box is closed otherwise.
int runBox(const ModalRequest& request, const std::vector<Button>& buttons, int defaultIndex, int escapeResult)
{
    if (!haveWidgets()) {
        qWarning().noquote() << request.caption << ":" << request.text;
        return escapeResult;
    }
    // NoButton starts the box empty, so only the buttons added below appear, in the order given.
    QMessageBox box(boxIcon(request.icon), request.caption, request.text, QMessageBox::NoButton);
    std::vector<QPushButton*> made;
    for (const Button& b : buttons) {
        made.push_back(box.addButton(b.caption, QMessageBox::ActionRole));
        // The button whose result equals escapeResult answers Escape. If no button matches,
        // closing the box falls through to the final return.
        if (b.result == escapeResult)
            box.setEscapeButton(made.back());
    }
    if (defaultIndex >= 0 && defaultIndex < int(made.size()))
        box.setDefaultButton(made[std::size_t(defaultIndex)]);
    box.exec();
    // The clicked button is matched back to its index to return its result: in a Yes/No box,
    // clicking No matches index 1 and gives IDNO.
    for (std::size_t i = 0; i < made.size(); ++i)
        if (box.clickedButton() == made[i])
            return buttons[i].result;
    return escapeResult;
}

QStringList captions(const std::vector<Button>& buttons)
{
    QStringList out;
    for (const Button& b : buttons)
        out << b.caption;
    return out;
}

const QString sAceptar = QStringLiteral("Aceptar");
const QString sCancelar = QStringLiteral("Cancelar");

// "Text|*.ext;*.ex2|Other|*.x" as a Qt filter "Text (*.ext *.ex2);;Other (*.x)".
QString qtFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Descriptions and patterns are read in pairs, and a trailing description without patterns is
    // dropped: "Paquetes|*.bpl" becomes "Paquetes (*.bpl)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        out << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    // Text with no "|" produces no pair and is passed on unchanged as the Qt filter.
    if (out.isEmpty() && !filter.isEmpty())
        out << filter;
    return out.join(QStringLiteral(";;"));
}

} // namespace

void ModalScript::SetResponder(Responder responder)
{
    state().active = true;
    state().responder = std::move(responder);
}

void ModalScript::Queue(int result, const QString& text)
{
    state().active = true;
    state().queue.push_back({result, text});
}

void ModalScript::Reset()
{
    ScriptState& s = state();
    s.active = false;
    s.responder = nullptr;
    s.queue.clear();
    s.shown.clear();
}

bool ModalScript::Active()
{
    return state().active;
}

const std::vector<ModalRequest>& ModalScript::Shown()
{
    return state().shown;
}

void ModalScript::ClearShown()
{
    state().shown.clear();
}

std::optional<ModalAnswer> ModalScript::Intercept(const ModalRequest& request)
{
    ScriptState& s = state();
    // Terminating is checked even when nothing is scripted, so a dialog requested during shutdown
    // is recorded and answered mrCancel without opening.
    const bool terminating = Application && Application->Terminated();
    if (!s.active && !terminating)
        return std::nullopt;
    s.shown.push_back(request);
    if (terminating)
        return ModalAnswer{mrCancel, QString()};
    // Queued answers take priority over the responder, one answer per request.
    if (!s.queue.empty()) {
        ModalAnswer a = s.queue.front();
        s.queue.pop_front();
        return a;
    }
    if (s.responder) {
        // Calling a copy keeps the callable alive if dialogs opened by the responder call
        // SetResponder or Reset and replace s.responder.
        Responder r = s.responder; // the responder may open dialogs itself
        return r(request);
    }
    // Scripted mode with an empty queue and no responder answers cancel.
    return ModalAnswer{mrCancel, QString()};
}

int MessageBox(const QString& text, const QString& caption, unsigned flags)
{
    std::vector<Button> buttons;
    // The low four bits choose the button set. Any value not listed, MB_OK included, gives a
    // single Aceptar button.
    switch (flags & 0xF) {
    case MB_OKCANCEL: buttons = {{sAceptar, IDOK}, {sCancelar, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
        buttons = {{QStringLiteral("Anular"), IDABORT},
                   {QStringLiteral("Reintentar"), IDRETRY},
                   {QStringLiteral("Omitir"), IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{QStringLiteral("Sí"), IDYES}, {QStringLiteral("No"), IDNO}, {sCancelar, IDCANCEL}};
        break;
    case MB_YESNO: buttons = {{QStringLiteral("Sí"), IDYES}, {QStringLiteral("No"), IDNO}}; break;
    case MB_RETRYCANCEL: buttons = {{QStringLiteral("Reintentar"), IDRETRY}, {sCancelar, IDCANCEL}}; break;
    default: buttons = {{sAceptar, IDOK}}; break;
    }
    ModalRequest request;
    request.kind = ModalKind::MessageBox;
    request.caption = caption;
    request.text = text;
    request.buttons = captions(buttons);
    // The next four bits choose the icon. MB_ICONERROR and MB_ICONEXCLAMATION have the same values
    // as MB_ICONSTOP and MB_ICONWARNING, so they land in the same cases.
    switch (flags & 0xF0) {
    case MB_ICONSTOP: request.icon = ModalIcon::Error; break;
    case MB_ICONQUESTION: request.icon = ModalIcon::Question; break;
    case MB_ICONWARNING: request.icon = ModalIcon::Warning; break;
    case MB_ICONINFORMATION: request.icon = ModalIcon::Information; break;
    default: break;
    }
    if (auto a = ModalScript::Intercept(request))
        return a->result;
    // MB_DEFBUTTON3 is tested as a whole mask before MB_DEFBUTTON2's single bit. For example,
    // MB_YESNOCANCEL | MB_DEFBUTTON2 (0x103) gives index 1, so No is the default.
    int def = (flags & MB_DEFBUTTON3) == MB_DEFBUTTON3 ? 2 : (flags & MB_DEFBUTTON2) ? 1 : 0;
    // Closing the box counts as Cancel when it has one; a box with only OK answers OK.
    int escape = IDCANCEL;
    // These three button sets have no Cancel button, so closing the box maps to OK, No or Abort
    // instead.
    if ((flags & 0xF) == MB_OK)
        escape = IDOK;
    else if ((flags & 0xF) == MB_YESNO || (flags & 0xF) == MB_ABORTRETRYIGNORE)
        escape = (flags & 0xF) == MB_YESNO ? IDNO : IDABORT;
    return runBox(request, buttons, def, escape);
}

int MessageDlg(const QString& text, TMsgDlgType type, unsigned buttons)
{
    // The table order fixes the display order whatever the bit order: mbOK | mbCancel | mbYes
    // shows Sí, Aceptar, Cancelar.
    static const struct {
        unsigned flag;
        const char16_t* caption;
        int result;
    } table[] = {{mbYes, u"Sí", mrYes},           {mbNo, u"No", mrNo},
                 {mbOK, u"Aceptar", mrOk},        {mbCancel, u"Cancelar", mrCancel},
                 {mbAbort, u"Anular", mrAbort},   {mbRetry, u"Reintentar", mrRetry},
                 {mbIgnore, u"Omitir", mrIgnore}, {mbAll, u"Todos", mrAll}};
    std::vector<Button> list;
    for (const auto& t : table)
        if (buttons & t.flag)
            list.push_back({QString::fromUtf16(t.caption), t.result});
    ModalRequest request;
    request.kind = ModalKind::MessageBox;
    request.text = text;
    request.buttons = captions(list);
    switch (type) {
    case TMsgDlgType::mtWarning:
        request.caption = QStringLiteral("Advertencia");
        request.icon = ModalIcon::Warning;
        break;
    case TMsgDlgType::mtError:
        request.caption = QStringLiteral("Error");
        request.icon = ModalIcon::Error;
        break;
    case TMsgDlgType::mtInformation:
        request.caption = QStringLiteral("Información");
        request.icon = ModalIcon::Information;
        break;
    case TMsgDlgType::mtConfirmation:
        request.caption = QStringLiteral("Confirmar");
        request.icon = ModalIcon::Question;
        break;
    // A custom dialog takes the application's title, or the fixed name when no Application exists.
    case TMsgDlgType::mtCustom: request.caption = Application ? Application->Title() : QStringLiteral("Norvela"); break;
    }
    if (auto a = ModalScript::Intercept(request))
        return a->result;
    // Closing the dialog presses Cancel, else No, else OK.
    int escape = mrCancel;
    // For example, mbYes | mbNo closes as mrNo, and mbOK alone closes as mrOk.
    if (!(buttons & mbCancel))
        escape = (buttons & mbNo) ? mrNo : (buttons & mbOK) ? mrOk : mrCancel;
    // The first button shown is always the default.
    return runBox(request, list, 0, escape);
}

void ShowMessage(const QString& text)
{
    ModalRequest request;
    request.kind = ModalKind::MessageBox;
    request.caption = Application ? Application->Title() : QStringLiteral("Norvela");
    request.text = text;
    request.buttons = {sAceptar};
    // Any scripted answer ends the call, and its result is not used.
    if (ModalScript::Intercept(request))
        return;
    runBox(request, {{sAceptar, mrOk}}, 0, mrOk);
}

namespace {

bool askText(const QString& caption, const QString& prompt, QString& value, bool password)
{
    ModalRequest request;
    request.kind = ModalKind::InputBox;
    request.caption = caption;
    request.text = prompt;
    request.value = value;
    request.buttons = {sAceptar, sCancelar};
    // A scripted answer other than mrOk leaves value as it was; mrOk replaces it with the answer's
    // text.
    if (auto a = ModalScript::Intercept(request)) {
        if (a->result != mrOk)
            return false;
        value = a->text;
        return true;
    }
    // Without widgets the input counts as cancelled and value is not changed.
    if (!haveWidgets())
        return false;
    QInputDialog dlg;
    dlg.setWindowTitle(caption);
    dlg.setLabelText(prompt);
    dlg.setTextValue(value);
    dlg.setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    dlg.setOkButtonText(sAceptar);
    dlg.setCancelButtonText(sCancelar);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    value = dlg.textValue();
    return true;
}

void prepareFileDialog(QFileDialog& dlg)
{
    // Qt's Spanish catalogue lacks the type names of folders and drives.
    class TiposEnEspanol : public QFileIconProvider {
    public:
        QString type(const QFileInfo& info) const override
        {
            if (info.isRoot())
                return QStringLiteral("Unidad");
            if (info.isDir())
                return QStringLiteral("Carpeta");
            return QFileIconProvider::type(info);
        }
    };
    // The Qt-drawn dialog is needed because the icon provider and the "treeView" child adjusted
    // below belong to it.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    static auto* tipos = new TiposEnEspanol; // lives as long as the process, as models may ask it late
    dlg.setIconProvider(tipos);
    // Wide enough for Spanish headers and type names; the columns fit their contents.
    dlg.resize(dlg.sizeHint().expandedTo(QSize(820, 480)));
    if (auto* vista = dlg.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        // Every column after the first fits its contents; the first column is left as Qt sets it.
        for (int c = 1; c < 4; ++c)
            vista->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
}

QString choose(ModalKind kind, const QString& caption, const QString& dir, const QString& filter,
               const QString& fileName = QString(), const QString& defaultExt = QString())
{
    ModalRequest request;
    request.kind = kind;
    request.caption = caption;
    // The request carries the start folder in value and the filter in text, so a script can check
    // both.
    request.value = dir;
    request.text = filter;
    request.fileName = fileName;
    request.defaultExt = defaultExt;
    if (auto a = ModalScript::Intercept(request))
        return a->result == mrOk ? a->text : QString();
    if (!haveWidgets())
        return QString();
    const bool folder = kind == ModalKind::SelectDirectory;
    // A folder chooser gets no filter. File choosers get the "|" filter converted to Qt's form.
    QFileDialog dlg(nullptr, caption, dir, folder ? QString() : qtFilter(filter));
    prepareFileDialog(dlg);
    dlg.setAcceptMode(kind == ModalKind::SaveFile ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(folder                        ? QFileDialog::Directory
                    : kind == ModalKind::OpenFile ? QFileDialog::ExistingFile
                                                  : QFileDialog::AnyFile);
    // ShowDirsOnly is set explicitly either way, so only the folder chooser hides files.
    dlg.setOption(QFileDialog::ShowDirsOnly, folder);
    dlg.setDefaultSuffix(defaultExt);
    if (!fileName.isEmpty())
        dlg.selectFile(fileName);
    // Only the first selected path is returned, and value(0) gives "" when the list is empty.
    return dlg.exec() == QDialog::Accepted ? dlg.selectedFiles().value(0) : QString();
}

} // namespace

QString InputBox(const QString& caption, const QString& prompt, const QString& def)
{
    QString value = def;
    // askText changes value only when it returns true, so a cancel gives back def.
    return askText(caption, prompt, value, false) ? value : def;
}

bool InputQuery(const QString& caption, const QString& prompt, QString& value, bool password)
{
    return askText(caption, prompt, value, password);
}

QString SelectDirectory(const QString& title, const QString& startDir)
{
    // The folder chooser passes no filter, so its request's text is empty.
    return choose(ModalKind::SelectDirectory, title, startDir, QString());
}

QString GetOpenFileName(const QString& caption, const QString& dir, const QString& filter, const QString& fileName,
                        const QString& defaultExt)
{
    return choose(ModalKind::OpenFile, caption, dir, filter, fileName, defaultExt);
}

QString GetSaveFileName(const QString& caption, const QString& dir, const QString& filter)
{
    return choose(ModalKind::SaveFile, caption, dir, filter);
}

} // namespace nrv
