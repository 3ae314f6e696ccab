/*
 * Checks how DataFolder picks its path. defaultFor gives the site folder when the program's folder
 * is the package folder, comparing them after trailing separators and ".." are resolved; otherwise
 * it gives the program's own folder. fromArguments takes the path from --data-dir in either its
 * spaced or its '=' form, and each resulting path ends in a separator.
 */
#include "data/DataFolder.h"

#include "support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace selvenor;

TEST(DataFolderTest, AProgramInThePackagesFolderWorksOnTheSitesFolder) {
    TempFolder temp;
    ASSERT_TRUE(QDir(temp.path()).mkpath("usr/bin"));
    const QString bin = temp.file("usr/bin");
    EXPECT_EQ(DataFolder::defaultFor(bin, bin, "/var/lib/selvenor").path(), "/var/lib/selvenor/");
    // The same folder named another way (a trailing separator, a "..").
    EXPECT_EQ(DataFolder::defaultFor(bin + "/", temp.file("usr/bin/../bin"), "/srv/site").path(),
              "/srv/site/");
}

TEST(DataFolderTest, AProgramAnywhereElseWorksBesideItself) {
    TempFolder temp;
    ASSERT_TRUE(QDir(temp.path()).mkpath("build/bin"));
    ASSERT_TRUE(QDir(temp.path()).mkpath("usr/bin"));
    const QString build = temp.file("build/bin");
    EXPECT_EQ(DataFolder::defaultFor(build, temp.file("usr/bin"), "/var/lib/selvenor").path(),
              build + "/");
    // A build without a site folder, and a package folder that does not exist.
    EXPECT_EQ(DataFolder::defaultFor(build, build, QString()).path(), build + "/");
    // Even with both arguments equal, a folder that does not exist is not taken for the package
    // folder, so the result is the program's folder.
    EXPECT_EQ(DataFolder::defaultFor(temp.file("gone"), temp.file("gone"), "/srv/site").path(),
              temp.file("gone") + "/");
}

TEST(DataFolderTest, TheDataDirOptionNamesTheFolder) {
    EXPECT_EQ(DataFolder::fromArguments({"selvenor-cli", "--data-dir", "/srv/a", "init"}).path(),
              "/srv/a/");
    EXPECT_EQ(DataFolder::fromArguments({"selvenor-cli", "--data-dir=/srv/b"}).path(), "/srv/b/");
}
