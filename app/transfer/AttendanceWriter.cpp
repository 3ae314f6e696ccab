/*
 * Appends downloaded attendance lines to several files behind a journal, so a batch cut short is
 * completed by the next writer and each terminal's last written record is remembered. Each public
 * call after the constructor takes the mutex and then the data-folder lock, and completes a batch
 * another writer left pending. writeJournaled records each file's size, identity and tail, puts
 * units in flight into the DownloadMemory store, begins the journal entry, appends to every file
 * and records each part as written. The constructor completes pending work and reconciles journal
 * and store. close() flushes deferred group ends and compacts. After a write fails, every later
 * write throws that failure's text.
 */
#include "AttendanceWriter.h"

#include "BatchRecovery.h"
#include "CrashPoint.h"
#include "MemoryComparison.h"

#include "common/Errors.h"

#include <QDir>

#include "terminal/Crc32.h"
#include <sys/stat.h>

namespace selvenor {

namespace {

// The journal holds the lines of every batch since it was last compacted; past this size it is
// compacted between two batches.
constexpr qint64 kCompactAbove = 8 * 1024 * 1024;

} // namespace

QString AttendanceWriter::journalName() {
    return TransferJournal::fileName();
}

AttendanceWriter::AttendanceWriter(const DataFolder& folder, int lockWaitMs,
                                   DataFolderLock::Turn turn)
    : m_files(folder)
    , m_lockWaitMs(lockWaitMs)
    , m_turn(turn)
    , m_journal(m_files) {
    // The folder lock is held for the whole setup: load, completion and comparison with the store.
    const DataFolderLock lock(folder, m_lockWaitMs, m_turn);
    m_journal.load();
    if (const qsizetype completed = completePending(m_files, m_journal))
        m_notices << QStringLiteral("Yarıda kalmış bir aktarımın %1 satırı günlükten her "
                                    "dosyaya tamamlandı.")
                         .arg(completed);
    // The store may be absent; then nothing is compared, and later batches put nothing in flight.
    m_store = DownloadMemoryStore::open(m_files);
    if (m_store)
        compareWithData();
}

void AttendanceWriter::compareWithData() {
    const MemoryComparison::Memories data = m_store->all();
    const MemoryComparison::Memories& journal = m_journal.contents().terminals;
    const MemoryComparison comparison(journal, data);
    const QList<TerminalIdentity> lost = comparison.lostByJournal();
    // A terminal the store knows but the journal has lost stops construction with JournalError.
    if (!lost.isEmpty())
        throw JournalError(TransferJournal::lostText(m_journal.path(), lost));
    const QList<TerminalIdentity> unknown = comparison.unknownToData();
    if (!unknown.isEmpty())
        m_notices << QStringLiteral("%1 içindeki aktarım belleğinde (DownloadMemory) %2 "
                                    "terminal yoktu (tablo silinmiş ya da Data.mdb yenilenmiş "
                                    "olabilir): günlükten yeniden kuruldu.")
                         .arg(m_store->path())
                         .arg(unknown.size());
    const QMap<TerminalIdentity, BatchInFlight> unsettled = comparison.unsettled();
    // Units left unsettled are marked uncertain in the journal, and the journal is then compacted
    // so the marks are written in one piece.
    for (auto it = unsettled.cbegin(); it != unsettled.cend(); ++it)
        m_journal.setUncertain(it.key(), *it);
    if (!unsettled.isEmpty())
        m_journal.compact();
    // The comparison is rebuilt on the updated journal, so the store also receives the uncertain
    // marks just set.
    m_store->putAll(MemoryComparison(m_journal.contents().terminals, data).dataUpdates());
    if (journal.isEmpty() && data.isEmpty() && earlierDownloadsShow())
        m_notices << QStringLiteral("İndirmelerin belleği yok: %1 boş ya da yok, %2 de hiçbir "
                                    "terminali bilmiyor, ama "
                                    "yedek_Q720 klasöründe daha önce yazılmış kayıtlar var. Hangi "
                                    "kayıtların yazıldığı "
                                    "bilinemiyor: terminallerin henüz onaylanmamış kayıtları "
                                    "yeniden yazılır; daha önce "
                                    "yazılmış olanlar iki kez durabilir, hiçbiri kaybolmaz.")
                         .arg(m_journal.path(), m_store->path());
}

bool AttendanceWriter::earlierDownloadsShow() const {
    // A missing entry, or one that is not a folder, counts as no earlier downloads; only files
    // inside it count, not subfolders.
    const std::optional<struct stat> folder = m_files.statusOf(QStringLiteral("yedek_Q720"));
    return folder && S_ISDIR(folder->st_mode) &&
           !QDir(m_files.path(QStringLiteral("yedek_Q720")))
                .entryList(QDir::Files | QDir::NoDotAndDotDot)
                .isEmpty();
}

QStringList AttendanceWriter::takeNotices() {
    const std::lock_guard guard(m_mutex);
    // Hands out the notices and leaves the list empty, so each notice is reported once.
    return std::exchange(m_notices, {});
}

template <typename F> auto AttendanceWriter::locked(F&& work) {
    const std::lock_guard guard(m_mutex);
    const DataFolderLock lock(m_files.folder(), m_lockWaitMs, m_turn);
    // The mutex is always taken before the folder lock. A batch still pending after refresh is
    // completed before `work` touches the files.
    if (m_journal.refresh() && m_journal.pending())
        completePending(m_files, m_journal); // another writer's, cut short
    return work();
}

void AttendanceWriter::whileFilesAreWhole(const DataFolder& folder, int lockWaitMs,
                                          const std::function<void()>& work) {
    const FolderFiles files(folder);
    TransferJournal journal(files);
    // The journal is loaded under the lock, and `work` runs with any pending batch completed and
    // the lock still held.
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
        // BatchRecovery returns how many lines now stand. settledBy splits that count over the
        // batch's parts, and a part counts as acknowledged only if it acknowledges and at least
        // one of its records got in.
        lines = BatchRecovery(files, *pending).complete();
        for (const auto& [part, last] : pending->settledBy(lines))
            journal.settled(part.terminal, part.acknowledges && last > 0, last);
    }
    // A new journal in one rename: nothing is appended behind what a killed run left unfinished.
    if (journal.size() > 0)
        journal.compact();
    return lines;
}

void AttendanceWriter::open(const QStringList& names) {
    for (const QString& name : names) {
        m_names << name;
        // The slot is pushed first so openFile can fill it by index; m_names and m_open stay
        // parallel.
        m_open.emplace_back();
        openFile(m_open.size() - 1);
    }
}

void AttendanceWriter::openFile(size_t index) {
    // The new file is opened before the old handle is destroyed by the assignment.
    m_open[index] = std::make_unique<AttendanceFile>(m_files, m_names[int(index)]);
}

qsizetype AttendanceWriter::writeBatch(const QByteArray& lines, const BatchSource& source) {
    return locked([&]() -> qsizetype {
        // Once a write has failed, each later write throws the same text without touching the
        // files.
        if (!m_failure.isEmpty())
            throw FileError(m_failure);
        // Records another writer has written for this unit since this one read them out of the
        // terminal go in once: theirs stand.
        const quint32 before =
            source.acknowledges ? m_journal.memoryOf(source.terminal).lastWritten : 0;
        qsizetype skip = 0;
        qsizetype from = 0;
        // Sequences 5, 6, 7 with lastWritten 6: the first two are skipped, `from` moves past the
        // second newline, and only the line of 7 is written.
        while (skip < source.sequences.size() && source.sequences[skip] <= before) {
            from = lines.indexOf('\n', from) + 1;
            ++skip;
        }
        // When all of a non-empty batch is already written, it returns 0. A batch without
        // sequences is written whole.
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
        // Returns the number of lines written: the remaining sequences, or the newline count when
        // the batch carries no sequences.
        return rest.sequences.isEmpty() ? lines.count('\n') : rest.sequences.size();
    });
}

void AttendanceWriter::writeGroup(const QList<GroupPart>& parts) {
    locked([&] {
        if (!m_failure.isEmpty())
            throw FileError(m_failure);
        JournalBatch batch;
        QByteArray lines;
        for (const GroupPart& part : parts) {
            // As writeBatch: records another writer wrote for the unit meanwhile go in once.
            const quint32 before = m_journal.memoryOf(part.terminal).lastWritten;
            qsizetype skip = 0;
            qsizetype from = 0;
            while (skip < part.sequences.size() && part.sequences[skip] <= before) {
                from = part.lines.indexOf('\n', from) + 1;
                ++skip;
            }
            // A part already written in full is dropped, as is a part with no sequences (skip 0
            // equals size 0).
            if (skip == part.sequences.size())
                continue;
            // Each part records how many lines it adds, so settledBy and inFlight can split the
            // joined lines again.
            batch.parts.append({part.terminal, true, quint32(part.sequences.size() - skip)});
            batch.sequences.append(part.sequences.mid(skip));
            lines.append(QByteArrayView(part.lines).sliced(from));
        }
        if (batch.parts.isEmpty())
            return;
        // With a single part left, the group becomes a plain batch, so writeJournaled sends its
        // end to the store at once instead of deferring it.
        if (batch.parts.size() == 1) { // a plain batch of one unit
            batch.terminal = batch.parts[0].terminal;
            batch.acknowledges = true;
            batch.parts.clear();
        }
        batch.setLines(lines);
        try {
            writeJournaled(batch);
        } catch (const Error& e) {
            m_failure = e.text();
            throw;
        }
    });
}

void AttendanceWriter::writeBatchLocked(const QByteArray& lines, const BatchSource& source) {
    JournalBatch batch{source.terminal, source.acknowledges, source.sequences};
    batch.setLines(lines);
    writeJournaled(batch);
}

QMap<TerminalIdentity, TerminalMemory> AttendanceWriter::inFlight(const JournalBatch& batch) const {
    // Data.mdb hears of each unit's records first, and where in the backup they go.
    QMap<TerminalIdentity, TerminalMemory> memories;
    // Offsets refer to the last file of batch.files, taken from its length before the batch, so
    // writeJournaled fills batch.files before this call.
    const JournalFile& backup = batch.files.last();
    qsizetype line = 0;
    qint64 offset = 0;
    for (const auto& [part, last] : batch.settledBy(batch.sequences.size())) {
        // A plain batch is one part covering every line; a group part counts only its own lines.
        const qsizetype count = batch.parts.isEmpty() ? batch.sequences.size() : part.lines;
        qint64 end = offset;
        for (qsizetype i = 0; i < count; ++i)
            end = batch.lines.indexOf('\n', end) + 1;
        // Only acknowledging parts with a terminal and at least one line are recorded. Each record
        // holds the first and last sequence, the backup name, the start offset, the byte length
        // and the CRC-32 of the part's bytes.
        if (part.acknowledges && !part.terminal.isEmpty() && count > 0) {
            TerminalMemory memory = m_journal.memoryOf(part.terminal);
            const QByteArrayView bytes = QByteArrayView(batch.lines).sliced(offset, end - offset);
            memory.uncertain = {batch.sequences[line], last,
                                backup.name,           backup.lengthBefore + offset,
                                quint32(bytes.size()), protocol::crc32(bytes)};
            memories.insert(part.terminal, memory);
        }
        line += count;
        offset = end;
    }
    return memories;
}

void AttendanceWriter::writeJournaled(JournalBatch& batch) {
    // Compaction happens before the file sizes are taken, so the new entry goes into the smaller
    // journal.
    compactWhenLarge();
    for (size_t i = 0; i < m_open.size(); ++i) {
        // A file moved or deleted since it was opened is opened again by name, so the entry
        // describes the file that is there now.
        if (!m_open[i]->isStillAtItsPath())
            openFile(i);
        const AttendanceFile& f = *m_open[i];
        const qint64 size = f.size();
        batch.files.append({m_names[int(i)], size, f.identity(), f.tailBefore(size)});
    }
    // The batch count is what the crash points compare against.
    ++m_batches;
    const QMap<TerminalIdentity, TerminalMemory> inFlightNow =
        m_store ? inFlight(batch) : QMap<TerminalIdentity, TerminalMemory>();
    QMap<TerminalIdentity, TerminalMemory> before;
    for (auto it = inFlightNow.cbegin(); it != inFlightNow.cend(); ++it)
        before.insert(it.key(), m_journal.memoryOf(it.key()));
    // One commit: this batch's units in flight, and the end of the last group's.
    QMap<TerminalIdentity, TerminalMemory> updates = std::exchange(m_deferredEnds, {});
    updates.insert(inFlightNow);
    if (!updates.isEmpty())
        m_store->putAll(updates);
    try {
        m_journal.begin(batch);
    } catch (const Error&) {
        // Nothing of the batch is in the files: Data.mdb forgets it again. (Should the entry
        // still reach the disk, the next writer completes the batch, and the journal is ahead.)
        if (!before.isEmpty())
            m_store->putAll(before);
        throw;
    }
    CrashPoint::crashIfReached("begun", m_batches);
    for (size_t i = 0; i < m_open.size(); ++i) {
        appendBatch(i, batch.lines);
        // The last file's completion is the written entry below.
        if (i + 1 < m_open.size())
            m_journal.filesDone(int(i + 1));
        CrashPoint::crashIfReached(CrashPoint::ofFile("done", i), m_batches);
    }
    // A group's parts each remember their last record; the batch is written with the last part.
    for (const auto& [part, last] : batch.settledBy(batch.sequences.size()))
        m_journal.written(part.terminal, part.acknowledges, last);
    CrashPoint::crashIfReached("written", m_batches);
    // `before` is empty without a store or without an acknowledging unit, and then nothing is put.
    if (!before.isEmpty()) {
        QMap<TerminalIdentity, TerminalMemory> after;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            after.insert(it.key(), m_journal.memoryOf(it.key()));
        // A group's end goes to Data.mdb with the next batch's commit (or at close): until then
        // Data.mdb holds its units' batches in flight, which the backup proves should the journal
        // be lost (InFlightComparison). A download's batch ends at once.
        if (batch.parts.isEmpty())
            m_store->putAll(after);
        else
            m_deferredEnds.insert(after);
    }
}

void AttendanceWriter::alreadyStand(const TerminalIdentity& terminal, quint32 lastSequence) {
    locked([&] {
        // The deferred end holds an older memory; it is dropped so that a later flush cannot put
        // it over this one.
        m_deferredEnds.remove(terminal);
        m_journal.written(terminal, true, lastSequence);
        // The journal is synced before the store is updated.
        m_journal.sync();
        if (m_store)
            m_store->put(terminal, m_journal.memoryOf(terminal));
    });
}

void AttendanceWriter::appendBatch(size_t index, const QByteArray& lines) {
    AttendanceFile& file = *m_open[index];
    // The "file" crash point writes half the lines and the "cut" point stops inside a line,
    // leaving a partly written file for recovery to complete.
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
    // Read under both locks, so a batch another writer left pending is completed before the memory
    // is read.
    return locked([&] { return m_journal.memoryOf(terminal); });
}

QMap<TerminalIdentity, TerminalMemory>
AttendanceWriter::memoriesOf(const QList<TerminalIdentity>& terminals) {
    return locked([&] {
        QMap<TerminalIdentity, TerminalMemory> memories;
        for (const TerminalIdentity& terminal : terminals)
            memories.insert(terminal, m_journal.memoryOf(terminal));
        return memories;
    });
}

void AttendanceWriter::acknowledged(const TerminalIdentity& terminal, quint32 sequence) {
    // Unlike reset and alreadyStand, this does not sync the journal here.
    locked([&] { m_journal.acknowledged(terminal, sequence); });
}

void AttendanceWriter::numberingStartedOver(const TerminalIdentity& terminal) {
    locked([&] {
        // Data.mdb first: a journal that still remembers more is ahead of it, not lost.
        m_deferredEnds.remove(terminal);
        if (m_store)
            m_store->put(terminal, TerminalMemory{});
        m_journal.reset(terminal);
        m_journal.sync();
    });
}

void AttendanceWriter::compactWhenLarge() {
    // The threshold is 8 MiB; a journal of exactly that size is not compacted.
    if (m_journal.size() <= kCompactAbove)
        return;
    m_journal.sync();
    m_journal.compact();
}

void AttendanceWriter::close() {
    locked([&] {
        // Deferred group ends reach the store before the files are closed.
        if (m_store && !m_deferredEnds.isEmpty())
            m_store->putAll(std::exchange(m_deferredEnds, {}));
        m_open.clear();
        m_names.clear();
        if (m_journal.syncFailed())
            return; // already told; the next writer completes what is pending
        m_journal.sync();
        // The journal is compacted only when no batch is pending and it holds something.
        if (!m_journal.pending() && m_journal.size() > 0)
            m_journal.compact();
    });
}

} // namespace selvenor
