/*
 * Drives the running program's main window through its buttons to check how terminal commands
 * behave. The cases are the enrolment window taking the main window's place, and a command lock
 * that disables controls that could interfere and restores them when it ends or a command throws.
 * They also cover a connection attempt to a host that never answers, and which other windows stay
 * hidden. The fixture's SetUp prepares the stores and starts the program before each test. Tests
 * that need a terminal use a simulator fixture or an unanswering host, so the outcome depends only
 * on what those doubles answer.
 */
#include "ProgramFixture.h"

#include "support/SimulatorFixture.h"
#include "support/UnansweringHost.h"

#include "common/CommandBoundary.h"
#include "common/Errors.h"
#include "data/Sql.h"
#include "enrol/TfrmEnrol.h"
#include "timezone/TfrmTimeZone.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

using namespace selvenor;

class MainWindowCommands : public ProgramFixture {
protected:
    // The stores are prepared before the program is started on them, so each test begins on a
    // freshly started program.
    void SetUp() override {
        prepareStores();
        start();
    }
};

TEST_F(MainWindowCommands, ParmakiziHidesTheMainWindowWhileTheEnrolmentWindowShowsTheTerminal) {
    SimulatorFixture sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    TerminalRecord terminal;
    terminal.Terminal = QStringLiteral("Ana Giriş");
    terminal.TerminalNo = QStringLiteral("1");
    terminal.Tip = QStringLiteral("ethernet");
    terminal.Ip = sim.host();
    terminal.NetPort = QString::number(sim.port());
    terminal.Sifre = QStringLiteral("0");
    // The test connects through the session rather than the BAGLAN button, so the enrolment button
    // is the only click under test; on failure the message lists what the operator was shown.
    ASSERT_TRUE(main().session.connect(terminal, ui)) << ui.texts().join(" | ").toStdString();
    main().show();
    main().setTerminalCommandsEnabled(true);
    bool mainHidden = false;
    QString label;
    // The script runs while the enrolment window is open. It records whether the main window was
    // hidden at that moment and which terminal name the window shows, then clicks BitBtn3 to
    // leave.
    ModalScript script(program->frmEnrol.get(), [&] {
        mainHidden = !main().isVisible();
        label = program->frmEnrol->Label3->text();
        program->frmEnrol->BitBtn3->click();
    });
    // The checks after this click hold only once the enrolment window has closed, by which time
    // the main window must be visible again.
    main().BitBtn10->click();
    EXPECT_TRUE(script.result.opened);
    EXPECT_TRUE(mainHidden);
    EXPECT_EQ(label, QStringLiteral("Ana Giriş"));
    EXPECT_TRUE(main().isVisible());
    main().hide();
}

TEST_F(MainWindowCommands, ACommandLockDisablesWhatCouldInterfereAndGivesItBack) {
    main().show();
    main().setTerminalCommandsEnabled(true);
    // BitBtn9 is disabled before the lock is taken, so the test can see that releasing the lock
    // restores each control's earlier state rather than enabling everything.
    main().BitBtn9->setEnabled(false);
    {
        // The lock lives for this block only, and its end is what gives the controls back.
        Tfrmgiris::CommandLock lock(main());
        EXPECT_TRUE(main().commandRunning());
        for (QWidget* w : std::initializer_list<QWidget*>{
                 main().BitBtn1, main().BitBtn2, main().BitBtn3, main().BitBtn4, main().BitBtn5,
                 main().BitBtn10, main().BitBtn11, main().Button1, main().PopupMenu1})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        // The option box and the grid stay usable while a command runs.
        EXPECT_TRUE(main().CheckBox1->isEnabled());
        EXPECT_TRUE(main().DBGrid1->isEnabled());
        EXPECT_FALSE(main().close()); // closing waits for the command
        EXPECT_TRUE(main().isVisible());
    }
    EXPECT_FALSE(main().commandRunning());
    EXPECT_TRUE(main().BitBtn5->isEnabled());
    // BitBtn9 stays disabled after release because it was already disabled before the lock.
    EXPECT_FALSE(main().BitBtn9->isEnabled());
    EXPECT_TRUE(main().BitBtn1->isEnabled());
    EXPECT_TRUE(main().close());
}

// BAGLAN on a terminal that does not answer: while the control waits, the window's events run
// (a timer ticks, the window could repaint), and the lock keeps a second command from starting.
TEST_F(MainWindowCommands, ConnectingToASilentTerminalLetsTheWindowLiveButNoSecondCommand) {
    UnansweringHost host;
    addRow(QStringLiteral("Sessiz"), QStringLiteral("ethernet"));
    execSql(program->frmDM.ADOConnection1(),
            "update Terminal set Ip = '127.0.0.1', NetPort = ? where Terminal = 'Sessiz'",
            {int(host.port())});
    main().qrycihaz.open();
    // A 1500 ms timeout keeps the wait short but leaves room for many 50 ms ticks, so at least 5
    // ticks are expected.
    main().FP_CLOCK1->setTimeoutMs(1500);
    // With events running during the command, the timer below can fire while BAGLAN is still
    // waiting.
    ui.runsEvents = true;
    main().show();

    int ticks = 0;
    bool lockedAtEveryTick = true;
    QTimer timer;
    timer.setInterval(50);
    // Each tick checks that the lock still holds and clicks BAGLAN again. A second command
    // starting would show up as a second message.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        lockedAtEveryTick = lockedAtEveryTick && main().commandRunning() &&
                            !main().BitBtn4->isEnabled() && !main().BitBtn1->isEnabled();
        main().BitBtn4->click(); // the operator clicks again: nothing starts
    });
    timer.start();
    // This click returns only after the attempt has failed, so the timer has ticked through the
    // whole wait.
    main().BitBtn4->click();
    timer.stop();

    EXPECT_GE(ticks, 5);
    EXPECT_TRUE(lockedAtEveryTick);
    EXPECT_EQ(ui.texts().size(), 1) << "one connection attempt";
    EXPECT_TRUE(ui.texts().value(0).startsWith(QStringLiteral("Hata..Bağlantı Kurulamadı....\n")));
    EXPECT_EQ(main().BitBtn4->text(), QStringLiteral("BAGLAN"));
    EXPECT_TRUE(main().BitBtn4->isEnabled());
    // After a failed connection, the download button stays off.
    EXPECT_FALSE(main().BitBtn5->isEnabled());
    main().hide();
}

TEST_F(MainWindowCommands, ACommandLockIsReleasedWhenTheCommandFails) {
    main().setTerminalCommandsEnabled(true);
    // The body throws, so runCommand reports failure. The lock is destroyed during unwinding,
    // which is why the buttons come back even though the command failed.
    EXPECT_FALSE(runCommand(ui, [&] {
        Tfrmgiris::CommandLock lock(main());
        throw DatabaseError("bozuk");
    }));
    EXPECT_TRUE(main().BitBtn5->isEnabled());
    EXPECT_TRUE(main().BitBtn4->isEnabled());
    EXPECT_FALSE(main().commandRunning());
}

TEST_F(MainWindowCommands, TheOtherWindowsAreCreatedHiddenAndNothingOpensTheTimeZoneWindow) {
    main().show();
    EXPECT_FALSE(program->frmyeni->isVisible());
    EXPECT_FALSE(program->frmEnrol->isVisible());
    // BitBtn9 is enabled by hand so that its click actually runs; neither it nor SpeedButton1 may
    // open the time zone window.
    main().BitBtn9->setEnabled(true);
    main().BitBtn9->click();
    main().SpeedButton1->click();
    EXPECT_FALSE(program->frmTimeZone->isVisible());
    main().hide();
}

// The window paints its controls; SELVENOR_SCREENSHOT=FILE keeps the picture for a look.
TEST_F(MainWindowCommands, TheWindowPaintsItsGridAndButtons) {
    addRow("Ana Giriş", "ethernet");
    main().show();
    const QImage image = main().grab().toImage();
    // Dividing by the device pixel ratio keeps the 820 by 400 check the same on high-density
    // screens.
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(820, 400));
    const QColor corner = image.pixelColor(2, 2);
    int differing = 0;
    // Every fourth pixel in each direction is compared with the corner pixel. At ratio 1 that is
    // 205 by 100, or 20500 samples, and more than 500 differing samples show that controls were
    // drawn rather than a blank fill.
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            differing += image.pixelColor(x, y) != corner;
    EXPECT_GT(differing, 500);
    // The windows are saved only when the variable is set. The time zone window is shown just for
    // its picture and then hidden again.
    if (const QString file = qEnvironmentVariable("SELVENOR_SCREENSHOT"); !file.isEmpty()) {
        image.save(file);
        program->frmyeni->grab().save(file + ".editor.png");
        program->frmTimeZone->show();
        program->frmTimeZone->grab().save(file + ".timezone.png");
        program->frmTimeZone->hide();
    }
    main().hide();
}
