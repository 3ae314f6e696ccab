/*
 * Tests that the window's transfer and command-line downloads share one data folder without losing
 * or splitting records. The SharedFolder fixture builds an AttendanceRig writing into the test's
 * temp folder. Tests hook the rig's `ui.onShown` and `ui.onEvents` callbacks to start a
 * command-line download at a chosen moment of the window's transfer, then compare veri.txt, the
 * backup and the read flags acknowledged on each simulator. Two further tests plant symlinks in
 * place of every file a download writes, and check file and folder modes under several umasks.
 */
#include "AttendanceCli.h"
#include "support/UmaskGuard.h"

#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <sys/stat.h>

#include <functional>
#include <memory>

using namespace selvenor;

// The window's download and the schedule's (or one by hand) on one data folder: each holds the
// folder's lock only while it writes a batch.
class SharedFolder : public AttendanceCli {
protected:
    // The window's "Verileri Aktar", run here as the window runs it, on this data folder.
    std::unique_ptr<AttendanceRig> window(int records, int machine) {
        // The simulator holds `records` punches under machine number `machine`, so the window's
        // lines can be told apart from a terminal's by `ofMachine`.
        auto rig = std::make_unique<AttendanceRig>(
            SimulatorFixture::state({{"logs", recordsUpTo(records)}, {"machine", machine}}),
            machine);
        // Pointing the rig at temp.path() makes it write into the same folder, journal and lock
        // file as the command-line runs.
        rig->folder = temp.path();
        rig->today = QDate::currentDate();
        rig->lockWaitMs = 5000; // as the window waits
        return rig;
    }
    // Waits at most a minute for `done`.
    static bool waitFor(const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        // Polls every 20 ms; the condition is evaluated in the test process, so anything it reads
        // must be visible from outside the child process.
        while (!done() && waited.elapsed() < 60000)
            QThread::msleep(20);
        // Asks `done` once more, so a condition met just as the minute ran out still counts;
        // returns false only on timeout.
        return done();
    }
};

TEST_F(SharedFolder, AMessageBoxLeftOpenHoldsUpNoOtherDownload) {
    SimulatorFixture& store = terminal("Depo", 20, 2);
    const auto gate = window(30, 1);
    Result meanwhile;
    // The callback runs synchronously inside the window's transfer. The command-line run uses
    // `--wait 0`, so it succeeds only if the window has already released the folder's lock by the
    // time the message box is up.
    gate->ui.onShown = [&](const RecordingOperator::Shown& shown) {
        // The operator has gone to lunch with "Bilgiler Dosyaya Aktarıldı...." on the screen.
        if (shown.text == "Bilgiler Dosyaya Aktarıldı....")
            meanwhile = run({"download", "Depo", "--wait", "0"});
    };
    EXPECT_EQ(gate->transfer().records, 30);
    EXPECT_EQ(meanwhile.status, 0) << meanwhile.out.toStdString() << meanwhile.err.toStdString();
    EXPECT_EQ(meanwhile.out, "Depo: 20 kayıt yazıldı\n"
                             "Özet: 1 terminal; 1 tamam, 0 başarısız, 0 pencerede açık; yazılan "
                             "kayıt: 20\n");
    // The window's 30 lines of machine 1 come first, then the 20 written from inside the callback
    // for machine 2.
    EXPECT_EQ(lines("veri.txt"), expectedTransferLines(1, 30, 1) + expectedTransferLines(1, 20, 2));
    EXPECT_EQ(lines(backupName()), lines("veri.txt"));
    EXPECT_EQ(readFlags(store), 20);
    // Both sides acknowledged all their records, so the later run neither lost nor repeated any.
    EXPECT_EQ(gate->readFlagCount(), 30);
}

TEST_F(SharedFolder, TheWindowAndTheScheduleWriteBatchByBatchBetweenEachOther) {
    // Batches of ten records, closed by their count only.
    for (const char* name : {"SELVENOR_ATTENDANCE_BATCH", "SELVENOR_ATTENDANCE_BATCH_MS"})
        environment.insert(name, name[strlen(name) - 1] == 'S' ? "600000" : "10");
    // These set the same values in this process, where the window's rig runs, alongside the
    // `environment` map filled above.
    const ScopedEnvironment batch("SELVENOR_ATTENDANCE_BATCH", "10");
    const ScopedEnvironment batchTime("SELVENOR_ATTENDANCE_BATCH_MS", "600000");
    SimulatorFixture& store = terminal("Depo", 205, 2);
    SimulatorFixture& yard = terminal("Ambar", 133, 3);
    const auto gate = window(301, 1);
    QProcess scheduled;
    bool started = false;
    gate->ui.onEvents = [&] {
        // Once the window has written a batch, the schedule starts and writes one of its own
        // while the window's download is in the middle of its records.
        if (started || ofMachine(lines("veri.txt"), 1).isEmpty())
            return;
        started = true;
        start(scheduled, {"download", "--all"});
        // Blocking the window's callback until machine 2's lines appear keeps the schedule's batch
        // inside the window's download, not after it.
        EXPECT_TRUE(waitFor([&] { return !ofMachine(lines("veri.txt"), 2).isEmpty(); }));
    };
    EXPECT_EQ(gate->transfer(true).records, 301);
    ASSERT_TRUE(started);
    const Result r = finish(scheduled);
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(r.out, "Ambar: 133 kayıt yazıldı\nDepo: 205 kayıt yazıldı\n"
                     "Özet: 2 terminal; 2 tamam, 0 başarısız, 0 pencerede açık; yazılan kayıt: "
                     "338\n");

    const QStringList written = lines("veri.txt");
    const QList<std::pair<int, QStringList>> expected{{1, expectedTransferLines(1, 301, 1)},
                                                      {2, expectedTransferLines(1, 205, 2)},
                                                      {3, expectedTransferLines(1, 133, 3)}};
    for (const auto& [machine, theirs] : expected)
        EXPECT_EQ(ofMachine(written, machine), theirs) << "every record once, in order";
    // 301 + 205 + 133 = 639 lines: no duplicates beside the per-machine order checks.
    EXPECT_EQ(written.size(), 301 + 205 + 133);
    EXPECT_EQ(lines(backupName()), written);
    EXPECT_EQ(ofMachine(lines("veri2.txt"), 1), expectedTransferLines(1, 301, 1));
    // Each batch whole. The window's lines stand in more than one run: the schedule wrote in
    // between.
    EXPECT_GT(expectWholeBatchRuns(written, 10, 1), 1);
    EXPECT_EQ(readFlags(store), 205);
    EXPECT_EQ(readFlags(yard), 133);
    EXPECT_EQ(gate->readFlagCount(), 301);
}

TEST_F(SharedFolder,
       ALinkPlantedUnderAnyNameTheDownloadsWriteIsRefusedAndNothingIsWrittenThroughIt) {
    // A member of the group plants a link to a file (or folder) that the scheduled user may
    // write and the member may not.
    terminal("Kapı", 5);
    // Backup files are named by month and year, for example 032012.txt.
    const QString day = QDate::currentDate().toString("MMyyyy") + ".txt";
    const QDateTime now = QDateTime::currentDateTime();
    QStringList copies; // the repair's copy, for each second it may run in
    // The repair names its copy after the second it runs in. Planting a link for each of the next
    // 30 seconds covers whichever second that turns out to be.
    for (int s = 0; s < 30; ++s)
        copies << "aktarim.journal.bozuk-" + now.addSecs(s).toString("yyyyMMdd-HHmmss");
    struct Planted {
        QStringList names;
        QStringList command;
    };
    const QList<Planted> planted{
        {{"veri.txt"}, {"download", "Kapı"}},
        {{"veri2.txt"}, {"download", "Kapı", "--second-file"}},
        {{"veri2.txt"}, {"download-all", "Kapı", "--second-file"}},
        {{"yedek_Q720/" + day}, {"download", "Kapı"}},
        {{"yedek_V77/" + day}, {"download-all", "Kapı"}},
        {{"yedek_Q720"}, {"download", "Kapı"}},
        {{"aktarim.journal"}, {"download", "Kapı"}},
        {{"aktarim.journal"}, {"convert-card", "kart.txt"}},
        {{"aktarim.lock"}, {"download", "Kapı"}},
        {copies, {"journal-check", "--repair"}},
    };
    for (const Planted& p : planted) {
        SCOPED_TRACE((p.names.first() + " / " + p.command.join(' ')).toStdString());
        freshDataFolder();
        SimulatorFixture& sim = terminal("Kapı", 5);
        overwrite("kart.txt", "baslik\r\n1\t1\t42\t0\t0\t0\t2012-03-05 08:07:30\r\n");
        QDir(temp.path()).mkdir("yedek_Q720");
        QDir(temp.path()).mkdir("yedek_V77");
        if (p.command.first() == "journal-check")
            overwrite("aktarim.journal", "bozuk");
        const TempFolder elsewhere;
        QDir(elsewhere.path()).mkdir("klasor");
        overwrite("veri2.txt", "eski\r\n");
        for (const QString& name : p.names) {
            // A name without a dot is linked to a folder: "yedek_Q720" points to klasor, while
            // "yedek_Q720/MMyyyy.txt" and "veri.txt" point to hedef.txt.
            const bool folder = !name.contains('.');
            const QString target = elsewhere.file(folder ? "klasor" : "hedef.txt");
            if (!folder) {
                QFile f(target);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("hedef\n");
            }
            // Clears whatever stands at the name, file or folder, so the link can be made.
            QFile::remove(temp.file(name));
            QDir(temp.file(name)).removeRecursively();
            ASSERT_TRUE(QFile::link(target, temp.file(name))) << name.toStdString();
        }
        QStringList command = p.command;
        // Only the convert-card case has "kart.txt"; it is replaced with the file's full path in
        // the data folder.
        command.replaceInStrings(QRegularExpression("^kart.txt$"), temp.file("kart.txt"));
        const Result r = run(command);
        const QString said = r.out + r.err;
        EXPECT_NE(r.status, 0) << said.toStdString();
        // With the 30 repair copies only one name is ever touched, so it is enough that any one of
        // them is named.
        const bool named = std::any_of(p.names.begin(), p.names.end(), [&](const QString& n) {
            return said.contains(temp.file(n)) && said.contains("bağlantı (symlink)");
        });
        EXPECT_TRUE(named) << said.toStdString();
        QFile target(elsewhere.file("hedef.txt"));
        // In the folder cases hedef.txt is never created; otherwise it must still hold exactly
        // what was planted.
        EXPECT_TRUE(!target.exists() ||
                    (target.open(QIODevice::ReadOnly) && target.readAll() == "hedef\n"));
        EXPECT_TRUE(QDir(elsewhere.file("klasor")).isEmpty());
        EXPECT_EQ(readFlags(sim), 0) << "nothing acknowledged";
    }
}

TEST_F(SharedFolder, WhatTheDownloadsMakeInAGroupFolderIsTheGroupsWhateverTheUmask) {
    struct Case {
        mode_t folder;
        mode_t umask;
        mode_t file;
        mode_t subfolder;
    };
    // With a setgid group folder (02770), files come out 0660 and subfolders 02770 under both
    // umask 077 and 002. A plain 0755 folder gives 0600 and 0700.
    for (const Case c : {Case{02770, 077, 0660, 02770}, Case{02770, 002, 0660, 02770},
                         Case{0755, 002, 0600, 0700}}) {
        SCOPED_TRACE(QStringLiteral("folder %1, umask %2")
                         .arg(c.folder, 0, 8)
                         .arg(c.umask, 0, 8)
                         .toStdString());
        freshDataFolder();
        terminal("Kapı", 5);
        ASSERT_EQ(::chmod(QFile::encodeName(temp.path()).constData(), c.folder), 0);
        // The child processes inherit this umask from the test process.
        const UmaskGuard operatorsUmask(c.umask);
        ASSERT_EQ(run({"download", "Kapı", "--second-file"}).status, 0);
        ASSERT_EQ(run({"download-all", "Kapı", "--second-file"}).status, 0);
        const QString day = QDate::currentDate().toString("MMyyyy") + ".txt";
        for (const QString& name :
             {QStringLiteral("veri.txt"), QStringLiteral("veri2.txt"),
              QStringLiteral("aktarim.journal"), QStringLiteral("aktarim.lock"),
              "yedek_Q720/" + day, "yedek_V77/" + day}) {
            struct stat st {};
            // lstat reports the entry itself, so a link standing at the name would show its own
            // mode, not its target's.
            ASSERT_EQ(::lstat(QFile::encodeName(temp.file(name)).constData(), &st), 0);
            // 07777 keeps the permission bits together with setuid, setgid and sticky, and drops
            // the file-type bits.
            EXPECT_EQ(st.st_mode & 07777, c.file) << name.toStdString();
        }
        for (const char* name : {"yedek_Q720", "yedek_V77"}) {
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(temp.file(name)).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.subfolder) << name;
        }
    }
}
