/*
 * Takes the data folder's writer lock. It opens or creates the lock file, and a yielding writer
 * first lets marked waiters go for a bounded time. It then polls a non-blocking exclusive flock
 * with growing pauses until the lock is held or waitMs runs out. While it polls, an AsItComes
 * writer marks itself with a shared record lock on byte 0, which othersWaiting in another writer
 * probes. The mark is dropped once the flock is held, and the holder's text is written over the
 * file so that holder() can name it in a refusal.
 */
#include "DataFolderLock.h"

#include "common/Errors.h"
#include "data/FolderFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace selvenor {

namespace {

// What a holder writes: its process number and program, one a line.
QByteArray holderText() {
    const QString program =
        QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
    // The program name is cut to 200 bytes, so the whole text stays within the 256 bytes that
    // holder() reads back.
    return QByteArray::number(qint64(::getpid())) + '\n' + program.toUtf8().left(200) + '\n';
}

// A record lock of the file's first byte, where waiting writers mark themselves.
struct flock firstByte(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    return lock;
}

} // namespace

QString DataFolderLock::fileName() {
    return QStringLiteral("aktarim.lock");
}

DataFolderLock::DataFolderLock(const DataFolder& folder, int waitMs, Turn turn) {
    const FolderFiles files(folder);
    m_file =
        files.open(fileName(), FolderFiles::Access::ReadWrite, FolderFiles::Creation::IfMissing);
    QElapsedTimer waited;
    waited.start();
    int pauseMs = 1;
    // The yield is capped at the smaller of waitMs and kLongestYieldMs, with pauses of 1, 2, 4, 8
    // and then 10 ms; after that the writer competes like any other.
    while (turn == Turn::AfterWaiters && othersWaiting() &&
           waited.elapsed() < qMin(waitMs, kLongestYieldMs)) {
        QThread::msleep(ulong(pauseMs));
        pauseMs = qMin(pauseMs * 2, 10);
    }
    pauseMs = 2;
    bool marked = false;
    while (::flock(m_file.descriptor(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            m_file.fail(QStringLiteral("kilitlenemedi"), errno);
        // Only an AsItComes writer marks itself. A mark that fails leaves marked false and is
        // tried again on the next pass.
        if (!marked && turn == Turn::AsItComes)
            marked = markWaiting(true);
        const qint64 left = waitMs - waited.elapsed();
        if (left <= 0)
            throw FileError(QStringLiteral("Bu veri klasörüne başka bir aktarım yazıyor (%1). "
                                           "O bittikten sonra yeniden deneyin: %2")
                                .arg(holder(), folder.path()));
        QThread::msleep(ulong(qMin<qint64>(pauseMs, left)));
        pauseMs = qMin(pauseMs * 2, 50);
    }
    if (marked)
        markWaiting(false);
    const QByteArray who = holderText();
    m_file.writeAt(0, who);
    // Truncating after the write cuts off whatever a longer earlier holder's text left beyond it.
    m_file.truncate(who.size());
}

bool DataFolderLock::markWaiting(bool waiting) {
    struct flock mark = firstByte(waiting ? F_RDLCK : F_UNLCK);
    return ::fcntl(m_file.descriptor(), F_OFD_SETLK, &mark) == 0;
}

bool DataFolderLock::othersWaiting() const {
    struct flock probe = firstByte(F_WRLCK);
    return ::fcntl(m_file.descriptor(), F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

DataFolderLock::~DataFolderLock() {
    ::flock(m_file.descriptor(), LOCK_UN); // closing frees it as well
}

QString DataFolderLock::holder() const {
    const QList<QByteArray> lines = m_file.readAt(0, 256).split('\n');
    bool known = false;
    const qint64 pid = lines.value(0).toLongLong(&known);
    if (!known)
        return QStringLiteral("işlem bilinmiyor");
    return QStringLiteral("işlem %1, %2").arg(pid).arg(QString::fromUtf8(lines.value(1)));
}

} // namespace selvenor
