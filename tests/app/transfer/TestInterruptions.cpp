/*
 * Breaks downloads off in different ways: a dropped link, a refused acknowledgement or chunk, a
 * file-size limit, a full disk, a read-only folder, and veri.txt emptied or taken away mid-run. It
 * checks what stands in the files and on the terminal. The rig's simulator takes a "faults"
 * object. Most cases then restart it without faults and run one more download. After that download
 * each record must appear once, in order, and be acknowledged.
 */
#include "AttendanceRig.h"

#include "common/Errors.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace selvenor;

namespace {

const QString kVeri = QStringLiteral("veri.txt");
const QString kBackup = QStringLiteral("yedek_Q720/032012.txt");

// Records 1 to `records` on the terminal, with the given fault description.
QJsonObject stateWithFaults(int records, const QJsonObject& faults) {
    return SimulatorFixture::state({{"logs", recordsUpTo(records)}, {"faults", faults}});
}

// After the interruption and one fresh download: every record once, in order, in both files,
// and every record acknowledged.
void expectEveryRecordOnce(AttendanceRig& rig, int records, const QStringList& before = {}) {
    // Clears the shown boxes so that only the recovery run's messages remain.
    rig.restartWithoutFaults();
    rig.ui.shown.clear();
    rig.transfer();
    // veri.txt keeps whatever it held before, followed by each record once. The backup, empty at
    // the start in these tests, holds the records alone.
    EXPECT_EQ(rig.lines(kVeri), before + expectedTransferLines(1, records));
    EXPECT_EQ(rig.lines(kBackup), expectedTransferLines(1, records));
    // Every record is acknowledged after recovery, none left owed.
    EXPECT_EQ(rig.readFlagCount(), records);
}

bool run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    // True only when the program finishes within ten seconds, exits normally and returns 0.
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A file-size limit for this process (what `ulimit -f` sets), lifted again at the end.
class FileSizeLimit {
public:
    // Only the soft limit changes; the hard limit stays, so the destructor can put the old soft
    // limit back.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old{};
};

} // namespace

TEST(Interruption, LinkDroppedInTheMiddleOfTheRecords) {
    ScopedEnvironment batch("SELVENOR_ATTENDANCE_BATCH", "100");
    // The link drops after 20 frames, which falls partway through the 3000 records.
    AttendanceRig rig(stateWithFaults(3000, {{"dropAfterFrames", 20}}));
    const DownloadOutcome outcome = rig.transfer();
    EXPECT_TRUE(outcome.failed());
    EXPECT_GT(outcome.records, 0);
    EXPECT_LT(outcome.records, 3000);
    // One message: what stopped it, and how many records stand in the files; never the
    // closing message of a whole transfer.
    ASSERT_EQ(rig.ui.texts().size(), 1);
    // The message must start with the interruption text and end with the count of records written.
    EXPECT_TRUE(rig.ui.texts().first().startsWith("Aktarım yarıda kesildi ("));
    EXPECT_TRUE(rig.ui.texts().first().endsWith(
        QStringLiteral("ERR_READ_FAIL). %1 kayıt dosyaya yazıldı.").arg(outcome.records)))
        << rig.ui.texts().first().toStdString();
    // veri.txt holds exactly as many records as the outcome reports, not one more.
    EXPECT_EQ(rig.lines(kVeri), expectedTransferLines(1, outcome.records));
    expectEveryRecordOnce(rig, 3000);
}

TEST(Interruption, TerminalRefusingALaterAcknowledgement) {
    ScopedEnvironment batch("SELVENOR_ATTENDANCE_BATCH", "50");
    QJsonObject faults{{"fail", QJsonArray{QJsonObject{
                                    {"op", "AcknowledgeLogRecords"}, {"code", 5}, {"when", 3}}}}};
    AttendanceRig rig(stateWithFaults(400, faults));
    const DownloadOutcome outcome = rig.transfer();
    EXPECT_EQ(outcome.status, DownloadOutcome::AcknowledgeFailed);
    // Batches of 50 with the third acknowledgement refused: three batches are written (150) and
    // two are acknowledged (100).
    EXPECT_EQ(outcome.records, 150) << "the third batch is written but not acknowledged";
    EXPECT_EQ(rig.readFlagCount(), 100);
    EXPECT_EQ(rig.lines(kVeri), expectedTransferLines(1, 150));
    expectEveryRecordOnce(rig, 400);
}

TEST(Interruption, TerminalRefusingALaterChunk) {
    QJsonObject faults{
        {"fail", QJsonArray{QJsonObject{{"op", "NextLogRecord"}, {"code", 3}, {"when", 2}}}}};
    AttendanceRig rig(stateWithFaults(2500, faults));
    const DownloadOutcome outcome = rig.transfer();
    EXPECT_EQ(outcome.status, DownloadOutcome::WalkFailed);
    // The second NextLogRecord call fails, so only the first chunk, 1024 records, is written and
    // acknowledged.
    EXPECT_EQ(outcome.records, 1024);
    EXPECT_EQ(rig.readFlagCount(), 1024);
    expectEveryRecordOnce(rig, 2500);
}

TEST(Interruption, FileSizeLimitReachedInTheMiddleOfABatch) {
    ScopedEnvironment batch("SELVENOR_ATTENDANCE_BATCH", "10");
    AttendanceRig rig(SimulatorFixture::state({{"logs", recordsUpTo(50)}}));
    // veri.txt has years of lines already; the limit lets two batches and half a line more in.
    const qint64 lineSize = expectedTransferLines(1, 1).first().size() + 2;
    const qint64 limit = 256 * 1024;
    // old + CRLF = limit - 20 * lineSize - lineSize / 2, so with batches of 10 exactly two batches
    // fit and the third stops halfway through a line.
    const QByteArray old((limit - 20 * lineSize - lineSize / 2) - 2, 'x');
    rig.write(kVeri, old + "\r\n");
    {
        FileSizeLimit fsize(limit);
        EXPECT_THROW(rig.transfer(), FileError);
    }
    // Only batches that are whole in every file are acknowledged.
    EXPECT_EQ(rig.readFlagCount(), 20) << "the two batches that stand in every file";
    // The write ran right up to the limit, half line included.
    EXPECT_EQ(rig.bytes(kVeri).size(), limit);
    // The recovery must leave the old line, then records 1 to 50, with no half line left between
    // them.
    expectEveryRecordOnce(rig, 50, {QString::fromLatin1(old)});
}

TEST(Interruption, FullDiskOnASmallTmpfs) {
    TempFolder mountPoint;
    // Mounting needs privileges; without them the test is skipped, not failed.
    if (!run("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mountPoint.path()}))
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        QString path;
        // The destructor unmounts even when an ASSERT returns early.
        ~Unmount() { run("umount", {path}); }
    } unmount{mountPoint.path()};
    ScopedEnvironment batch("SELVENOR_ATTENDANCE_BATCH", "200");
    AttendanceRig rig(SimulatorFixture::state({{"logs", recordsUpTo(3000)}}));
    // The data folder is moved onto the 64k tmpfs, so 3000 records run out of space partway.
    rig.folder = mountPoint.path();
    EXPECT_THROW(rig.transfer(), FileError);
    const int acknowledged = rig.readFlagCount();
    EXPECT_GT(acknowledged, 0);
    EXPECT_LT(acknowledged, 3000);
    // Enlarges the tmpfs so that the recovery run fits.
    ASSERT_TRUE(run("mount", {"-o", "remount,size=4m", rig.folder}));
    expectEveryRecordOnce(rig, 3000);
}

TEST(Interruption, ReadOnlyDataFolder) {
    AttendanceRig rig(SimulatorFixture::state({{"logs", recordsUpTo(30)}}));
    rig.write(kVeri, "onceki\r\n");
    // A bind mount onto itself, so that it can then be remounted read-only.
    if (!run("mount", {"--bind", rig.data.path(), rig.data.path()}))
        GTEST_SKIP() << "cannot bind-mount here";
    struct Unmount {
        QString path;
        ~Unmount() { run("umount", {path}); }
    } unmount{rig.data.path()};
    ASSERT_TRUE(run("mount", {"-o", "remount,bind,ro", rig.data.path()}));
    EXPECT_THROW(rig.transfer(), FileError);
    // Nothing could be written, so nothing is acknowledged, and the transfer button is enabled
    // again.
    EXPECT_EQ(rig.readFlagCount(), 0);
    EXPECT_EQ(rig.view.transferEnabled.last(), true);
    // Unmounts before recovery so that the folder is writable again.
    ASSERT_TRUE(run("umount", {rig.data.path()}));
    expectEveryRecordOnce(rig, 30, {"onceki"});
}

namespace {

// Calls `act` once, between two records, as soon as veri.txt holds a line: the attendance
// program at work while a download runs. Events then run before every record (so set
// SELVENOR_ATTENDANCE_BATCH_MS high: batches then close by their number of records only).
void actOnceVeriHasLines(AttendanceRig& rig, std::function<void()> act) {
    // `done` lives in the mutable lambda, so `act` runs only once even though the hook fires
    // before every record.
    rig.ui.onEvents = [&rig, act, done = false]() mutable {
        QThread::msleep(31);
        if (!done && !rig.bytes(kVeri).isEmpty()) {
            done = true;
            act();
        }
    };
}

} // namespace

// The backup has room for 15.5 lines: the first batch of 10 fits, and the second stops halfway
// through its sixth line.
TEST(Interruption, VeriEmptiedDuringTheRunThenAFailureIsRecoveredByTheNextRun) {
    // The importer empties veri.txt in place after the first batch; the second batch then stops
    // in the middle of the backup (file-size limit). The next run must recover, not refuse.
    ScopedEnvironment batch("SELVENOR_ATTENDANCE_BATCH", "10");
    ScopedEnvironment byRecordsOnly("SELVENOR_ATTENDANCE_BATCH_MS", "600000");
    AttendanceRig rig(SimulatorFixture::state({{"logs", recordsUpTo(40)}}));
    const qint64 lineSize = expectedTransferLines(1, 1).first().size() + 2;
    const qint64 limit = 256 * 1024;
    QDir(rig.folder).mkdir("yedek_Q720");
    const QByteArray old(limit - 10 * lineSize - 5 * lineSize - lineSize / 2 - 2, 'x');
    rig.write(kBackup, old + "\r\n");
    QStringList imported;
    // The import takes the complete lines of veri.txt once the first batch stands there.
    actOnceVeriHasLines(rig, [&] { imported = importCompleteLines(rig.file(kVeri)); });
    {
        FileSizeLimit fsize(limit);
        EXPECT_THROW(rig.transfer(), FileError);
    }
    // The hook is removed so the recovery run is not disturbed.
    rig.ui.onEvents = {};
    // The import got exactly the first batch.
    EXPECT_EQ(imported, expectedTransferLines(1, 10));
    rig.restartWithoutFaults();
    const DownloadOutcome next = rig.transfer();
    EXPECT_EQ(next.status, DownloadOutcome::Written);
    // What was imported and what veri.txt holds now together make 1 to 40, with no loss and no
    // repeat.
    EXPECT_EQ(imported + rig.lines(kVeri), expectedTransferLines(1, 40));
    // The cut tail in the backup is gone: old, then each record once.
    EXPECT_EQ(rig.lines(kBackup),
              QStringList{QString::fromLatin1(old)} + expectedTransferLines(1, 40));
    EXPECT_EQ(rig.readFlagCount(), 40);
}

TEST(Interruption, VeriTakenAwayDuringTheRunGetsTheLaterBatchesInANewFile) {
    ScopedEnvironment batch("SELVENOR_ATTENDANCE_BATCH", "10");
    ScopedEnvironment byRecordsOnly("SELVENOR_ATTENDANCE_BATCH_MS", "600000");
    const QString moved = QStringLiteral("aktarildi.txt");
    // Three ways of taking veri.txt away; in each, the first batch ends up in aktarildi.txt.
    const QList<std::pair<const char*, std::function<void(AttendanceRig&)>>> ways{
        {"moved", [&](AttendanceRig& rig) { QFile::rename(rig.file(kVeri), rig.file(moved)); }},
        {"moved and a new empty one made",
         [&](AttendanceRig& rig) {
             QFile::rename(rig.file(kVeri), rig.file(moved));
             rig.write(kVeri, {});
         }},
        {"deleted",
         [&](AttendanceRig& rig) {
             QFile::copy(rig.file(kVeri), rig.file(moved));
             QFile::remove(rig.file(kVeri));
         }},
    };
    for (const auto& [way, takeAway] : ways) {
        SCOPED_TRACE(way);
        // A fresh rig and folder for each way, so the cases do not see each other's files.
        AttendanceRig rig(SimulatorFixture::state({{"logs", recordsUpTo(40)}}));
        actOnceVeriHasLines(rig, [&] { takeAway(rig); });
        EXPECT_EQ(rig.transfer().records, 40);
        EXPECT_EQ(rig.lines(moved), expectedTransferLines(1, 10));
        // The batches written after the file was taken go into a newly made veri.txt.
        EXPECT_EQ(rig.lines(kVeri), expectedTransferLines(11, 40));
        EXPECT_EQ(rig.lines(kBackup), expectedTransferLines(1, 40));
    }
}

TEST(Interruption, AWalkBrokenOffAfterWholeBatchesReportsTheLinesWritten) {
    ScopedEnvironment batch("SELVENOR_ATTENDANCE_BATCH", "1024");
    QJsonObject faults{
        {"fail", QJsonArray{QJsonObject{{"op", "NextLogRecord"}, {"code", 3}, {"when", 3}}}}};
    AttendanceRig rig(stateWithFaults(3000, faults));
    const DownloadOutcome outcome = rig.transfer();
    EXPECT_EQ(outcome.status, DownloadOutcome::WalkFailed);
    // With batches of 1024 and the third chunk refused, two whole chunks (2048) are written,
    // acknowledged and reported.
    EXPECT_EQ(outcome.records, 2048);
    EXPECT_EQ(rig.ui.texts(), QStringList{"Aktarım yarıda kesildi (NextLogRecord: ERR_READ_FAIL). "
                                          "2048 kayıt dosyaya yazıldı."});
    EXPECT_EQ(rig.lines(kVeri), expectedTransferLines(1, 2048));
    EXPECT_EQ(rig.readFlagCount(), 2048);
}
