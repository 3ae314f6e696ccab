#include "AttendanceCli.h"
#include "support/faultfs/StorageFaults.h"

#include <QDir>
#include <QFile>

#include <functional>

using namespace selvenor;

// Downloads on a disk that fails: a sync that fails (after which Linux never writes the pages,
// though the page cache still shows them), a full disk, and then a power cut that keeps only
// what reached the disk. Every record the terminal was told is written stands in veri.txt and
// the backup once; what a run could not make durable it reports, naming the file and the
// system's reason.
class StorageFaultsOfDownloads : public AttendanceCli {
protected:
    void SetUp() override {
        AttendanceCli::SetUp();
        environment.insert("SELVENOR_ATTENDANCE_BATCH", "100");
    }
    // Runs selvenor-cli under the disk's faults.
    Result runOn(const StorageFaults& disk, const QStringList& arguments,
                 const StorageFaultRules& rules = {}) {
        const QProcessEnvironment plain = environment;
        environment = disk.environment(rules, plain);
        const Result r = run(arguments);
        environment = plain;
        return r;
    }
    // After the power cut: every record of the terminal once, in veri.txt and in the backup.
    void expectEveryRecordOnce(const SimulatorFixture& sim, int records) {
        EXPECT_EQ(lines("veri.txt"), expectedTransferLines(1, records));
        EXPECT_EQ(lines(backupName()), expectedTransferLines(1, records));
        EXPECT_EQ(readFlags(sim), records);
        const Result again = run({"download", "Kapı"});
        EXPECT_EQ(terminalLines(again.out), "Kapı: 0 kayıt yazıldı (yeni kayıt yok)\n")
            << again.err.toStdString();
    }
};

TEST_F(StorageFaultsOfDownloads, WhatASyncOrAFullDiskFailedIsWrittenAgainBeforeItIsAcknowledged) {
    struct Case {
        const char* what;
        StorageFaultRules rules;
        QString said; // in the failed run's line, behind the data folder's path
    };
    StorageFaultRules fullJournal;
    fullJournal.fullDiskFiles = "aktarim.journal";
    fullJournal.fullDiskAfterBytes = 100;
    const QList<Case> cases{
        {"veri.txt's first sync",
         {{{"veri.txt", 1}}},
         "veri.txt dosyası diske yazılamadı: Input/output error"},
        {"the backup's first sync",
         {{{backupName(), 1}}},
         backupName() + " dosyası diske yazılamadı: Input/output error"},
        {"the new backup folder's sync",
         {{{"yedek_Q720/", 1}}},
         "yedek_Q720/ klasörü diske yazılamadı: Input/output error"},
        {"the journal's sync of a batch",
         {{{"aktarim.journal", 2}}},
         "aktarim.journal dosyası diske yazılamadı: Input/output error"},
        {"the compaction's new journal",
         {{{".aktarim.journal.yeni-*", 1}}},
         "diske yazılamadı: Input/output error"},
        {"a full disk under the journal", fullJournal,
         "aktarim.journal dosyası yazılamadı: No space left on device"},
    };
    for (const Case& c : cases) {
        for (const faultfs::LostBytes model :
             {faultfs::LostBytes::Zeros, faultfs::LostBytes::Truncated}) {
            SCOPED_TRACE(std::string(c.what) + (model == faultfs::LostBytes::Zeros
                                                    ? ", lost bytes read as zeros"
                                                    : ", files cut back"));
            freshDataFolder();
            SimulatorFixture& sim = terminal("Kapı", 600);
            const StorageFaults disk(temp.path());
            const Result failed = runOn(disk, {"download", "Kapı"}, c.rules);
            // The batches' own failures stand in the terminal's line; the compaction's at the
            // end of the run, on its own.
            const QString said = failed.out + failed.err;
            EXPECT_EQ(failed.status, 1);
            EXPECT_TRUE(said.contains(c.said)) << said.toStdString();
            EXPECT_TRUE(said.contains(temp.path())) << said.toStdString();
            const Result next = runOn(disk, {"download", "Kapı"});
            EXPECT_EQ(next.status, 0) << next.out.toStdString() << next.err.toStdString();
            disk.cutPower(model);
            expectEveryRecordOnce(sim, 600);
        }
    }
}

TEST_F(StorageFaultsOfDownloads, APowerCutBeforeABatchWasSyncedLeavesNoZerosInTheFiles) {
    // The sync of the second batch in veri.txt or the backup fails, and the power goes before
    // the next run: those bytes are lost, and read as zeros where the file kept its length. The
    // next run writes the batch over its own place.
    for (const QString& file : {QStringLiteral("veri.txt"), backupName()}) {
        for (const faultfs::LostBytes model :
             {faultfs::LostBytes::Zeros, faultfs::LostBytes::Truncated}) {
            SCOPED_TRACE(file.toStdString() +
                         (model == faultfs::LostBytes::Zeros ? ", zeros" : ", cut back"));
            freshDataFolder();
            SimulatorFixture& sim = terminal("Kapı", 600);
            const StorageFaults disk(temp.path());
            EXPECT_EQ(runOn(disk, {"download", "Kapı"}, {{{file, 2}}}).status, 1);
            disk.cutPower(model);
            const Result next = run({"download", "Kapı"});
            EXPECT_EQ(next.status, 0) << next.out.toStdString() << next.err.toStdString();
            expectEveryRecordOnce(sim, 600);
        }
    }
}

TEST_F(StorageFaultsOfDownloads,
       AJournalSyncThatFailedBesideOtherTerminalsLeavesNoHoleForAPowerCut) {
    // Three terminals side by side; one sync of the journal fails, and the power goes before the
    // next run. What the others appended behind the failed bytes must not reach the disk without
    // them: the next run goes on without a repair, and every record stands once.
    for (const int nth : {8, 10, 12}) {
        SCOPED_TRACE(nth);
        freshDataFolder();
        QList<SimulatorFixture*> sims;
        for (int machine = 1; machine <= 3; ++machine)
            sims << &terminal(QStringLiteral("T%1").arg(machine), 1000, machine, {{"delayMs", 2}});
        const StorageFaults disk(temp.path());
        EXPECT_EQ(
            runOn(disk, {"download", "--all", "--jobs", "3"}, {{{"aktarim.journal", nth}}}).status,
            1);
        disk.cutPower(faultfs::LostBytes::Zeros);
        const Result next = run({"download", "--all", "--jobs", "3"});
        EXPECT_EQ(next.status, 0) << next.out.toStdString() << next.err.toStdString();
        for (int machine = 1; machine <= 3; ++machine) {
            EXPECT_EQ(ofMachine(lines("veri.txt"), machine),
                      expectedTransferLines(1, 1000, machine));
            EXPECT_EQ(ofMachine(lines(backupName()), machine),
                      expectedTransferLines(1, 1000, machine));
            EXPECT_EQ(readFlags(*sims[machine - 1]), 1000);
        }
    }
}

TEST_F(StorageFaultsOfDownloads, AJournalDamagedCutEmptiedOrGoneIsRefusedAndRebuiltFromDataMdb) {
    // What Data.mdb remembers sees what the journal lost: never a first run.
    struct Damage {
        const char* what;
        std::function<void(const QString& journal)> apply;
    };
    const auto rewrite = [](const std::function<QByteArray(const QByteArray&)>& f) {
        return [f](const QString& path) {
            QFile journal(path);
            ASSERT_TRUE(journal.open(QIODevice::ReadWrite));
            const QByteArray now = f(journal.readAll());
            journal.resize(0);
            journal.seek(0);
            journal.write(now);
        };
    };
    const QList<Damage> damages{
        {"zeroed", rewrite([](const QByteArray& b) { return QByteArray(b.size(), '\0'); })},
        {"header and zeros",
         rewrite([](const QByteArray& b) { return b.left(12) + QByteArray(b.size() - 12, '\0'); })},
        {"cut to half", rewrite([](const QByteArray& b) { return b.left(b.size() / 2); })},
        {"an older copy: its header alone",
         rewrite([](const QByteArray& b) { return b.left(12); })},
        {"emptied", rewrite([](const QByteArray&) { return QByteArray(); })},
        {"deleted", [](const QString& journal) { QFile::remove(journal); }},
        {"a folder in its place",
         [](const QString& journal) {
             QFile::remove(journal);
             QDir().mkdir(journal);
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        freshDataFolder();
        SimulatorFixture& sim = terminal("Kapı", 10, 1, refusingAcknowledgement(1));
        EXPECT_EQ(run({"download", "Kapı"}).status, 1);
        EXPECT_EQ(readFlags(sim), 0);
        damage.apply(temp.file("aktarim.journal"));

        const Result refused = run({"download", "Kapı"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(refused.out.contains(temp.file("aktarim.journal")))
            << refused.out.toStdString();
        EXPECT_TRUE(refused.out.contains("journal-check --repair")) << refused.out.toStdString();
        EXPECT_EQ(readFlags(sim), 0);
        const Result check = run({"journal-check"});
        EXPECT_EQ(check.status, 1) << check.out.toStdString();
        EXPECT_FALSE(check.out.contains("zararsız")) << check.out.toStdString();
        EXPECT_FALSE(check.out.contains("sağlam")) << check.out.toStdString();
        EXPECT_FALSE(check.out.contains("henüz aktarım yok")) << check.out.toStdString();
        const Result repair = run({"journal-check", "--repair"});
        EXPECT_EQ(repair.status, 0) << repair.out.toStdString() << repair.err.toStdString();
        EXPECT_FALSE(repair.out.contains("kayıp ya da çift yazım olmaz"))
            << repair.out.toStdString();

        const Result next = run({"download", "Kapı"});
        EXPECT_EQ(terminalLines(next.out), "Kapı: 0 kayıt yazıldı (yeni kayıt yok)\n")
            << next.err.toStdString();
        EXPECT_EQ(lines("veri.txt"), expectedTransferLines(1, 10)) << "nothing doubled";
        EXPECT_EQ(lines(backupName()), expectedTransferLines(1, 10));
        EXPECT_EQ(readFlags(sim), 10);
    }
}

TEST_F(StorageFaultsOfDownloads, DataMdbLosingItsMemoryIsRebuiltFromTheJournalAndLosingBothIsSaid) {
    for (const bool journalLostToo : {false, true}) {
        SCOPED_TRACE(journalLostToo ? "both lost" : "the table dropped");
        freshDataFolder();
        SimulatorFixture& sim = terminal("Kapı", 10, 1, refusingAcknowledgement(1));
        EXPECT_EQ(run({"download", "Kapı"}).status, 1);
        query("drop table DownloadMemory");
        if (journalLostToo)
            QFile::remove(temp.file("aktarim.journal"));
        const Result next = run({"download", "Kapı"});
        EXPECT_EQ(next.status, 0) << next.out.toStdString() << next.err.toStdString();
        EXPECT_EQ(readFlags(sim), 10);
        if (!journalLostToo) {
            EXPECT_TRUE(next.err.contains("günlükten yeniden kuruldu")) << next.err.toStdString();
            EXPECT_EQ(terminalLines(next.out), "Kapı: 0 kayıt yazıldı (yeni kayıt yok)\n");
            EXPECT_EQ(lines("veri.txt"), expectedTransferLines(1, 10));
        } else {
            // Nothing tells which records were written: they are written again, and it is said.
            EXPECT_TRUE(next.err.contains("İndirmelerin belleği yok")) << next.err.toStdString();
            EXPECT_TRUE(next.err.contains("iki kez durabilir")) << next.err.toStdString();
            EXPECT_EQ(lines("veri.txt"),
                      expectedTransferLines(1, 10) + expectedTransferLines(1, 10));
        }
    }
}

TEST_F(StorageFaultsOfDownloads, TwoRepairsInOneSecondKeepBothCopies) {
    terminal("Kapı", 10, 1, refusingAcknowledgement(1));
    EXPECT_EQ(run({"download", "Kapı"}).status, 1);
    for (const QByteArray& damaged : {QByteArray("bozuk bir"), QByteArray("bozuk iki")}) {
        overwrite("aktarim.journal", damaged);
        EXPECT_EQ(run({"journal-check", "--repair"}).status, 0);
    }
    QStringList kept;
    for (const QString& name : QDir(temp.path()).entryList({"aktarim.journal.bozuk-*"}))
        kept << QString::fromLatin1(bytes(name));
    kept.sort();
    EXPECT_EQ(kept, (QStringList{"bozuk bir", "bozuk iki"}));
}

TEST_F(StorageFaultsOfDownloads, ABatchWhoseEndTheJournalLostIsFoundInTheBackupItWentTo) {
    // Killed once the first batch of a hundred stood in every file, before its acknowledgement;
    // the journal is then lost. Records 100 and 101 are a double punch (the same person, the
    // same minute): the second is a new record and must be written. The batch may have gone to
    // December's backup while the download comes in January.
    QJsonArray logs = recordsUpTo(150);
    logs[100] = logs[99];
    QStringList expected = expectedTransferLines(1, 150);
    expected[100] = expected[99];
    struct Lost {
        const char* what;
        bool repaired;
        bool lastMonth;
    };
    for (const Lost lost :
         {Lost{"journal zeroed, then repaired", true, false}, Lost{"journal deleted", false, false},
          Lost{"journal deleted, the batch in last December's backup", false, true}}) {
        SCOPED_TRACE(lost.what);
        freshDataFolder();
        SimulatorFixture& sim =
            startSimulator(SimulatorFixture::state({{"logs", logs}, {"machine", 1}}));
        addTcpTerminal("Kapı", sim);
        downloadKilledAt("written:1");
        ASSERT_EQ(lines(backupName()), expected.mid(0, 100));
        QString december = backupName();
        if (lost.lastMonth) {
            december = "yedek_Q720/122012.txt";
            ASSERT_TRUE(QFile::rename(temp.file(backupName()), temp.file(december)));
            query("update DownloadMemory set FlightBackup = '" + december + "'");
        }
        if (lost.repaired) {
            overwrite("aktarim.journal", QByteArray(bytes("aktarim.journal").size(), '\0'));
            EXPECT_EQ(run({"download", "Kapı"}).status, 1);
            const Result repair = run({"journal-check", "--repair"});
            EXPECT_TRUE(repair.out.contains("1-100 numaralı kayıtlar")) << repair.out.toStdString();
        } else {
            QFile::remove(temp.file("aktarim.journal"));
        }
        const Result next = run({"download", "Kapı"});
        EXPECT_EQ(next.status, 0) << next.out.toStdString() << next.err.toStdString();
        EXPECT_EQ(terminalLines(next.out), "Kapı: 50 kayıt yazıldı\n");
        EXPECT_FALSE(next.err.contains("iki kez")) << next.err.toStdString();
        EXPECT_EQ(lines("veri.txt"), expected);
        EXPECT_EQ(lines(december) + (lost.lastMonth ? lines(backupName()) : QStringList()),
                  expected);
        EXPECT_EQ(readFlags(sim), 150);
    }
}
