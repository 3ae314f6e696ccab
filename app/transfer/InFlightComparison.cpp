/*
 * Decides how many of the first records of a repeated download already stand in the backup file at
 * the uncertain batch's recorded place. The constructor reads those bytes once, and
 * alreadyWritten() then matches the new lines against them one by one.
 */
#include "InFlightComparison.h"

#include "terminal/Crc32.h"

namespace selvenor {

InFlightComparison::InFlightComparison(const FolderFiles& files, const BatchInFlight& batch)
    : m_batch(batch) {
    const std::optional<FolderFile> backup =
        files.openIfExists(batch.backup, FolderFiles::Access::Read);
    if (!backup)
        return;
    const qint64 size = backup->size();
    m_held = backup->readAt(batch.backupLength, batch.linesLength);
    m_whole =
        m_held.size() == qsizetype(batch.linesLength) && protocol::crc32(m_held) == batch.linesCrc;
    // For example, with backupLength 1000 and linesLength 200, a file of 1100 bytes ends inside
    // the place. m_held then holds its last 100 bytes, and only whole lines within them can match.
    m_endsInside = size >= batch.backupLength && size < batch.backupLength + batch.linesLength;
}

qsizetype InFlightComparison::ofTheBatch(const QList<quint32>& sequences) const {
    qsizetype n = 0;
    while (n < sequences.size() && m_batch.holds(sequences[n]))
        ++n;
    return n;
}

qsizetype InFlightComparison::alreadyWritten(const QByteArray& lines,
                                             const QList<quint32>& sequences) const {
    if (!m_whole && !m_endsInside)
        return 0;
    const qsizetype candidates = ofTheBatch(sequences);
    qsizetype matched = 0;
    qsizetype at = 0;
    while (matched < candidates) {
        // A missing '\n' gives indexOf -1, so end is 0 and the loop stops. The held bytes and the
        // new lines are compared at the same offsets, since both start at the batch's place.
        const qsizetype end = lines.indexOf('\n', at) + 1;
        if (end == 0 || m_held.size() < end ||
            QByteArrayView(m_held).sliced(at, end - at) !=
                QByteArrayView(lines).sliced(at, end - at))
            break;
        ++matched;
        at = end;
    }
    return matched;
}

} // namespace selvenor
