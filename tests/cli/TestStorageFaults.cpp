#include "AttendanceCli.h"
#include "support/faultfs/StorageFaults.h"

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
        EXPECT_EQ(again.out, "Kapı: 0 kayıt yazıldı (yeni kayıt yok)\n") << again.err.toStdString();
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
