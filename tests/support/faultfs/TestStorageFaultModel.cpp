// The storage fault model itself, driven with the shell and coreutils (dd, sync, mv, rm): what a
// failed sync, a missing folder sync and a full disk leave after a power cut.

#include "support/TempFolder.h"
#include "support/faultfs/StorageFaults.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using faultfs::LostBytes;

namespace {

// Each test gets a fresh temporary folder. `disk` is declared after `temp`, so temp.path() already
// exists when `disk` is built.
class StorageFaultModel : public ::testing::Test {
protected:
    // The script runs in the folder under the shim, so its writes, syncs, renames and removals are
    // recorded.
    StorageFaults::Run sh(const QString& script, const StorageFaultRules& rules = {}) {
        return disk.run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, rules);
    }

    // Written by the test itself, outside the shim: on the disk from the start.
    void put(const QString& name, const QByteArray& bytes) {
        QFile file(temp.file(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    QByteArray read(const QString& name) const {
        QFile file(temp.file(name));
        // A missing file reads as "(none)", so expectations can compare absence like any other
        // content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }

    // Only the nth sync of a matching file fails, and andLater stays false.
    static StorageFaultRules failing(const QString& pattern, int nth = 1, int error = EIO) {
        StorageFaultRules rules;
        rules.failedSyncs = {{pattern, nth, false, error}};
        return rules;
    }

    TempFolder temp;
    StorageFaults disk{temp.path()};
};

// The five bytes of "BBBB\n" as a power cut leaves them once they are lost.
const QByteArray kZeros5(5, '\0');

// Both models give "AAAA\n" plus five zeros. The later sync succeeds at size 10, so Truncated
// keeps 10 bytes, but the bytes of the failed sync stay lost and read as zeros.
TEST_F(StorageFaultModel, BytesOfAFailedSyncAreLostEvenAfterALaterSyncSucceeds) {
    const struct {
        int error;
        const char* text;
        LostBytes model;
    } cases[] = {{EIO, "Input/output error", LostBytes::Zeros},
                 {ENOSPC, "No space left on device", LostBytes::Truncated}};
    for (const auto& c : cases) {
        put("veri.txt", "AAAA\n");
        const auto failed =
            sh("printf 'BBBB\\n' >> veri.txt && sync veri.txt", failing("veri.txt", 1, c.error));
        EXPECT_NE(failed.status, 0);
        EXPECT_TRUE(failed.err.contains(c.text)) << failed.err.toStdString();
        EXPECT_EQ(sh("sync veri.txt").status, 0); // the pages are clean: nothing is written
        EXPECT_EQ(read("veri.txt"),
                  QByteArray("AAAA\nBBBB\n")); // as the page cache still shows them

        disk.cutPower(c.model);
        EXPECT_EQ(read("veri.txt"), "AAAA\n" + kZeros5) << c.text;
    }
}

TEST_F(StorageFaultModel, LostBytesWrittenAgainAndSyncedAreKept) {
    put("veri.txt", "AAAA\n");
    // The first sync fails. dd then writes the same 5 bytes again at offset 5 (bs=5, seek=1) and
    // fsyncs them, which makes them durable again.
    EXPECT_NE(sh("printf 'BBBB\\n' >> veri.txt && sync veri.txt", failing("veri.txt")).status, 0);
    const auto rewritten =
        sh("printf 'BBBB\\n' | dd of=veri.txt bs=5 seek=1 conv=notrunc,fsync status=none");
    EXPECT_EQ(rewritten.status, 0) << rewritten.err.toStdString();

    disk.cutPower();
    EXPECT_EQ(read("veri.txt"), QByteArray("AAAA\nBBBB\n"));
}

// One sync process syncs veri.txt three times. With nth=2 only the second fails; with andLater the
// second and third fail; nth=4 is never reached. The count of bare "error syncing" proves
// other.txt never fails. Counting starts again in each run.
TEST_F(StorageFaultModel, OnlyTheNthSyncOfAMatchingFileFails) {
    const struct {
        int nth;
        bool andLater;
        int failures;
    } cases[] = {{2, false, 1}, {2, true, 2}, {4, false, 0}};
    put("veri.txt", "AAAA\n");
    put("other.txt", "");
    for (const auto& c : cases) {
        StorageFaultRules rules = failing("veri.txt", c.nth);
        rules.failedSyncs[0].andLater = c.andLater;
        const auto run = sh("sync other.txt veri.txt veri.txt other.txt veri.txt", rules);
        EXPECT_EQ(run.err.count("error syncing 'veri.txt'"), c.failures) << run.err.toStdString();
        EXPECT_EQ(run.err.count("error syncing"), c.failures);
    }
}

// CCCC was never synced. Zeros keeps size 15 with the last 5 bytes zero; Truncated cuts the file
// back to 10 bytes, its size at the last successful sync.
TEST_F(StorageFaultModel, AnAppendNotYetSyncedIsLost) {
    const struct {
        LostBytes model;
        QByteArray after;
    } cases[] = {{LostBytes::Zeros, "AAAA\nBBBB\n" + kZeros5},
                 {LostBytes::Truncated, "AAAA\nBBBB\n"}};
    for (const auto& c : cases) {
        put("veri.txt", "AAAA\n");
        EXPECT_EQ(
            sh("printf 'BBBB\\n' >> veri.txt && sync veri.txt && printf 'CCCC\\n' >> veri.txt")
                .status,
            0);
        disk.cutPower(c.model);
        EXPECT_EQ(read("veri.txt"), c.after);
    }
}

// Syncing a file alone does not keep its new entry; "." must be synced too. A failing "./" or
// "yedek/" rule makes that folder sync fail, so its entries are undone. Without syncing ".", the
// created folder yedek itself disappears.
TEST_F(StorageFaultModel, ACreatedEntryLastsOnlyOnceItsFolderWasSynced) {
    const struct {
        const char* script;
        const char* failingSync;
        const char* entry;
        bool kept;
    } cases[] = {
        {"printf x > new.txt && sync new.txt", "", "new.txt", false},
        {"printf x > new.txt && sync new.txt .", "", "new.txt", true},
        {"printf x > new.txt && sync new.txt && sync .", "./", "new.txt", false},
        {"mkdir yedek && printf x > yedek/new.txt && sync yedek/new.txt yedek", "", "yedek", false},
        {"mkdir yedek && printf x > yedek/new.txt && sync yedek/new.txt yedek .", "",
         "yedek/new.txt", true},
        {"mkdir yedek && printf x > yedek/new.txt && sync yedek/new.txt . yedek", "yedek/",
         "yedek/new.txt", false},
    };
    for (const auto& c : cases) {
        StorageFaultRules rules;
        if (*c.failingSync)
            rules = failing(c.failingSync);
        const auto run = sh(c.script, rules);
        // The run fails exactly when a failing rule was given.
        EXPECT_EQ(run.status == 0, !*c.failingSync) << c.script << run.err.toStdString();

        disk.cutPower();
        EXPECT_EQ(QFile::exists(temp.file(c.entry)), c.kept) << c.script;
        if (c.kept) {
            EXPECT_EQ(read(c.entry), QByteArray("x"));
        }
        // Cleanup happens outside the shim after the cut, so each case starts from an empty
        // folder.
        QDir(temp.file("yedek")).removeRecursively();
        QFile::remove(temp.file("new.txt"));
    }
}

// A rename that is not followed by a folder sync is undone: the journal is put back as OLD from
// the kept copy, and tmp returns holding NEW. A folder sync after mv keeps the rename even though
// tmp's creation was never synced on its own. A removal without a folder sync is undone too.
TEST_F(StorageFaultModel, ARenameOrRemovalLastsOnlyOnceItsFolderWasSynced) {
    const struct {
        const char* script;
        QByteArray journal;
        QByteArray temporary;
    } cases[] = {
        {"printf NEW > tmp && sync tmp . && mv tmp aktarim.journal", "OLD", "NEW"},
        {"printf NEW > tmp && sync tmp . && mv tmp aktarim.journal && sync .", "NEW", "(none)"},
        {"printf NEW > tmp && sync tmp && mv tmp aktarim.journal && sync .", "NEW", "(none)"},
        {"rm aktarim.journal", "OLD", "(none)"},
        {"rm aktarim.journal && sync .", "(none)", "(none)"},
    };
    for (const auto& c : cases) {
        // The test rewrites the file outside the shim, so every case starts with OLD on the disk.
        put("aktarim.journal", "OLD");
        EXPECT_EQ(sh(c.script).status, 0) << c.script;

        disk.cutPower();
        EXPECT_EQ(read("aktarim.journal"), c.journal) << c.script;
        EXPECT_EQ(read("tmp"), c.temporary) << c.script;
        QFile::remove(temp.file("tmp"));
    }
}

// BBBB is synced before the limit applies. With only 2 bytes allowed, dd writes "CC" and then gets
// ENOSPC. "CC" was never synced, so the Zeros model keeps 12 bytes with the last two zero.
TEST_F(StorageFaultModel, AFullDiskFailsTheWriteAndLosesNothingSynced) {
    put("veri.txt", "AAAA\n");
    EXPECT_EQ(sh("printf 'BBBB\\n' >> veri.txt && sync veri.txt").status, 0);
    StorageFaultRules rules;
    rules.fullDiskFiles = "veri.txt";
    rules.fullDiskAfterBytes = 2;
    const auto run =
        sh("printf 'CCCC\\n' | dd of=veri.txt oflag=append conv=notrunc status=none", rules);
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(run.err.contains("No space left on device")) << run.err.toStdString();
    EXPECT_EQ(read("veri.txt"),
              QByteArray("AAAA\nBBBB\nCC")); // the write that filled the disk was short

    disk.cutPower();
    EXPECT_EQ(read("veri.txt"), "AAAA\nBBBB\n" + QByteArray(2, '\0'));
}

// The data folder's files are opened and synced through descriptors of their folders, copied
// with fcntl; the shim follows them, so a file the program made durable survives.
TEST_F(StorageFaultModel, AFileTheProgramMadeDurableThroughItsFolderSurvives) {
    // The first cut makes whatever init left the starting point and clears its record before the
    // card is converted.
    const QString cli = QStringLiteral(SELVENOR_CLI);
    const QStringList folder{"--data-dir", temp.path()};
    ASSERT_EQ(disk.run(cli, folder + QStringList{"init"}).status, 0);
    disk.cutPower();
    put("kart.txt", "baslik\r\n1\t1\t42\t0\t0\t0\t2012-03-05 08:07:30\r\n");
    const auto converted =
        disk.run(cli, folder + QStringList{"convert-card", temp.file("kart.txt")});
    ASSERT_EQ(converted.status, 0) << converted.err.toStdString();

    // The changes are kept only to print them if the expectation fails.
    const QStringList changes = disk.cutPower();
    EXPECT_EQ(read("veri.txt"), QByteArray("00042 05/03/2012 08:07:30 01\r\n"))
        << changes.join('\n').toStdString();
}

// SQLite writes Data.mdb with pwrite, syncs it and its journal and removes the journal; under
// the shim the program works as ever, and after the power cut the database opens.
TEST_F(StorageFaultModel, ADatabaseWrittenUnderTheShimOpensAfterThePowerCut) {
    const QString cli = QStringLiteral(SELVENOR_CLI);
    const QStringList folder{"--data-dir", temp.path()};
    ASSERT_EQ(disk.run(cli, folder + QStringList{"init"}).status, 0);
    // Both runs append to the same state file, and one cut at the end replays both.
    for (const QString name : {"Kapi", "Depo"}) {
        const auto added = disk.run(cli, folder + QStringList{"add-terminal", name, "--number", "1",
                                                              "--tcp", "127.0.0.1:1"});
        ASSERT_EQ(added.status, 0) << added.err.toStdString();
    }

    const QStringList changes = disk.cutPower();
    const auto listed = disk.run(cli, folder + QStringList{"terminals"});
    EXPECT_EQ(listed.status, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.contains("Kapi"))
        << listed.out.toStdString() << changes.join('\n').toStdString();
}

} // namespace
