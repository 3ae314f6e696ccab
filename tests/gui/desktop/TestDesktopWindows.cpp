#include "DesktopSession.h"
#include "Scenario.h"

#include "app/Program.h"
#include "app/Tfrmgiris.h"
#include "data/Sql.h"
#include "data/StoreSchema.h"
#include "enrol/TfrmEnrol.h"
#include "gui/QtOperator.h"

#include "app/transfer/AttendanceRig.h"
#include "common/ScopeGuard.h"
#include "support/SimulatorFixture.h"
#include "support/TempFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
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

namespace {

// Runs selvenor-cli on `folder` to its end.
QString cli(const QString& folder, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess p;
    p.start(QStringLiteral(SELVENOR_CLI), QStringList{"--data-dir", folder} + arguments);
    p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Runs xdotool with `arguments`, at most 30 s; its output.
QString xdo(const QStringList& arguments) {
    QProcess p;
    p.start(xdotool(), arguments);
    EXPECT_TRUE(p.waitForFinished(30000)) << arguments.join(' ').toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Holds (running the test's events) until `done`, at most a minute.
bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 60000)
        QTest::qWait(100);
    return done();
}

// The terminals a window holds (BAGLAN), as Data.mdb records them.
int heldTerminals(const QString& folder) {
    int held = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "hold");
        db.setDatabaseName(QDir(folder).filePath("Data.mdb"));
        QSqlQuery count(db);
        if (db.open() && count.exec("select count(*) from TerminalHold") && count.next())
            held = count.value(0).toInt();
    }
    QSqlDatabase::removeDatabase("hold");
    return held;
}

int acknowledgedRecords(const SimulatorFixture& sim) {
    int n = 0;
    for (const QJsonValue& r : sim.state()["logs"].toArray())
        n += r["read"].toBool() ? 1 : 0;
    return n;
}

} // namespace

// The window program itself, its "Verileri Aktar" clicked on its window, beside a scheduled
// `selvenor-cli download --all` on the same folder and terminals: the schedule passes over the
// terminal the window holds, writes the others' batches between the window's and ends while the
// window's download still runs; every record stands once, each batch whole.
TEST_F(DesktopWindows, TheWindowProgramAndAScheduledRunWriteBetweenEachOther) {
    // Each of the window's 20 batches is acknowledged by a request of its own, 0.4 s late.
    constexpr int kWindowRecords = 1000;
    constexpr int kBatch = 50;
    // Batches closed by their count only; both programs inherit it.
    const ScopedEnvironment batch("SELVENOR_ATTENDANCE_BATCH", QByteArray::number(kBatch));
    const ScopedEnvironment batchTime("SELVENOR_ATTENDANCE_BATCH_MS", "600000");
    const QString data = temp.file("site");
    QDir().mkpath(data);
    cli(data, {"init"});
    QJsonObject slow = SimulatorFixture::state({{"logs", recordsUpTo(kWindowRecords)}});
    slow.insert("faults", QJsonObject{{"delayMs", 400}});
    SimulatorFixture gate(slow);
    SimulatorFixture store(SimulatorFixture::state({{"logs", recordsUpTo(205)}, {"machine", 2}}));
    SimulatorFixture yard(SimulatorFixture::state({{"logs", recordsUpTo(133)}, {"machine", 3}}));
    const std::pair<QString, const SimulatorFixture*> entries[] = {
        {"Ana Giriş", &gate}, {"Depo", &store}, {"Yemekhane", &yard}};
    for (int i = 0; i < 3; ++i)
        cli(data,
            {"add-terminal", entries[i].first, "--number", QString::number(i + 1), "--tcp",
             QStringLiteral("127.0.0.1:%1").arg(entries[i].second->port()), "--password"},
            "0\n");
    const auto veri = [&] {
        QFile f(QDir(data).filePath("veri.txt"));
        return f.open(QIODevice::ReadOnly)
                   ? QString::fromLatin1(f.readAll()).split("\r\n", Qt::SkipEmptyParts)
                   : QStringList();
    };

    QProcess window; // its first row, "Ana Giriş", is the current one
    window.start(QStringLiteral(SELVENOR_WINDOW), {"--data-dir", data});
    const ScopeGuard closeWindow([&] {
        window.kill();
        window.waitForFinished();
    });
    const QString id = xdo({"search", "--sync", "--onlyvisible", "--name", "M540"});
    ASSERT_FALSE(id.isEmpty()) << "the window did not open";
    // BAGLAN and "Verileri Aktar" stand at (400, 8) and (610, 8), 200 x 50.
    xdo({"mousemove", "--window", id, "500", "33", "click", "1"});
    ASSERT_TRUE(waitUntil([&] { return heldTerminals(data) == 1; })) << "BAGLAN did not connect";

    QProcess scheduled;
    xdo({"mousemove", "--window", id, "710", "33", "click", "1"});
    // Once the window has written a batch, the schedule starts.
    ASSERT_TRUE(waitUntil([&] { return !linesOfMachine(veri(), 1).isEmpty(); }))
        << "Verileri Aktar wrote nothing";
    scheduled.start(QStringLiteral(SELVENOR_CLI), {"--data-dir", data, "download", "--all"});
    ASSERT_TRUE(scheduled.waitForFinished(60000));
    const int windowLinesAtTheSchedulesEnd = linesOfMachine(veri(), 1).size();
    ASSERT_TRUE(waitUntil([&] { return acknowledgedRecords(gate) == kWindowRecords; }))
        << "the window's download did not end";

    const QString out = QString::fromUtf8(scheduled.readAllStandardOutput());
    EXPECT_EQ(scheduled.exitCode(), 0)
        << out.toStdString() << scheduled.readAllStandardError().toStdString();
    EXPECT_TRUE(out.startsWith("Ana Giriş: pencerede açık")) << out.toStdString();
    EXPECT_TRUE(out.endsWith("Depo: 205 kayıt yazıldı\nYemekhane: 133 kayıt yazıldı\n"
                             "Özet: 3 terminal; 2 tamam, 0 başarısız, 1 pencerede açık; yazılan "
                             "kayıt: 338\n"))
        << out.toStdString();
    EXPECT_LT(windowLinesAtTheSchedulesEnd, kWindowRecords)
        << "the schedule waited for the window's whole download";

    const QStringList written = veri();
    const std::pair<int, QStringList> expected[] = {
        {1, expectedTransferLines(1, kWindowRecords, 1)},
        {2, expectedTransferLines(1, 205, 2)},
        {3, expectedTransferLines(1, 133, 3)}};
    for (const auto& [machine, theirs] : expected)
        EXPECT_EQ(linesOfMachine(written, machine), theirs) << "every record once, in order";
    EXPECT_EQ(written.size(), kWindowRecords + 205 + 133);
    QFile backup(QDir(data).filePath(
        QStringLiteral("yedek_Q720/%1.txt").arg(QDate::currentDate().toString("MMyyyy"))));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(backup.readAll()).split("\r\n", Qt::SkipEmptyParts), written);
    EXPECT_GT(expectWholeBatchRuns(written, kBatch, 1), 1) << "the schedule wrote in between";
    EXPECT_EQ(acknowledgedRecords(store), 205);
    EXPECT_EQ(acknowledgedRecords(yard), 133);
}
