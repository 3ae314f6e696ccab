#include "app/transfer/DataFolderLock.h"
#include "common/Errors.h"
#include "support/TempFolder.h"
#include "support/UnprivilegedRun.h"

#include <QCoreApplication>
#include <QFile>

#include <atomic>
#include <thread>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace selvenor;

namespace {

QString refusal(const DataFolder& folder, int waitMs = 0) {
    try {
        DataFolderLock second(folder, waitMs);
    } catch (const FileError& e) {
        return e.text();
    }
    return QStringLiteral("<not refused>");
}

} // namespace

TEST(DataFolderLock, AWaitingWriterIsToldWhoHoldsTheLockAndGetsItWhenItIsFreed) {
    TempFolder temp;
    const DataFolder folder(temp.path());
    {
        const DataFolderLock first(folder);
        const QString said = refusal(folder);
        EXPECT_TRUE(said.contains(QStringLiteral("(işlem %1, %2)")
                                      .arg(::getpid())
                                      .arg(QCoreApplication::applicationName())))
            << said.toStdString();
    }
    EXPECT_EQ(refusal(folder), "<not refused>");
}

// A writer that takes the lock again the moment it let it go (the site service, group after
// group) lets one that waits for it (an operator's download) in, instead of keeping it out for
// as long as it writes.
TEST(DataFolderLock, AWriterThatTakesItGroupAfterGroupLetsAWaitingOneIn) {
    TempFolder temp;
    const DataFolder folder(temp.path());
    std::atomic<bool> writing = true;
    std::thread service([&] {
        while (writing) {
            const DataFolderLock group(folder, 10000, DataFolderLock::Turn::AfterWaiters);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int batch = 0; batch < 5; ++batch)
        EXPECT_EQ(refusal(folder, 1000), "<not refused>") << "batch " << batch;
    writing = false;
    service.join();
}

TEST(DataFolderLock, AUserOutsideTheFoldersGroupIsToldToJoinItAndLogInAgain) {
    RUN_AS_UNPRIVILEGED_USER();
    TempFolder temp;
    ASSERT_EQ(::chmod(QFile::encodeName(temp.path()).constData(), 02770), 0);
    // A lock that another member made and this user may not open.
    QFile lock(temp.file("aktarim.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    ASSERT_EQ(::chmod(QFile::encodeName(lock.fileName()).constData(), 0), 0);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(temp.path()).constData(), &st), 0);
    const QString group = QString::fromLocal8Bit(::getgrgid(st.st_gid)->gr_name);
    const QString said = refusal(DataFolder(temp.path()));
    EXPECT_TRUE(said.contains(lock.fileName())) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("'%1' grubunun").arg(group))) << said.toStdString();
    EXPECT_TRUE(said.contains("yeniden açın")) << said.toStdString();
}
