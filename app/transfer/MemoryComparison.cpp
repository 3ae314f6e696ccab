/*
 * Compares, unit by unit, what the journal and Data.mdb remember, both held by value in maps keyed
 * by terminal identity. A unit missing on one side is read through value() or operator[] as a
 * default-constructed TerminalMemory, so it counts as knowing nothing. merged() reuses unsettled()
 * on its own result to decide which of Data.mdb's batches stay uncertain.
 */
#include "MemoryComparison.h"

namespace selvenor {

MemoryComparison::MemoryComparison(const Memories& journal, const Memories& data)
    : m_journal(journal)
    , m_data(data) {}

QList<TerminalIdentity> MemoryComparison::lostByJournal() const {
    QList<TerminalIdentity> lost;
    for (auto it = m_data.cbegin(); it != m_data.cend(); ++it) {
        // A unit the journal lacks reads as a default memory, so it is lost whenever Data.mdb's
        // lastWritten is past that default.
        if (m_journal.value(it.key()).lastWritten < it->lastWritten)
            lost << it.key();
    }
    return lost;
}

QMap<TerminalIdentity, BatchInFlight> MemoryComparison::unsettled() const {
    QMap<TerminalIdentity, BatchInFlight> batches;
    for (auto it = m_data.cbegin(); it != m_data.cend(); ++it) {
        const TerminalMemory known = m_journal.value(it.key());
        const BatchInFlight& flight = it->uncertain;
        // Unsettled needs all three: Data.mdb has a batch, the journal's last write comes before
        // the batch's first record, and the journal holds no uncertain batch of its own.
        if (!flight.isEmpty() && known.lastWritten < flight.first && known.uncertain.isEmpty())
            batches.insert(it.key(), flight);
    }
    return batches;
}

QList<TerminalIdentity> MemoryComparison::unknownToData() const {
    QList<TerminalIdentity> unknown;
    for (auto it = m_journal.cbegin(); it != m_journal.cend(); ++it) {
        if (!m_data.contains(it.key()))
            unknown << it.key();
    }
    return unknown;
}

MemoryComparison::Memories MemoryComparison::dataUpdates() const {
    Memories updates;
    for (auto it = m_journal.cbegin(); it != m_journal.cend(); ++it) {
        TerminalMemory wanted = *it;
        const auto stored = m_data.constFind(it.key());
        if (stored != m_data.cend())
            wanted.acknowledged = qMax(wanted.acknowledged, stored->acknowledged);
        // Compared after the acknowledgement is raised, so a row that differs only by a lower
        // journal acknowledgement is not rewritten.
        if (stored == m_data.cend() || *stored != wanted)
            updates.insert(it.key(), wanted);
    }
    return updates;
}

MemoryComparison::Memories MemoryComparison::merged() const {
    Memories merged = m_journal;
    for (auto it = m_data.cbegin(); it != m_data.cend(); ++it) {
        // operator[] adds a default memory for a unit only Data.mdb knows, which the lines below
        // then fill.
        TerminalMemory& m = merged[it.key()];
        if (m.lastWritten < it->lastWritten) {
            m.lastWritten = it->lastWritten;
            // Data.mdb saw a later write, so an uncertain batch the journal kept for this unit no
            // longer applies.
            m.uncertain = {};
        }
        m.acknowledged = qMax(m.acknowledged, it->acknowledged);
    }
    const QMap<TerminalIdentity, BatchInFlight> batches =
        MemoryComparison(merged, m_data).unsettled();
    for (auto it = batches.cbegin(); it != batches.cend(); ++it)
        merged[it.key()].uncertain = *it;
    return merged;
}

} // namespace selvenor
