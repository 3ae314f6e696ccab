#include "SessionFixture.h"

#include "app/ConnectCommand.h"
#include "app/ConnectionView.h"
#include "app/FingerprintWipe.h"
#include "app/TerminalHold.h"
#include "common/Errors.h"
#include "terminal/ResultCode.h"

#include <QSqlDatabase>

#include <unistd.h>

using namespace selvenor;

namespace {

// The main window's part in the connect command: its button caption and the enabled state of
// the six terminal commands, with every change recorded.
class WindowState : public ConnectionView {
public:
    QString connectCaption() const override { return caption; }
    void setConnectCaption(const QString& text) override { caption = text; }
    // Each call is appended to changes, so a test can check order as well as the end state: a
    // successful connect leaves {false, true}.
    void setTerminalCommandsEnabled(bool enabled) override {
        commandsEnabled = enabled;
        changes << enabled;
    }

    // Starts at the connect caption, so the first click of every test connects.
    QString caption = QStringLiteral("BAGLAN");
    bool commandsEnabled = false;
    QList<bool> changes;
};

} // namespace

// window is declared before command so it is built first; command keeps references to it and to
// the fixture's session and ui.
class ConnectCommandTest : public SessionFixture {
protected:
    WindowState window;
    ConnectCommand command{session, window, ui};
};

TEST_F(ConnectCommandTest, ConnectThenDisconnect) {
    startSimulator(SimulatorFixture::state({}));
    command.click(tcpRow(sim(), "Giriş"));
    EXPECT_EQ(window.caption, QStringLiteral("BAGLANTI_KES"));
    EXPECT_TRUE(window.commandsEnabled);
    // Exactly two changes: the disable before the attempt and the enable after it succeeded.
    EXPECT_EQ(window.changes, QList<bool>({false, true}));
    EXPECT_TRUE(session.isConnected());

    command.click(TerminalRecord()); // the row does not matter for disconnecting
    EXPECT_EQ(window.caption, QStringLiteral("BAGLAN"));
    EXPECT_FALSE(window.commandsEnabled);
    EXPECT_FALSE(session.isConnected());
    // Disconnecting through the command also closes the clock control's link.
    EXPECT_FALSE(clock.isOpen());
    EXPECT_TRUE(ui.shown.isEmpty());
}

TEST_F(ConnectCommandTest, FailedConnectionLeavesCommandsDisabled) {
    // The terminal expects password 77 and the row gives 78, so the attempt ends with
    // ERR_AUTH_FAILED.
    startSimulator(SimulatorFixture::state({{"password", 77}}));
    window.commandsEnabled = true; // whatever they were, connecting disables them first
    command.click(tcpRow(sim(), "Giriş", 1, 78));
    EXPECT_EQ(window.caption, QStringLiteral("BAGLAN"));
    EXPECT_FALSE(window.commandsEnabled);
    EXPECT_EQ(ui.texts(), QStringList{"Hata..Bağlantı Kurulamadı....\nŞifre yanlış: terminal bu "
                                      "kaydın şifresini kabul etmedi (ERR_AUTH_FAILED)"});
}

// "on iki" is not an integer machine number, so converting the row throws before the caption or
// the command state changes.
TEST_F(ConnectCommandTest, ConversionErrorPropagatesWithCaptionBaglan) {
    TerminalRecord row;
    row.TerminalNo = "on iki";
    row.Tip = "usb";
    EXPECT_THROW(command.click(row), ConversionError);
    EXPECT_EQ(window.caption, QStringLiteral("BAGLAN"));
    EXPECT_FALSE(window.commandsEnabled);
    EXPECT_THROW(command.click(TerminalRecord()), ConversionError) << "an empty list";
}

TEST_F(ConnectCommandTest, AnyOtherCaptionDoesNothing) {
    startSimulator(SimulatorFixture::state({}));
    // The caption is compared exactly, and "Baglan" differs from "BAGLAN" by case, so the click is
    // ignored.
    window.caption = QStringLiteral("Baglan");
    command.click(tcpRow(sim(), "Giriş"));
    EXPECT_TRUE(window.changes.isEmpty());
    EXPECT_FALSE(session.isConnected());
    EXPECT_TRUE(requests(sim()).isEmpty());
}

// A session that connected to "Doğru" and then failed on another row keeps the failed row's
// machine number (8) but the name of its last successful connection. A popup command run in that
// state must stop without reaching any terminal.
TEST_F(ConnectCommandTest, PopupCommandAfterAFailedAttemptAddressesTheFailedTerminal) {
    SimulatorFixture& s = startSimulator(SimulatorFixture::state(
        {{"users", QJsonArray{SimulatorFixture::user(42, 0), SimulatorFixture::user(43, 1)}}}));
    command.click(tcpRow(s, "Doğru", 1));
    command.click(TerminalRecord());
    ASSERT_EQ(session.machineNumber(), 1);

    command.click(tcpRow(s, "Yanlış", 8)); // the terminal answers to machine 1 only
    ASSERT_FALSE(session.isConnected());
    EXPECT_EQ(session.machineNumber(), 8);
    EXPECT_EQ(session.connectedTerminalName(), QStringLiteral("Doğru"));

    ui.shown.clear();
    ui.answers = {OperatorInterface::Button::Yes};
    // Marks the log so that requests(s, mark) counts only what the wipe sent.
    const int mark = s.logLines().size();
    const CommandOutcome outcome = FingerprintWipe::run(session, ui);
    EXPECT_EQ(outcome.status, CommandOutcome::TerminalNotDisabled);
    // The operator answered Yes, but no link is open, so the wipe stops with ERR_NOT_OPEN and both
    // users stay.
    EXPECT_EQ(outcome.resultCode, ERR_NOT_OPEN);
    EXPECT_EQ(ui.shown.size(), 1) << "the question only";
    EXPECT_TRUE(requests(s, mark).isEmpty());
    EXPECT_EQ(s.state()["users"].toArray().size(), 2);
}

// The window records the terminal it holds from BAGLAN to BAGLANTI_KES (and to its end), so the
// scheduled downloads pass that terminal over instead of waiting for it.
TEST_F(ConnectCommandTest, TheWindowHoldsTheTerminalFromConnectToDisconnect) {
    startSimulator(SimulatorFixture::state({{"password", 77}}));
    {
        // An in-memory SQLite connection under its own name. The scope ends before removeDatabase
        // so that no handle to it is still alive.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "hold");
        db.setDatabaseName(":memory:");
        ASSERT_TRUE(db.open());
        {
            // The hold lives only in this inner scope; its destruction is what releases the
            // terminal checked after the scope.
            TerminalHold hold(db);
            ConnectCommand holding{session, window, ui, &hold};
            TerminalRecord row = tcpRow(sim(), "Giriş", 1, 77);
            row.id = 7;
            TerminalRecord wrong = tcpRow(sim(), "Giriş", 1, 78);
            wrong.id = 8;
            holding.click(wrong);
            EXPECT_FALSE(TerminalHold::holderOf(db, 8)) << "a failed connection holds nothing";
            holding.click(row);
            const auto holder = TerminalHold::holderOf(db, 7);
            ASSERT_TRUE(holder.has_value());
            // The holder is this test process, found by its pid.
            EXPECT_EQ(holder->process.pid, ::getpid());
            EXPECT_TRUE(holder->text().startsWith(
                QStringLiteral("pencerede açık (işlem %1, ").arg(::getpid())));
            holding.click(TerminalRecord());
            EXPECT_FALSE(TerminalHold::holderOf(db, 7)) << "BAGLANTI_KES";
            // Connecting again after BAGLANTI_KES records the hold again, so the end of the scope
            // is the only thing left to release it.
            holding.click(row);
            EXPECT_TRUE(TerminalHold::holderOf(db, 7));
        }
        EXPECT_FALSE(TerminalHold::holderOf(db, 7)) << "the window ended";
    }
    QSqlDatabase::removeDatabase("hold");
}
