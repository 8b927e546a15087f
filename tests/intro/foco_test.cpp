// Enter/exit order, veto and redirect of the focus manager on a real window.
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Foco.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// A form with edits a, b and c, each logging "+name" on enter and "-name" on exit through TFoco.
// It also has a second window, otra, used to take activation away.
struct Ventana {
    QWidget form;
    QWidget otra;
    std::map<char, QLineEdit*> edits;
    nrv::TFoco* foco = nullptr;
    QStringList log;

    Ventana()
    {
        auto* lay = new QVBoxLayout(&form);
        for (char n : {'a', 'b', 'c'}) {
            auto* e = new QLineEdit(&form);
            e->setObjectName(QString{QChar(n)});
            lay->addWidget(e);
            edits[n] = e;
        }
        // The manager is created after the edits exist, and a handler is registered for each one.
        foco = new nrv::TFoco(&form);
        for (auto& [n, e] : edits) {
            const QString name{QChar(n)};
            foco->OnEnter(e, [this, name]() { log << "+" + name; });
            foco->OnExit(e, [this, name]() { log << "-" + name; });
        }
        new QLineEdit(&otra);
    }
    QLineEdit* operator[](char n) { return edits.at(n); }
    // Replaces a handler: the log line, then the action.
    void enter(char n, std::function<void()> act)
    {
        const QString name{QChar(n)};
        // The log line comes before the action, so the recorded order shows the exit or enter even
        // when the action moves the focus on.
        foco->OnEnter(edits.at(n), [this, name, act]() {
            log << "+" + name;
            act();
        });
    }
    void exit(char n, std::function<void()> act)
    {
        const QString name{QChar(n)};
        foco->OnExit(edits.at(n), [this, name, act]() {
            log << "-" + name;
            act();
        });
    }
};

// setup installs the case's handlers, move shifts the focus, log and focus are the expected events
// and final control, and errorBoxes is the expected count of error boxes.
struct FocoCase {
    const char* name;
    std::function<void(Ventana&)> setup;
    std::function<void(Ventana&)> move;
    QStringList log;
    char focus;
    int errorBoxes;
};

// Printed by its name: the default byte dump would put addresses in the test's name.
void PrintTo(const FocoCase& c, std::ostream* os)
{
    *os << c.name;
}

class FocoTest : public ::testing::TestWithParam<FocoCase> {};

TEST_P(FocoTest, OrderAndEffects)
{
    const FocoCase& c = GetParam();
    // Every modal is answered IDOK, so the box raised by a throwing handler does not block the
    // test.
    nrv::ModalScript::SetResponder([](const nrv::ModalRequest&) { return nrv::ModalAnswer{nrv::IDOK, {}}; });
    Ventana v;
    v.form.show();
    QApplication::setActiveWindow(&v.form);
    v.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v.form));
    v['a']->setFocus();
    QApplication::processEvents();
    // Focusing a first must log only "+a". The log is then cleared, so each case compares only the
    // events caused by its own move.
    ASSERT_EQ(v.log, QStringList{"+a"});
    v.log.clear();
    c.setup(v);
    c.move(v);
    QApplication::processEvents();
    EXPECT_EQ(v.log, c.log) << c.name;
    EXPECT_EQ(QApplication::focusWidget(), v[c.focus]) << c.name;
    int boxes = 0;
    // Counts only error boxes among all shown modals; only the throwing case expects one.
    for (const auto& r : nrv::ModalScript::Shown())
        boxes += r.kind == nrv::ModalKind::ErrorBox;
    EXPECT_EQ(boxes, c.errorBoxes) << c.name;
    nrv::ModalScript::Reset();
}

void nada(Ventana&)
{
}
void aB(Ventana& v)
{
    v['b']->setFocus();
}

// When a handler vetoes, a is not re-entered and its log stays "-a". When the focus leaves the
// window and returns, no handler runs. When the window is hidden, the returning focus on b counts
// as a fresh enter.
const FocoCase kCases[] = {
    {"plain move", nada, aB, {"-a", "+b"}, 'b', 0},
    {"tab moves the same way", nada, [](Ventana& v) { QTest::keyClick(v['a'], Qt::Key_Tab); }, {"-a", "+b"}, 'b', 0},
    {"exit vetoes", [](Ventana& v) { v.exit('a', [&v]() { v['a']->setFocus(); }); }, aB, {"-a"}, 'a', 0},
    {"exit redirects", [](Ventana& v) { v.exit('a', [&v]() { v['c']->setFocus(); }); }, aB, {"-a", "+c"}, 'c', 0},
    {"enter moves on",
     [](Ventana& v) { v.enter('b', [&v]() { v['c']->setFocus(); }); },
     aB,
     {"-a", "+b", "-b", "+c"},
     'c',
     0},
    {"exit throws: box, then the move goes on",
     [](Ventana& v) { v.exit('a', []() { throw nrv::Exception("roto"); }); },
     aB,
     {"-a", "+b"},
     'b',
     1},
    {"focus leaves the window and comes back",
     nada,
     [](Ventana& v) {
         v.otra.show();
         QApplication::setActiveWindow(&v.otra);
         QApplication::processEvents();
         QApplication::setActiveWindow(&v.form);
         QApplication::processEvents();
     },
     {},
     'a',
     0},
    {"hiding forgets the current control",
     nada,
     [](Ventana& v) {
         v.form.hide();
         v['b']->setFocus();
         v.form.show();
         QApplication::setActiveWindow(&v.form);
         QApplication::processEvents();
     },
     {"+b"},
     'b',
     0},
    {"bouncing handlers stop",
     [](Ventana& v) {
         v.enter('b', [&v]() { v['a']->setFocus(); });
         v.enter('a', [&v]() { v['b']->setFocus(); });
     },
     [](Ventana& v) {
         aB(v);
         // The handlers bounce focus between a and b. Only the first four entries are kept, so the
         // expectation does not depend on how many rounds happen before the bouncing stops.
         v.log = v.log.mid(0, 4); // only the first round matters
     },
     {"-a", "+b", "-b", "+a"},
     'b',
     0},
};

// Cases are named by index because googletest parameter names allow only letters, digits and
// underscores, and the case names contain spaces.
INSTANTIATE_TEST_SUITE_P(Foco, FocoTest, ::testing::ValuesIn(kCases),
                         [](const auto& caso) { return std::to_string(caso.index); });

} // namespace
