#include "AttendanceWriter.h"

#include "BatchRecovery.h"
#include "CrashPoint.h"

#include "common/Errors.h"

namespace selvenor {

namespace {

// The journal holds the lines of every batch since it was last compacted; past this size it is
// compacted between two batches.
constexpr qint64 kCompactAbove = 8 * 1024 * 1024;

} // namespace

QString AttendanceWriter::journalName() {
    return TransferJournal::fileName();
}

AttendanceWriter::AttendanceWriter(const DataFolder& folder, int lockWaitMs)
    : m_files(folder)
    , m_lockWaitMs(lockWaitMs)
    , m_journal(m_files) {
    const DataFolderLock lock(folder, m_lockWaitMs);
    m_journal.load();
    completePending(m_files, m_journal);
}

template <typename F> auto AttendanceWriter::locked(F&& work) {
    const std::lock_guard guard(m_mutex);
    const DataFolderLock lock(m_files.folder(), m_lockWaitMs);
    if (m_journal.refresh() && m_journal.pending())
        completePending(m_files, m_journal); // another writer's, cut short
    return work();
}

void AttendanceWriter::whileFilesAreWhole(const DataFolder& folder, int lockWaitMs,
                                          const std::function<void()>& work) {
    const FolderFiles files(folder);
    TransferJournal journal(files);
    const DataFolderLock lock(folder, lockWaitMs);
    journal.load();
    if (journal.pending())
        completePending(files, journal);
    work();
}

AttendanceWriter::~AttendanceWriter() = default;

qsizetype AttendanceWriter::completePending(const FolderFiles& files, TransferJournal& journal) {
    qsizetype lines = 0;
    if (const std::optional<JournalBatch> pending = journal.pending()) {
        lines = BatchRecovery(files, *pending).complete();
        journal.settled(pending->terminal, pending->acknowledges && lines > 0,
                        pending->sequenceOfLine(lines));
    }
    // A new journal in one rename: nothing is appended behind what a killed run left unfinished.
    if (journal.size() > 0)
        journal.compact();
    return lines;
}

void AttendanceWriter::open(const QStringList& names) {
    for (const QString& name : names) {
        m_names << name;
        m_open.emplace_back();
        openFile(m_open.size() - 1);
    }
}

void AttendanceWriter::openFile(size_t index) {
    m_open[index] = std::make_unique<AttendanceFile>(m_files, m_names[int(index)]);
}

qsizetype AttendanceWriter::writeBatch(const QByteArray& lines, const BatchSource& source) {
    return locked([&]() -> qsizetype {
        if (!m_failure.isEmpty())
            throw FileError(m_failure);
        // Records another writer has written for this unit since this one read them out of the
        // terminal go in once: theirs stand.
        const quint32 before =
            source.acknowledges ? m_journal.memoryOf(source.terminal).lastWritten : 0;
        qsizetype skip = 0;
        qsizetype from = 0;
        while (skip < source.sequences.size() && source.sequences[skip] <= before) {
            from = lines.indexOf('\n', from) + 1;
            ++skip;
        }
        if (skip > 0 && skip == source.sequences.size())
            return 0;
        BatchSource rest = source;
        rest.sequences.remove(0, skip);
        try {
            writeBatchLocked(lines.mid(from), rest);
        } catch (const Error& e) {
            m_failure = e.text();
            throw;
        }
        return rest.sequences.isEmpty() ? lines.count('\n') : rest.sequences.size();
    });
}

void AttendanceWriter::writeBatchLocked(const QByteArray& lines, const BatchSource& source) {
    compactWhenLarge();
    JournalBatch batch{source.terminal, source.acknowledges, source.sequences};
    batch.setLines(lines);
    for (size_t i = 0; i < m_open.size(); ++i) {
        if (!m_open[i]->isStillAtItsPath())
            openFile(i);
        const AttendanceFile& f = *m_open[i];
        const qint64 size = f.size();
        batch.files.append({m_names[int(i)], size, f.identity(), f.tailBefore(size)});
    }
    ++m_batches;
    m_journal.begin(batch);
    CrashPoint::crashIfReached("begun", m_batches);
    for (size_t i = 0; i < m_open.size(); ++i) {
        appendBatch(i, lines);
        // The last file's completion is the written entry below.
        if (i + 1 < m_open.size())
            m_journal.filesDone(int(i + 1));
        CrashPoint::crashIfReached(CrashPoint::ofFile("done", i), m_batches);
    }
    m_journal.written(source.terminal, source.acknowledges,
                      source.sequences.isEmpty() ? 0 : source.sequences.last());
    CrashPoint::crashIfReached("written", m_batches);
}

void AttendanceWriter::appendBatch(size_t index, const QByteArray& lines) {
    AttendanceFile& file = *m_open[index];
    if (CrashPoint::reached(CrashPoint::ofFile("file", index), m_batches)) {
        file.append(QByteArrayView(lines).first(lines.size() / 2));
        CrashPoint::crash();
    }
    if (CrashPoint::reached(CrashPoint::ofFile("cut", index), m_batches)) {
        file.append(QByteArrayView(lines).first(CrashPoint::insideALine(lines)));
        CrashPoint::crash();
    }
    file.append(lines);
}

TerminalMemory AttendanceWriter::memoryOf(const TerminalIdentity& terminal) {
    return locked([&] { return m_journal.memoryOf(terminal); });
}

void AttendanceWriter::acknowledged(const TerminalIdentity& terminal, quint32 sequence) {
    locked([&] { m_journal.acknowledged(terminal, sequence); });
}

void AttendanceWriter::numberingStartedOver(const TerminalIdentity& terminal) {
    locked([&] { m_journal.reset(terminal); });
}

void AttendanceWriter::compactWhenLarge() {
    if (m_journal.size() <= kCompactAbove)
        return;
    m_journal.sync();
    m_journal.compact();
}

void AttendanceWriter::close() {
    locked([&] {
        m_open.clear();
        m_names.clear();
        m_journal.sync();
        if (!m_journal.pending() && m_journal.size() > 0)
            m_journal.compact();
    });
}

} // namespace selvenor
