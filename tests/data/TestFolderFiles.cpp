/*
 * Checks FolderFiles, which opens, creates, replaces, renames and reads files under one
 * DataFolder. A symlink, FIFO or folder standing at a used name, or a link standing in for a
 * folder on the way to it, makes the call throw FileError. The error names the path and what it
 * is, and says nothing was written; no file is left behind and nothing outside the folder changes.
 * New files and folders get fixed modes whatever the umask, chosen by whether the data folder is
 * set-group-ID. replace swaps in the new bytes, readIfExists refuses files over its limit, and
 * renameToNew does not overwrite.
 */
#include "common/Errors.h"
#include "data/FolderFiles.h"
#include "support/TempFolder.h"
#include "support/UmaskGuard.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace selvenor;

namespace {

// Returns "<missing>" when the file cannot be opened, so an absent file never compares equal to an
// empty one.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed ASSERT_TRUE in a void helper returns only from this helper; the calling test carries
// on.
void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    // Masking with 07777 keeps the permission, set-ID and sticky bits and drops the file-type
    // bits, so the result compares directly with modes such as 02770. lstat reads a link's own
    // mode instead of its target's.
    return st.st_mode & 07777;
}

// The error text of `f`, or "<no error>".
QString errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const FileError& e) {
        return e.text();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(FolderFiles, WhatIsNotARegularFileIsRefusedNamedAndLeftAsItWas) {
    // A member of the folder's group plants something under a name the programs write to.
    struct Planted {
        const char* what;
        const char* kind;
        std::function<void(const QString& at, const QString& outside)> plant;
    };
    const QList<Planted> planted{
        {"link to a file", "bağlantı (symlink)",
         [](const QString& at, const QString& outside) { QFile::link(outside, at); }},
        {"link to nothing", "bağlantı (symlink)",
         [](const QString& at, const QString& outside) { QFile::link(outside + ".yok", at); }},
        {"FIFO", "FIFO",
         [](const QString& at, const QString&) {
             ::mkfifo(QFile::encodeName(at).constData(), 0666);
         }},
        {"folder", "klasör", [](const QString& at, const QString&) { QDir().mkdir(at); }},
    };
    using Use = std::function<void(const FolderFiles&, const QString&)>;
    // Each use reaches the planted name through a different entry point: append with creation, a
    // plain read, a whole-file replace and the read that tolerates a missing file.
    const QList<std::pair<const char*, Use>> uses{
        {"append",
         [](const FolderFiles& f, const QString& n) {
             f.open(n, FolderFiles::Access::Append, FolderFiles::Creation::IfMissing)
                 .write("X\r\n");
         }},
        {"read", [](const FolderFiles& f,
                    const QString& n) { f.open(n, FolderFiles::Access::Read).readAll(100); }},
        {"replace", [](const FolderFiles& f, const QString& n) { f.replace(n, "X\r\n"); }},
        {"read if there", [](const FolderFiles& f, const QString& n) { f.readIfExists(n, 100); }},
    };
    // Each combination of place, planted kind and use runs in fresh temporary folders: 2 × 4 × 4 =
    // 32 cases.
    for (const bool inSubfolder : {false, true}) {
        for (const Planted& p : planted) {
            for (const auto& [useName, use] : uses) {
                SCOPED_TRACE(std::string(p.what) + ", " + useName +
                             (inSubfolder ? ", in yedek_Q720" : ""));
                TempFolder data, elsewhere;
                // A link is made to point at this file, and its contents are checked afterwards to
                // show nothing wrote through the link.
                const QString outside = elsewhere.file("hedef.txt");
                put(outside, "hedef\n");
                const QString name = inSubfolder ? "yedek_Q720/032012.txt" : "veri.txt";
                if (inSubfolder)
                    QDir(data.path()).mkdir("yedek_Q720");
                p.plant(data.file(name), outside);
                const QString said =
                    errorOf([&] { use(FolderFiles(DataFolder(data.path())), name); });
                EXPECT_TRUE(said.contains(data.file(name))) << said.toStdString();
                EXPECT_TRUE(said.contains(p.kind)) << said.toStdString();
                EXPECT_TRUE(said.contains("hiçbir şey yazılmadı")) << said.toStdString();
                EXPECT_EQ(contents(outside), "hedef\n");
                const QString holder = inSubfolder ? data.file("yedek_Q720") : data.path();
                // Only the planted entry may remain, so a leftover temporary file from replace, or
                // a file the call created, would show up here. Hidden and System make dotfiles and
                // special entries count too.
                EXPECT_EQ(QDir(holder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                 QDir::Hidden | QDir::System),
                          QStringList{name.section('/', -1)})
                    << "no temporary file is left";
            }
        }
    }
}

TEST(FolderFiles, AFolderOnTheWayThatIsALinkIsRefused) {
    TempFolder data, elsewhere;
    // Here the subfolder itself is a link out of the data folder, so the check has to cover each
    // folder on the way and not only the final name.
    QFile::link(elsewhere.path(), data.file("yedek_Q720"));
    const FolderFiles files{DataFolder(data.path())};
    // With creation and without it, the call is refused before anything is made through the link,
    // as the emptiness check after the loop shows.
    for (const bool create : {false, true}) {
        const QString said = errorOf([&] {
            files.open("yedek_Q720/032012.txt", FolderFiles::Access::Append,
                       FolderFiles::Creation::IfMissing);
        });
        EXPECT_TRUE(said.contains(data.file("yedek_Q720"))) << said.toStdString();
        EXPECT_TRUE(said.contains("bağlantı (symlink)")) << said.toStdString();
        EXPECT_TRUE(errorOf([&] {
                        files.openFolder("yedek_Q720", create);
                    }).contains("bir klasör değil, bir bağlantı"));
    }
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    EXPECT_TRUE(errorOf([&] {
                    files.open("../x", FolderFiles::Access::Read);
                }).contains("bir dosya adı değil"));
}

TEST(FolderFiles, WhatItMakesHasItsModeWhateverTheUmask) {
    struct Case {
        mode_t folderMode;
        mode_t umask;
        mode_t file;
        mode_t folder;
    };
    // A folder shared by a group (set-group-ID) keeps what it holds for the group; any other
    // folder keeps it for the owner alone.
    for (const Case c :
         {Case{02770, 077, 0660, 02770}, Case{02770, 002, 0660, 02770}, Case{02770, 0, 0660, 02770},
          Case{0755, 002, 0600, 0700}, Case{0700, 077, 0600, 0700}}) {
        SCOPED_TRACE(QStringLiteral("folder %1, umask %2")
                         .arg(c.folderMode, 0, 8)
                         .arg(c.umask, 0, 8)
                         .toStdString());
        TempFolder data;
        ASSERT_EQ(::chmod(QFile::encodeName(data.path()).constData(), c.folderMode), 0);
        // The expected modes are the same under umasks 077, 002 and 0, so they do not come from
        // the umask.
        const UmaskGuard guard(c.umask);
        const FolderFiles files{DataFolder(data.path())};
        files.open("veri.txt", FolderFiles::Access::Append, FolderFiles::Creation::IfMissing);
        files.openFolder("yedek_Q720", true);
        files.open("yedek_Q720/032012.txt", FolderFiles::Access::Append,
                   FolderFiles::Creation::New);
        files.replace("veri2.txt", "A\r\n");
        // With a 02770 folder, files come out 0660 and a made subfolder 02770; with 0755 or 0700,
        // files are 0600 and folders 0700.
        EXPECT_EQ(modeOf(data.file("veri.txt")), c.file);
        EXPECT_EQ(modeOf(data.file("veri2.txt")), c.file);
        EXPECT_EQ(modeOf(data.file("yedek_Q720")), c.folder);
        EXPECT_EQ(modeOf(data.file("yedek_Q720/032012.txt")), c.file);
    }
}

TEST(FolderFiles, AReplacedFileHoldsTheNewBytesAndNothingElseIsLeft) {
    TempFolder data;
    put(data.file("veri2.txt"), "eski\r\n");
    const FolderFiles files{DataFolder(data.path())};
    files.replace("veri2.txt", "yeni\r\n");
    EXPECT_EQ(contents(data.file("veri2.txt")), "yeni\r\n");
    // Listing hidden files too shows that no temporary file from the swap is left.
    EXPECT_EQ(QDir(data.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"veri2.txt"});
}

TEST(FolderFiles, ASmallStateFileIsReadWithinItsLimit) {
    TempFolder data;
    const FolderFiles files{DataFolder(data.path())};
    // A missing file yields a result that tests false rather than an error. A file of exactly the
    // limit (10 bytes) is read, and one of 11 bytes throws with the path and the limit in the
    // text.
    EXPECT_FALSE(files.readIfExists("aktarim.journal", 10));
    put(data.file("aktarim.journal"), "0123456789");
    EXPECT_EQ(files.readIfExists("aktarim.journal", 10), QByteArray("0123456789"));
    put(data.file("aktarim.journal"), "0123456789A");
    const QString said = errorOf([&] { files.readIfExists("aktarim.journal", 10); });
    EXPECT_TRUE(said.contains(data.file("aktarim.journal")) && said.contains("10 bayttan büyük"))
        << said.toStdString();
}

TEST(FolderFiles, ARenameNeverReplacesWhatStandsAtTheNewName) {
    TempFolder data;
    put(data.file("a"), "a");
    put(data.file("b"), "b");
    const FolderFiles files{DataFolder(data.path())};
    // With b present the rename throws naming b and leaves b's contents alone; to the free name c
    // it moves a's bytes.
    const QString said = errorOf([&] { files.renameToNew("a", "b"); });
    EXPECT_TRUE(said.contains(data.file("b"))) << said.toStdString();
    EXPECT_EQ(contents(data.file("b")), "b");
    files.renameToNew("a", "c");
    EXPECT_EQ(contents(data.file("c")), "a");
}
