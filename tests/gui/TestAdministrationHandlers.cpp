/*
 * Drives the main window's administration controls against running terminal simulators: the
 * connect button, the clock read and set buttons, administrator removal and the fingerprint wipe.
 * Each test gets a fresh data folder with the whole program started on it and the main window
 * shown, then registers a row that points at a simulator and makes it the grid's current row. It
 * clicks controls and checks what the recording operator `ui` was shown, button captions and
 * states, the simulator's state and log, and the database. Answers to questions are queued in
 * `ui.answers` before the command that asks them.
 */
#include "ProgramFixture.h"

#include "support/SimulatorFixture.h"

#include "data/Sql.h"

#include <QAction>
#include <QJsonArray>
#include <QPushButton>
#include <QSqlQuery>

using namespace selvenor;

namespace {

using Button = OperatorInterface::Button;
using U = SimulatorFixture;

// Fixed terminal state shared by most tests: the clock read test expects this clock back as text,
// and the five user entries are the baseline that the removal and wipe tests count against.
QJsonObject office() {
    return U::state({{"clock", "2012-03-07T09:05:00"},
                     {"users", QJsonArray{U::user(7, 0, 1), U::user(8, 0, 0), U::user(42, 0, 2),
                                          U::user(42, 1, 2), U::user(42, 11, 2, 5551234)}}});
}

} // namespace

class AdministrationHandlers : public ProgramFixture {
protected:
    // The stores are prepared before `start()`, because the program is started on that folder.
    void SetUp() override {
        prepareStores();
        start();
        main().show();
    }
    void TearDown() override { main().hide(); }

    // Each simulator is held through a unique_ptr in `simulators`, so the returned reference stays
    // valid when the vector grows (the wipe tests hold two at once) and lives until the test ends.
    // EXPECT rather than ASSERT: a failed start is reported and the test goes on.
    SimulatorFixture& startSimulator(const QJsonObject& state,
                                     SimulatorFixture::Options options = {}) {
        simulators.push_back(std::make_unique<SimulatorFixture>(state, options));
        EXPECT_TRUE(simulators.back()->isRunning()) << simulators.back()->error().toStdString();
        return *simulators.back();
    }

    // Reports every terminal command button whose state differs from `enabled`, naming it by
    // object name.
    void expectCommandsEnabled(bool enabled) {
        for (QPushButton* b : main().terminalCommands())
            EXPECT_EQ(b->isEnabled(), enabled) << b->objectName().toStdString();
    }

    // Records, at every message, whether `button` was enabled and the cursor busy.
    void watch(QPushButton* button) {
        // Both lists are cleared so that each watch counts only the messages of the next command,
        // which the tests compare whole, e.g. `{false}` for exactly one message shown with the
        // button disabled.
        enabledAtMessage.clear();
        busyAtMessage.clear();
        // Replaces any earlier hook. The state is read when the message is shown, that is, while
        // the command is still running.
        ui.onShown = [this, button](const RecordingOperator::Shown&) {
            enabledAtMessage << button->isEnabled();
            busyAtMessage << (ui.busyDepth > 0);
        };
    }

    std::vector<std::unique_ptr<SimulatorFixture>> simulators;
    QList<bool> enabledAtMessage;
    QList<bool> busyAtMessage;
};

// The first click connects, the second disconnects. While connected, the caption reads
// BAGLANTI_KES, the commands are enabled, nothing is shown and the session knows the row's name.
// After disconnecting, the caption and the commands go back and FP_CLOCK1 is closed.
TEST_F(AdministrationHandlers, ConnectButtonTogglesCaptionAndTheSixCommands) {
    SimulatorFixture& sim = startSimulator(office());
    registerAndSelect("Ana Giriş", sim);
    expectCommandsEnabled(false);
    main().BitBtn4->click();
    EXPECT_EQ(main().BitBtn4->text(), QStringLiteral("BAGLANTI_KES"));
    expectCommandsEnabled(true);
    EXPECT_TRUE(ui.shown.isEmpty()) << ui.texts().join('|').toStdString();
    EXPECT_EQ(main().session.connectedTerminalName(), QStringLiteral("Ana Giriş"));

    main().BitBtn4->click();
    EXPECT_EQ(main().BitBtn4->text(), QStringLiteral("BAGLAN"));
    expectCommandsEnabled(false);
    EXPECT_FALSE(main().FP_CLOCK1->isOpen());
}

TEST_F(AdministrationHandlers, FailedConnectAndConversionErrorLeaveTheCommandsDisabled) {
    // The simulator expects password 5 and the row sends 6, so connecting fails. The second row
    // has an empty password, which cannot be read as an integer, so the failure is a conversion
    // error with the Error icon instead.
    SimulatorFixture& sim = startSimulator(U::state({{"password", 5}}));
    registerAndSelect("Şifre Yanlış", sim, 1, 6);
    main().BitBtn4->click();
    ASSERT_EQ(ui.texts().size(), 1);
    EXPECT_TRUE(ui.texts()[0].startsWith("Hata..Bağlantı Kurulamadı....\n"));
    EXPECT_EQ(main().BitBtn4->text(), QStringLiteral("BAGLAN"));
    expectCommandsEnabled(false);

    // Cleared so that the size check below counts only the second case's message.
    ui.shown.clear();
    registerAndSelect("Şifresiz", sim, 1, QVariant()); // Sifre empty: no integer
    main().BitBtn4->click();
    ASSERT_EQ(ui.shown.size(), 1);
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("'' bir tam sayı değil"));
    EXPECT_EQ(ui.shown[0].icon, OperatorInterface::Icon::Error);
    EXPECT_EQ(main().BitBtn4->text(), QStringLiteral("BAGLAN"));
    expectCommandsEnabled(false);
}

// Traced from `office()`: clock 2012-03-07T09:05:00 is shown as "Tarih = 07/03/2012", then a
// carriage return, then "Saat = 09:05". At the message, the button is disabled and the busy depth
// is above zero. Afterwards, both are back.
TEST_F(AdministrationHandlers, ClockButtonsRunDisabledUnderTheHourglass) {
    SimulatorFixture& sim = startSimulator(office());
    registerAndSelect("Ana Giriş", sim);
    main().BitBtn4->click();
    watch(main().BitBtn7);
    main().BitBtn7->click();
    EXPECT_EQ(ui.texts(), QStringList{"Tarih = 07/03/2012\rSaat = 09:05"});
    EXPECT_EQ(enabledAtMessage, QList<bool>{false});
    EXPECT_EQ(busyAtMessage, QList<bool>{true});
    EXPECT_TRUE(main().BitBtn7->isEnabled());
    EXPECT_EQ(ui.busyDepth, 0);

    ui.shown.clear();
    watch(main().BitBtn6);
    main().BitBtn6->click();
    EXPECT_EQ(ui.texts(), QStringList{"cihaz tarih saati ayarlandı.."});
    EXPECT_EQ(enabledAtMessage, QList<bool>{false});
    EXPECT_TRUE(main().BitBtn6->isEnabled());
    // The set button writes a new clock to the simulator, so its clock no longer starts with 2012.
    EXPECT_FALSE(sim.state()["clock"].toString().startsWith("2012"));
}

// After removal, the simulator keeps 1 of the 5 entries of `office()`, and ENROLLINFO is expected
// to hold 5 rows. Both the pressed button and the connect button come back enabled.
TEST_F(AdministrationHandlers, AdminSilRemovesTheAdministratorsOfTheConnectedTerminal) {
    SimulatorFixture& sim = startSimulator(office());
    registerAndSelect("Ana Giriş", sim);
    main().BitBtn4->click();
    watch(main().BitBtn8);
    main().BitBtn8->click();
    EXPECT_EQ(ui.texts(), QStringList{"Tüm Yöneticiler İptal Edildi...."});
    EXPECT_EQ(enabledAtMessage, QList<bool>{false});
    EXPECT_TRUE(main().BitBtn8->isEnabled());
    EXPECT_TRUE(main().BitBtn4->isEnabled());
    EXPECT_EQ(ui.busyDepth, 0);
    EXPECT_EQ(sim.state()["users"].toArray().size(), 1);
    QSqlQuery q = execSql(program->frmDM.ADOConnection1(), "select count(*) from ENROLLINFO");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 5);
}

TEST_F(AdministrationHandlers, AdminSilErrorIsReportedAndTheButtonComesBack) {
    SimulatorFixture& sim = startSimulator(office());
    registerAndSelect("Ana Giriş", sim);
    main().BitBtn4->click();
    // Dropping the table makes the command fail at its database step.
    execSql(program->frmDM.ADOConnection1(), "drop table ENROLLINFO");
    main().BitBtn8->click();
    ASSERT_EQ(ui.shown.size(), 1);
    EXPECT_TRUE(ui.shown[0].text.contains("ENROLLINFO")) << ui.shown[0].text.toStdString();
    EXPECT_EQ(ui.shown[0].icon, OperatorInterface::Icon::Error);
    EXPECT_TRUE(main().BitBtn8->isEnabled());
    EXPECT_EQ(ui.busyDepth, 0);
    EXPECT_TRUE(sim.logLines().filter("SetTerminalEnabled").isEmpty())
        << "the table is emptied before the terminal is disabled";
    EXPECT_EQ(sim.state()["users"].toArray().size(), 5);
}

// Two simulators on the same state: the first row is connected, then the second row becomes the
// current one without connecting. The answer No leaves the connected unit with all five entries,
// and Yes empties it. The selected unit keeps its entries and logs no exchange at all.
TEST_F(AdministrationHandlers, WipeErasesTheConnectedTerminalNotTheSelectedRow) {
    SimulatorFixture& connected = startSimulator(office());
    SimulatorFixture& selected = startSimulator(office());
    registerAndSelect("Bağlı", connected);
    main().BitBtn4->click();
    registerAndSelect("Seçili", selected);

    ui.answers = {Button::No};
    main().mnuParmakiziSil->trigger();
    EXPECT_EQ(ui.texts(),
              QStringList{"Seçili Terminaldeki Tüm Parmakizlerini Silmek İstiyor musunuz...?"});
    EXPECT_EQ(connected.state()["users"].toArray().size(), 5);

    ui.answers = {Button::Yes};
    main().mnuParmakiziSil->trigger();
    EXPECT_EQ(ui.texts().last(), QStringLiteral("tamamlandı"));
    EXPECT_TRUE(connected.state()["users"].toArray().isEmpty());
    EXPECT_EQ(selected.state()["users"].toArray().size(), 5);
    EXPECT_TRUE(selected.logLines().isEmpty());
}

// A row with machine number 9 behind the same simulator fails to connect, yet the session takes 9
// as its machine number. The wipe that follows shows only its question and removes nothing.
TEST_F(AdministrationHandlers, WipeAfterAFailedConnectEndsAtTheDisable) {
    SimulatorFixture& sim = startSimulator(office());
    registerAndSelect("Doğru", sim, 1);
    main().BitBtn4->click();
    main().BitBtn4->click();
    registerAndSelect("Yanlış Numara", sim, 9);
    main().BitBtn4->click();
    ASSERT_TRUE(ui.texts().last().startsWith(QStringLiteral("Hata..Bağlantı Kurulamadı....\n")));
    EXPECT_EQ(main().session.machineNumber(), 9);

    ui.shown.clear();
    ui.answers = {Button::Yes};
    main().mnuParmakiziSil->trigger();
    EXPECT_EQ(ui.shown.size(), 1) << "the question only";
    EXPECT_EQ(sim.state()["users"].toArray().size(), 5);
}

// The window's one control serves the rows in turn: after a TCP terminal, the wipe on a "usb"
// row erases the USB terminal, never the TCP one (both are machine number 1).
TEST_F(AdministrationHandlers, WipeOnAUsbRowAfterATcpTerminalErasesTheUsbTerminal) {
    SimulatorFixture& network = startSimulator(office());
    // The second simulator is serial and exported as a USB device, so both units answer as machine
    // number 1.
    SimulatorFixture& usb = startSimulator(office(), {.serial = true});
    usb.exportUsbDevice();
    registerAndSelect("Ağ", network);
    main().BitBtn4->click();
    ASSERT_EQ(main().BitBtn4->text(), QStringLiteral("BAGLANTI_KES"));
    main().BitBtn4->click();
    // The USB row is inserted directly through SQL, with Tip 'usb', TerminalNo 1 and the port and
    // baud values shown, and then selected by name.
    execSql(program->frmDM.ADOConnection1(),
            "insert into Terminal (Terminal, TerminalNo, Tip, ComPort, ComBaud) "
            "values ('USB', 1, 'usb', '0', '19200')");
    select("USB");
    main().BitBtn4->click();
    ASSERT_EQ(main().BitBtn4->text(), QStringLiteral("BAGLANTI_KES"))
        << ui.texts().join('|').toStdString();
    // The connection is checked to be USB before the wipe, so emptying `usb` below cannot come
    // from the TCP link.
    EXPECT_TRUE(main().FP_CLOCK1->IsUSB());

    ui.answers = {Button::Yes};
    main().mnuParmakiziSil->trigger();
    EXPECT_EQ(ui.texts().last(), QStringLiteral("tamamlandı"));
    EXPECT_TRUE(usb.state()["users"].toArray().isEmpty());
    EXPECT_EQ(network.state()["users"].toArray().size(), 5);
    EXPECT_TRUE(network.logLines().filter("ClearEnrollStore").isEmpty());
}
