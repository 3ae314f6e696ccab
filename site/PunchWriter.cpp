#include "PunchWriter.h"

#include "app/transfer/AttendanceLine.h"
#include "app/transfer/AttendanceWriter.h"
#include "app/transfer/InFlightComparison.h"
#include "app/transfer/LogDownload.h"
#include "common/Errors.h"

namespace selvenor::site {

namespace {

// How long a group waits for another writer of the data folder (the window, a download).
constexpr int kLockWaitMs = 10'000;

QByteArray linesOf(const QList<protocol::LogRecord>& records, qint32 machine) {
    QByteArray lines;
    lines.reserve(records.size() * 32);
    for (const protocol::LogRecord& r : records)
        appendAttendanceLine(
            lines, LogRecord{r.enroll, r.verify, r.year, r.month, r.day, r.hour, r.minute}, machine,
            modeColumn(ModeColumn::NewRecords, r.verify));
    return lines;
}

} // namespace

PunchWriter::PunchWriter(DataFolder folder, bool secondFile, Done done,
                         std::function<QDate()> today)
    : m_folder(std::move(folder))
    , m_secondFile(secondFile)
    , m_done(std::move(done))
    , m_today(std::move(today))
    , m_thread([this] { run(); }) {}

PunchWriter::~PunchWriter() {
    stop();
}

void PunchWriter::Pending::merge(Pending&& later) {
    unit = later.unit;
    records.append(std::move(later.records));
    readThrough = qMax(readThrough, later.readThrough);
    if (later.helloNewest)
        helloNewest = later.helloNewest;
}

PunchWriter::Pending& PunchWriter::queueFor(const Unit& unit) {
    Pending& pending = m_queue[unit.identity];
    pending.unit = unit;
    return pending;
}

void PunchWriter::sessionOpened(const Unit& unit, quint32 readThrough, quint32 newest) {
    {
        const std::lock_guard lock(m_mutex);
        Pending& pending = queueFor(unit);
        pending.readThrough = qMax(pending.readThrough, readThrough);
        pending.helloNewest = newest;
    }
    m_wake.notify_one();
}

void PunchWriter::submit(const Unit& unit, const QList<protocol::LogRecord>& records) {
    if (records.isEmpty())
        return;
    {
        const std::lock_guard lock(m_mutex);
        Pending& pending = queueFor(unit);
        pending.records.append(records);
        m_queued += records.size();
    }
    m_wake.notify_one();
}

qint64 PunchWriter::queued() const {
    const std::lock_guard lock(m_mutex);
    return m_queued;
}

void PunchWriter::stop() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void PunchWriter::post(std::function<void()> job) {
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void PunchWriter::runJobs(std::unique_lock<std::mutex>& lock) {
    while (!m_jobs.empty()) {
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

void PunchWriter::run() {
    std::unique_lock lock(m_mutex);
    bool failedLast = false;
    for (;;) {
        if (failedLast)
            m_wake.wait_for(lock, std::chrono::milliseconds(kRetryMs),
                            [this] { return m_stopping || !m_jobs.empty(); });
        else
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty() || !m_jobs.empty(); });
        runJobs(lock);
        if (m_queue.empty() && m_stopping)
            return closeWriter();
        if (m_queue.empty())
            continue;
        std::map<TerminalIdentity, Pending> group;
        group.swap(m_queue);
        lock.unlock();
        const Outcome outcome = writeGroup(group);
        m_done(outcome);
        lock.lock();
        failedLast = !outcome.error.isEmpty();
        if (failedLast) {
            // Back in front of what came meanwhile, in order, to be tried again.
            for (auto& [identity, pending] : m_queue)
                group[identity].merge(std::move(pending));
            m_queue.swap(group);
            if (m_stopping) {
                runJobs(lock);
                return closeWriter(); // left unacknowledged: the units send them again
            }
            continue;
        }
        qint64 taken = 0;
        for (const auto& [identity, pending] : group)
            taken += pending.records.size();
        m_queued -= taken;
    }
}

bool PunchWriter::startedOver(const Pending& pending, const TerminalMemory& memory,
                              Written& written) {
    if (!pending.helloNewest)
        return false;
    // Every record up to `memory.lastWritten` was in the unit when a writer read it out. A Hello
    // that left the unit after that names a newest record at least as high, unless its numbering
    // started over. But another writer (an operator's download) may have written records punched
    // after this Hello left: so a Hello below what was written ends the session, and the next
    // Hello, which leaves the unit after this look, tells which it was.
    const TerminalIdentity& identity = pending.unit.identity;
    const quint32 newest = *pending.helloNewest;
    if (const auto asked = m_askedAgain.find(identity); asked != m_askedAgain.end()) {
        const bool below = newest < asked->second;
        m_askedAgain.erase(asked);
        if (below)
            return true;
    }
    if (newest < memory.lastWritten) {
        m_askedAgain[identity] = memory.lastWritten;
        written.askAgain = true;
    }
    return false;
}

std::optional<AttendanceWriter::GroupPart> PunchWriter::prepare(AttendanceWriter& writer,
                                                                Pending& pending,
                                                                TerminalMemory memory,
                                                                Written& written) {
    const TerminalIdentity& identity = pending.unit.identity;
    const QList<protocol::LogRecord>& records = pending.records;
    if (startedOver(pending, memory, written)) {
        writer.numberingStartedOver(identity);
        memory = {};
        written.warning = QStringLiteral("%1: kayıt numaraları yeniden başlamış; kayıtları "
                                         "yeniden yazılıyor")
                              .arg(identity.text());
    }
    if (m_askedAgain.count(identity))
        return std::nullopt; // nothing written, nothing acknowledged: the unit sends them again
    // What the unit says it has taken is what it took: the journal owes it nothing below.
    if (pending.readThrough > memory.acknowledged && pending.readThrough <= memory.lastWritten)
        writer.acknowledged(identity, pending.readThrough);
    AttendanceWriter::GroupPart part{identity, {}, {}};
    QList<protocol::LogRecord> fresh;
    for (const protocol::LogRecord& r : records)
        if (r.sequence > memory.lastWritten &&
            (fresh.isEmpty() || r.sequence > fresh.last().sequence))
            fresh.append(r);
    for (const protocol::LogRecord& r : fresh)
        part.sequences.append(r.sequence);
    part.lines = linesOf(fresh, pending.unit.machine);
    if (!memory.uncertain.isEmpty() && !fresh.isEmpty()) {
        // The journal that knew how the unit's last batch ended was lost: the records of it
        // that stand where it went in the backup are not written again.
        const InFlightComparison comparison(FolderFiles(m_folder), memory.uncertain);
        const qsizetype standing = comparison.alreadyWritten(part.lines, part.sequences);
        if (standing > 0) {
            writer.alreadyStand(identity, part.sequences[standing - 1]);
            memory.lastWritten = qMax(memory.lastWritten, part.sequences[standing - 1]);
            qsizetype from = 0;
            for (qsizetype i = 0; i < standing; ++i)
                from = part.lines.indexOf('\n', from) + 1;
            part.lines.remove(0, from);
            part.sequences.remove(0, standing);
        }
    }
    written.acknowledge =
        qMax(memory.lastWritten, part.sequences.isEmpty() ? 0 : part.sequences.last());
    written.lines = int(part.sequences.size());
    if (part.sequences.isEmpty())
        return std::nullopt;
    return part;
}

void PunchWriter::closeWriter() {
    try {
        if (m_writer)
            m_writer->close();
    } catch (const Error&) {
        // What it could not compact stays in the journal for the next writer.
    }
    m_writer.reset();
}

PunchWriter::Outcome PunchWriter::writeGroup(std::map<TerminalIdentity, Pending>& group) {
    Outcome outcome;
    try {
        // One writer for as long as it serves: it takes the data folder's lock for each group
        // only. A new month's backup file, or a write that failed, makes a new one.
        const QStringList names =
            LogDownload::fileNames(LogDownload::NewRecords, m_secondFile, m_today());
        if (!m_writer || names != m_names) {
            m_writer.reset();
            m_writer = std::make_unique<AttendanceWriter>(m_folder, kLockWaitMs,
                                                          DataFolderLock::Turn::AfterWaiters);
            m_writer->open(names);
            m_names = names;
        }
        QList<TerminalIdentity> units;
        for (const auto& [identity, pending] : group)
            units.append(identity);
        const QMap<TerminalIdentity, TerminalMemory> memories = m_writer->memoriesOf(units);
        QList<AttendanceWriter::GroupPart> parts;
        for (auto& [identity, pending] : group) {
            Written written{identity, 0, 0, {}};
            if (std::optional<AttendanceWriter::GroupPart> part =
                    prepare(*m_writer, pending, memories.value(identity), written))
                parts.append(*part);
            outcome.units.append(written);
        }
        if (!parts.isEmpty())
            m_writer->writeGroup(parts);
    } catch (const Error& e) {
        m_writer.reset(); // it refuses every later batch: the next try starts a new one
        outcome.units.clear();
        outcome.error = e.text();
    }
    return outcome;
}

} // namespace selvenor::site
