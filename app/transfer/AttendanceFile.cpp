/*
 * Opens a data-folder file for appending and records its device and inode, so later calls can tell
 * whether the name still stands for the same file. The constructor makes the missing folders,
 * opens the file, reads its identity from the open handle and then syncs the folder chain.
 * append() writes, then syncs. tailBefore() reads back the end of a prefix.
 */
#include "AttendanceFile.h"

#include "common/Errors.h"

#include <QStringList>

namespace selvenor {

AttendanceFile::AttendanceFile(const FolderFiles& files, const QString& name)
    : m_files(files)
    , m_name(name) {
    makeFoldersTo(files, name);
    m_file = files.open(name, FolderFiles::Access::Append, FolderFiles::Creation::IfMissing);
    const struct stat st = m_file.status();
    m_identity = {quint64(st.st_dev), quint64(st.st_ino)};
    // Synced after the open, so a file this open created also stands in its folder.
    syncFoldersTo(files, name);
}

void AttendanceFile::append(QByteArrayView bytes) {
    // Reset first, so after a throwing write, written() counts only this append's bytes.
    m_written = 0;
    m_file.write(bytes, &m_written);
    m_file.sync();
}

QByteArray AttendanceFile::tailBefore(qint64 length) const {
    // With length 1000 this reads 64 bytes from offset 936; with length 10 it reads 10 bytes from
    // offset 0.
    const qint64 tailSize = qMin(length, qint64(kTailSize));
    const QByteArray tail = m_file.readAt(length - tailSize, tailSize);
    // A file now shorter than `length` gives a short read, which throws instead of returning a
    // partial tail.
    if (tail.size() != tailSize)
        throw FileError(QStringLiteral("%1 dosyası okunamadı: beklenenden kısa").arg(path()));
    return tail;
}

bool AttendanceFile::isStillAtItsPath() const {
    FileIdentity now;
    return identityOf(m_files, m_name, &now) && now == m_identity;
}

bool AttendanceFile::identityOf(const FolderFiles& files, const QString& name,
                                FileIdentity* identity, qint64* size) {
    const std::optional<struct stat> st = files.statusOf(name);
    if (!st)
        return false;
    if (identity)
        *identity = {quint64(st->st_dev), quint64(st->st_ino)};
    if (size)
        *size = st->st_size;
    return true;
}

namespace {

// "yedek_Q720/032012.txt" gives "yedek_Q720"; a plain name none.
QStringList foldersTo(const QString& name) {
    QStringList folders;
    // "a/b/c.txt" gives "a" then "a/b": parents come before their children, so makeFoldersTo makes
    // each folder before the one inside it.
    for (qsizetype at = name.indexOf(QLatin1Char('/')); at >= 0;
         at = name.indexOf(QLatin1Char('/'), at + 1))
        folders << name.left(at);
    return folders;
}

} // namespace

void AttendanceFile::makeFoldersTo(const FolderFiles& files, const QString& name) {
    for (const QString& folder : foldersTo(name))
        files.openFolder(folder, true);
}

void AttendanceFile::syncFoldersTo(const FolderFiles& files, const QString& name) {
    // The empty name opens the data folder itself, which is synced before the folders below it.
    files.openFolder(QString()).sync();
    for (const QString& folder : foldersTo(name))
        files.openFolder(folder).sync();
}

} // namespace selvenor
