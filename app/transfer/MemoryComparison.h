#pragma once

#include "JournalContents.h"

#include <QList>
#include <QMap>

namespace selvenor {

// What the journal and Data.mdb remember of each unit, side by side. Data.mdb hears of a batch
// before the journal does (its batch in flight) and of its end after (the last record written),
// so the journal is equal to Data.mdb, or one batch ahead within Data.mdb's batch in flight.
// Anything else shows that one of them lost something:
// - records Data.mdb saw written that the journal does not know (a unit it knows nothing of, or
//   a journal behind it): the journal was damaged, cut, emptied, zeroed or deleted (never a
//   first run): the downloads refuse until journal-check --repair rebuilds it from both;
// - a batch Data.mdb has in flight of which the journal shows nothing: the run stopped before
//   the journal heard of it, or the journal lost it. Which, the backup tells: the batch stays
//   uncertain until the unit's next download compares its records with the backup;
// - a unit the journal knows and Data.mdb does not (its table dropped, a fresh Data.mdb), or a
//   journal ahead of it: Data.mdb is brought up to the journal.
class MemoryComparison {
public:
    using Memories = QMap<TerminalIdentity, TerminalMemory>;

    MemoryComparison(const Memories& journal, const Memories& data);

    // Units the journal has lost track of.
    QList<TerminalIdentity> lostByJournal() const;
    // Units Data.mdb knows nothing of.
    QList<TerminalIdentity> unknownToData() const;
    // Batches Data.mdb has in flight that the journal shows neither written nor uncertain.
    QMap<TerminalIdentity, BatchInFlight> unsettled() const;
    // The rows that bring Data.mdb up to a sound journal: its memory, the higher acknowledgement
    // of the two, no batch in flight any more (the journal tells how the batch ended).
    Memories dataUpdates() const;
    // What the repair keeps of each unit: the journal's memory where it knows as much as Data.mdb
    // (after its pending batch was completed), Data.mdb's elsewhere; a batch Data.mdb had in
    // flight that the journal does not show settled stays uncertain, for the unit's next
    // download to compare with the backup.
    Memories merged() const;

private:
    Memories m_journal;
    Memories m_data;
};

} // namespace selvenor
