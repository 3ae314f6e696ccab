#pragma once

#include "DataFolder.h"
#include "FolderFile.h"

#include <QString>

#include <memory>
#include <optional>

#include <sys/stat.h>

namespace selvenor {

// The files of the data folder, as every writer of the folder opens and makes them. A folder
// shared by a group is a hostile place: a member may plant a link, a FIFO or a device under a
// name the programs write to, and each member's umask differs. So:
// - names are relative to the data folder and walked from a descriptor of it, each folder on the
//   way and the file itself opened without following a link; anything but a regular file (or a
//   folder, where one is wanted) is refused with a FileError that says what stands there;
// - what is made gets its mode set on the open descriptor, whatever the umask: 0660 for files and
//   2770 for folders in a folder shared by a group (set-group-ID), 0600 and 0700 elsewhere;
// - every sync, every folder sync and every rename is checked: a failure throws FileError with
//   the file and the system's reason.
class FolderFiles {
public:
    enum class Access {
        Read,
        ReadWrite, // writes land where they are put (writeAt), never forced to the end
        Append,
    };
    enum class Creation {
        Existing,  // a missing file is an error
        IfMissing, // made when missing
        New,       // made; an existing one is an error
    };

    // Opens the data folder (the folder itself may be reached through a link: the site names
    // it). Throws FileError.
    explicit FolderFiles(const DataFolder& folder);

    const DataFolder& folder() const { return m_folder; }
    QString path(const QString& name) const { return m_folder.file(name); }
    // Set-group-ID: every member of the folder's group may write what the programs make.
    bool sharedByGroup() const { return m_shared; }
    mode_t fileMode() const { return m_shared ? 0660 : 0600; }
    mode_t folderMode() const { return m_shared ? 02770 : 0700; }

    // Opens `name` ("veri.txt", "yedek_Q720/032012.txt"); its folders must exist. Throws
    // FileError.
    FolderFile open(const QString& name, Access access,
                    Creation creation = Creation::Existing) const;
    // The same; nothing (no error) when no file stands at `name`.
    std::optional<FolderFile> openIfExists(const QString& name, Access access) const;
    // The folder `name` ("" for the data folder), made with folderMode() when `create` and
    // missing (the folder holding it then synced). Throws FileError.
    FolderFile openFolder(const QString& name, bool create = false) const;

    // What stands at `name` now, a link not followed; nothing when nothing does.
    std::optional<struct stat> statusOf(const QString& name) const;
    // Syncs the folder holding `name`, so its entry (made, renamed, removed) survives a power
    // loss. Throws FileError.
    void syncFolderOf(const QString& name) const;

    // Replaces `name` whole and durably: a new file in the same folder with the mode, written,
    // synced, renamed over `name`, and the folder synced. A crash leaves the old file or the new
    // one. Anything but a regular file at `name` is refused. `mode` replaces fileMode() for a
    // file that is to be more private than the folder's (a secret only one user reads). Throws
    // FileError.
    void replace(const QString& name, QByteArrayView bytes,
                 std::optional<mode_t> mode = std::nullopt) const;
    // The whole file, at most `limit` bytes (a larger one is an error); nothing when missing.
    // Throws FileError.
    std::optional<QByteArray> readIfExists(const QString& name, qint64 limit) const;
    // Gives `from` the name `to` (a file or a folder), never over something that stands at
    // `to`, and syncs the folder. Both in one folder. Throws FileError.
    void renameToNew(const QString& from, const QString& to) const;

    // What a kind of file is called in messages: "bir bağlantı (symlink)", "bir klasör", ...
    static QString kindOf(mode_t mode);
    // The hint for a file that cannot be opened for want of permission: in a folder shared by a
    // group, the group the user must be in, and that membership counts from the next login.
    QString permissionHint(int error) const;

private:
    // The folder holding `name`, walked without following links; `last` gets the file's own
    // name. With `create`, missing folders on the way are made.
    FolderFile parentOf(const QString& name, QString* last, bool create = false) const;
    FolderFile openFileIn(const FolderFile& parent, const QString& name, const QString& last,
                          Access access, Creation creation) const;
    FolderFile openFolderIn(const FolderFile& parent, const QString& name, const QString& last,
                            bool create) const;
    // What a user outside the folder's group `gid` must do.
    QString groupHint(gid_t gid) const;
    [[noreturn]] void refuse(const QString& name, const QString& what) const;
    [[noreturn]] void failOpen(const QString& name, int error, const QString& what) const;

    DataFolder m_folder;
    std::shared_ptr<FolderFile> m_root;
    bool m_shared = false;
};

} // namespace selvenor
