/*
 * Holds the service's live state in memory: terminals by list entry, units refused as unknown by
 * serial, the data folder's write health and the counters since start. Every mutator edits that
 * state and emits changed(); terminal and waiting-unit changes also put their key on a change
 * list. takeChanged() and takeChangedWaiting() drain those lists, returning copies of the current
 * values for the caller to save. Keys that vanished before the drain are dropped. state() creates
 * an entry on first use, so an event for an entry can arrive before the list names it.
 */
#include "SiteModel.h"

namespace selvenor::site {

namespace {

// Waiting units kept at most; the oldest attempt goes first.
constexpr int kMaxWaiting = 1000;

} // namespace

const TerminalState* SiteModel::terminal(qint64 entry) const {
    auto it = m_terminals.constFind(entry);
    // The pointer points into the map; setEntries replaces the whole map, so it must not be held
    // past that.
    return it == m_terminals.cend() ? nullptr : &*it;
}

TerminalState& SiteModel::state(qint64 entry) {
    // operator[] inserts a default state for an unknown entry. The id is written every time
    // because a fresh default has entry 0.
    TerminalState& s = m_terminals[entry];
    s.entry = entry;
    return s;
}

void SiteModel::touch(qint64 entry) {
    // An entry touched many times before a save is queued once, in its first position.
    if (!m_changed.contains(entry))
        m_changed.append(entry);
    emit changed();
}

void SiteModel::setEntries(const QList<TerminalState>& entries) {
    QMap<qint64, TerminalState> next;
    for (const TerminalState& e : entries) {
        // An entry already known keeps its live fields (online, since, counts, errors). A new
        // entry starts from the list's own state.
        TerminalState s = m_terminals.value(e.entry, e);
        s.entry = e.entry;
        s.name = e.name;
        s.machine = e.machine;
        // While a pushing unit is connected, its address is the session's peer, and the list's
        // address must not overwrite it.
        if (!s.online || !s.pushes)
            s.address = e.address;
        // Stays pushing if the list says so, or while a push session is open. For example, with
        // the list saying false, a state that pushes and is online gives true; once offline it
        // gives false and the terminal goes back to polling.
        s.pushes = e.pushes || (s.pushes && s.online);
        next.insert(e.entry, s);
    }
    // Entries no longer in the list are dropped here, and takeChanged then skips them. Their
    // counters in m_counters stay.
    m_terminals.swap(next);
    emit changed();
}

void SiteModel::setOnline(qint64 entry, bool online, const QString& address) {
    TerminalState& s = state(entry);
    if (!address.isEmpty())
        s.address = address;
    // The same state already dated changes nothing and queues no save. An invalid since forces the
    // first report to be stamped, even when it matches the default offline.
    if (s.online == online && s.since.isValid())
        return;
    s.online = online;
    s.since = QDateTime::currentDateTime();
    touch(entry);
}

void SiteModel::received(TerminalState& s, int count, const QDateTime& lastPunch) {
    const QDate today = QDate::currentDate();
    // The first record of a new day restarts today's count before adding.
    if (s.punchesDay != today) {
        s.punchesDay = today;
        s.punchesToday = 0;
    }
    s.punchesToday += count;
    if (lastPunch.isValid())
        s.lastPunch = lastPunch;
    m_counters.punchesWritten += quint64(count);
    m_counters.entries[s.entry].punchesWritten += quint64(count);
}

void SiteModel::recordsWritten(qint64 entry, int count, const QDateTime& lastPunch) {
    TerminalState& s = state(entry);
    received(s, count, lastPunch);
    // A written batch counts as success, clearing any push or write error left on the entry.
    s.lastSuccess = QDateTime::currentDateTime();
    s.lastError.clear();
    s.lastErrorCode = 0;
    touch(entry);
}

void SiteModel::pollEnded(qint64 entry, bool answered, bool held, int records, const QString& error,
                          int code) {
    TerminalState& s = state(entry);
    // held is stored in every case. A held poll leaves everything else untouched, since the
    // terminal was passed over, not asked.
    s.held = held;
    if (!held) {
        // since moves only when the state flips or was never set, so a terminal answering every
        // round keeps its first online time.
        if (s.online != answered || !s.since.isValid())
            s.since = QDateTime::currentDateTime();
        s.online = answered;
        if (error.isEmpty())
            s.lastSuccess = QDateTime::currentDateTime();
        s.lastError = error;
        s.lastErrorCode = error.isEmpty() ? 0 : code;
        // A poll's records carry no punch time here, so the moment the poll ended is recorded as
        // lastPunch.
        if (records > 0)
            received(s, records, QDateTime::currentDateTime());
        if (!error.isEmpty()) {
            ++m_counters.entries[entry].collectionsFailed;
            ++m_counters.collectionsFailed;
        }
    }
    touch(entry);
}

void SiteModel::pushError(qint64 entry, const QString& error, int code) {
    TerminalState& s = state(entry);
    // Repeated refusals with the same error and code queue no save and emit nothing.
    if (s.lastError == error && s.lastErrorCode == code)
        return;
    s.lastError = error;
    s.lastErrorCode = code;
    touch(entry);
}

void SiteModel::setPushes(qint64 entry, bool pushes) {
    state(entry).pushes = pushes;
    touch(entry);
}

void SiteModel::unitRefused(const QString& serial, qint32 machine, const QString& address) {
    const QDateTime now = QDateTime::currentDateTime();
    // At the cap, a new serial evicts the unit with the oldest last attempt; a known serial only
    // updates. With 1000 waiting, a 1001st serial removes the least recently seen one.
    if (!m_waiting.contains(serial) && m_waiting.size() >= kMaxWaiting) {
        auto oldest = std::min_element(m_waiting.begin(), m_waiting.end(),
                                       [](const WaitingUnit& a, const WaitingUnit& b) {
                                           return a.lastAttempt < b.lastAttempt;
                                       });
        m_waiting.erase(oldest);
    }
    WaitingUnit& w = m_waiting[serial];
    // An entry just created by operator[] has no serial yet; only then are the serial and first
    // attempt set.
    if (w.serial.isEmpty()) {
        w.serial = serial;
        w.firstAttempt = now;
    }
    w.machine = machine;
    w.address = address;
    w.lastAttempt = now;
    ++w.attempts;
    if (!m_changedWaiting.contains(serial))
        m_changedWaiting.append(serial);
    emit changed();
}

void SiteModel::unitAccepted(const QString& serial) {
    if (m_waiting.remove(serial))
        emit changed();
}

void SiteModel::setWriteError(const QString& error) {
    // A repeated identical error, or a repeated success, changes nothing and emits nothing.
    if (m_folder.writeError == error)
        return;
    m_folder.writeError = error;
    m_folder.writeErrorSince = error.isEmpty() ? QDateTime() : QDateTime::currentDateTime();
    if (!error.isEmpty()) {
        // Only pushing terminals take the error, with code 0. Clearing it later happens per
        // terminal in recordsWritten, not when the folder recovers here.
        for (TerminalState& s : m_terminals) {
            if (s.pushes) {
                s.lastError = error;
                s.lastErrorCode = 0;
                if (!m_changed.contains(s.entry))
                    m_changed.append(s.entry);
            }
        }
    }
    emit changed();
}

QList<TerminalState> SiteModel::takeChanged() {
    QList<TerminalState> changed;
    // Entries removed by setEntries since they were touched are skipped.
    for (qint64 entry : std::as_const(m_changed))
        if (const TerminalState* s = terminal(entry))
            changed.append(*s);
    m_changed.clear();
    return changed;
}

QList<WaitingUnit> SiteModel::takeChangedWaiting() {
    QList<WaitingUnit> changed;
    for (const QString& serial : std::as_const(m_changedWaiting))
        if (m_waiting.contains(serial))
            changed.append(m_waiting.value(serial));
    m_changedWaiting.clear();
    return changed;
}

} // namespace selvenor::site
