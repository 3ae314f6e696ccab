/*
 * Simulates a terminal answering request frames on a link. handle either replays the stored reply
 * for a repeated request or runs execute. execute checks the version, machine, payload shape,
 * session state and injected faults, then dispatches to one handler per command. Handlers read and
 * change m_state, and persist passes each change to the optional StateStore, logging save errors
 * instead of failing the request. Per-link state lives in the caller's Session: Hello opens it, or
 * asks for Authenticate when a password is set, and endSession resets it. m_faults can drop links,
 * refuse commands, corrupt replies, and distort the log and user lists.
 */
#include "SimulatedTerminal.h"

#include "StateStore.h"
#include "common/Errors.h"
#include "terminal/Command.h"
#include "terminal/ResultCode.h"

#include <QRandomGenerator>

#include <algorithm>
#include <limits>

namespace selvenor::sim {

using namespace protocol;

namespace {

// The highest privilege that SetEnrollData and SetUserPrivilege accept.
constexpr quint8 kMaxPrivilege = 3;
// Failed password attempts in a row before Authenticate is refused for a while.
constexpr int kMaxFailedAuths = 5;

// Logs are kept in ascending sequence order, so this returns the first record whose sequence is
// above `after`, or end when there is none.
auto firstAfter(const QList<StoredRecord>& logs, quint32 after) {
    return std::upper_bound(logs.begin(), logs.end(), after,
                            [](quint32 a, const StoredRecord& r) { return a < r.record.sequence; });
}

// A log chunk filled up to the records asked for and the size of one frame.
struct ChunkFiller {
    LogChunk chunk;
    int max = 0;
    quint32 previous = 0; // the sequence number of the last record added, or `after`
    // Bytes used so far, starting with the chunk header. Each record adds logRecordSize of its
    // distance from the previous one.
    int size = kChunkHeaderSize;

    // Refuses a record when the chunk already holds max records or when the record would push the
    // size past kMaxPayloadSize. A refused record changes nothing. Because the size depends on the
    // gap from the previous record, records must be added in ascending order.
    bool add(const LogRecord& r) {
        const int recordSize = logRecordSize(r.sequence - previous);
        if (chunk.records.size() == max || size + recordSize > kMaxPayloadSize)
            return false;
        chunk.records.append(r);
        size += recordSize;
        previous = r.sequence;
        return true;
    }
};

// ReadLogBuffer and FetchLogChunk carry their log mode in the first payload byte, which
// commandName uses so the log and fault plan can tell the modes apart. Other commands, and an
// empty payload, give 0.
quint8 logModeOf(const Frame& request) {
    const bool hasMode = request.command == quint8(Command::ReadLogBuffer) ||
                         request.command == quint8(Command::FetchLogChunk);
    return hasMode && !request.payload.isEmpty() ? quint8(request.payload[0]) : 0;
}

// Commands that must arrive with an empty payload; execute refuses any of them that has a payload
// with ERR_INVALID_PARAM.
bool takesNoPayload(Command command) {
    switch (command) {
    case Command::Hello:
    case Command::Bye:
    case Command::GetTerminalTime:
    case Command::ClearLogData:
    case Command::ReadAllUserID:
    case Command::ClearKeeperData:
    case Command::ClearEnrollStore:
        return true;
    default:
        return false;
    }
}

} // namespace

SimulatedTerminal::SimulatedTerminal(TerminalState state, std::unique_ptr<StateStore> store)
    : m_state(std::move(state))
    , m_faults(m_state.faults)
    , m_store(std::move(store)) {
    m_state.assignMissingIdentity(); // saved by begin(): the unit keeps it from now on
    // Without a store the terminal runs in memory only, and every persist call does nothing.
    if (m_store)
        m_store->begin(m_state);
}

SimulatedTerminal::~SimulatedTerminal() = default;

void SimulatedTerminal::finish() {
    if (m_store)
        m_store->finish(m_state);
}

// A store error does not fail the request: the change stays in memory, the reply still reports the
// handler's result, and the error is only logged.
template <typename Write> void SimulatedTerminal::persist(Write&& write) {
    if (!m_store)
        return;
    try {
        write(*m_store);
    } catch (const Error& e) {
        if (m_log)
            m_log(QStringLiteral("cannot save: ") + e.text());
    }
}

SimulatedTerminal::Outcome SimulatedTerminal::handle(const Frame& request, Session& session) {
    Outcome outcome;
    // A reply frame is not a request: it gets an empty Outcome, so nothing is sent and the link
    // stays open.
    if (request.reply)
        return outcome;
    const QString op = commandName(request.command, logModeOf(request));
    const int dropAfter = m_faults.dropAfterFrames;
    // Once the link has answered dropAfterFrames frames, the next request closes it unanswered.
    // For example, with 3 the fourth request is dropped, logged with code -1 so no result is
    // shown.
    if (dropAfter > 0 && session.framesAnswered >= dropAfter) {
        log(request, op, -1, QStringLiteral("link dropped after %1 frames").arg(dropAfter));
        outcome.closeLink = true;
        return outcome;
    }
    // A repeated request, Hello included, gets the reply it had: a retry of Hello must not bring
    // a new nonce, since the client may answer the first one.
    const bool repeat = session.hasLast && request.sequence == session.lastSequence &&
                        request.command == session.lastCommand;
    QByteArray reply;
    int code = 0;
    QString note = QStringLiteral("repeated");
    if (repeat) {
        reply = session.lastReply;
        // The result code is read back from byte 5 of the stored reply bytes, for logging and for
        // the close rules below.
        code = quint8(reply.at(5));
    } else {
        // m_note is cleared so that only what this request's handler writes gets logged.
        m_note.clear();
        const Result result = execute(request, session);
        code = result.code;
        note = m_note;
        reply = encodeReply(request, result);
        session.hasLast = true;
        session.lastSequence = request.sequence;
        session.lastCommand = request.command;
        // The reply is stored before any corruption, so a replay starts from the intact bytes and
        // is corrupted only if the fault plan applies again.
        session.lastReply = reply;
    }
    outcome.reply = applyCorruption(reply, op);
    // Replayed replies count too, so repeats bring a link closer to the drop fault.
    ++session.framesAnswered;
    const bool refusedAuth =
        request.command == quint8(Command::Authenticate) && code == ERR_AUTH_FAILED;
    // The link closes after a successful Bye, any refused Authenticate, or a failed Hello; a
    // refused Bye keeps it open.
    outcome.closeLink = (request.command == quint8(Command::Bye) && code == SUCCESS) ||
                        refusedAuth ||
                        (request.command == quint8(Command::Hello) && code != SUCCESS);
    log(request, op, code, note);
    return outcome;
}

// Refuses the request with ERR_MULTIUSER and no payload, without touching any session.
QByteArray SimulatedTerminal::busyReply(const Frame& request) const {
    return encodeReply(request, Result{ERR_MULTIUSER, {}});
}

void SimulatedTerminal::endSession(Session& session) {
    // If an open session leaves the terminal disabled, the terminal is enabled again and saved;
    // the Session is then reset to its defaults.
    if (session.open && !m_state.enabled) {
        m_state.enabled = true;
        persist([this](StateStore& store) { store.saveSettings(m_state); });
    }
    session = Session();
}

SimulatedTerminal::Result SimulatedTerminal::execute(const Frame& request, Session& session) {
    const auto command = Command(request.command);
    const QByteArray& p = request.payload;
    // The order of checks decides which error wins: version and known command first, then machine,
    // payload shape, Hello, open session, injected faults, Authenticate, and the disabled rule.
    if (request.version != kProtocolVersion || commandName(request.command).isEmpty())
        return {ERR_NOSUPPORT, {}};
    if (request.machine != m_state.machine)
        return {ERR_WRONG_MACHINE, {}};
    if (takesNoPayload(command) && !p.isEmpty())
        return {ERR_INVALID_PARAM, {}};
    // Hello is answered before the open-session check, since it is what opens a session.
    if (command == Command::Hello)
        return hello(session);
    if (command != Command::Authenticate && !session.open)
        return {ERR_NOT_OPEN, {}};
    // Injected failures come after the open check, so they never replace ERR_NOT_OPEN. Hello never
    // reaches this point; it has its own fault name.
    if (const int injected = m_faults.failureFor(commandName(request.command, logModeOf(request))))
        return {injected, {}};
    if (command == Command::Authenticate)
        return authenticate(p, session);
    // Commands listed in needsDisabled are refused while the terminal is enabled;
    // SetTerminalEnabled must turn it off first.
    if (needsDisabled(request.command) && m_state.enabled)
        return {ERR_NOT_DISABLED, {}};
    switch (command) {
    case Command::Bye:
        return {};
    case Command::SetTerminalEnabled:
        return setEnabled(p);
    case Command::SyncTerminalTime:
        return syncTime(p);
    case Command::GetTerminalTime:
        return getTime();
    case Command::ReadLogBuffer:
        return readLog(p);
    case Command::FetchLogChunk:
        return fetchLogChunk(p);
    case Command::AcknowledgeLog:
        return acknowledge(p);
    case Command::ClearLogData:
        return clearLog();
    case Command::ReadAllUserID:
        return readUsers();
    case Command::FetchUserChunk:
        return fetchUserChunk(p);
    case Command::GetEnrollData:
        return getEnroll(p);
    case Command::SetEnrollData:
        return setEnroll(p);
    case Command::DeleteEnrollData:
        return deleteEnroll(p);
    case Command::SetUserPrivilege:
        return changeEntry(p, true);
    case Command::SetUserEnabled:
        return changeEntry(p, false);
    case Command::ClearKeeperData:
        return clearEntries(false);
    case Command::ClearEnrollStore:
        return clearEntries(true);
    case Command::GetUserName:
        return getName(p);
    case Command::SetUserName:
        return setName(p);
    // Both are handled above and never reach the switch.
    case Command::Hello:
    case Command::Authenticate:
        break;
    }
    return {ERR_NOSUPPORT, {}};
}

SimulatedTerminal::Result SimulatedTerminal::hello(Session& session) {
    // A Hello restarts the link: any earlier session is ended first, which may enable the terminal
    // again.
    endSession(session);
    if (const int injected = m_faults.failureFor(QStringLiteral("OpenConnection")))
        return {injected, {}};
    HelloReply reply;
    reply.serial = m_state.serial;
    reply.logGeneration = m_state.logGeneration;
    reply.nonce.resize(kNonceSize);
    // Each Hello brings a fresh random nonce, kept in the session so authenticate can check the
    // response against it.
    QRandomGenerator::system()->generate(reply.nonce.begin(), reply.nonce.end());
    // A password of 0 means none: the session opens at once and needs no Authenticate.
    if (m_state.password != 0) {
        reply.flags = kPasswordRequired;
        session.awaitingAuth = true;
        session.nonce = reply.nonce;
    } else {
        session.open = true;
    }
    return {SUCCESS, encodeHelloReply(reply)};
}

SimulatedTerminal::Result SimulatedTerminal::authenticate(const QByteArray& p, Session& session) {
    if (!session.awaitingAuth)
        return {ERR_NOT_OPEN, {}};
    // The response must be exactly kAuthResponseSize bytes; a wrong size is refused without using
    // up the attempt.
    if (p.size() != kAuthResponseSize)
        return {ERR_INVALID_PARAM, {}};
    // One attempt per Hello: the flag is cleared before checking, so a second Authenticate without
    // a new Hello gets ERR_NOT_OPEN.
    session.awaitingAuth = false;
    // A refusal during a lock-out tells the seconds it still lasts.
    if (lockedOut()) {
        m_note =
            QStringLiteral("refused unchecked: locked out after %1 failures").arg(kMaxFailedAuths);
        return {ERR_AUTH_FAILED, encodeU32(lockoutSecondsLeft())};
    }
    // The first four wrong responses in a row are refused with no payload, and the fifth starts
    // the lock-out. Only a success resets the count, so each further wrong response after the
    // fifth restarts the lock-out.
    if (p != authResponse(m_state.password, session.nonce)) {
        if (++m_failedAuths < kMaxFailedAuths)
            return {ERR_AUTH_FAILED, {}};
        m_lockedSince.start();
        m_note = QStringLiteral("%1 failures in a row: every Authenticate refused for %2 s")
                     .arg(m_failedAuths)
                     .arg(m_state.authLockoutS);
        return {ERR_AUTH_FAILED, encodeU32(lockoutSecondsLeft())};
    }
    m_failedAuths = 0;
    session.open = true;
    return {};
}

bool SimulatedTerminal::lockedOut() const {
    // An invalid timer means no lock-out ever started; otherwise it lasts authLockoutS seconds
    // from m_lockedSince.
    return m_lockedSince.isValid() && m_lockedSince.elapsed() < m_state.authLockoutS * 1000LL;
}

quint32 SimulatedTerminal::lockoutSecondsLeft() const {
    const qint64 leftMs = m_state.authLockoutS * 1000LL - m_lockedSince.elapsed();
    // Rounds up and never reports less than 1. For example, a 30 s lock-out with 28.4 s elapsed
    // leaves 1600 ms, reported as 2.
    return quint32(qMax<qint64>(1, (leftMs + 999) / 1000));
}

SimulatedTerminal::Result SimulatedTerminal::setEnabled(const QByteArray& p) {
    bool enabled = true;
    if (!decodeFlag(p, enabled))
        return {ERR_INVALID_PARAM, {}};
    // The fault plan can make the terminal refuse to be disabled; enabling is not affected by it.
    if (!enabled && m_faults.refuseDisable)
        return {ERR_NON_CARRYOUT, {}};
    // Saved only when the flag actually changes.
    if (m_state.enabled != enabled) {
        m_state.enabled = enabled;
        persist([this](StateStore& store) { store.saveSettings(m_state); });
    }
    return {};
}

SimulatedTerminal::Result SimulatedTerminal::syncTime(const QByteArray& p) {
    ClockTime t;
    if (!decodeClock(p, t, false))
        return {ERR_INVALID_PARAM, {}};
    const QDateTime set(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
    // Impossible dates such as 31 February make an invalid QDateTime and are refused.
    if (!set.isValid())
        return {ERR_INVALID_PARAM, {}};
    // Only the offset from the host clock is kept and saved. For example, a time set one hour
    // ahead gives 3600.
    m_state.clockOffset = QDateTime::currentDateTime().secsTo(set);
    persist([this](StateStore& store) { store.saveSettings(m_state); });
    return {};
}

SimulatedTerminal::Result SimulatedTerminal::getTime() const {
    return {SUCCESS, encodeClock(clockTimeOf(m_state.clockNow()), true)};
}

SimulatedTerminal::Result SimulatedTerminal::readLog(const QByteArray& p) const {
    LogMode mode;
    if (!decodeMode(p, mode))
        return {ERR_INVALID_PARAM, {}};
    LogBufferInfo info;
    // upto is the newest stored sequence, or 0 for an empty log. count covers all records in All
    // mode and only unread ones otherwise.
    info.upto = m_state.logs.isEmpty() ? 0 : m_state.logs.last().record.sequence;
    info.count = quint32(
        std::count_if(m_state.logs.begin(), m_state.logs.end(),
                      [mode](const StoredRecord& r) { return mode == LogMode::All || !r.read; }));
    return {SUCCESS, encodeLogBufferInfo(info)};
}

SimulatedTerminal::Result SimulatedTerminal::fetchLogChunk(const QByteArray& p) const {
    LogQuery q;
    if (!decodeLogQuery(p, q))
        return {ERR_INVALID_PARAM, {}};
    // With this fault the query's upper bound is lifted, so the walk below runs to the end of the
    // log.
    if (m_faults.logBeyondUpto)
        q.upto = std::numeric_limits<quint32>::max();
    // previous starts at q.after, so the first record's size is measured from the query point.
    ChunkFiller filler{{}, q.max, q.after};
    const auto wanted = [&q](const StoredRecord& r) { return q.mode == LogMode::All || !r.read; };
    auto it = firstAfter(m_state.logs, q.after);
    // Unwanted records are skipped without stopping. The loop ends at upto, at the end of the log,
    // or when the filler refuses a record.
    for (; it != m_state.logs.end() && it->record.sequence <= q.upto; ++it)
        if (wanted(*it) && !filler.add(it->record))
            break;
    LogChunk& chunk = filler.chunk;
    // This loop only finds out whether a wanted record remains within upto. A record the filler
    // refused is still at it, so a full chunk sets more at once.
    for (; it != m_state.logs.end() && it->record.sequence <= q.upto && !chunk.more; ++it)
        chunk.more = wanted(*it);
    if (m_faults.logBeyondUpto) {
        // Records the log does not hold: copies of its last one under the next numbers, until
        // the chunk is full, and more after them.
        LogRecord invented = m_state.logs.isEmpty() ? LogRecord{0, 1, 1, 2012, 1, 1, 0, 0}
                                                    : m_state.logs.last().record;
        // Invented numbers follow on from the last record added; the loop stops when the filler is
        // full or the number wraps to 0.
        do
            invented.sequence = filler.previous + 1;
        while (invented.sequence != 0 && filler.add(invented));
        chunk.more = true;
    }
    return {SUCCESS, encodeLogChunk(chunk, q.after)};
}

SimulatedTerminal::Result SimulatedTerminal::acknowledge(const QByteArray& p) {
    quint32 upto = 0;
    if (!decodeU32(p, upto))
        return {ERR_INVALID_PARAM, {}};
    const qint64 marked = acknowledgeThrough(upto);
    // A mark at or beyond nextSequence is refused. The reply carries how many records became read,
    // which is 0 when all of them already were.
    if (marked < 0)
        return {ERR_INVALID_PARAM, {}};
    return {SUCCESS, encodeU32(quint32(marked))};
}

qint64 SimulatedTerminal::acknowledgeThrough(quint32 upto) {
    if (upto >= m_state.nextSequence)
        return -1;
    quint32 marked = 0;
    // By index: the list may be shared with a copy of the state, and writing to it detaches it.
    // Records before m_firstUnread are all read: a terminal that is acknowledged often does not
    // walk its whole log each time.
    const qsizetype end = firstAfter(m_state.logs, upto) - m_state.logs.cbegin();
    // m_firstUnread is clamped so it never indexes past the log.
    m_firstUnread = qMin(m_firstUnread, m_state.logs.size());
    // Only the stretch from the first unread record up to the last one at or below upto is walked.
    // For example, with records 1 to 10, records 1 to 4 read and upto 7, indices 4 to 6 become
    // read and marked is 3.
    for (qsizetype i = m_firstUnread; i < end; ++i) {
        StoredRecord& r = m_state.logs[i];
        if (!r.read) {
            r.read = true;
            ++marked;
        }
    }
    readThrough(); // moves m_firstUnread past what is read now
    // The store is told only when something changed, and it gets upto rather than a list of
    // records.
    if (marked)
        persist([upto](StateStore& store) { store.markRead(upto); });
    return marked;
}

// Returns the sequence up to which every record is read, which is the one just before the first
// unread record. For example, records 1 to 10 with 1 to 4 read give 4, and an unread first record
// gives 0.
quint32 SimulatedTerminal::readThrough() {
    m_firstUnread = qMin(m_firstUnread, m_state.logs.size());
    while (m_firstUnread < m_state.logs.size() && m_state.logs[m_firstUnread].read)
        ++m_firstUnread;
    if (m_firstUnread < m_state.logs.size())
        return m_firstUnread > 0 ? m_state.logs[m_firstUnread - 1].record.sequence : 0;
    return m_state.nextSequence - 1; // everything is read, also what ClearLogData took away
}

quint32 SimulatedTerminal::punch(const QList<LogRecord>& records) {
    // The return value is nextSequence as it was before these records were appended.
    const quint32 first = m_state.nextSequence;
    const qsizetype from = m_state.logs.size();
    for (const LogRecord& r : records)
        m_state.appendRecord(r);
    // Only the newly added tail goes to the store, together with the new nextSequence.
    const QList<StoredRecord> added = m_state.logs.mid(from);
    persist([&](StateStore& store) { store.saveRecords(added, m_state.nextSequence); });
    return first;
}

SimulatedTerminal::Result SimulatedTerminal::clearLog() {
    m_state.logs.clear();
    // nextSequence is left alone, so new records keep counting on, and readThrough then reports
    // everything below nextSequence as read.
    m_firstUnread = 0;
    persist([](StateStore& store) { store.removeRecords(); });
    return {};
}

SimulatedTerminal::Result SimulatedTerminal::readUsers() const {
    return {SUCCESS, encodeU32(quint32(m_state.entries.size()))};
}

SimulatedTerminal::Result SimulatedTerminal::fetchUserChunk(const QByteArray& p) const {
    UserQuery q;
    if (!decodeUserQuery(p, q))
        return {ERR_INVALID_PARAM, {}};
    // Entries are a map ordered by key, and upper_bound resumes after the last key the client saw.
    // With userListIgnoresAfter, every chunk starts at the first entry and reports more whenever
    // it holds entries.
    const bool fromStart = !q.hasAfter || m_faults.userListIgnoresAfter;
    auto it = fromStart ? m_state.entries.begin() : m_state.entries.upper_bound(q.after);
    UserChunk chunk;
    for (; it != m_state.entries.end() && chunk.entries.size() < q.max; ++it)
        chunk.entries.append(UserEntry{it->first, it->second.privilege, it->second.enabled});
    chunk.more =
        it != m_state.entries.end() || (m_faults.userListIgnoresAfter && !chunk.entries.isEmpty());
    return {SUCCESS, encodeUserChunk(chunk)};
}

SimulatedTerminal::Result SimulatedTerminal::getEnroll(const QByteArray& p) const {
    EnrollKey key;
    // A key whose backup normaliseBackup rejects is refused as an invalid parameter; a missing key
    // gives ERR_NON_CARRYOUT.
    if (!decodeKey(p, key) || !TerminalState::normaliseBackup(key.backup))
        return {ERR_INVALID_PARAM, {}};
    const auto it = m_state.entries.find(key);
    if (it == m_state.entries.end())
        return {ERR_NON_CARRYOUT, {}};
    EnrollItem item;
    item.privilege = it->second.privilege;
    item.enabled = it->second.enabled;
    item.value = it->second.value;
    item.data = it->second.data;
    return {SUCCESS, encodeEnrollItem(item)};
}

SimulatedTerminal::Result SimulatedTerminal::setEnroll(const QByteArray& p) {
    EnrollKey key;
    EnrollItem item;
    // Template backups need data of exactly kTemplateSize bytes and other backups must not have
    // it; a privilege above kMaxPrivilege is refused.
    if (!decodeSetEnroll(p, key, item) || !TerminalState::normaliseBackup(key.backup) ||
        item.privilege > kMaxPrivilege ||
        TerminalState::isTemplateBackup(key.backup) != (item.data.size() == kTemplateSize))
        return {ERR_INVALID_PARAM, {}};
    auto it = m_state.entries.find(key);
    if (it == m_state.entries.end()) {
        // A maxEntries of 0 or less means no limit. A new key beyond the limit gets ERR_MEMORY,
        // while an existing key may be replaced even at the limit.
        if (m_state.maxEntries > 0 && int(m_state.entries.size()) >= m_state.maxEntries)
            return {ERR_MEMORY, {}};
        it = m_state.entries.emplace(key, StoredEntry()).first;
    }
    it->second.privilege = item.privilege;
    // Template backups keep no value: it is stored as 0.
    it->second.value = TerminalState::isTemplateBackup(key.backup) ? 0 : item.value;
    it->second.data = item.data;
    persist([&key, it](StateStore& store) { store.saveEntry(key, it->second); });
    return {};
}

SimulatedTerminal::Result SimulatedTerminal::deleteEnroll(const QByteArray& p) {
    EnrollKey key;
    if (!decodeKey(p, key) || !TerminalState::normaliseBackup(key.backup))
        return {ERR_INVALID_PARAM, {}};
    // erase returns how many entries it removed, so 0 means the key was not there.
    if (m_state.entries.erase(key) == 0)
        return {ERR_NON_CARRYOUT, {}};
    persist([&key](StateStore& store) { store.removeEntry(key); });
    return {};
}

// `privilege` chooses which field changes: the privilege, from 0 to kMaxPrivilege, or the enabled
// flag, 0 or 1.
SimulatedTerminal::Result SimulatedTerminal::changeEntry(const QByteArray& p, bool privilege) {
    EnrollKey key;
    quint8 value = 0;
    if (!decodeKeyAndByte(p, key, value) || !TerminalState::normaliseBackup(key.backup) ||
        value > (privilege ? kMaxPrivilege : 1))
        return {ERR_INVALID_PARAM, {}};
    const auto it = m_state.entries.find(key);
    if (it == m_state.entries.end())
        return {ERR_NON_CARRYOUT, {}};
    if (privilege)
        it->second.privilege = value;
    else
        it->second.enabled = value == 1;
    persist([&key, it](StateStore& store) { store.saveEntry(key, it->second); });
    return {};
}

SimulatedTerminal::Result SimulatedTerminal::clearEntries(bool templatesOnly) {
    // With templatesOnly only template backups are removed (ClearEnrollStore); without it every
    // entry is removed (ClearKeeperData).
    std::erase_if(m_state.entries, [templatesOnly](const auto& e) {
        return !templatesOnly || TerminalState::isTemplateBackup(e.first.backup);
    });
    persist([templatesOnly](StateStore& store) { store.removeEntries(templatesOnly); });
    return {};
}

SimulatedTerminal::Result SimulatedTerminal::getName(const QByteArray& p) const {
    qint32 enroll = 0;
    if (!decodeEnroll(p, enroll))
        return {ERR_INVALID_PARAM, {}};
    const auto name = m_state.names.constFind(enroll);
    if (name != m_state.names.constEnd())
        return {SUCCESS, encodeName(*name)};
    // With no stored name, an empty name is still returned if the enroll number has any entry.
    // lower_bound from INT_MIN finds the first key with that enroll number, if there is one.
    const auto entry = m_state.entries.lower_bound(EnrollKey{enroll, INT_MIN, 0});
    if (entry == m_state.entries.end() || entry->first.enroll != enroll)
        return {ERR_NON_CARRYOUT, {}};
    return {SUCCESS, encodeName(QString())};
}

SimulatedTerminal::Result SimulatedTerminal::setName(const QByteArray& p) {
    qint32 enroll = 0;
    QString name;
    if (!decodeSetName(p, enroll, name))
        return {ERR_INVALID_PARAM, {}};
    // An empty name removes the stored one, and the store is given the empty name as well.
    if (name.isEmpty())
        m_state.names.remove(enroll);
    else
        m_state.names.insert(enroll, name);
    persist([enroll, &name](StateStore& store) { store.saveName(enroll, name); });
    return {};
}

// Commands that change enrolments or wipe data; execute refuses them with ERR_NOT_DISABLED while
// the terminal is enabled.
bool SimulatedTerminal::needsDisabled(quint8 command) const {
    switch (Command(command)) {
    case Command::SetEnrollData:
    case Command::DeleteEnrollData:
    case Command::SetUserPrivilege:
    case Command::SetUserEnabled:
    case Command::ClearKeeperData:
    case Command::ClearEnrollStore:
    case Command::ClearLogData:
        return true;
    default:
        return false;
    }
}

QByteArray SimulatedTerminal::encodeReply(const Frame& request, const Result& result) const {
    Frame reply;
    reply.reply = true;
    reply.command = request.command;
    reply.result = quint8(result.code);
    reply.sequence = request.sequence;
    // The reply carries this terminal's machine number, even when the request named another one
    // and was refused for it.
    reply.machine = m_state.machine;
    // A refusal has no payload, but Authenticate's refusal tells how long a lock-out lasts.
    if (result.code == SUCCESS || request.command == quint8(Command::Authenticate))
        reply.payload = result.payload;
    return encodeFrame(reply);
}

// Damages only the bytes going out on the wire; the reply stored for repeats stays intact. A plan
// with no corruption for this operation returns the bytes unchanged.
QByteArray SimulatedTerminal::applyCorruption(QByteArray bytes, const QString& op) {
    FaultPlan::CorruptKind kind;
    if (!m_faults.corruptionFor(op, kind))
        return bytes;
    switch (kind) {
    case FaultPlan::CorruptKind::Crc:
        bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 0x5A);
        break;
    case FaultPlan::CorruptKind::Truncate:
        bytes.truncate(bytes.size() / 2);
        break;
    case FaultPlan::CorruptKind::Oversize:
        bytes[12] = char(0xFF);
        bytes[13] = char(0xFF);
        break;
    }
    return bytes;
}

void SimulatedTerminal::log(const Frame& request, const QString& op, int code,
                            const QString& note) {
    if (!m_log)
        return;
    const QString name =
        op.isEmpty() ? QStringLiteral("command 0x%1").arg(request.command, 2, 16, QLatin1Char('0'))
                     : op;
    QString line =
        QStringLiteral("#%1 %2 machine=%3").arg(request.sequence).arg(name).arg(request.machine);
    // A code of -1 marks a request that got no reply, so no result is printed; 0 prints as
    // SUCCESS.
    if (code >= 0)
        line += QStringLiteral(" -> %1").arg(code == 0 ? QStringLiteral("SUCCESS")
                                                       : ResultCodeSymbol(code));
    if (!note.isEmpty())
        line += QStringLiteral(" (%1)").arg(note);
    m_log(line);
}

} // namespace selvenor::sim
