#pragma once

#include "AttendanceFile.h"
#include "DataFolderLock.h"
#include "DownloadMemoryStore.h"
#include "TransferJournal.h"

#include "data/DataFolder.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace selvenor {

// Where a batch of lines comes from: a terminal (its records' sequence numbers, one per line,
// and whether they are owed an acknowledgement once written) or a memory-card file (nothing).
struct BatchSource {
    TerminalIdentity terminal;
    bool acknowledges = false;
    QList<quint32> sequences;
};

// Writes batches of attendance lines into the attendance files, so that no line is lost and
// none is written twice, whatever stops the run (a killed process, a power loss, a full disk, a
// sync that failed). What it remembers of each unit lives in two places that fail apart: the
// journal and Data.mdb (DownloadMemoryStore). For each batch of new records Data.mdb notes the
// batch in flight, the journal records it (synced), the files are written, the journal marks it
// written, Data.mdb takes the last record written; the caller then acknowledges it to the
// terminal. Each start compares the two (MemoryComparison): a journal that lost what Data.mdb
// knows is refused as damaged.
// Every batch is recorded in the journal first; the files are then written one after the other
// in the order given, each synced before the next is touched, and each batch whole and
// contiguous in every file.
//
// Several writers share a data folder (the window, the schedule, a download by hand): each
// holds the folder's DataFolderLock only while it writes (a batch, an acknowledgement, the
// journal's compaction), never while a terminal is awaited or the operator asked. Under the lock
// it reads the journal again when another writer changed it, completes a batch another writer
// left unfinished, and drops from its batch the records another writer has already written for
// the same unit (a lost session taken over by another client that wrote them first).
//
// One writer serves every terminal of a run, also when they download side by side on threads
// of their own: every public call may come from any thread, one batch goes into the files whole
// before the next begins, and what the writer remembers of each terminal (the last record
// written, the acknowledgement owed) is kept under the terminal's identity.
class AttendanceWriter {
public:
    static QString journalName(); // "aktarim.journal"

    // Loads the journal and completes an interrupted batch. `lockWaitMs` bounds each wait for
    // the data folder's lock; `turn` is how it is taken (a writer that takes it group after
    // group lets waiting writers go first). Throws JournalError when the journal is damaged or
    // unknown, FileError when a file cannot be read or written or the lock stays taken.
    explicit AttendanceWriter(const DataFolder& folder,
                              int lockWaitMs = DataFolderLock::kDefaultWaitMs,
                              DataFolderLock::Turn turn = DataFolderLock::Turn::AsItComes);
    ~AttendanceWriter();
    AttendanceWriter(const AttendanceWriter&) = delete;
    AttendanceWriter& operator=(const AttendanceWriter&) = delete;

    // Opens the files (names relative to the data folder, "yedek_Q720/032012.txt" creates the
    // folder yedek_Q720 when missing), creating the missing ones. Throws FileError.
    void open(const QStringList& names);

    // Writes `lines` (whole CR LF lines) into every open file and returns how many lines it
    // wrote: those of records another writer already wrote for the unit are left out. A file
    // that was moved or deleted since the last batch is opened again by its name (and made
    // anew). Throws FileError; the batch then stays in the journal for the next writer to
    // complete, and every later batch of this writer is refused with the same error (none may go
    // in behind it).
    qsizetype writeBatch(const QByteArray& lines, const BatchSource& source = {});

    // One terminal's new records in a group.
    struct GroupPart {
        TerminalIdentity terminal;
        QList<quint32> sequences; // one per line
        QByteArray lines;
    };
    // Writes the lines of several terminals as one batch: one journal entry, one sync of the
    // journal and one of each file for all of them, each terminal's lines contiguous and in the
    // order given (every terminal at most once). Acknowledges as writeBatch. Throws as
    // writeBatch.
    void writeGroup(const QList<GroupPart>& parts);

    TerminalMemory memoryOf(const TerminalIdentity& terminal);
    // The same for several units under one taking of the data folder's lock.
    QMap<TerminalIdentity, TerminalMemory> memoriesOf(const QList<TerminalIdentity>& terminals);
    // The unit's records up to `lastSequence` are proven to stand in every file already (its
    // uncertain batch, found in the backup): remembered as written, not written again.
    void alreadyStand(const TerminalIdentity& terminal, quint32 lastSequence);
    // The terminal has taken the acknowledgement up to `sequence`.
    void acknowledged(const TerminalIdentity& terminal, quint32 sequence);
    // The terminal's numbering started over without a new log generation: what is remembered
    // of it is forgotten, so its records are written from here.
    void numberingStartedOver(const TerminalIdentity& terminal);

    // Closes the files and leaves the journal small. Throws FileError.
    void close();

    // What the operator is to be told of the data folder's memory (a batch completed from the
    // journal, Data.mdb's memory rebuilt, nothing left to tell which records were written); each
    // once.
    QStringList takeNotices();

    // Runs `work` under the data folder's lock once no batch is left unfinished in the files
    // (veri2.txt's copy of veri.txt). Throws as the constructor.
    static void whileFilesAreWhole(const DataFolder& folder, int lockWaitMs,
                                   const std::function<void()>& work);

    // Completes the journal's pending batch in the files, as far as its lines are proven, and
    // rewrites the journal with what that leaves remembered. Returns the number of the batch's
    // lines that stand in every file (0 without a pending batch). Throws FileError.
    static qsizetype completePending(const FolderFiles& files, TransferJournal& journal);

private:
    // Runs `work` under the data folder's lock and this writer's mutex, with the journal as the
    // last writer left it (read again, its pending batch completed).
    template <typename F> auto locked(F&& work);
    // At the start: the journal against Data.mdb's memory (MemoryComparison).
    void compareWithData();
    bool earlierDownloadsShow() const;
    void writeBatchLocked(const QByteArray& lines, const BatchSource& source);
    void writeJournaled(JournalBatch& batch);
    // What Data.mdb remembers of each unit of the batch while it is being written.
    QMap<TerminalIdentity, TerminalMemory> inFlight(const JournalBatch& batch) const;
    void openFile(size_t index);
    void appendBatch(size_t index, const QByteArray& lines);
    void compactWhenLarge();

    FolderFiles m_files;
    int m_lockWaitMs;
    DataFolderLock::Turn m_turn;
    TransferJournal m_journal;
    std::unique_ptr<DownloadMemoryStore> m_store; // none without Data.mdb
    // The end of the last group's batch, for Data.mdb's next commit.
    QMap<TerminalIdentity, TerminalMemory> m_deferredEnds;
    QStringList m_notices;
    QStringList m_names;
    std::vector<std::unique_ptr<AttendanceFile>> m_open;
    int m_batches = 0;
    QString m_failure;          // why a batch could not be written; later batches are refused
    mutable std::mutex m_mutex; // one batch or journal entry at a time
};

} // namespace selvenor
