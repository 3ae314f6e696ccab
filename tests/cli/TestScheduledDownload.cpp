/*
 * Tests download --all, with an optional --wait in seconds, against other holders of the same data
 * folder. These are a SQLite write held on Data.mdb, a DataFolderLock like the one a download by
 * hand takes, a TFP_CLOCK session that makes the simulated terminal refuse other clients, and a
 * TerminalHold row for a terminal held by the window. Each test sets up terminals on simulators,
 * starts the competing holder, runs the command, and then checks its output lines, its status, the
 * records in veri.txt and the simulator's read flags. A final test checks that files made in a
 * setgid shared folder are group-writable.
 */
#include "AttendanceCli.h"

#include "app/TerminalHold.h"
#include "app/transfer/DataFolderLock.h"
#include "support/SqliteWriteHolder.h"
#include "support/UmaskGuard.h"
#include "terminal/TFP_CLOCK.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QSqlDatabase>
#include <QSysInfo>
#include <QThread>

#include <optional>

#include <sys/stat.h>

using namespace selvenor;

namespace {

mode_t modeOf(const QString& path) {
    struct stat s {};
    // If stat fails, the failure is reported and the zero-initialised mode is returned, so the
    // permission checks that follow fail too.
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &s), 0) << path.toStdString();
    return s.st_mode;
}

} // namespace

// What the scheduled download (the service's `download --all --wait N`) meets in the site's
// data folder: the window and downloads by hand at work in the same folder.
using ScheduledDownload = AttendanceCli;

TEST_F(ScheduledDownload, WaitsForAnotherProgramsWriteToDataMdb) {
    SimulatorFixture& sim = terminal("Kapı", 30);
    // Longer than the SQLite driver's own five seconds.
    SqliteWriteHolder holder(temp.file("Data.mdb"), 7000, true);
    // The write lock must already be held before the command starts, or the test proves nothing.
    ASSERT_TRUE(holder.holds());
    const Result r = run({"download", "--all"});
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(r.out,
              "Kapı: 30 kayıt yazıldı\n"
              "Özet: 1 terminal; 1 tamam, 0 başarısız, 0 pencerede açık; yazılan kayıt: 30\n");
    // The holder's own write went through as well, so both writers finished.
    EXPECT_TRUE(holder.committed());
    EXPECT_EQ(lines("veri.txt"), expectedTransferLines(1, 30));
    // A value of 30 means all 30 records were marked read on the terminal.
    EXPECT_EQ(readFlags(sim), 30);
}

TEST_F(ScheduledDownload, WaitsAsLongAsItsWaitForADownloadByHand) {
    SimulatorFixture& sim = terminal("Kapı", 30);
    // The lock is kept in an optional so that reset() can release it partway through the test.
    std::optional<DataFolderLock> byHand;
    byHand.emplace(DataFolder(temp.path()));
    QProcess scheduled;
    start(scheduled, {"download", "--all", "--wait", "120"});
    // Past the five seconds a download waits by default; then the download by hand ends.
    QThread::sleep(6);
    // Releasing the lock lets the waiting command go ahead; with --wait 120 it has not given up
    // after 6 s.
    byHand.reset();
    const Result r = finish(scheduled);
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(r.out,
              "Kapı: 30 kayıt yazıldı\n"
              "Özet: 1 terminal; 1 tamam, 0 başarısız, 0 pencerede açık; yazılan kayıt: 30\n");
    EXPECT_EQ(lines("veri.txt"), expectedTransferLines(1, 30));
    EXPECT_EQ(readFlags(sim), 30);
}

// The window connected to a terminal: the terminal refuses every other client (ERR_MULTIUSER)
// until the window's session ends.
class WindowSession {
public:
    explicit WindowSession(const SimulatorFixture& sim) {
        QString host = sim.host();
        m_clock.ConfigureNetwork(host, sim.port(), 0);
        // m_open keeps the result of OpenConnection, and the tests assert on it before relying on
        // the session.
        m_open = m_clock.OpenConnection(1);
    }
    bool isOpen() const { return m_open; }
    void end() { m_clock.CloseConnection(); }

private:
    TFP_CLOCK m_clock;
    bool m_open = false;
};

// How often the terminal refused a client because another one held it.
int refusedConnections(const SimulatorFixture& sim) {
    // Counts the simulator's log lines that report a refusal.
    return int(sim.logLines().filter("another client holds the terminal").size());
}

TEST_F(ScheduledDownload, TriesATerminalHeldByTheWindowAgainWithinItsWait) {
    SimulatorFixture& sim = terminal("Kapı", 30);
    WindowSession window(sim);
    ASSERT_TRUE(window.isOpen());
    QProcess scheduled;
    start(scheduled, {"download", "--all", "--wait", "120"});
    // Releases the window only after the simulator has refused the scheduled command at least
    // once, or after the command has ended; the EXPECT_GE below checks that a refusal happened.
    while (refusedConnections(sim) == 0 && scheduled.state() != QProcess::NotRunning)
        QThread::msleep(50);
    window.end();
    const Result r = finish(scheduled);
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(r.out,
              "Kapı: 30 kayıt yazıldı\n"
              "Özet: 1 terminal; 1 tamam, 0 başarısız, 0 pencerede açık; yazılan kayıt: 30\n");
    EXPECT_GE(refusedConnections(sim), 1);
    EXPECT_EQ(lines("veri.txt"), expectedTransferLines(1, 30));
    EXPECT_EQ(readFlags(sim), 30);
}

// The window connected (BAGLAN) records which terminal it holds: a run passes that terminal over
// at once, says so, is not failed for it, and takes it at the next run. A hold whose window is
// gone holds nothing.
TEST_F(ScheduledDownload, PassesOverATerminalTheWindowHoldsAndTakesItAtTheNextRun) {
    SimulatorFixture& held = terminal("Kapı", 3);
    terminal("Depo", 2, 2);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "window");
        db.setDatabaseName(temp.file("Data.mdb"));
        ASSERT_TRUE(db.open());
        WindowSession window(held);
        ASSERT_TRUE(window.isOpen());
        TerminalHold hold(db);
        // Marks terminal id 1, the first one added (Kapı), as held by this process.
        hold.take(1);
        const Result r = run({"download", "--all", "--wait", "30"});
        EXPECT_EQ(r.status, 0) << r.out.toStdString();
        const QStringList out = r.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(out.size(), 3) << r.out.toStdString();
        EXPECT_EQ(out[0], "Depo: 2 kayıt yazıldı");
        // The line names this test's own process id, because the hold was taken in this process.
        EXPECT_TRUE(out[1].startsWith(QStringLiteral("Kapı: pencerede açık (işlem %1, ")
                                          .arg(QCoreApplication::applicationPid())))
            << out[1].toStdString();
        EXPECT_TRUE(out[1].endsWith(" bağlandı): atlandı, sonraki aktarımda alınır"))
            << out[1].toStdString();
        EXPECT_EQ(out[2],
                  "Özet: 2 terminal; 1 tamam, 0 başarısız, 1 pencerede açık; yazılan kayıt: 2");
        // No refusals were logged: the held terminal was passed over without any connection
        // attempt.
        EXPECT_EQ(refusedConnections(held), 0) << "not even tried";
        const Result status = run({"status", "--tsv"});
        EXPECT_EQ(status.status, 0) << "held is no failure";
        EXPECT_TRUE(status.out.contains("Kapı\t")) << status.out.toStdString();
        // Exactly one line of the status table is marked as held.
        EXPECT_EQ(status.out.split('\n').filter("\tpencerede açık\t").size(), 1)
            << status.out.toStdString();
        window.end();
    }
    // Called after db has left its scope, so the connection is no longer in use.
    QSqlDatabase::removeDatabase("window");
    // The window was killed: its row stays, but its process is gone.
    QProcess gone;
    gone.start("sleep", {"0.1"});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    // Inserts a hold row for this host and the ended process's id on terminal 1, in the way a
    // killed window would leave one.
    query(QStringLiteral("insert into TerminalHold values ('%1', %2, 1, 1, '2012-03-05T08:00:00Z')")
              .arg(QSysInfo::machineHostName())
              .arg(pid));
    const Result next = run({"download", "--all"});
    EXPECT_EQ(next.status, 0) << next.out.toStdString();
    EXPECT_TRUE(next.out.contains("Kapı: 3 kayıt yazıldı\n")) << next.out.toStdString();
    EXPECT_EQ(readFlags(held), 3);
}

TEST_F(ScheduledDownload, ATerminalStillHeldWhenTheWaitRunsOutFailsTheRun) {
    SimulatorFixture& held = terminal("Kapı", 3);
    terminal("Depo", 2, 2);
    WindowSession window(held);
    ASSERT_TRUE(window.isOpen());
    // With --wait 0 there is no retry: the held terminal fails at once with ERR_MULTIUSER, while
    // Depo is still written.
    const Result r = run({"download", "--all", "--wait", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "Depo: 2 kayıt yazıldı\n"
              "Kapı: HATA bağlanılamadı: Terminal şu an başka bir istemciyle çalışıyor (örneğin "
              "zamanlanmış aktarım); biraz sonra yeniden deneyin (ERR_MULTIUSER)\n"
              "Özet: 2 terminal; 1 tamam, 1 başarısız, 0 pencerede açık; yazılan kayıt: 2\n");
    EXPECT_EQ(readFlags(held), 0);
    // veri.txt holds only Depo's 2 records.
    EXPECT_EQ(lines("veri.txt"), expectedTransferLines(1, 2, 2));
}

TEST_F(ScheduledDownload, AWaitThatRunsOutFailsLoudlyAndTouchesNothing) {
    SimulatorFixture& sim = terminal("Kapı", 3);
    terminal("Depo", 2, 2);
    // The lock is held for the whole test, so a wait of 1 s runs out.
    const DataFolderLock byHand{DataFolder(temp.path())};
    const Result r = run({"download", "--all", "--wait", "1"});
    EXPECT_EQ(r.status, 1);
    // Both terminals fail with the message about another transfer writing.
    EXPECT_EQ(r.out.count("başka bir aktarım yazıyor"), 2) << r.out.toStdString();
    EXPECT_TRUE(r.out.startsWith("Depo: HATA")) << r.out.toStdString();
    EXPECT_EQ(readFlags(sim), 0);
    // Nothing was read off the terminal and nothing was written to veri.txt.
    EXPECT_TRUE(bytes("veri.txt").isEmpty());
}

TEST_F(ScheduledDownload, ABadWaitIsAUsageErrorBeforeAnyTerminal) {
    SimulatorFixture& sim = terminal("Kapı", 3);
    // Rejected values: not a number, below 0, above 86400 (one day), and not a whole number.
    for (const char* wait : {"x", "-1", "86401", "1.5"}) {
        SCOPED_TRACE(wait);
        const Result r = run({"download", "--all", "--wait", wait});
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(r.err.contains("--wait 0 ile 86400 arasında")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("Kullanım: selvenor-cli [--data-dir KLASÖR] download"));
    }
    const Result missing = run({"download", "--all", "--wait"});
    EXPECT_NE(missing.status, 0);
    EXPECT_TRUE(missing.err.contains("--wait bir değer ister")) << missing.err.toStdString();
    EXPECT_EQ(readFlags(sim), 0);
    EXPECT_TRUE(bytes("veri.txt").isEmpty());
}

TEST_F(ScheduledDownload, FilesMadeInASharedFolderStayWritableForItsGroup) {
    // With umask 022, group write would be dropped unless the program sets it on the files it
    // makes.
    const UmaskGuard operatorsUmask(022);
    // The stores too are made in the shared folder, as the package's set-up makes them.
    for (const char* name : {"Data.mdb", "Log.mdb", "Settings.ini"})
        ASSERT_TRUE(QFile::remove(temp.file(name)));
    // Mode 02775 means setgid and group-writable, which makes this a shared folder.
    ASSERT_EQ(::chmod(QFile::encodeName(temp.path()).constData(), 02775), 0);
    ASSERT_EQ(run({"init"}).status, 0);
    terminal("Kapı", 5);
    const Result r = run({"download", "--all", "--second-file"});
    ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    QStringList made;
    // Walks every entry, including hidden ones and those in subfolders.
    for (QDirIterator it(temp.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        made << path.mid(temp.path().size() + 1);
        EXPECT_TRUE(modeOf(path) & S_IWGRP) << path.toStdString();
    }
    for (const char* name : {"Settings.ini", "veri.txt", "veri2.txt", "aktarim.journal"})
        EXPECT_TRUE(made.contains(name)) << name;
    EXPECT_TRUE(made.contains(backupName())) << made.join(' ').toStdString();
    // The same commands in an ordinary folder keep what they make for its owner alone.
    ASSERT_EQ(::chmod(QFile::encodeName(temp.path()).constData(), 0755), 0);
    QFile::remove(temp.file("veri2.txt"));
    ASSERT_EQ(run({"download", "--all", "--second-file"}).status, 0);
    // The file is 0600, owner only, even though umask 022 alone would allow 0644.
    EXPECT_EQ(modeOf(temp.file("veri2.txt")) & 0777, mode_t(0600));
}
