/*
 * Reads and writes Settings.ini through a FolderFiles built anew for each call, so every read sees
 * the file as it stands then. Each setter loads the whole file, changes one key and saves all of
 * it, so other sections keep their lines.
 */
#include "Settings.h"

#include "FolderFiles.h"

#include "common/Errors.h"
#include "common/IniFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace selvenor {

namespace {

const QString kName = QStringLiteral("Settings.ini");

} // namespace

Settings::Settings(const DataFolder& folder)
    : m_folder(folder) {}

QString Settings::fileName() const {
    return m_folder.file(kName);
}

IniFile Settings::load() const {
    try {
        const std::optional<QByteArray> bytes =
            FolderFiles(m_folder).readIfExists(kName, kLargestFile);
        return bytes ? IniFile::parse(*bytes) : IniFile();
    } catch (const FileError& e) {
        throw FileError(QStringLiteral("Settings.ini okunamadı: %1").arg(e.text()));
    }
}

void Settings::save(const IniFile& ini) const {
    const FolderFiles files(m_folder);
    const FolderFile folder = files.openFolder(QString());
    // Checks with the effective IDs whether entries can be made in the data folder, which
    // replace() needs for its temporary file and its rename.
    if (::faccessat(folder.descriptor(), ".", W_OK, AT_EACCESS) == 0) {
        files.replace(kName, ini.serialize());
        return;
    }
    // Otherwise the existing file is rewritten in place: truncated, written from 0, then synced.
    // It is opened as Existing, so a missing file throws here.
    const FolderFile file = files.open(kName, FolderFiles::Access::ReadWrite);
    const QByteArray bytes = ini.serialize();
    file.truncate(0);
    file.writeAt(0, bytes);
    file.sync();
}

bool Settings::secondFileWanted() const {
    return load().value(QStringLiteral("Options"), QStringLiteral("veriDosya2")) ==
           QLatin1String("1");
}

void Settings::setSecondFileWanted(bool wanted) const {
    setValue(QStringLiteral("Options"), QStringLiteral("veriDosya2"),
             wanted ? QStringLiteral("1") : QStringLiteral("0"));
}

void Settings::setValue(const QString& section, const QString& key, const QString& value) const {
    IniFile ini = load();
    ini.setValue(section, key, value);
    save(ini);
}

MySqlSettings Settings::mySql() const {
    const IniFile ini = load();
    MySqlSettings s;
    s.server = ini.value(QStringLiteral("Login"), QStringLiteral("Server"));
    s.database = ini.value(QStringLiteral("Login"), QStringLiteral("Database"));
    s.user = ini.value(QStringLiteral("MySql"), QStringLiteral("User"));
    s.password = ini.value(QStringLiteral("MySql"), QStringLiteral("Password"));
    // When the key is missing, the port reads as 3306.
    s.port = ini.value(QStringLiteral("MySql"), QStringLiteral("Port"), QStringLiteral("3306"));
    return s;
}

QString Settings::programTipi() const {
    return load().value(QStringLiteral("System"), QStringLiteral("ProgramTipi"));
}

void Settings::create() const {
    IniFile ini;
    ini.setValue(QStringLiteral("Options"), QStringLiteral("veriDosya2"), QStringLiteral("0"));
    for (const char* key : {"Server", "Database"})
        ini.setValue(QStringLiteral("Login"), QString::fromLatin1(key), QString());
    for (const char* key : {"User", "Password"})
        ini.setValue(QStringLiteral("MySql"), QString::fromLatin1(key), QString());
    ini.setValue(QStringLiteral("MySql"), QStringLiteral("Port"), QStringLiteral("3306"));
    ini.setValue(QStringLiteral("System"), QStringLiteral("ProgramTipi"), QString());
    const FolderFiles files(m_folder);
    // The new file is written and synced, and then its folder is synced so the new entry survives
    // a power loss.
    const FolderFile file =
        files.open(kName, FolderFiles::Access::ReadWrite, FolderFiles::Creation::New);
    file.write(ini.serialize());
    file.sync();
    files.syncFolderOf(kName);
}

} // namespace selvenor
