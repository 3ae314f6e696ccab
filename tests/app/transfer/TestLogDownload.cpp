/*
 * Runs whole downloads through AttendanceRig against a simulated terminal. The new-records
 * transfer writes veri.txt, veri2.txt when asked, and the month's backup under yedek_Q720, then
 * acknowledges each record. The two full-log commands write every record into veri.txt and a
 * backup under yedek_V77 without acknowledging any. AllRecordsInOut then erases the terminal's
 * log. The tests also check the boxes shown and the progress view, the folder lock, and one writer
 * shared by several terminals.
 */
#include "AttendanceRig.h"

#include "app/transfer/AttendanceWriter.h"
#include "app/transfer/DataFolderLock.h"
#include "app/transfer/TerminalIdentity.h"
#include "common/Errors.h"

#include <QDir>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

using namespace selvenor;
using Icon = OperatorInterface::Icon;

namespace {

const QString kVeri = QStringLiteral("veri.txt");
const QString kVeri2 = QStringLiteral("veri2.txt");
const QString kBackup = QStringLiteral("yedek_Q720/032012.txt");
const QString kFullBackup = QStringLiteral("yedek_V77/032012.txt");
const QString kNothing = QStringLiteral("Cihazdan Alınacak Veri Yok...");
const QString kDone = QStringLiteral("Bilgiler Dosyaya Aktarıldı....");

// The machine number the simulated terminal reports.
QJsonObject stateWith(const QJsonArray& logs, int machine = 1) {
    return SimulatorFixture::state({{"logs", logs}, {"machine", machine}});
}

// The verification values whose mode columns the three commands must get right.
const QList<int> kVerifyValues{0, 8, 1, 15, 264, 1025, 1281, 1032, 65536 + 1281, -1, -300};

// Enroll 100 + i gets the i-th verification value, at minute i, so the output order matches the
// list order.
QJsonArray recordsWithVerify() {
    QJsonArray logs;
    for (int i = 0; i < kVerifyValues.size(); ++i)
        logs.append(SimulatorFixture::record(100 + i, kVerifyValues[i], 2012, 3, 5, 8, i));
    return logs;
}

// The last space-separated column, the mode.
QStringList modeColumns(const QStringList& lines) {
    QStringList modes;
    for (const QString& l : lines)
        modes << l.section(QLatin1Char(' '), -1);
    return modes;
}

} // namespace

TEST(Transfer, WritesEveryNewRecordToVeriAndTheMonthsBackupAndAcknowledgesThem) {
    AttendanceRig rig(stateWith(recordsUpTo(40)));
    const DownloadOutcome outcome = rig.transfer();
    EXPECT_EQ(outcome.status, DownloadOutcome::Written);
    EXPECT_EQ(outcome.records, 40);
    EXPECT_EQ(rig.lines(kVeri), expectedTransferLines(1, 40));
    EXPECT_EQ(rig.lines(kBackup), expectedTransferLines(1, 40));
    EXPECT_FALSE(rig.exists(kVeri2));
    EXPECT_EQ(rig.ui.texts(), QStringList{kDone});
    // The closing box is plain.
    EXPECT_TRUE(rig.ui.shown[0].plain);
    EXPECT_EQ(rig.readFlagCount(), 40);
    EXPECT_EQ(rig.view.positions.last(), 40);
    // The bar runs from 0 to the 40 announced records and ends at 40.
    EXPECT_EQ(rig.view.ranges.last(), std::make_pair(0, 40));
    ASSERT_FALSE(rig.view.progressTexts.isEmpty());
    EXPECT_EQ(rig.view.progressTexts.last(), QStringLiteral("40 kayıt yazıldı"));
    // The transfer button is disabled for the run and enabled after it.
    EXPECT_EQ(rig.view.transferEnabled, (QList<bool>{false, true}));
    // Every busy state opened during the run was closed.
    EXPECT_EQ(rig.ui.busyDepth, 0);
    // The terminal is enabled again after the run.
    EXPECT_TRUE(rig.sim->state()["enabled"].toBool(true));
}

TEST(Transfer, ASecondRunFindsNothingNewAndWritesNothing) {
    AttendanceRig rig(stateWith(recordsUpTo(5)));
    rig.transfer();
    rig.ui.shown.clear();
    const DownloadOutcome outcome = rig.transfer();
    EXPECT_EQ(outcome.records, 0);
    // A second run shows only the nothing-to-read box, with the caption and an information icon.
    ASSERT_EQ(rig.ui.shown.size(), 1);
    EXPECT_EQ(rig.ui.shown[0].text, kNothing);
    EXPECT_EQ(rig.ui.shown[0].caption, QStringLiteral("Terminal İşlemleri"));
    EXPECT_EQ(rig.ui.shown[0].icon, Icon::Information);
    EXPECT_EQ(rig.lines(kVeri), expectedTransferLines(1, 5));
}

TEST(Transfer, AppendsToWhatTheFilesHeldAndWritesTheSecondFileWhenAsked) {
    AttendanceRig rig(stateWith(recordsUpTo(3)));
    rig.write(kVeri, "eski satir\r\n");
    // Passing true asks for veri2.txt, which gets only the new lines, not veri.txt's older one.
    rig.transfer(true);
    EXPECT_EQ(rig.lines(kVeri), QStringList{"eski satir"} + expectedTransferLines(1, 3));
    EXPECT_EQ(rig.lines(kVeri2), expectedTransferLines(1, 3));
    EXPECT_EQ(rig.lines(kBackup), expectedTransferLines(1, 3));
}

TEST(Transfer, ModeColumnOfEveryVerificationValue) {
    AttendanceRig rig(stateWith(recordsWithVerify()));
    rig.transfer();
    // Each command maps the verification value to a mode in its own way. 65536 + 1281 gives the
    // same column as 1281. -300 comes out as -44, which is -300 + 256.
    EXPECT_EQ(modeColumns(rig.lines(kVeri)),
              QStringList({"01", "02", "01", "15", "02", "01", "01", "02", "01", "-1", "-44"}));
    // Enroll is padded to five digits and machine to two.
    EXPECT_EQ(rig.lines(kVeri).first(), "00100 05/03/2012 08:00:00 01 01");
}

TEST(FullLog, ModeColumnsOfBothCommands) {
    AttendanceRig rig(stateWith(recordsWithVerify()));
    rig.fullLog(LogDownload::AllRecords);
    EXPECT_EQ(modeColumns(rig.lines(kVeri)),
              QStringList({"00", "08", "01", "15", "08", "01", "01", "08", "01", "-1", "-44"}));
    AttendanceRig second(stateWith(recordsWithVerify()));
    second.fullLog(LogDownload::AllRecordsInOut);
    EXPECT_EQ(modeColumns(second.lines(kVeri)),
              QStringList({"00", "08", "01", "15", "08", "01", "02", "01", "02", "-1", "-44"}));
}

TEST(Transfer, WideEnrollAndMachineNumbersLengthenTheLine) {
    QJsonArray logs{SimulatorFixture::record(123456, 1, 2012, 3, 5, 8, 7)};
    // Machine 123 needs three digits; enroll 123456 is six digits and is written in full.
    AttendanceRig rig(stateWith(logs, 123), 123);
    rig.transfer();
    EXPECT_EQ(rig.lines(kVeri), QStringList{"123456 05/03/2012 08:07:00 123 01"});
    AttendanceRig five(stateWith(logs, 5), 5);
    five.transfer();
    // Machine 5 is still padded to two digits.
    EXPECT_EQ(five.lines(kVeri), QStringList{"123456 05/03/2012 08:07:00 05 01"});
}

TEST(Transfer, EmptyTerminalCreatesTheFilesEmptyAndSaysSo) {
    AttendanceRig rig(stateWith({}));
    const DownloadOutcome outcome = rig.transfer();
    EXPECT_EQ(outcome.status, DownloadOutcome::Written);
    EXPECT_EQ(outcome.records, 0);
    EXPECT_EQ(rig.ui.texts(), QStringList{kNothing});
    EXPECT_TRUE(rig.exists(kVeri));
    // Even with no records, both files are created empty.
    EXPECT_TRUE(rig.exists(kBackup));
    EXPECT_TRUE(rig.bytes(kVeri).isEmpty());
    EXPECT_TRUE(rig.bytes(kBackup).isEmpty());
}

TEST(Transfer, FailingReadLogBufferShowsTheCodeNameThenNothingToRead) {
    QJsonObject state = stateWith(recordsUpTo(3));
    state["faults"] =
        QJsonObject{{"fail", QJsonArray{QJsonObject{{"op", "ReadLogBuffer"}, {"code", 5}}}}};
    AttendanceRig rig(state);
    const DownloadOutcome outcome = rig.transfer();
    EXPECT_EQ(outcome.status, DownloadOutcome::ReadFailed);
    EXPECT_EQ(outcome.resultCode, 5);
    // The code name is shown in a plain box first, then the nothing-to-read box.
    EXPECT_EQ(rig.ui.texts(), QStringList({"ERR_NON_CARRYOUT", kNothing}));
    EXPECT_TRUE(rig.ui.shown[0].plain);
    EXPECT_TRUE(rig.bytes(kVeri).isEmpty());
    EXPECT_EQ(rig.readFlagCount(), 0);
    // The terminal is enabled again even after a failed read.
    EXPECT_TRUE(rig.sim->state()["enabled"].toBool(true)) << "enabled again";
}

TEST(Transfer, AFailureWithOneOfThisSystemsOwnCodesShowsItsSymbol) {
    // ResultCodeName has no name for codes from 10 on; the window shows their symbol, as every
    // window does, never a bare number or an empty box.
    QJsonObject state = stateWith(recordsUpTo(3));
    state["faults"] =
        QJsonObject{{"fail", QJsonArray{QJsonObject{{"op", "ReadLogBuffer"}, {"code", 12}}}}};
    AttendanceRig rig(state);
    EXPECT_EQ(rig.transfer().resultCode, 12);
    // Code 12 is shown by its symbol.
    EXPECT_EQ(rig.ui.texts(), QStringList({"ERR_WRONG_MACHINE", kNothing}));
}

TEST(Transfer, TerminalRefusingToBeDisabledEndsWithoutABoxButSaysSoInTheStatus) {
    QJsonObject state = stateWith(recordsUpTo(3));
    state["faults"] = QJsonObject{{"refuseDisable", true}};
    AttendanceRig rig(state);
    const DownloadOutcome outcome = rig.transfer(true);
    EXPECT_EQ(outcome.status, DownloadOutcome::TerminalNotDisabled);
    // No box is shown; the status line carries the error.
    EXPECT_TRUE(rig.ui.shown.isEmpty());
    ASSERT_FALSE(rig.view.progressTexts.isEmpty());
    EXPECT_EQ(rig.view.progressTexts.last(),
              "HATA terminal kilitlenemedi (SetTerminalEnabled: ERR_NON_CARRYOUT)");
    EXPECT_TRUE(rig.exists(kVeri));
    EXPECT_TRUE(rig.exists(kVeri2));
    // The files are created before the terminal refuses to be disabled.
    EXPECT_TRUE(rig.exists(kBackup));
    EXPECT_EQ(rig.readFlagCount(), 0);
    EXPECT_EQ(rig.view.transferEnabled.last(), true);
}

TEST(Transfer, BackupFileIsNamedByTheComputersDateNotTheRecords) {
    QJsonArray logs{SimulatorFixture::record(7, 1, 2012, 12, 31, 23, 59)};
    AttendanceRig rig(stateWith(logs));
    // The computer's date is 1 January 2013 while the record is from December 2012; the backup is
    // named 012013.
    rig.today = QDate(2013, 1, 1);
    rig.transfer();
    EXPECT_EQ(rig.lines(QStringLiteral("yedek_Q720/012013.txt")),
              QStringList{"00007 31/12/2012 23:59:00 01 01"});
    EXPECT_FALSE(rig.exists(QStringLiteral("yedek_Q720/122012.txt")));
}

TEST(Transfer, ProgressCountsTheRecordsWrittenAgainstTheAnnouncedCount) {
    // With events running after every record the bar shows each batch written: 5, 10, ..., 40
    // of the 40 that ReadLogBuffer announced, the status the same in words.
    AttendanceRig rig(stateWith(recordsUpTo(40)));
    // Slowing each event lets the view record a position after every batch of 5.
    rig.ui.onEvents = [] { QThread::msleep(31); };
    ScopedEnvironment batch("SELVENOR_ATTENDANCE_BATCH", "5");
    rig.transfer();
    EXPECT_TRUE(rig.view.ranges.contains(std::make_pair(0, 40)));
    QList<int> shown = rig.view.positions;
    // The first position is dropped because it is the reset to 0.
    shown.removeFirst(); // the reset to 0 before the walk
    ASSERT_GT(shown.size(), 5);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // Every shown position is a whole number of batches and never goes back.
        EXPECT_EQ(shown[i] % 5, 0) << shown[i];
        EXPECT_TRUE(i == 0 || shown[i] >= shown[i - 1]) << shown[i];
    }
    EXPECT_EQ(shown.last(), 40);
    EXPECT_TRUE(rig.view.progressTexts.contains(QStringLiteral("5 / 40 kayıt yazıldı")))
        << rig.view.progressTexts.join('|').toStdString();
    ASSERT_FALSE(rig.view.progressTexts.isEmpty());
    EXPECT_EQ(rig.view.progressTexts.last(), QStringLiteral("40 kayıt yazıldı"));
}

TEST(Transfer, TheCheckBoxDecisionHoldsForTheWholeRun) {
    AttendanceRig rig(stateWith(recordsUpTo(30)));
    bool checkBox = false;
    // The box gets ticked during the run, yet no veri2.txt is made: `checkBox` is read once when
    // run() is called.
    rig.ui.onEvents = [&] { checkBox = true; };
    ScopedEnvironment batch("SELVENOR_ATTENDANCE_BATCH", "5");
    LogDownload(rig.context(), LogDownload::NewRecords).run(checkBox, {});
    EXPECT_TRUE(checkBox);
    EXPECT_FALSE(rig.exists(kVeri2));
    EXPECT_EQ(rig.lines(kVeri), expectedTransferLines(1, 30));
}

TEST(FullLog, WritesEveryRecordReadOrNotIntoVeriAndItsOwnBackupEveryRun) {
    QJsonArray logs = recordsUpTo(4);
    QJsonObject first = logs[0].toObject();
    first["read"] = true;
    // The first record is already marked read before the full-log runs.
    logs[0] = first;
    AttendanceRig rig(stateWith(logs));
    rig.fullLog(LogDownload::AllRecords);
    rig.fullLog(LogDownload::AllRecords);
    QStringList once;
    for (int i = 1; i <= 4; ++i)
        once << expectedLine(i, 1 + i % 28, 3, 2012, i % 24, i % 60, 1, 1);
    EXPECT_EQ(rig.lines(kVeri), once + once);
    EXPECT_EQ(rig.lines(kFullBackup), once + once);
    EXPECT_FALSE(rig.exists(kBackup));
    EXPECT_EQ(rig.ui.texts(), QStringList({kDone, kDone}));
    // The only read flag is the one set beforehand.
    EXPECT_EQ(rig.readFlagCount(), 1) << "a full-log command acknowledges nothing";
    EXPECT_EQ(rig.logCount(), 4);
}

TEST(FullLog, SecondFileBecomesACopyOfVeriWhenTheBoxIsTickedAtTheEnd) {
    AttendanceRig rig(stateWith(recordsUpTo(6)));
    rig.write(kVeri2, "yalniz veri2 de\r\n");
    // The transfer puts six lines into veri.txt, and the full log then adds six more.
    rig.transfer(); // lines an earlier transfer put into veri.txt only
    bool checkBox = false;
    rig.ui.onEvents = [&] { checkBox = true; }; // ticked while the command runs
    // The callback is asked at the end, after the hook has ticked the box, so veri2.txt is
    // replaced by a copy of veri.txt.
    rig.fullLog(LogDownload::AllRecords, [&] { return checkBox; });
    EXPECT_EQ(rig.bytes(kVeri2), rig.bytes(kVeri));
    EXPECT_EQ(rig.lines(kVeri2).size(), 12);
    // memo1 shows veri.txt's lines.
    EXPECT_EQ(rig.view.memo1, rig.lines(kVeri).join(QLatin1Char('\n')));
}

TEST(FullLog, SecondFileIsLeftAloneWhenTheBoxIsClearedAtTheEnd) {
    AttendanceRig rig(stateWith(recordsUpTo(2)));
    rig.write(kVeri2, "kalir\r\n");
    bool checkBox = true;
    rig.ui.onEvents = [&] { checkBox = false; };
    // The box is cleared during the run, so veri2.txt keeps its one line.
    rig.fullLog(LogDownload::AllRecords, [&] { return checkBox; });
    EXPECT_EQ(rig.bytes(kVeri2), "kalir\r\n");
}

TEST(FullLog, SecondCommandErasesTheRecordsOnlyAfterWritingThemAndShowsNothing) {
    AttendanceRig rig(stateWith(recordsUpTo(25)));
    ScopedEnvironment batch("SELVENOR_ATTENDANCE_BATCH", "10");
    const DownloadOutcome outcome = rig.fullLog(LogDownload::AllRecordsInOut);
    EXPECT_EQ(outcome.status, DownloadOutcome::Written);
    EXPECT_EQ(rig.lines(kVeri).size(), 25);
    EXPECT_EQ(rig.lines(kFullBackup).size(), 25);
    // This command shows no box at all.
    EXPECT_TRUE(rig.ui.shown.isEmpty());
    EXPECT_EQ(rig.logCount(), 0);
    const QStringList requests = rig.sim->logLines();
    const qsizetype clear = requests.indexOf(QRegularExpression(".*ClearLogData.*"));
    const qsizetype lastFetch = requests.lastIndexOf(QRegularExpression(".*NextAllLogRecord.*"));
    // ClearLogData must come after the last NextAllLogRecord, so records are erased only once
    // written.
    EXPECT_GT(clear, lastFetch);
}

TEST(FullLog, SecondCommandKeepsTheRecordsWhenTheWalkBreaksOff) {
    QJsonObject state = stateWith(recordsUpTo(3000));
    state["faults"] = QJsonObject{
        {"fail", QJsonArray{QJsonObject{{"op", "NextAllLogRecord"}, {"code", 3}, {"when", 2}}}}};
    AttendanceRig rig(state);
    const DownloadOutcome outcome = rig.fullLog(LogDownload::AllRecordsInOut);
    EXPECT_EQ(outcome.status, DownloadOutcome::WalkFailed);
    // The walk broke off, so nothing is erased and the 1024 records written so far stay on the
    // terminal as well.
    EXPECT_EQ(rig.logCount(), 3000) << "nothing erased";
    EXPECT_EQ(rig.lines(kVeri).size(), 1024);
    EXPECT_EQ(rig.ui.texts(), QStringList{"Aktarım yarıda kesildi (NextAllLogRecord: "
                                          "ERR_READ_FAIL). 1024 kayıt dosyaya yazıldı."});
}

TEST(Transfer, ASecondDownloadOfTheSameFolderIsRefusedWhileOneRuns) {
    AttendanceRig rig(stateWith(recordsUpTo(3)));
    // Holding the folder's lock makes the rig's transfer throw a refusal.
    DataFolderLock running(DataFolder(rig.data.path()));
    try {
        rig.transfer();
        FAIL() << "not refused";
    } catch (const FileError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("başka bir aktarım"))) << e.what();
    }
    // The refusal comes before any file is made or any record acknowledged, and the button and
    // busy state are restored.
    EXPECT_FALSE(rig.exists(kVeri));
    EXPECT_EQ(rig.readFlagCount(), 0);
    EXPECT_EQ(rig.view.transferEnabled.last(), true);
    EXPECT_EQ(rig.ui.busyDepth, 0);
}

TEST(Transfer, OneWriterOfTheCallerServesTheDownloadsOfSeveralTerminals) {
    // Two terminals with the same machine number into one data folder, through one writer that
    // the caller opened once: each terminal's records whole and in order, each unit remembered
    // and acknowledged on its own.
    ScopedEnvironment batch("SELVENOR_ATTENDANCE_BATCH", "10");
    AttendanceRig gate(stateWith(recordsUpTo(25)));
    AttendanceRig store(stateWith(recordsUpTo(15)));
    // The store writes into the gate's folder, so both terminals share veri.txt, veri2.txt and the
    // backup.
    store.folder = gate.folder;
    const DataFolder folder(gate.folder);
    {
        AttendanceWriter writer(folder);
        // The writer is opened once by the caller and handed to both downloads; fileNames with
        // true includes veri2.txt.
        writer.open(LogDownload::fileNames(LogDownload::NewRecords, true, gate.today));
        EXPECT_EQ(LogDownload(gate.context(), LogDownload::NewRecords).run(writer, {}).records, 25);
        EXPECT_EQ(LogDownload(store.context(), LogDownload::NewRecords).run(writer, {}).records,
                  15);
        // Each terminal is remembered by its own identity, even though both have the same machine
        // number.
        EXPECT_EQ(writer.memoryOf(TerminalIdentity::of(gate.clock)).lastWritten, 25u);
        EXPECT_EQ(writer.memoryOf(TerminalIdentity::of(store.clock)).lastWritten, 15u);
        writer.close();
    }
    // The gate's 25 lines, then the store's 15, each run whole and in order.
    const QStringList expected = expectedTransferLines(1, 25) + expectedTransferLines(1, 15);
    EXPECT_EQ(gate.lines(kVeri), expected);
    EXPECT_EQ(gate.lines(kVeri2), expected);
    EXPECT_EQ(gate.lines(kBackup), expected);
    EXPECT_EQ(gate.readFlagCount(), 25);
    EXPECT_EQ(store.readFlagCount(), 15);
    EXPECT_EQ(gate.view.transferEnabled, (QList<bool>{false, true}));
}
