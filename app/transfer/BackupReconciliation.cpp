/*
 * Collects the last lines of the month's backup file that carry one machine number, and counts how
 * many of the first lines a unit hands out repeat that tail as one contiguous run. The constructor
 * reads the backup once; alreadyWritten compares against the kept lines only.
 */
#include "BackupReconciliation.h"

#include "AttendanceFile.h"
#include "TextLines.h"

#include "common/TextFunctions.h"

namespace selvenor {

namespace {

// The machine number is the line's fourth piece, before the mode column.
bool isOfMachine(QByteArrayView line, const QByteArray& machine) {
    const QList<QByteArray> pieces = line.toByteArray().split(' ');
    // A line split into other than five pieces never counts as the machine's.
    return pieces.size() == 5 && pieces[3] == machine;
}

QList<QByteArray> linesOf(const QByteArray& text) {
    QList<QByteArray> lines;
    forEachLine(text, [&](QByteArrayView line) { lines << line.toByteArray(); });
    return lines;
}

} // namespace

BackupReconciliation::BackupReconciliation(const FolderFiles& files, const QString& backupName,
                                           int machine, qsizetype limit) {
    const std::optional<FolderFile> backup =
        files.openIfExists(backupName, FolderFiles::Access::Read);
    if (!backup)
        return;
    const QByteArray number = ZeroPad(machine, 2).toLatin1();
    QList<QByteArray> all;
    forEachLine(backup->readAt(0, backup->size()), [&](QByteArrayView line) {
        if (isOfMachine(line, number))
            all << line.toByteArray();
    });
    // Keeps the last `limit` lines: with 10 matching lines and limit 4 it keeps the last four, and
    // with fewer than `limit` all of them.
    m_tail = all.mid(qMax<qsizetype>(0, all.size() - limit));
}

qsizetype BackupReconciliation::alreadyWritten(const QByteArray& lines) const {
    const QList<QByteArray> handedOut = linesOf(lines);
    const qsizetype n = m_tail.size();
    // Tries the largest k first, so the first match is the largest. The first-and-last check
    // rejects most k before the full compare: tail [a,b,c] and handed [b,c,d] fail at k=3 (d≠c)
    // and match at k=2.
    for (qsizetype k = qMin(handedOut.size(), n); k > 0; --k) {
        if (handedOut[k - 1] != m_tail[n - 1] || handedOut[0] != m_tail[n - k])
            continue;
        if (std::equal(handedOut.begin(), handedOut.begin() + k, m_tail.end() - k))
            return k;
    }
    return 0;
}

} // namespace selvenor
