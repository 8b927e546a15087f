/*
 * Tests the modal dialog wrappers through ModalScript, which answers dialogs without showing them
 * and records each request in Shown(). Queued answers come first, then a responder; an unanswered
 * dialog returns IDCANCEL. The cases check the Spanish button labels and icon for each MessageBox
 * flag combination, and what MessageDlg, ShowMessage, InputBox, InputQuery and the file choosers
 * put in their request and return. With nothing scripted, one test opens the real QFileDialog to
 * check that it names a folder's type in Spanish and sizes its columns to fit. A last test routes
 * tones to a recording sink.
 */
#include "platform/Dialogs.h"
#include "platform/Form.h"
#include "platform/Sound.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

#include <gtest/gtest.h>

using namespace nrv;

namespace {

// The fixture's env supplies the scratch data folder and the path and write helpers that the
// chooser test uses.
class DialogsTest : public nrvtest::EnvTest {};

TEST_F(DialogsTest, MessageBoxButtonsAndIcons)
{
    struct Case {
        unsigned flags;
        QStringList buttons;
        ModalIcon icon;
    };
    // The recorded buttons follow only the button group of the flags, and MB_DEFBUTTON2 adds
    // nothing to them.
    const Case cases[] = {
        {MB_OK, {QStringLiteral("Aceptar")}, ModalIcon::None},
        {MB_OKCANCEL | MB_ICONINFORMATION,
         {QStringLiteral("Aceptar"), QStringLiteral("Cancelar")},
         ModalIcon::Information},
        {MB_ABORTRETRYIGNORE | MB_ICONSTOP,
         {QStringLiteral("Anular"), QStringLiteral("Reintentar"), QStringLiteral("Omitir")},
         ModalIcon::Error},
        {MB_YESNOCANCEL | MB_ICONWARNING,
         {QStringLiteral("Sí"), QStringLiteral("No"), QStringLiteral("Cancelar")},
         ModalIcon::Warning},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {QStringLiteral("Sí"), QStringLiteral("No")}, ModalIcon::Question},
        {MB_RETRYCANCEL, {QStringLiteral("Reintentar"), QStringLiteral("Cancelar")}, ModalIcon::None},
    };
    for (const Case& c : cases) {
        // Reset before each case, so Shown() holds only this case's request and the queue starts
        // empty.
        ModalScript::Reset();
        // The queued IDNO is returned whatever buttons the flags ask for, so only the recorded
        // request tells the cases apart.
        ModalScript::Queue(IDNO);
        EXPECT_EQ(MessageBox(QStringLiteral("Texto"), QStringLiteral("Título"), c.flags), IDNO);
        ASSERT_EQ(ModalScript::Shown().size(), 1u);
        const ModalRequest& r = ModalScript::Shown()[0];
        EXPECT_EQ(r.kind, ModalKind::MessageBox);
        EXPECT_EQ(r.caption, QStringLiteral("Título"));
        EXPECT_EQ(r.text, QStringLiteral("Texto"));
        EXPECT_EQ(r.buttons, c.buttons) << c.flags;
        EXPECT_EQ(r.icon, c.icon) << c.flags;
    }
}

TEST_F(DialogsTest, QueueComesFirstThenResponderThenCancel)
{
    EXPECT_FALSE(ModalScript::Active());
    ModalScript::Queue(IDYES);
    ModalScript::Queue(IDNO);
    EXPECT_TRUE(ModalScript::Active());
    EXPECT_EQ(MessageBox(QStringLiteral("1"), QString(), MB_YESNO), IDYES);
    EXPECT_EQ(MessageBox(QStringLiteral("2"), QString(), MB_YESNO), IDNO);
    // With the queue empty and no responder yet, the third dialog counts as cancelled.
    EXPECT_EQ(MessageBox(QStringLiteral("3"), QString(), MB_YESNO), IDCANCEL); // unanswered
    ModalScript::SetResponder([](const ModalRequest& r) {
        return ModalAnswer{r.text == QLatin1String("5") ? IDRETRY : IDOK, {}};
    });
    // This queued answer is used before the responder, which then answers "5" with IDRETRY.
    ModalScript::Queue(IDIGNORE);
    EXPECT_EQ(MessageBox(QStringLiteral("4"), QString(), MB_ABORTRETRYIGNORE), IDIGNORE);
    EXPECT_EQ(MessageBox(QStringLiteral("5"), QString(), MB_RETRYCANCEL), IDRETRY);
    QStringList texts;
    for (const ModalRequest& r : ModalScript::Shown())
        texts << r.text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                  QStringLiteral("5")}));
    // Reset clears the queue, the responder and the log, so Active() is false again.
    ModalScript::Reset();
    EXPECT_FALSE(ModalScript::Active());
    EXPECT_TRUE(ModalScript::Shown().empty());
}

TEST_F(DialogsTest, MessageDlgAndShowMessage)
{
    ModalScript::Queue(mrNo);
    // The buttons come out in Sí, No, Cancelar order although the flags name No first, and
    // mtConfirmation gives the question icon and the caption "Confirmar".
    EXPECT_EQ(MessageDlg(QStringLiteral("¿Borrar?"), TMsgDlgType::mtConfirmation, mbNo | mbYes | mbCancel), mrNo);
    ModalScript::Queue(mrOk);
    // ShowMessage returns nothing; the queued mrOk only answers it so it is not left to the
    // default.
    ShowMessage(QStringLiteral("Hecho"));
    ASSERT_EQ(ModalScript::Shown().size(), 2u);
    EXPECT_EQ(ModalScript::Shown()[0].buttons,
              (QStringList{QStringLiteral("Sí"), QStringLiteral("No"), QStringLiteral("Cancelar")}));
    EXPECT_EQ(ModalScript::Shown()[0].icon, ModalIcon::Question);
    EXPECT_EQ(ModalScript::Shown()[0].caption, QStringLiteral("Confirmar"));
    EXPECT_EQ(ModalScript::Shown()[1].buttons, QStringList{QStringLiteral("Aceptar")});
    EXPECT_EQ(ModalScript::Shown()[1].text, QStringLiteral("Hecho"));
}

TEST_F(DialogsTest, InputAndChoosers)
{
    ModalScript::Queue(mrOk, QStringLiteral("tecleado"));
    ModalScript::Queue(mrCancel, QStringLiteral("ignorado"));
    EXPECT_EQ(InputBox(QStringLiteral("Clave"), QStringLiteral("Usuario"), QStringLiteral("def")),
              QStringLiteral("tecleado"));
    // A cancelled InputBox returns its default "def", not the text queued with the cancel.
    EXPECT_EQ(InputBox(QStringLiteral("Clave"), QStringLiteral("Usuario"), QStringLiteral("def")),
              QStringLiteral("def"));
    // An InputBox request carries the prompt in text and the default in value.
    EXPECT_EQ(ModalScript::Shown()[0].kind, ModalKind::InputBox);
    EXPECT_EQ(ModalScript::Shown()[0].value, QStringLiteral("def"));
    EXPECT_EQ(ModalScript::Shown()[0].text, QStringLiteral("Usuario"));

    QString value = QStringLiteral("old");
    ModalScript::Queue(mrCancel);
    // Cancel leaves value untouched; only OK copies the queued text into it.
    EXPECT_FALSE(InputQuery(QStringLiteral("c"), QStringLiteral("p"), value, true));
    EXPECT_EQ(value, QStringLiteral("old"));
    ModalScript::Queue(mrOk, QStringLiteral("new"));
    EXPECT_TRUE(InputQuery(QStringLiteral("c"), QStringLiteral("p"), value, true));
    EXPECT_EQ(value, QStringLiteral("new"));

    ModalScript::Queue(mrOk, QStringLiteral("/srv/datos"));
    ModalScript::Queue(mrCancel, QStringLiteral("/x"));
    EXPECT_EQ(SelectDirectory(QStringLiteral("Indique el directorio de datos"), QStringLiteral("/srv")),
              QStringLiteral("/srv/datos"));
    // A cancelled chooser returns an empty string, whatever text was queued with the cancel.
    EXPECT_EQ(SelectDirectory(QStringLiteral("Indique el directorio de datos")), QString());
    ModalScript::Queue(mrOk, QStringLiteral("/p/nrvfm.bpl"));
    EXPECT_EQ(GetOpenFileName(QStringLiteral("Paquete"), QStringLiteral("/p"), QStringLiteral("Paquetes|*.bpl")),
              QStringLiteral("/p/nrvfm.bpl"));
    // For the file choosers, the filter goes in text and the initial folder in value.
    const ModalRequest& open = ModalScript::Shown().back();
    EXPECT_EQ(open.kind, ModalKind::OpenFile);
    EXPECT_EQ(open.text, QStringLiteral("Paquetes|*.bpl"));
    EXPECT_EQ(open.value, QStringLiteral("/p"));
    ModalScript::Queue(mrCancel);
    EXPECT_EQ(GetSaveFileName(QStringLiteral("Guardar"), QString(), QString()), QString());
    EXPECT_EQ(ModalScript::Shown().back().kind, ModalKind::SaveFile);
}

// The real choosers: a folder's type in Spanish, every column as wide as its
// header and its texts.
TEST_F(DialogsTest, FileChoosersNameFoldersInSpanishAndFitTheirColumns)
{
    // Reset so that nothing answers from the script and each chooser opens the real QFileDialog in
    // its own modal loop.
    ModalScript::Reset();
    ASSERT_TRUE(QDir(env.dataDir()).mkpath(QStringLiteral("Carpeta de copias")));
    // A 2048-byte file gives the listing a second row beside the folder.
    env.writeFile(QStringLiteral("recetas.DB"), QByteArray(2048, 'x'));
    const std::pair<const char*, std::function<QString()>> choosers[] = {
        {"abrir", [&] { return GetOpenFileName(QStringLiteral("Abrir"), env.dataDir(), QString()); }},
        {"guardar", [&] { return GetSaveFileName(QStringLiteral("Guardar"), env.dataDir(), QString()); }},
        {"carpeta", [&] { return SelectDirectory(QStringLiteral("Carpeta"), env.dataDir()); }},
    };
    for (const auto& [nombre, abre] : choosers) {
        QString tipo;
        int ancho = 0;
        QStringList estrechas;
        // The single shot runs inside the dialog's modal loop. It polls up to 200 times at 10 ms
        // for the dialog to become the active modal widget and returns if it never does, leaving
        // tipo, ancho and estrechas at values that fail the checks.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            for (int k = 0; k < 200 && !dlg; ++k) {
                QTest::qWait(10);
                dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            }
            if (!dlg)
                return;
            auto* modelo = dlg->findChild<QFileSystemModel*>();
            auto* vista = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
            if (modelo && vista) {
                const QModelIndex i = modelo->index(env.path(QStringLiteral("Carpeta de copias")));
                // The loop waits until column 3 of the folder's row has text, which shows the
                // model has filled the row, and then waits 50 ms more for the view to settle.
                for (int k = 0; k < 200 && modelo->data(i.siblingAtColumn(3)).toString().isEmpty(); ++k)
                    QTest::qWait(10);
                QTest::qWait(50);
                tipo = modelo->data(i.siblingAtColumn(2)).toString();
                const QFontMetrics fm = vista->fontMetrics();
                // For each of columns 1 to 3, the section must be at least as wide as its header
                // text and as every text in the folder's rows, each measured with the font it is
                // drawn in.
                for (int c = 1; c < 4; ++c) {
                    int texto = vista->header()->fontMetrics().horizontalAdvance(
                        modelo->headerData(c, Qt::Horizontal).toString());
                    for (int f = 0; f < modelo->rowCount(i.parent()); ++f)
                        texto =
                            std::max(texto, fm.horizontalAdvance(modelo->index(f, c, i.parent()).data().toString()));
                    if (vista->header()->sectionSize(c) < texto)
                        estrechas << modelo->headerData(c, Qt::Horizontal).toString();
                }
            }
            ancho = dlg->width();
            // Rejecting ends the dialog, so abre() returns an empty string and the loop moves to
            // the next chooser.
            dlg->reject();
        });
        EXPECT_TRUE(abre().isEmpty()) << nombre;
        EXPECT_EQ(tipo, QStringLiteral("Carpeta")) << nombre;
        EXPECT_GE(ancho, 800) << nombre;
        EXPECT_TRUE(estrechas.isEmpty()) << nombre << " " << estrechas.join(u',').toStdString();
    }
}

TEST(Sound, TonesGoToTheSink)
{
    std::vector<ToneRecord> got;
    // While a sink is set, each tone goes to it instead of being played.
    SetToneSink([&](const ToneRecord& r) { got.push_back(r); });
    Tone(600, 150);
    // Beep is recorded with frequency 0.
    Beep();
    SetToneSink(nullptr);
    Tone(700, 10); // real sound again: not recorded
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].frequency, 600);
    EXPECT_EQ(got[0].milliseconds, 150);
    EXPECT_EQ(got[1].frequency, 0);
}

} // namespace
