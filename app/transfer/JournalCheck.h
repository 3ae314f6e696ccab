#pragma once

#include "MemoryComparison.h"
#include "TransferJournal.h"

#include "data/DataFolder.h"

#include <QDate>
#include <QStringList>

namespace selvenor {

// The operator's way out of a damaged, cut, emptied, zeroed or missing journal (selvenor-cli
// journal-check): shows what the journal holds and how it stands to Data.mdb's memory, and
// repairs it. The repair keeps the journal as it found it under a name of its own (a folder in
// its place is moved there), takes every sound entry (each has its marker and CRC) whatever the
// header says, completes the batch that was in progress as far as its lines are proven (by the
// journal's CRCs or by the attendance files themselves), and rebuilds each unit's memory from
// what it read and from Data.mdb (MemoryComparison::merged). A batch Data.mdb had in flight
// whose end nothing shows stays uncertain: the unit's next download compares its records with
// the backup it went to (InFlightComparison).
class JournalCheck {
public:
    explicit JournalCheck(const DataFolder& folder);

    // Lines describing the journal: its state, every terminal it remembers, a batch in progress,
    // the places that did not read. Throws FileError when it cannot be read.
    QStringList describe();
    // Whether the downloads can use the journal as it is (after describe() or repair()).
    bool sound() const { return m_sound; }

    // Repairs the journal under the data folder's lock; returns lines saying what was done.
    // `today` names the month's backup files whose last line is ended when a batch could not
    // be read. Throws FileError.
    QStringList repair(const QDate& today = QDate::currentDate());

private:
    // The journal against Data.mdb's memory; lines that say how they stand.
    QStringList compareWithData(const JournalContents& journal);
    // Keeps the journal as found under a name of its own: a copy, or with `whole` the journal
    // itself moved there (a folder, a file too large to read).
    QString keepCopy(bool whole);
    QStringList completePending();
    QStringList endCutLines(const QDate& today);
    QStringList rebuiltLines(bool unreadable) const;

    DataFolder m_folder;
    FolderFiles m_files;
    TransferJournal m_journal;
    MemoryComparison::Memories m_data; // Data.mdb's memory, as compareWithData read it
    QList<TerminalIdentity> m_lost;    // units the journal lost, by Data.mdb
    bool m_sound = false;
};

} // namespace selvenor
