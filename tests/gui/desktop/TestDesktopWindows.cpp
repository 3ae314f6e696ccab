#include "DesktopSession.h"
#include "Scenario.h"

#include "app/Program.h"
#include "app/Tfrmgiris.h"
#include "data/Sql.h"
#include "data/StoreSchema.h"
#include "enrol/TfrmEnrol.h"
#include "gui/QtOperator.h"

#include "support/SimulatorFixture.h"
#include "support/TempFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace selvenor;

namespace {

// Terminal users with one template each; every reply of the terminal comes `delayMs` late, and
// GetEnrollData fails with ERR_NON_CARRYOUT at call `failAt` (0: never).
QJsonObject slowTerminal(int users, int delayMs, int failAt = 0) {
    QJsonArray list;
    for (int i = 1; i <= users; ++i)
        list << SimulatorFixture::user(100 + i, 0);
    QJsonObject faults{{"delayMs", delayMs}};
    if (failAt > 0)
        faults.insert("fail", QJsonArray{QJsonObject{
                                  {"op", "GetEnrollData"}, {"code", 5}, {"when", failAt}}});
    QJsonObject state = SimulatorFixture::state({{"users", list}});
    state.insert("faults", faults);
    return state;
}

QString xdotool() {
    return QStandardPaths::findExecutable(QStringLiteral("xdotool"));
}

} // namespace

// The whole program on a display of its own with openbox, operated as the operator does, with
// the message boxes of the windows (QtOperator).
class DesktopWindows : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DESKTOP();
        if (xdotool().isEmpty())
            GTEST_SKIP() << "xdotool is not installed (scripts/deps.sh installs it)";
        createMissingStores(folder);
        program = std::make_unique<Program>(ui, folder);
        ui.setHomeWindow(&main());
    }
    void TearDown() override {
        if (other.state() != QProcess::NotRunning) {
            other.kill();
            other.waitForFinished();
        }
        program.reset();
    }

    Tfrmgiris& main() { return *program->frmgiris; }
    TfrmEnrol& enrol() { return *program->frmEnrol; }

    void registerTerminal(const SimulatorFixture& sim) {
        ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
        execSql(program->frmDM.ADOConnection1(),
                "insert into Terminal (Terminal, Tip, TerminalNo, Ip, NetPort, Sifre) values "
                "('Ana Giriş', 'ethernet', 1, ?, ?, 0)",
                {sim.host(), sim.port()});
        main().qrycihaz.open();
    }

    // The first steps of every scenario: the main window shown and active, connected.
    void connectFirst(Scenario& s) {
        s.act("show the main window", [this] { main().show(); });
        s.waitFor("the main window is active",
                  [this] { return QApplication::activeWindow() == &main(); });
        s.act("BAGLAN", [this] { main().BitBtn4->click(); });
        s.waitFor("connected", [this] { return main().BitBtn4->text() == "BAGLANTI_KES"; });
    }
    void openEnrolment(Scenario& s) {
        s.begin("Parmakizi", [this] { main().BitBtn10->click(); });
        s.waitFor("the enrolment window is active", [this] {
            return QApplication::activeWindow() == &enrol() && !main().isVisible();
        });
    }

    // Another program opens a window, which the window manager gives the focus.
    void startAnotherProgram() {
        other.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--another-program"), QStringLiteral("Başka Program")});
    }

    TempFolder temp;
    DataFolder folder{temp.path()};
    QtOperator ui;
    std::unique_ptr<Program> program;
    QProcess other;
};

// A question of the enrolment download comes while another program has the focus: it stands
// over the enrolment window, reads Evet / Hayır / İptal, and answering it ends nothing. The
// program ends when the main window closes.
TEST_F(DesktopWindows, AQuestionWhileAnotherProgramHasTheFocusStandsOverItsWindow) {
    SimulatorFixture sim(slowTerminal(6, 40, 3));
    registerTerminal(sim);
    Scenario s;
    QPointer<QMessageBox> box;
    QWidget* boxParent = nullptr;
    QStringList buttons;
    connectFirst(s);
    openEnrolment(s);
    s.act("another program opens", [this] { startAnotherProgram(); });
    s.waitFor("the other program has the focus",
              [] { return QApplication::activeWindow() == nullptr; });
    s.begin("Terminalden Parmakizi Datası Al", [this] { enrol().BitBtn1->click(); });
    s.waitFor("the question", [&] {
        box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box && box->isVisible();
    });
    s.act("answer Hayır", [&] {
        boxParent = box->parentWidget();
        for (QAbstractButton* b : box->buttons())
            buttons << b->text().remove('&');
        box->button(QMessageBox::No)->click();
    });
    s.waitFor("the download ends", [this] { return !enrol().exchangeRunning(); });
    s.act("the enrolment window is still open", [this] {
        EXPECT_TRUE(enrol().isVisible());
        enrol().BitBtn3->click();
    });
    s.waitFor("the main window is back", [this] { return main().isVisible(); });
    s.begin("Kapat of the main window", [this] { main().BitBtn11->click(); });
    s.expectProgramEnd("the program ends");
    const int code = s.run();

    EXPECT_TRUE(s.failure().isEmpty()) << s.failure().toStdString();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(boxParent, &enrol());
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({"Evet", "Hayır", "İptal"}));
}

// "Kapat", Esc and the window manager's close (Alt+F4) during a download are refused with the
// reason; the enrolment window closes once the download has ended.
TEST_F(DesktopWindows, TheEnrolmentWindowStaysWhileItsDownloadRuns) {
    SimulatorFixture sim(slowTerminal(25, 60));
    registerTerminal(sim);
    Scenario s;
    connectFirst(s);
    openEnrolment(s);
    s.begin("Terminalden Parmakizi Datası Al", [this] { enrol().BitBtn1->click(); });
    s.waitFor("the download runs", [this] { return enrol().exchangeRunning(); });
    s.act("Alt+F4", [] { QProcess::execute(xdotool(), {QStringLiteral("key"), "alt+F4"}); });
    s.waitFor("refused with the reason", [this] {
        return enrol().lblMessage->text().contains(
            "'Terminalden Parmakizi Datası Al' sürüyor: pencere, komut bitince kapanabilir.");
    });
    s.act("Esc and Kapat", [this] {
        QTest::keyClick(&enrol(), Qt::Key_Escape);
        enrol().BitBtn3->click();
        EXPECT_TRUE(enrol().isVisible());
        EXPECT_FALSE(main().isVisible());
    });
    s.waitFor("the download ends", [this] { return !enrol().exchangeRunning(); });
    s.act("Kapat", [this] {
        EXPECT_FALSE(enrol().lblMessage->text().contains("sürüyor"));
        enrol().BitBtn3->click();
    });
    s.waitFor("the main window is back", [this] { return main().isVisible(); });
    const int code = s.run();
    EXPECT_EQ(code, Scenario::kDone) << s.failure().toStdString();
}

// A double click on BAGLAN connects once and stays connected.
TEST_F(DesktopWindows, ADoubleClickOnBaglanConnectsOnce) {
    SimulatorFixture sim;
    registerTerminal(sim);
    Scenario s;
    s.act("show the main window", [this] { main().show(); });
    s.waitFor("the main window is active",
              [this] { return QApplication::activeWindow() == &main(); });
    QProcess clicker; // the clicks come while the window runs its events, as a hand makes them
    s.act("double click on BAGLAN", [&] {
        const QPoint at = main().BitBtn4->mapToGlobal(main().BitBtn4->rect().center());
        clicker.start(xdotool(),
                      {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()),
                       "click", "--repeat", "2", "--delay", "150", "1"});
    });
    s.waitFor("both clicks made", [&] { return clicker.state() == QProcess::NotRunning; });
    s.act("every click handled", [] { QTest::qWait(400); });
    const int code = s.run();
    EXPECT_EQ(code, Scenario::kDone) << s.failure().toStdString();
    EXPECT_EQ(main().BitBtn4->text(), QStringLiteral("BAGLANTI_KES"));
    EXPECT_TRUE(main().FP_CLOCK1->isOpen());
    EXPECT_EQ(sim.logLines().filter("OpenConnection").size(), 1)
        << sim.logLines().join('\n').toStdString();
    EXPECT_TRUE(sim.logLines().filter("Bye").isEmpty()) << sim.logLines().join('\n').toStdString();
}
