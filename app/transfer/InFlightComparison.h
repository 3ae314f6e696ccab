#pragma once

#include "JournalContents.h"

#include "data/FolderFiles.h"

#include <QByteArray>
#include <QList>

namespace selvenor {

// The first download of a unit whose batch in flight is uncertain (the journal that knew how it
// ended was lost; the repair took the batch from Data.mdb): its records come again, since they
// were never acknowledged, and may or may not stand in the files. The backup file the batch
// went to (whatever the month is now) is the last file a batch is written to, and holds it at
// the recorded place when the batch was written:
// - the backup holds there exactly the batch's bytes (its length and CRC agree): every record
//   of the batch stands and is passed over;
// - the backup ends inside the place (a run stopped while writing it): the records whose lines
//   stand there one by one stand;
// - anything else proves nothing: the records are written (perhaps a second time in veri.txt,
//   never lost).
// Only records whose sequence numbers lie inside the batch take part, matched by their place in
// it, so a second punch of the same person in the same minute is never taken for the first.
class InFlightComparison {
public:
    // Reads the backup at the batch's place. Throws FileError.
    InFlightComparison(const FolderFiles& files, const BatchInFlight& batch);

    const BatchInFlight& batch() const { return m_batch; }
    // How many of the first records handed out (their CR LF lines, their sequence numbers)
    // already stand in the files.
    qsizetype alreadyWritten(const QByteArray& lines, const QList<quint32>& sequences) const;
    // How many of the first records handed out belong to the batch.
    qsizetype ofTheBatch(const QList<quint32>& sequences) const;

private:
    BatchInFlight m_batch;
    QByteArray m_held; // the backup's bytes from the batch's place, at most the batch's length
    bool m_whole = false;
    bool m_endsInside = false;
};

} // namespace selvenor
