#include "support/SiteAccounts.h"
#include "support/TempFolder.h"
#include "support/UmaskGuard.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QStringList kStores{"Data.mdb", "Log.mdb", "Settings.ini"};

struct stat statusOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

} // namespace

// What `init` makes in the site's folder (set-group-ID, the group selvenor) is the group's
// alone, whatever the umask of the member who makes it: every member reads and writes it, no
// other account reads anything.
TEST(SiteModes, StoresOfASharedFolderAreTheGroupsWhateverTheUmask) {
    SiteAccounts accounts;
    if (!accounts.available())
        GTEST_SKIP() << accounts.reason().toStdString();
    using Who = SiteAccounts::Who;
    for (const mode_t mask : {mode_t(077), mode_t(002)}) {
        SCOPED_TRACE(mask);
        TempFolder temp;
        const QString site = QDir(temp.path()).filePath("site");
        ASSERT_TRUE(QDir().mkdir(site));
        accounts.shareFolder(site);

        const auto cli = [&](Who who, const QStringList& arguments) {
            return accounts.run(who, mask, QStringLiteral(SELVENOR_CLI),
                                QStringList{"--data-dir", site} + arguments);
        };
        SiteAccounts::Result r = cli(Who::Member, {"init"});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        for (const QString& store : kStores) {
            const struct stat st = statusOf(QDir(site).filePath(store));
            EXPECT_EQ(st.st_mode & 07777, mode_t(0660)) << store.toStdString();
            EXPECT_EQ(st.st_gid, accounts.gid()) << store.toStdString();
        }
        // Another member writes the terminal list the first one made; the first reads it.
        r = cli(Who::OtherMember, {"add-terminal", "Kapı", "--number", "1", "--usb"});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        r = cli(Who::Member, {"terminals"});
        EXPECT_TRUE(r.out.startsWith("Kapı\t1\tusb")) << r.out.toStdString() << r.err.toStdString();

        // An account outside the group reaches nothing, and is told which group to join.
        r = cli(Who::Outsider, {"terminals"});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("'%1' grubunun").arg(accounts.group())))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("oturumu kapatıp yeniden açın")) << r.err.toStdString();
        for (QDirIterator it(site, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            EXPECT_EQ(statusOf(path).st_mode & 0007, mode_t(0)) << path.toStdString();
        }
        // A folder and a store open to others, as an earlier version made them: an outsider
        // reads but may not write, and is told so in words, with the group to join.
        ::chmod(QFile::encodeName(site).constData(), 02775);
        ::chmod(QFile::encodeName(QDir(site).filePath("Data.mdb")).constData(), 0664);
        r = cli(Who::Outsider, {"add-terminal", "Depo", "--number", "2", "--usb"});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains("bu kullanıcı veritabanına yazamıyor")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("'%1' grubunun").arg(accounts.group())));
        EXPECT_FALSE(r.err.contains("readonly")) << "no English reaches the operator";
    }
}

// In a folder of one account (no group shares it) the stores are that account's alone.
TEST(SiteModes, StoresOfAnOrdinaryFolderAreTheOwnersAlone) {
    const UmaskGuard loose(002);
    TempFolder temp;
    QProcess init;
    init.start(QStringLiteral(SELVENOR_CLI), {"--data-dir", temp.path(), "init"});
    ASSERT_TRUE(init.waitForFinished(60000));
    ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();
    for (const QString& store : kStores)
        EXPECT_EQ(statusOf(temp.file(store)).st_mode & 07777, mode_t(0600)) << store.toStdString();
}

// A link planted under a store's name is neither followed nor replaced.
TEST(SiteModes, InitRefusesALinkPlantedUnderAStoresName) {
    TempFolder temp;
    const QString target = temp.file("elsewhere");
    ASSERT_TRUE(QFile::link(target, temp.file("Log.mdb")));
    QProcess init;
    init.start(QStringLiteral(SELVENOR_CLI), {"--data-dir", temp.path(), "init"});
    ASSERT_TRUE(init.waitForFinished(60000));
    EXPECT_EQ(init.exitCode(), 1);
    const QString err = QString::fromUtf8(init.readAllStandardError());
    EXPECT_TRUE(err.contains(temp.file("Log.mdb") + " bir bağlantı (symlink): izlenmez"))
        << err.toStdString();
    EXPECT_FALSE(QFile::exists(target)) << "nothing was made through the link";
}

// The demo terminal that scripts/run.sh starts leaves its files as the programs leave theirs,
// whatever the umask: the group's in a folder shared by a group, the owner's alone elsewhere.
TEST(SiteModes, TheDemoTerminalsFilesFollowTheFolderNotTheUmask) {
    struct Case {
        mode_t folder;
        mode_t umask;
        mode_t file;
    };
    for (const Case& c : {Case{02770, 002, 0660}, Case{0755, 022, 0600}}) {
        SCOPED_TRACE(c.folder);
        TempFolder temp;
        ASSERT_EQ(::chmod(QFile::encodeName(temp.path()).constData(), c.folder), 0);
        const UmaskGuard mask(c.umask);
        QProcess init;
        init.start(QStringLiteral(SELVENOR_CLI), {"--data-dir", temp.path(), "init"});
        ASSERT_TRUE(init.waitForFinished(60000));
        ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();
        QTcpServer free;
        ASSERT_TRUE(free.listen(QHostAddress::LocalHost));
        const QString port = QString::number(free.serverPort());
        free.close();

        // Its files while it runs (the working copy too) and after it stopped.
        QProcess demo;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SELVENOR_DEMO_PORT", port);
        environment.insert("root", QStringLiteral(SELVENOR_SOURCE_DIR));
        environment.insert("bin", QFileInfo(QStringLiteral(SELVENOR_CLI)).absolutePath());
        environment.insert("data", temp.path());
        demo.setProcessEnvironment(environment);
        demo.start("bash", {"-c", ". \"$root/scripts/demo-terminal.sh\" && start_demo && "
                                  "stat -c '%n %a' \"$data\"/demo-terminal*; stop_demo; "
                                  "stat -c '%n %a' \"$data\"/demo-terminal*"});
        ASSERT_TRUE(demo.waitForFinished(60000));
        const QString out = QString::fromUtf8(demo.readAllStandardOutput());
        ASSERT_TRUE(out.contains("çalışıyor"))
            << out.toStdString() << demo.readAllStandardError().toStdString();
        ASSERT_TRUE(out.contains("demo-terminal.json.db ")) << out.toStdString();
        for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(temp.path())) {
                EXPECT_EQ(line.section(' ', -1).toUInt(nullptr, 8), c.file) << line.toStdString();
            }
        }
    }
}
