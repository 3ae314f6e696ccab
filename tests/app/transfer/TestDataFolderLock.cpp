#include "app/transfer/DataFolderLock.h"
#include "common/Errors.h"
#include "support/TempFolder.h"
#include "support/UnprivilegedRun.h"

#include <QCoreApplication>
#include <QFile>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace selvenor;

namespace {

QString refusal(const DataFolder& folder) {
    try {
        DataFolderLock second(folder, 0);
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
