/*
 * Wraps one open descriptor of a file or folder with the POSIX calls the data layer needs; each
 * call is retried on EINTR, and any other failure becomes a FileError through fail(). The handle
 * owns its descriptor: a move hands it over and leaves -1 behind, and close() or the destructor
 * releases it. Reads and writes loop until every byte is moved or the file ends. sync() reports
 * each fsync's duration to SyncMeter, whether the fsync succeeds or fails.
 */
#include "FolderFile.h"
#include "SyncMeter.h"

#include "common/Errors.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace selvenor {

namespace {

// A file-size limit (RLIMIT_FSIZE) must end a write with an error the command reports, not
// kill the program in the middle of a batch.
void ignoreFileSizeSignal() {
    // A function-local static, so the lambda runs once per process, on the first FolderFile built.
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead, and write() turns
    // that into a FileError.
    static const bool done = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace

FolderFile::FolderFile(int descriptor, QString path, bool created)
    : m_fd(descriptor)
    , m_path(std::move(path))
    , m_created(created) {
    ignoreFileSizeSignal();
}

FolderFile::~FolderFile() {
    close();
}

// Only the descriptor is exchanged for -1, so the moved-from handle's destructor closes nothing.
FolderFile::FolderFile(FolderFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_path(std::move(other.m_path))
    , m_created(other.m_created) {}

FolderFile& FolderFile::operator=(FolderFile&& other) noexcept {
    if (this != &other) {
        // The descriptor held before is closed first. The self-check keeps a self-move from
        // closing the descriptor it is about to keep.
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_created = other.m_created;
    }
    return *this;
}

void FolderFile::close() {
    if (m_fd >= 0)
        ::close(m_fd); // nothing durable depends on it: every write was synced before
    m_fd = -1;
}

QString FolderFile::systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

void FolderFile::fail(const QString& what, int error) const {
    // A folder's path ends with its separator.
    const QString kind =
        m_path.endsWith(QLatin1Char('/')) ? QStringLiteral("klasörü") : QStringLiteral("dosyası");
    throw FileError(QStringLiteral("%1 %2 %3: %4").arg(m_path, kind, what, systemText(error)));
}

struct stat FolderFile::status() const {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        fail(QStringLiteral("okunamadı"), errno);
    return st;
}

qint64 FolderFile::size() const {
    return status().st_size;
}

void FolderFile::write(QByteArrayView bytes, qint64* written) const {
    qint64 done = 0;
    if (written)
        *written = 0;
    while (done < bytes.size()) {
        // A short write is continued from `done`. A return of 0 with bytes still left has no errno
        // to report, so it is reported as ENOSPC.
        const ssize_t n = ::write(m_fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(QStringLiteral("yazılamadı"), n < 0 ? errno : ENOSPC);
        done += n;
        if (written)
            *written = done;
    }
}

void FolderFile::writeAt(qint64 offset, QByteArrayView bytes) const {
    qint64 done = 0;
    while (done < bytes.size()) {
        // pwrite leaves the descriptor's own offset alone, so each pass writes at offset + done.
        // As in write(), a return of 0 counts as ENOSPC.
        const ssize_t n =
            ::pwrite(m_fd, bytes.data() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(QStringLiteral("yazılamadı"), n < 0 ? errno : ENOSPC);
        done += n;
    }
}

QByteArray FolderFile::readAt(qint64 offset, qint64 length) const {
    // A negative offset trims the read. For example, offset -10 with length 30 reads 20 bytes from
    // 0.
    if (offset < 0) {
        length += offset;
        offset = 0;
    }
    if (length <= 0)
        return QByteArray();
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        const ssize_t n =
            ::pread(m_fd, bytes.data() + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(QStringLiteral("okunamadı"), errno);
        // At the end of the file the bytes read so far are kept and the buffer is shrunk to them.
        // Asking for 100 bytes at offset 950 of a 1000-byte file gives 50.
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(qsizetype(done));
    return bytes;
}

QByteArray FolderFile::readAll(qint64 limit) const {
    const qint64 length = size();
    const auto tooLarge = [&] {
        return FileError(QStringLiteral("%1 dosyası okunmadı: %2 bayttan büyük; bu programın "
                                        "yazdığı bir dosya bu kadar büyük olmaz")
                             .arg(m_path)
                             .arg(limit));
    };
    // Refused by its size alone: a file far past the limit costs no memory.
    if (length > limit)
        throw tooLarge();
    // One byte more than it holds shows a file that grew past the limit while it was read.
    const QByteArray bytes = readAt(0, length + 1);
    if (bytes.size() > limit)
        throw tooLarge();
    return bytes;
}

void FolderFile::truncate(qint64 length) const {
    if (::ftruncate(m_fd, off_t(length)) != 0)
        fail(QStringLiteral("kısaltılamadı"), errno);
}

void FolderFile::sync() const {
    const auto started = std::chrono::steady_clock::now();
    int result;
    // fsync is retried while it is interrupted. The meter records the time of all attempts
    // together, failures included.
    do {
        result = ::fsync(m_fd);
    } while (result != 0 && errno == EINTR);
    SyncMeter::record(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (result != 0)
        fail(QStringLiteral("diske yazılamadı"), errno);
}

} // namespace selvenor
