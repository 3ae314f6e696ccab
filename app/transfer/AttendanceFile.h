#pragma once

#include "data/FolderFiles.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace selvenor {

// Which file a name stands for at a moment: the attendance program may move, delete or empty
// an attendance file, and a new file of the same name is not the one written before.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// An attendance file held open for appending: it only ever grows. Each append is written whole
// and synced to disk before it returns, so a line that append() reported stands on the disk.
// Every open syncs the folders that hold the file, whether this open made it or an earlier one
// did: a name whose folder sync failed once is made durable by the next run.
class AttendanceFile {
public:
    // Opens `name` of the data folder for appending, creating it when missing. Throws FileError.
    AttendanceFile(const FolderFiles& files, const QString& name);

    QString path() const { return m_file.path(); }
    FileIdentity identity() const { return m_identity; }
    qint64 size() const { return m_file.size(); }
    // The last bytes (at most kTailSize) of the first `length` bytes of the file, read from the
    // disk: with the identity they tell a later run whether the name still stands for this file,
    // also when a new file got the old one's inode.
    QByteArray tailBefore(qint64 length) const;
    static constexpr qsizetype kTailSize = 64;
    // Whether the file's name still stands for this file: the attendance program may have moved
    // or deleted it (and perhaps made a new one) since it was opened.
    bool isStillAtItsPath() const;

    // Writes `bytes` at the end and syncs. On failure throws FileError; written() then tells how
    // many of the bytes did reach the file.
    void append(QByteArrayView bytes);
    qint64 written() const { return m_written; }

    // The identity of what stands at `name` now, a link not followed; false when nothing does.
    static bool identityOf(const FolderFiles& files, const QString& name, FileIdentity* identity,
                           qint64* size = nullptr);
    // Makes every folder on the way to `name` that is missing (as the backup folder is made).
    // Throws FileError.
    static void makeFoldersTo(const FolderFiles& files, const QString& name);
    // Syncs each folder from the data folder down to the one holding `name`, so every name on
    // the way stands after a power loss. Throws FileError.
    static void syncFoldersTo(const FolderFiles& files, const QString& name);

private:
    FolderFiles m_files;
    QString m_name;
    FolderFile m_file;
    FileIdentity m_identity;
    qint64 m_written = 0;
};

} // namespace selvenor
