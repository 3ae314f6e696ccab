/*
 * Checks how the program handles a Settings.ini it cannot read, a file it cannot replace, and a
 * folder it may not enter, by changing file and folder modes under an unprivileged user. Each test
 * prepares stores, writes or keeps the settings, changes modes, and puts them back in a ScopeGuard
 * so the folder stays usable even when an assertion stops the test. The checks cover what the
 * operator is told and that Kaydet leaves an unreadable file byte for byte as it was. They also
 * check that a writable file in a folder that takes no new files is rewritten in place with
 * nothing left beside it.
 */
#include "ProgramFixture.h"

#include "enrol/TfrmEnrol.h"

#include "common/ScopeGuard.h"
#include "support/UnprivilegedRun.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include <grp.h>
#include <sys/stat.h>

using namespace selvenor;
using Icon = OperatorInterface::Icon;

namespace {

// Owner read and write, the mode a settings file is put back to.
constexpr QFileDevice::Permissions kReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kFolderOpen =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
// A folder the owner can list and enter but cannot create or remove files in.
constexpr QFileDevice::Permissions kFolderClosed = QFileDevice::ReadOwner | QFileDevice::ExeOwner;

// Settings with CRLF line ends, a leading comment and several sections, so a byte-for-byte
// comparison shows whether a save lost anything.
const QByteArray kSettings =
    "; PDKS ayarları\r\n[Login]\r\nServer=pdks-sunucu\r\nDatabase=pdks\r\n"
    "[MySql]\r\nUser=pdks\r\nPassword=gizli\r\n[Options]\r\nveriDosya2=1\r\n";

} // namespace

// These tests need file modes to hold; as root they run themselves again as `nobody`.
using SettingsFileRights = ProgramFixture;

TEST_F(SettingsFileRights, AnUnreadableFileIsReportedAndKaydetNeverReplacesIt) {
    // This must come first, because the mode changes below would not bind a privileged user.
    RUN_AS_UNPRIVILEGED_USER();
    prepareStores();
    writeSettings(kSettings);
    const QString file = folder.file("Settings.ini");
    // Writable but not readable: a save would succeed and wipe the MySQL settings.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::WriteOwner));
    // Read access is restored at the end so that the folder's cleanup works even after a failed
    // assertion.
    ScopeGuard readable([&] { QFile::setPermissions(file, kReadWrite); });

    start();
    ASSERT_EQ(ui.shown.size(), 1) << ui.texts().join(" | ").toStdString();
    EXPECT_TRUE(ui.shown[0].text.contains("Settings.ini okunamadı")) << ui.texts()[0].toStdString();
    EXPECT_EQ(ui.shown[0].icon, Icon::Error);
    // The option cannot be taken from an unreadable file, so the box starts unchecked.
    EXPECT_FALSE(main().CheckBox1->isChecked());

    // Kaydet on the unreadable file must be refused with the same message, and nothing may be
    // written.
    main().CheckBox1->setChecked(false);
    main().Button2->click();
    ASSERT_EQ(ui.shown.size(), 2);
    EXPECT_TRUE(ui.shown[1].text.contains("Settings.ini okunamadı"));

    // The enrolment window reports it too, and still opens.
    program->frmEnrol->show();
    ASSERT_EQ(ui.shown.size(), 3);
    EXPECT_TRUE(ui.shown[2].text.contains("Settings.ini okunamadı"));
    EXPECT_TRUE(program->frmEnrol->isVisible());
    EXPECT_TRUE(program->frmEnrol->Label5->text().isEmpty());
    program->frmEnrol->hide();

    // Read access comes back before the bytes are compared, which shows the file was never
    // rewritten.
    ASSERT_TRUE(QFile::setPermissions(file, kReadWrite));
    EXPECT_EQ(settingsBytes(), kSettings) << "the file is as it was";
}

TEST_F(SettingsFileRights, KaydetWritesAWritableFileInAFolderThatIsNot) {
    RUN_AS_UNPRIVILEGED_USER();
    prepareStores();
    writeSettings("; PDKS ayarları\r\n[Options]\r\nveriDosya2=0\r\n");
    start();
    // The folder is closed only after start, so just the save meets it. Creating any new file
    // there fails, so the save has to rewrite Settings.ini in place.
    ASSERT_TRUE(QFile::setPermissions(folder.path(), kFolderClosed));
    ScopeGuard open([&] { QFile::setPermissions(folder.path(), kFolderOpen); });

    main().CheckBox1->setChecked(true);
    main().Button2->click();
    EXPECT_TRUE(ui.shown.isEmpty()) << ui.texts().join(" | ").toStdString();
    EXPECT_EQ(settingsBytes(), QByteArray("; PDKS ayarları\r\n[Options]\r\nveriDosya2=1\r\n"));
    // No other file named after Settings, hidden or not, may remain in the folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).filter("Settings"),
              QStringList({"Settings.ini"}))
        << "no file left behind";
    // Restarting reads the saved option back from the file.
    restart();
    EXPECT_TRUE(main().CheckBox1->isChecked());
}

TEST_F(SettingsFileRights, AFileThatIsNeitherWritableNorInAWritableFolderIsReported) {
    RUN_AS_UNPRIVILEGED_USER();
    prepareStores();
    writeSettings("[Options]\r\nveriDosya2=0\r\n");
    start();
    const QString file = folder.file("Settings.ini");
    // The file is read-only and the folder takes no new files, so the save has neither route.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner));
    ASSERT_TRUE(QFile::setPermissions(folder.path(), kFolderClosed));
    ScopeGuard open([&] {
        QFile::setPermissions(folder.path(), kFolderOpen);
        QFile::setPermissions(file, kReadWrite);
    });
    main().CheckBox1->setChecked(true);
    main().Button2->click();
    ASSERT_EQ(ui.shown.size(), 1);
    EXPECT_EQ(ui.shown[0].icon, Icon::Error);
    EXPECT_TRUE(ui.shown[0].text.contains("Settings.ini")) << ui.texts()[0].toStdString();
    // The file keeps its old bytes.
    EXPECT_EQ(settingsBytes(), QByteArray("[Options]\r\nveriDosya2=0\r\n"));
}

// An account that may not enter the site's folder is told the folder's group and that joining it
// counts from the next login, once; not that the stores are missing.
TEST_F(SettingsFileRights, AFolderOfAGroupTheUserIsNotInNamesTheGroupAndTheNextLogin) {
    RUN_AS_UNPRIVILEGED_USER();
    prepareStores();
    // Set-group-ID, the group's alone: the owner's own bits shut this user out as the missing
    // membership shuts out any other.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 02070), 0);
    ScopeGuard open([&] { QFile::setPermissions(folder.path(), kFolderOpen); });
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.path()).constData(), &st), 0);
    // The folder's group is looked up to get the name the message has to quote.
    const group* owner = ::getgrgid(st.st_gid);
    ASSERT_NE(owner, nullptr);

    // Start is where the program first meets the folder, and it must report the problem exactly
    // once.
    start();
    ASSERT_EQ(ui.shown.size(), 1) << ui.texts().join(" | ").toStdString();
    EXPECT_TRUE(ui.shown[0].text.contains(
        QStringLiteral("'%1' grubunun").arg(QString::fromLocal8Bit(owner->gr_name))))
        << ui.texts()[0].toStdString();
    EXPECT_TRUE(ui.shown[0].text.contains("oturumu kapatıp yeniden açın"));
}
