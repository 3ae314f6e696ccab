/*
 * Opens files and folders under the data folder by walking each relative name from a held
 * descriptor of that folder, one openat per component without following links. The constructor
 * opens the root and reads its set-group-ID bit, which chooses the modes given to anything made.
 * parentOf() duplicates the root descriptor and descends to the holding folder; openFileIn() and
 * openFolderIn() then open or make the last entry there. replace() and renameToNew() build durable
 * updates on these steps: write, fsync, rename, then fsync the holding folder.
 */
#include "FolderFiles.h"

#include "common/Errors.h"
#include "common/ScopeGuard.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

#include <vector>

namespace selvenor {

namespace {

// Every entry below the root is opened with these flags. A link is not followed, the descriptor is
// not inherited by a child program, and a terminal never becomes the controlling one.
constexpr int kNoFollow = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

// ReadWrite leaves out O_APPEND, so writeAt lands at its offset. Append falls out of the switch to
// the final return.
int accessFlags(FolderFiles::Access access) {
    switch (access) {
    case FolderFiles::Access::Read:
        return O_RDONLY;
    case FolderFiles::Access::ReadWrite:
        return O_RDWR;
    case FolderFiles::Access::Append:
        break;
    }
    return O_RDWR | O_APPEND;
}

// Gives a folder path the trailing separator that FolderFile::fail() uses to call the path a
// folder.
QString folderPath(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// Retries only on EINTR. Any other failure returns -1 with errno still set for the caller to read.
int openAt(int folder, const QByteArray& name, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::openat(folder, name.constData(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

FolderFiles::FolderFiles(const DataFolder& folder)
    : m_folder(folder) {
    const QString path = folder.path();
    // The root itself is opened without O_NOFOLLOW, so a link naming the data folder is followed.
    const int fd = openAt(AT_FDCWD, QFile::encodeName(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The handle is made before the check so that fail() can name its path; after a failed open it
    // holds -1.
    m_root = std::make_shared<FolderFile>(fd, folderPath(path));
    if (fd < 0) {
        // An account outside the folder's group is told which group to join.
        const int error = errno;
        struct stat st {};
        // Only a permission error on a set-group-ID folder gets the group hint. Any other failure,
        // or a stat that fails, throws the plain reason.
        if ((error == EACCES || error == EPERM) &&
            ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_ISGID))
            throw FileError(
                QStringLiteral("%1 klasörü açılamadı: %2.%3")
                    .arg(m_root->path(), FolderFile::systemText(error), groupHint(st.st_gid)));
        m_root->fail(QStringLiteral("açılamadı"), error);
    }
    // Read from the opened descriptor; it decides fileMode() and folderMode() for everything this
    // object makes.
    m_shared = (m_root->status().st_mode & S_ISGID) != 0;
}

QString FolderFiles::kindOf(mode_t mode) {
    if (S_ISLNK(mode))
        return QStringLiteral("bir bağlantı (symlink)");
    if (S_ISDIR(mode))
        return QStringLiteral("bir klasör");
    if (S_ISFIFO(mode))
        return QStringLiteral("bir FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("bir soket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("bir aygıt");
    return QStringLiteral("bir dosya");
}

// Returns empty for anything but EACCES or EPERM, so failOpen() appends nothing for other errors.
QString FolderFiles::permissionHint(int error) const {
    if (error != EACCES && error != EPERM)
        return QString();
    if (!m_shared)
        return QStringLiteral(" Bu kullanıcının %1 klasöründe izni yok.").arg(m_folder.path());
    return groupHint(m_root->status().st_gid);
}

QString FolderFiles::groupHint(gid_t gid) const {
    QString group = QString::number(gid);
    struct group entry {};
    struct group* found = nullptr;
    // Uses a fixed 16 KiB buffer for the lookup. When the lookup fails or finds no entry, the
    // group is named by its number.
    std::vector<char> buffer(16384);
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        group = QString::fromLocal8Bit(found->gr_name);
    return QStringLiteral(" %1 klasörü '%2' grubunun: kullanıcıyı gruba ekleyin (sudo adduser "
                          "KULLANICI %2) ve oturumu kapatıp yeniden açın; üyelik bir sonraki "
                          "oturumda geçerli olur.")
        .arg(m_folder.path(), group);
}

void FolderFiles::refuse(const QString& name, const QString& what) const {
    throw FileError(
        QStringLiteral("%1 %2: izlenmez, açılmadı; hiçbir şey yazılmadı.").arg(path(name), what));
}

void FolderFiles::failOpen(const QString& name, int error, const QString& what) const {
    throw FileError(
        QStringLiteral("%1 %2: %3.%4")
            .arg(path(name), what, FolderFile::systemText(error), permissionHint(error)));
}

FolderFile FolderFiles::parentOf(const QString& name, QString* last, bool create) const {
    // Every component is checked before anything is opened. 'a//b', '/a', 'a/', '.' and '..' all
    // throw, so a name cannot climb out of the data folder or skip a level. An empty name splits
    // into one empty part and is refused too.
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            throw FileError(QStringLiteral("%1: veri klasöründe bir dosya adı değil").arg(name));
    }
    *last = parts.last();
    // A duplicate of the root descriptor, so the walk can replace `folder` (closing each step as
    // it goes) without closing the shared root.
    FolderFile folder(::fcntl(m_root->descriptor(), F_DUPFD_CLOEXEC, 0), m_root->path());
    if (!folder.isOpen())
        folder.fail(QStringLiteral("açılamadı"), errno);
    // Each step opens the next folder from the one before; `within` is the name so far and is used
    // in messages. For 'a/b/c.txt' the loop opens 'a', then 'a/b', and `last` is 'c.txt'.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QString within = QStringList(parts.mid(0, i + 1)).join(QLatin1Char('/'));
        folder = openFolderIn(folder, within, parts[i], create);
    }
    return folder;
}

FolderFile FolderFiles::openFolderIn(const FolderFile& parent, const QString& name,
                                     const QString& last, bool create) const {
    const QByteArray entry = QFile::encodeName(last);
    const int flags = O_RDONLY | O_DIRECTORY | kNoFollow;
    int fd = openAt(parent.descriptor(), entry, flags);
    bool made = false;
    // A missing folder is made and then opened again. EEXIST means another process made it in
    // between, so it is opened but not counted as made.
    if (fd < 0 && errno == ENOENT && create) {
        // The mode is set on the folder itself below; the umask plays no part.
        if (::mkdirat(parent.descriptor(), entry.constData(), 0700) == 0)
            made = true;
        else if (errno != EEXIST)
            failOpen(name, errno, QStringLiteral("klasörü oluşturulamadı"));
        fd = openAt(parent.descriptor(), entry, flags);
    }
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        // ELOOP (a link) or ENOTDIR (something else) at the entry is examined without following
        // it, so the error names what stands there. If that fstatat fails too, the plain open
        // error is thrown.
        if ((error == ELOOP || error == ENOTDIR) &&
            ::fstatat(parent.descriptor(), entry.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            refuse(name, QStringLiteral("bir klasör değil, %1").arg(kindOf(st.st_mode)));
        failOpen(name, error, QStringLiteral("klasörü açılamadı"));
    }
    FolderFile folder(fd, folderPath(path(name)), made);
    // Only a folder this call made gets folderMode() and a sync of its parent, so the new entry
    // survives a power loss. An existing folder keeps its mode.
    if (made) {
        if (::fchmod(fd, folderMode()) != 0)
            folder.fail(QStringLiteral("izinleri ayarlanamadı"), errno);
        parent.sync();
    }
    return folder;
}

FolderFile FolderFiles::openFileIn(const FolderFile& parent, const QString& name,
                                   const QString& last, Access access, Creation creation) const {
    const QByteArray entry = QFile::encodeName(last);
    // A FIFO opened without O_NONBLOCK would wait for a writer before it could be refused.
    const int flags = accessFlags(access) | kNoFollow | O_NONBLOCK;
    struct stat st {};
    const auto refuseOther = [&] {
        if (::fstatat(parent.descriptor(), entry.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISREG(st.st_mode))
            refuse(name, QStringLiteral("sıradan bir dosya değil, %1").arg(kindOf(st.st_mode)));
    };
    refuseOther(); // nothing but a regular file is opened at all: a device may act on an open
    int fd = -1;
    bool made = false;
    // Up to 8 rounds, each opening an existing file or else creating one exclusively. When the
    // exclusive create hits EEXIST because another writer made the file in between, the next round
    // opens it. Existing stops after the plain open; New skips the plain open and stops after the
    // exclusive one.
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
        if (creation != Creation::New) {
            fd = openAt(parent.descriptor(), entry, flags);
            if (fd >= 0 || errno != ENOENT || creation == Creation::Existing)
                break;
        }
        // O_EXCL makes `made` true only for the caller that created the entry, and it fails on
        // anything standing at the name, links included.
        fd = openAt(parent.descriptor(), entry, flags | O_CREAT | O_EXCL, 0600);
        made = fd >= 0;
        if (fd < 0 && (errno != EEXIST || creation == Creation::New))
            break;
    }
    if (fd < 0) {
        const int error = errno;
        // EEXIST or ELOOP is examined once more so the message can name the kind found; for a
        // regular file it falls through to the system's reason.
        if (error == ELOOP || error == EEXIST)
            refuseOther();
        failOpen(name, error,
                 creation == Creation::Existing
                     ? QStringLiteral("dosyası açılamadı")
                     : QStringLiteral("dosyası açılamadı ya da oluşturulamadı"));
    }
    FolderFile file(fd, path(name), made);
    // The type is checked again on the descriptor itself, because the entry may have changed
    // between the fstatat and the open.
    const struct stat now = file.status();
    if (!S_ISREG(now.st_mode))
        refuse(name, QStringLiteral("sıradan bir dosya değil, %1").arg(kindOf(now.st_mode)));
    // O_NONBLOCK is dropped once the file is known to be regular, so later reads and writes block
    // as usual.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        file.fail(QStringLiteral("açılamadı"), errno);
    // The creating mode 0600 is narrowed by the umask, so fchmod sets the exact mode, and only on
    // a file this call made.
    if (made && ::fchmod(fd, fileMode()) != 0)
        file.fail(QStringLiteral("izinleri ayarlanamadı"), errno);
    return file;
}

FolderFile FolderFiles::open(const QString& name, Access access, Creation creation) const {
    QString last;
    const FolderFile parent = parentOf(name, &last);
    return openFileIn(parent, name, last, access, creation);
}

std::optional<FolderFile> FolderFiles::openIfExists(const QString& name, Access access) const {
    // When nothing stands at the name, or a folder on its way is missing, this returns nothing
    // without an error.
    if (!statusOf(name))
        return std::nullopt;
    try {
        return open(name, access);
    } catch (const FileError&) {
        // An open that failed because the file vanished after the first check also counts as
        // missing. Any other failure is thrown on.
        if (!statusOf(name))
            return std::nullopt; // gone in the meantime
        throw;
    }
}

FolderFile FolderFiles::openFolder(const QString& name, bool create) const {
    if (name.isEmpty())
        return FolderFile(::fcntl(m_root->descriptor(), F_DUPFD_CLOEXEC, 0), m_root->path());
    QString last;
    const FolderFile parent = parentOf(name, &last, create);
    return openFolderIn(parent, name, last, create);
}

std::optional<struct stat> FolderFiles::statusOf(const QString& name) const {
    QString last;
    FolderFile parent;
    try {
        parent = parentOf(name, &last);
    } catch (const FileError&) {
        return std::nullopt; // no folder on the way: nothing stands there
    }
    struct stat st {};
    if (::fstatat(parent.descriptor(), QFile::encodeName(last).constData(), &st,
                  AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return st;
}

void FolderFiles::syncFolderOf(const QString& name) const {
    QString last;
    parentOf(name, &last).sync();
}

void FolderFiles::replace(const QString& name, QByteArrayView bytes,
                          std::optional<mode_t> mode) const {
    QString last;
    const FolderFile parent = parentOf(name, &last);
    // The temporary name is hidden behind a leading dot and carries 64 random bits as 16 hex
    // digits, for example '.veri.txt.yeni-' followed by those digits. Creation::New refuses an
    // entry that already stands there.
    const QString temporary =
        QStringLiteral(".%1.yeni-%2")
            .arg(last)
            .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    // The folder part of `name` with its separator, for example 'yedek/' for 'yedek/x.txt', so
    // messages about the temporary show its full path.
    const QString folderName = name.left(name.size() - last.size());
    {
        FolderFile file =
            openFileIn(parent, folderName + temporary, temporary, Access::ReadWrite, Creation::New);
        // Until it is dismissed, any throw below unlinks the temporary, so a failed replace leaves
        // the old file and no stray copy.
        ScopeGuard removeTemporary(
            [&] { ::unlinkat(parent.descriptor(), QFile::encodeName(temporary).constData(), 0); });
        // An explicit mode overrides the fileMode() that openFileIn() has just set.
        if (mode && ::fchmod(file.descriptor(), *mode) != 0)
            file.fail(QStringLiteral("izinleri ayarlanamadı"), errno);
        file.write(bytes);
        // The new bytes reach the disk before the rename, so the name never points to contents
        // that are not yet durable.
        file.sync();
        struct stat st {};
        // What stands at the target is checked just before the rename, so a link or special file
        // there is refused and the temporary is removed.
        if (::fstatat(parent.descriptor(), QFile::encodeName(last).constData(), &st,
                      AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISREG(st.st_mode))
            refuse(name, QStringLiteral("sıradan bir dosya değil, %1").arg(kindOf(st.st_mode)));
        // rename never follows a link at the new name: it replaces the entry itself.
        if (::renameat(parent.descriptor(), QFile::encodeName(temporary).constData(),
                       parent.descriptor(), QFile::encodeName(last).constData()) != 0)
            file.fail(QStringLiteral("%1 yerine konamadı").arg(path(name)), errno);
        removeTemporary.dismiss();
    }
    // This folder sync, after the file handle has closed, makes the rename itself durable.
    parent.sync();
}

std::optional<QByteArray> FolderFiles::readIfExists(const QString& name, qint64 limit) const {
    const std::optional<FolderFile> file = openIfExists(name, Access::Read);
    if (!file)
        return std::nullopt;
    return file->readAll(limit);
}

void FolderFiles::renameToNew(const QString& from, const QString& to) const {
    QString fromLast, toLast;
    const FolderFile parent = parentOf(from, &fromLast);
    // This second walk only checks that `to` is a valid name whose folders exist; its handle is
    // dropped.
    parentOf(to, &toLast);
    // Both names must have the same folder part, because one parent descriptor serves both sides
    // of renameat2.
    if (from.left(from.size() - fromLast.size()) != to.left(to.size() - toLast.size()))
        throw FileError(QStringLiteral("%1 ile %2 aynı klasörde değil").arg(from, to));
    // With RENAME_NOREPLACE the call fails with EEXIST when anything stands at `to`, so no entry
    // is replaced.
    if (::renameat2(parent.descriptor(), QFile::encodeName(fromLast).constData(),
                    parent.descriptor(), QFile::encodeName(toLast).constData(),
                    RENAME_NOREPLACE) != 0)
        throw FileError(QStringLiteral("%1, %2 adını alamadı: %3")
                            .arg(path(from), path(to), FolderFile::systemText(errno)));
    parent.sync();
}

} // namespace selvenor
