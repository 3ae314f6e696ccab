#pragma once

#include "DataFolder.h"

#include <QString>

namespace selvenor {

class IniFile;

// The MySQL connection values of Settings.ini, as the texts the file holds.
struct MySqlSettings {
    QString server;
    QString database;
    QString user;
    QString password;
    QString port = QStringLiteral("3306");
};

// The keys of Settings.ini that the system reads and writes. Every read opens the file anew, so
// an edit takes effect at the next read; a missing file or key reads as its default. The file is
// opened through the data folder's file layer (a link or anything but a regular file is refused)
// and read up to kLargestFile: a larger one, or one that cannot be read, throws FileError, so it
// never passes for an empty one that the next save would replace.
class Settings {
public:
    // A settings file is a few lines; a larger one than this is no settings file.
    static constexpr qint64 kLargestFile = 1024 * 1024;

    explicit Settings(const DataFolder& folder);

    QString fileName() const;

    // [Options] veriDosya2: exactly "1" means the downloads also write veri2.txt.
    bool secondFileWanted() const;
    // Writes "1" or "0", keeping every other line of the file.
    void setSecondFileWanted(bool wanted) const;
    // Writes one key, keeping every other line of the file.
    void setValue(const QString& section, const QString& key, const QString& value) const;

    MySqlSettings mySql() const;
    QString programTipi() const;

    // Makes the file with every key at its default, as `init` does; throws FileError when it
    // cannot, or when a file stands there already.
    void create() const;

    // The whole file as it stands now, for the keys of other sections ([Site]).
    IniFile load() const;

private:
    // Replaces the file whole and durably; in a folder that takes no new files, a file that
    // may be written is written in place.
    void save(const IniFile& ini) const;

    DataFolder m_folder;
};

} // namespace selvenor
