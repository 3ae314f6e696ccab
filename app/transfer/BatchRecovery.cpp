#include "BatchRecovery.h"

#include "AttendanceFile.h"
#include "JournalFormat.h"

#include "terminal/Crc32.h"

namespace selvenor {

namespace {

// An attendance line is a few dozen bytes; a cut line longer than this is none of a batch's.
constexpr qint64 kLongestCut = 4096;

qsizetype commonPrefix(QByteArrayView a, QByteArrayView b) {
    const qsizetype n = qMin(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// How far `held`, what a file shows at the batch's place, is the batch's `lines`. A zero byte
// counts as the batch's: no attendance line holds one, so it is a byte of the batch that a power
// cut lost after the file's length had reached the disk, and the batch is written over it.
qsizetype heldPrefix(QByteArrayView held, QByteArrayView lines) {
    const qsizetype n = qMin(held.size(), lines.size());
    qsizetype i = 0;
    while (i < n && (held[i] == lines[i] || held[i] == '\0'))
        ++i;
    return i;
}

} // namespace

BatchRecovery::BatchRecovery(const FolderFiles& files, const JournalBatch& batch)
    : m_files(files)
    , m_batch(batch) {}

QByteArray BatchRecovery::read(const QString& name, qint64 offset, qint64 length) const {
    const std::optional<FolderFile> file = m_files.openIfExists(name, FolderFiles::Access::Read);
    return file ? file->readAt(offset, length) : QByteArray();
}

bool BatchRecovery::endsWithLineEnd(const QString& name) const {
    qint64 size = 0;
    AttendanceFile::identityOf(m_files, name, nullptr, &size);
    return size < 2 || read(name, size - 2, 2) == "\r\n";
}

void BatchRecovery::append(const QString& name, QByteArrayView bytes) const {
    AttendanceFile(m_files, name).append(bytes);
}

qsizetype BatchRecovery::complete() {
    readFiles();
    const QByteArray lines = provenLines();
    for (size_t i = 0; i < m_states.size(); ++i)
        completeFile(i, lines);
    return lines.count('\n');
}

void BatchRecovery::readFiles() {
    for (const JournalFile& f : m_batch.files) {
        FileState s{f.name};
        FileIdentity identity;
        qint64 size = -1;
        AttendanceFile::identityOf(m_files, f.name, &identity, &size);
        s.replaced = size < f.lengthBefore || identity != f.identity ||
                     read(f.name, f.lengthBefore - f.tail.size(), f.tail.size()) != f.tail;
        if (!s.replaced)
            s.held = read(f.name, f.lengthBefore, m_batch.linesLength);
        m_states.push_back(s);
    }
}

QByteArray BatchRecovery::provenLines() const {
    const QByteArray& journal = m_batch.lines;
    QByteArray proven;
    for (qsizetype block = 0; block < m_batch.blockCrcs.size(); ++block) {
        const qsizetype from = block * journal::kBlockSize;
        const qsizetype length = qMin<qsizetype>(journal::kBlockSize, m_batch.linesLength - from);
        const quint32 crc = m_batch.blockCrcs[block];
        const auto sound = [&](const QByteArray& bytes) {
            return bytes.size() >= from + length &&
                   protocol::crc32(QByteArrayView(bytes).sliced(from, length)) == crc;
        };
        if (sound(journal)) {
            proven += QByteArrayView(journal).sliced(from, length);
            continue;
        }
        const auto holder = std::find_if(m_states.begin(), m_states.end(),
                                         [&](const FileState& f) { return sound(f.held); });
        if (holder != m_states.end()) {
            proven += QByteArrayView(holder->held).sliced(from, length);
            continue;
        }
        // Neither copy proves the block: keep what the journal and a file agree on.
        qsizetype agreed = 0;
        for (const FileState& f : m_states) {
            if (f.held.size() > from && journal.size() > from)
                agreed = qMax(agreed, commonPrefix(QByteArrayView(f.held).sliced(from),
                                                   QByteArrayView(journal).sliced(from)));
        }
        proven += QByteArrayView(journal).sliced(from, qMin(agreed, length));
        break;
    }
    return proven.left(proven.lastIndexOf('\n') + 1); // whole lines only
}

bool BatchRecovery::laterFileHoldsSome(size_t index) const {
    if (int(index) < m_batch.filesDone)
        return true; // the journal itself says this file had all of it
    for (size_t j = index + 1; j < m_states.size(); ++j) {
        if (!m_states[j].replaced && !m_states[j].held.isEmpty())
            return true;
    }
    return false;
}

// Where the batch goes on in a file of which the attendance program took the complete lines:
// it leaves the cut last line, the start of one of the batch's lines. 0 when the file shows
// nothing of the batch (`cut` is empty), -1 when the cut line is none of the batch's.
qsizetype BatchRecovery::resumeAfter(QByteArrayView cut, const QByteArray& lines) {
    if (cut.isEmpty())
        return 0;
    if (cut.contains('\n'))
        return -1;
    qsizetype start = 0;
    while (start < lines.size()) {
        if (QByteArrayView(lines).sliced(start).startsWith(cut))
            return start + cut.size();
        start = lines.indexOf('\n', start) + 1;
        if (start == 0)
            break;
    }
    return -1;
}

void BatchRecovery::completeFile(size_t index, const QByteArray& lines) {
    const FileState& s = m_states[index];
    if (int(index) < m_batch.filesDone)
        return; // it had the whole batch; what it holds now is the attendance program's doing
    if (!s.replaced) {
        const qsizetype same = heldPrefix(s.held, lines);
        rewriteInPlace(index, QByteArrayView(lines).first(same));
        if (same == lines.size()) {
            // Bytes beyond the proven lines are a cut line whose record comes again: end it.
            if (s.held.size() > lines.size() && !endsWithLineEnd(s.name))
                append(s.name, "\r\n");
            return;
        }
        if (same == s.held.size()) {
            // A part of the batch; when a later file holds some of it this file had it all, and
            // the attendance program has taken lines out of it since.
            if (!laterFileHoldsSome(index))
                append(s.name, QByteArrayView(lines).sliced(same));
            return;
        }
        if (s.held.contains('\n') || resumeAfter(s.held, lines) < 0) {
            endForeignBytes(s.name, lines, same);
            return;
        }
        // Emptied in place by the attendance program, which left a cut line of the batch.
    }
    // The file does not hold the batch from where it began: moved, deleted, emptied or replaced.
    // A later file holding any of the batch proves this one had all of it.
    if (laterFileHoldsSome(index))
        return;
    // The cut line the attendance program leaves is at most one line long.
    qint64 size = 0;
    AttendanceFile::identityOf(m_files, s.name, nullptr, &size);
    const QByteArray end = read(s.name, size - kLongestCut, kLongestCut);
    const QByteArrayView cut = QByteArrayView(end).sliced(end.lastIndexOf('\n') + 1);
    const qsizetype resume =
        size > kLongestCut && !end.contains('\n') ? -1 : resumeAfter(cut, lines);
    if (resume < 0) {
        endForeignBytes(s.name, lines, 0);
        return;
    }
    append(s.name, QByteArrayView(lines).sliced(resume));
}

void BatchRecovery::rewriteInPlace(size_t index, QByteArrayView held) const {
    // What the file shows of the batch may stand only in the page cache: after a sync that
    // failed, the kernel never writes those pages and a power loss takes them. The same bytes
    // written again at the same place and synced are on the disk.
    if (held.isEmpty())
        return;
    const JournalFile& f = m_batch.files[qsizetype(index)];
    const FolderFile file = m_files.open(f.name, FolderFiles::Access::ReadWrite);
    file.writeAt(f.lengthBefore, held);
    file.sync();
}

void BatchRecovery::endForeignBytes(const QString& name, const QByteArray& lines,
                                    qsizetype same) const {
    // Bytes that are not the batch's (a power loss's zeros are taken as the batch's, above): end
    // them as a line of their own and write every line of the batch that is not whole in the file.
    const qsizetype lineStart = same == 0 ? 0 : lines.lastIndexOf('\n', same - 1) + 1;
    QByteArray rest = endsWithLineEnd(name) ? QByteArray() : QByteArray("\r\n");
    rest += QByteArrayView(lines).sliced(lineStart);
    append(name, rest);
}

} // namespace selvenor
