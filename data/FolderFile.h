#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <sys/stat.h>

namespace selvenor {

// A file or folder of the data folder, held open by its descriptor and closed when the handle
// goes. Opened only through FolderFiles, so it is never a link, a FIFO or a device. Every call
// that can fail throws FileError naming the file and the system's reason ("No space left on
// device"); a failed sync is reported, never passed over.
class FolderFile {
public:
    FolderFile() = default;
    FolderFile(int descriptor, QString path, bool created = false);
    ~FolderFile();
    FolderFile(FolderFile&& other) noexcept;
    FolderFile& operator=(FolderFile&& other) noexcept;
    FolderFile(const FolderFile&) = delete;
    FolderFile& operator=(const FolderFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    // The whole path, for messages.
    QString path() const { return m_path; }
    // The open made the file (or folder).
    bool created() const { return m_created; }

    struct stat status() const;
    qint64 size() const;

    // Writes every byte at the descriptor's offset (the end, for a file opened to append);
    // `written` (when given) tells how many reached the file, also when it throws.
    void write(QByteArrayView bytes, qint64* written = nullptr) const;
    // Writes every byte at `offset`; the descriptor must not append.
    void writeAt(qint64 offset, QByteArrayView bytes) const;
    // `length` bytes from `offset`, fewer at the end of the file.
    QByteArray readAt(qint64 offset, qint64 length) const;
    // The whole file; more than `limit` bytes is refused.
    QByteArray readAll(qint64 limit) const;
    void truncate(qint64 length) const;
    // fsync (of a folder: its entry list).
    void sync() const;
    void close();

    // Throws FileError "PATH dosyası WHAT: REASON" with the system's text of `error`.
    [[noreturn]] void fail(const QString& what, int error) const;
    static QString systemText(int error);

private:
    int m_fd = -1;
    QString m_path;
    bool m_created = false;
};

} // namespace selvenor
