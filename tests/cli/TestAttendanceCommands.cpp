/*
 * End-to-end tests of the download, download-all and convert-card commands, each run against
 * simulated terminals in the test's data folder. They check the exact console lines and exit
 * status, the lines in veri.txt, veri2.txt and the monthly backup, and how many records each
 * simulator still holds or marks read. Several tests run a command with an injected fault, a
 * forced crash point, a file size limit or a held folder lock. They then require the next run to
 * finish the job, so that every record stands in the files exactly once.
 */
#include "AttendanceCli.h"

#include "app/transfer/DataFolderLock.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>

using namespace selvenor;

using AttendanceCommands = AttendanceCli;

TEST_F(AttendanceCommands, DownloadWritesTheFilesAndSummarisesEachTerminal) {
    SimulatorFixture& a = terminal("Kapı", 30, 1);
    // The two terminals have different machine numbers, so ofMachine can tell their lines apart.
    SimulatorFixture& b = terminal("Depo", 5, 2);
    const Result first = run({"download", "Kapı", "Depo", "--second-file"});
    EXPECT_EQ(first.status, 0) << first.err.toStdString();
    EXPECT_EQ(first.out,
              "Kapı: 30 kayıt yazıldı\nDepo: 5 kayıt yazıldı\n"
              "Özet: 2 terminal; 2 tamam, 0 başarısız, 0 pencerede açık; yazılan kayıt: 35\n");
    // Side by side, each terminal's lines stand in order, whichever terminal came first.
    const QStringList expected = lines("veri.txt");
    EXPECT_EQ(ofMachine(expected, 1), expectedTransferLines(1, 30, 1));
    EXPECT_EQ(ofMachine(expected, 2), expectedTransferLines(1, 5, 2));
    EXPECT_EQ(expected.size(), 35);
    // With --second-file, veri2.txt gets the same lines, and the month's backup holds them too.
    EXPECT_EQ(lines("veri2.txt"), expected);
    EXPECT_EQ(lines(backupName()), expected);
    // Every record written is marked read on its terminal, which is why the second run finds
    // nothing new.
    EXPECT_EQ(readFlags(a), 30);
    EXPECT_EQ(readFlags(b), 5);
    // --all takes every registered terminal; here Depo is reported before Kapı, unlike the first
    // run, which followed the command line order.
    const Result again = run({"download", "--all"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out,
              "Depo: 0 kayıt yazıldı (yeni kayıt yok)\n"
              "Kapı: 0 kayıt yazıldı (yeni kayıt yok)\n"
              "Özet: 2 terminal; 2 tamam, 0 başarısız, 0 pencerede açık; yazılan kayıt: 0\n");
    EXPECT_EQ(lines("veri.txt"), expected);
}

TEST_F(AttendanceCommands, AFailingTerminalMakesTheExitStatusNonZero) {
    // Code 5 on ReadLogBuffer is reported as ERR_NON_CARRYOUT; the failing terminal does not stop
    // Depo's download, but it sets the exit status to 1.
    terminal("Kapı", 3, 1,
             {{"fail", QJsonArray{QJsonObject{{"op", "ReadLogBuffer"}, {"code", 5}}}}});
    terminal("Depo", 2, 2);
    const Result r = run({"download", "Kapı", "Depo"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "Kapı: HATA kayıtlar yüklenemedi (ReadLogBuffer: ERR_NON_CARRYOUT)\n"
              "Depo: 2 kayıt yazıldı\n"
              "Özet: 2 terminal; 1 tamam, 1 başarısız, 0 pencerede açık; yazılan kayıt: 2\n");
    // Only machine 2's two lines are written.
    EXPECT_EQ(lines("veri.txt"), expectedTransferLines(1, 2, 2));
}

TEST_F(AttendanceCommands, DownloadAllWritesEveryRecordAndInOutErasesThem) {
    SimulatorFixture& sim = terminal("Kapı", 4);
    // Without --inout, download-all leaves all four records on the terminal; with it they are
    // erased, and both runs appended, so veri.txt ends with 8 lines.
    EXPECT_EQ(run({"download-all", "Kapı"}).out, "Kapı: 4 kayıt yazıldı\n");
    EXPECT_EQ(sim.state()["logs"].toArray().size(), 4);
    EXPECT_EQ(run({"download-all", "Kapı", "--inout", "--second-file"}).out,
              "Kapı: 4 kayıt yazıldı\n");
    EXPECT_EQ(sim.state()["logs"].toArray().size(), 0);
    EXPECT_EQ(lines("veri.txt").size(), 8);
    EXPECT_EQ(bytes("veri2.txt"), bytes("veri.txt"));
    // download-all keeps its backup in a different folder from download's, and that backup also
    // holds both runs.
    EXPECT_EQ(lines(QStringLiteral("yedek_V77/%1.txt").arg(QDate::currentDate().toString("MMyyyy")))
                  .size(),
              8);
    // Nothing of an ordinary day is taken for a lost Data.mdb.
    const Result next = run({"download", "Kapı"});
    EXPECT_EQ(next.status, 0);
    EXPECT_FALSE(next.err.contains("UYARI")) << next.err.toStdString();
}

TEST_F(AttendanceCommands, ATerminalWhoseLogNeverEndsFailsAfterTheRecordsItAnnounced) {
    // The terminal announces 5 records and then answers every chunk with 1,024 more and "more".
    struct Case {
        QStringList command;
        const char* operation;
        int readAfter; // records marked read on the terminal afterwards
        int heldAfter; // records the terminal still holds
        QString backup;
    };
    const QString month = QDate::currentDate().toString("MMyyyy");
    const QList<Case> cases{
        {{"download", "Kapı"}, "NextLogRecord", 5, 5, backupName()},
        {{"download-all", "Kapı", "--inout"},
         "NextAllLogRecord",
         0,
         5,
         "yedek_V77/" + month + ".txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.join(' ').toStdString());
        // Each case starts from an empty folder, so lines from the previous case do not count.
        freshDataFolder();
        // logBeyondUpto makes the simulator keep sending records past those it announced.
        SimulatorFixture& sim = terminal("Kapı", 5, 1, {{"logBeyondUpto", true}});
        const Result r = run(c.command);
        EXPECT_EQ(r.status, 1) << r.err.toStdString();
        // The terminal's line (download ends with a summary line too).
        EXPECT_EQ(
            r.out.section('\n', 0, 0),
            QStringLiteral("Kapı: HATA kayıtlar okunurken (%1: ERR_BAD_REPLY; 5 kayıt yazıldı)")
                .arg(c.operation));
        // The 5 announced records are written and backed up before the failure is reported.
        EXPECT_EQ(lines("veri.txt"), expectedTransferLines(1, 5));
        EXPECT_EQ(lines(c.backup), expectedTransferLines(1, 5));
        // download marks its 5 records read while download-all with --inout marks none; neither
        // erases anything, and only one further chunk is requested before the command gives up.
        EXPECT_EQ(readFlags(sim), c.readAfter);
        EXPECT_EQ(sim.state()["logs"].toArray().size(), c.heldAfter) << "nothing erased";
        EXPECT_EQ(sim.logLines().filter(c.operation).size(), 1) << "one chunk asked for";
    }
}

TEST_F(AttendanceCommands, ConvertCardAppendsTheFilesLines) {
    QFile card(temp.file("kart.txt"));
    ASSERT_TRUE(card.open(QIODevice::WriteOnly));
    // A header line followed by one record in the card file's tab-separated columns.
    card.write("baslik\r\n1\t1\t42\t0\t0\t0\t2012-03-05 08:07:30\r\n");
    card.close();
    const Result r = run({"convert-card", temp.file("kart.txt")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("1 satır")) << r.out.toStdString();
    // Enroll number 42 is padded to five digits, the date and time are rewritten day first, and
    // machine 1 ends the line as 01.
    EXPECT_EQ(bytes("veri.txt"), "00042 05/03/2012 08:07:30 01\r\n");
    // A missing input file makes the command fail.
    EXPECT_NE(run({"convert-card", temp.file("yok.txt")}).status, 0);
}

// The command line shows no memos, so the conversion builds none: its memory stays far below
// the size of the file (the memos alone took about four times the file's size), whatever the
// line ends (a lone CR ends a line too, as in a memo).
TEST_F(AttendanceCommands, ConvertCardMemoryDoesNotGrowWithTheFile) {
    // The file must come out at more than twice the 32 MiB ceiling, so a conversion that held it
    // whole could not pass.
    constexpr int kLines = 1800000;
    constexpr qint64 kCeilingKb = 32 * 1024;
    for (const QByteArray& end : {QByteArray("\r\n"), QByteArray("\r")}) {
        SCOPED_TRACE(end == "\r" ? "CR" : "CR LF");
        freshDataFolder();
        QFile card(temp.file("kart.txt"));
        ASSERT_TRUE(card.open(QIODevice::WriteOnly));
        QByteArray piece = "No\tMachine\tEnrollNo\tName\tMode\tInOut\tDateTime" + end;
        for (int i = 0; i < kLines; ++i) {
            piece += QByteArray::number(i) + "\t3\t" + QByteArray::number(i % 100000) +
                     "\t0\t0\t0\t2012-03-05 08:07:30" + end;
            // Input is written in pieces of about 1 MiB to keep the test's own memory small; the
            // last line flushes whatever remains.
            if (piece.size() > (1 << 20) || i == kLines - 1) {
                ASSERT_EQ(card.write(piece), piece.size());
                piece.clear();
            }
        }
        card.close();
        const qint64 fileKb = QFile(temp.file("kart.txt")).size() / 1024;
        ASSERT_GT(fileKb, 2 * kCeilingKb) << "the file must dwarf the ceiling";

        const qint64 peakKb = peakResidentKb({"convert-card", temp.file("kart.txt")});
        ASSERT_GT(peakKb, 0) << "convert-card failed";
        // The peak is the child's maximum resident size, read after it exits with status 0.
        EXPECT_LT(peakKb, kCeilingKb) << "file " << fileKb << " KiB";

        // Read in part: a test that held the whole file would pass its own peak to the next
        // command it starts (the kernel counts it at exec).
        const QByteArray first = "00000 05/03/2012 08:07:30 03\r\n";
        QFile written(temp.file("veri.txt"));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // Each output line is 30 bytes, so 1,800,000 lines make 54,000,000 bytes.
        EXPECT_EQ(written.size(), kLines * first.size()) << "every line, each of one length";
        // Reading one line plus six bytes shows that the second line starts with enroll number
        // 00001.
        EXPECT_EQ(written.read(first.size() + 6), first + "00001 ");
        // The seek lands on the CR LF that ends the second-to-last line; the last input line is
        // 1,799,999, and 1,799,999 % 100,000 gives enroll number 99999.
        ASSERT_TRUE(written.seek(written.size() - first.size() - 2));
        EXPECT_EQ(written.readAll(), "\r\n99999 05/03/2012 08:07:30 03\r\n");
        EXPECT_EQ(QDir(temp.path()).entryList({"*.tmp"}), QStringList()) << "no spool left behind";
    }
}

// A line longer than any record line (a file without line ends, the wrong file) stops the
// conversion with an error naming the line; nothing is written.
TEST_F(AttendanceCommands, ConvertCardRefusesALineLongerThanItsLimitNamingIt) {
    const QByteArray record = "1\t1\t42\t0\t0\t0\t2012-03-05 08:07:30";
    // Three ways to get a too-long line: 5 MiB with no line end at all, a third line of 70,000
    // tabs after lone-CR ends, and a fourth line of 70,000 spaces after lone-LF ends; the error
    // counts lines with either end.
    const struct {
        QByteArray content;
        int line;
    } cases[] = {
        {QByteArray(5 * 1024 * 1024, 'x'), 1},
        {"baslik\r" + record + "\r" + QByteArray(70000, '\t'), 3},
        {"baslik\n" + record + "\n" + record + '\n' + QByteArray(70000, ' ') + "\r\n", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        overwrite("kart.txt", c.content);
        const Result r = run({"convert-card", temp.file("kart.txt")});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("%1. satırı 65536 karakterden uzun").arg(c.line)))
            << r.err.toStdString();
        // veri.txt stays empty in every case, even when whole record lines come before the long
        // one.
        EXPECT_TRUE(bytes("veri.txt").isEmpty());
    }
}

TEST_F(AttendanceCommands, KilledAtEveryPointOfADownloadTheNextOneWritesEachRecordOnce) {
    // Each crash point ends the first run partway; with a batch of 100, the 450 records need
    // several batches.
    for (const char* point : {"begun:2", "file0:2", "file1:3", "written:2", "acknowledged:1"}) {
        SCOPED_TRACE(point);
        freshDataFolder();
        SimulatorFixture& sim = terminal("Kapı", 450);
        downloadKilledAt(point);
        // The killed run left only part of the lines; the next run must add the rest without
        // repeating any, both in veri.txt and in the backup.
        EXPECT_LT(lines("veri.txt").size(), 450);
        const Result fresh = run({"download", "Kapı"});
        EXPECT_EQ(fresh.status, 0) << fresh.out.toStdString() << fresh.err.toStdString();
        EXPECT_EQ(lines("veri.txt"), expectedTransferLines(1, 450));
        EXPECT_EQ(lines(backupName()), expectedTransferLines(1, 450));
        EXPECT_EQ(readFlags(sim), 450);
    }
}

TEST_F(AttendanceCommands, VeriTakenAwayAfterAKillLosesNothingAndRepeatsNothing) {
    // Killed after the second batch stood in veri.txt (in the backup: whole, or in part); the
    // attendance program then takes veri.txt away. What it took and the new veri.txt together
    // hold every record once.
    for (const char* point : {"written:2", "file1:2"}) {
        SCOPED_TRACE(point);
        freshDataFolder();
        SimulatorFixture& sim = terminal("Kapı", 450);
        downloadKilledAt(point);
        const QStringList taken = lines("veri.txt");
        // Renaming moves the killed run's lines out of veri.txt, as the attendance program does,
        // before the next run.
        ASSERT_TRUE(QFile::rename(temp.file("veri.txt"), temp.file("aktarildi.txt")));
        EXPECT_EQ(run({"download", "Kapı"}).status, 0);
        // The lines taken and those the next run writes together equal all 450 in order, while the
        // backup holds every one.
        EXPECT_EQ(taken + lines("veri.txt"), expectedTransferLines(1, 450));
        EXPECT_EQ(lines(backupName()), expectedTransferLines(1, 450));
        EXPECT_EQ(readFlags(sim), 450);
    }
}

TEST_F(AttendanceCommands, FileSizeLimitStopsTheDownloadAndTheNextOneCompletesIt) {
    SimulatorFixture& sim = terminal("Kapı", 300);
    // veri.txt holds years of lines already; `ulimit -f 64` leaves room for about 150 more.
    QFile old(temp.file("veri.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // ulimit -f counts 1024-byte blocks, so the limit is 65,536 bytes; the history line, CR LF
    // included, leaves 4,650 bytes (150 × 31) for new lines.
    const QByteArray history = QByteArray(64 * 1024 - 150 * 31 - 2, 'x') + "\r\n";
    old.write(history);
    old.close();
    // With batches of 40, the checks below can require that some but not all records were
    // acknowledged before the limit stopped the run.
    environment.insert("SELVENOR_ATTENDANCE_BATCH", "40");
    QProcess shell;
    shell.setProcessEnvironment(environment);
    // exec replaces the shell, so the limit applies to the CLI and the exit code seen is the CLI's
    // own.
    shell.start("bash",
                {"-c", QStringLiteral("ulimit -f 64; exec '%1' --data-dir '%2' download Kapı")
                           .arg(QStringLiteral(SELVENOR_CLI), temp.path())});
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.exitCode(), 1);
    EXPECT_TRUE(shell.readAllStandardOutput().contains("HATA")) << "reported, not killed";
    // The file is filled exactly up to the limit.
    EXPECT_EQ(bytes("veri.txt").size(), 64 * 1024);
    const int acknowledged = readFlags(sim);
    EXPECT_GT(acknowledged, 0);
    EXPECT_LT(acknowledged, 300);
    EXPECT_EQ(run({"download", "Kapı"}).status, 0);
    // After the rerun without a limit, the history line is followed by all 300 lines once, so
    // nothing of the cut remains; the backup holds only the new lines.
    EXPECT_EQ(lines("veri.txt"),
              QStringList{QString(history.size() - 2, 'x')} + expectedTransferLines(1, 300));
    EXPECT_EQ(lines(backupName()), expectedTransferLines(1, 300));
    EXPECT_EQ(readFlags(sim), 300);
}

TEST_F(AttendanceCommands, ASecondDownloadOfTheSameFolderWaitsThenRefuses) {
    SimulatorFixture& sim = terminal("Kapı", 3);
    // The test process itself holds the lock for the whole run, so the command cannot take the
    // folder.
    DataFolderLock running{DataFolder(temp.path())};
    const Result r = run({"download", "Kapı"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains("başka bir aktarım yazıyor")) << r.out.toStdString();
    // The refusal comes before any record is acknowledged or any line written.
    EXPECT_EQ(readFlags(sim), 0);
    EXPECT_TRUE(bytes("veri.txt").isEmpty());
}
