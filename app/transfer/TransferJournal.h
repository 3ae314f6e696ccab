#pragma once

#include "JournalContents.h"

#include "common/Errors.h"
#include "data/FolderFiles.h"

#include <QString>

namespace selvenor {

// A journal the downloads cannot trust: damaged, or not one this program wrote. The text names
// the file and says what to do; nothing is written or acknowledged while it stands.
class JournalError : public FileError {
public:
    using FileError::FileError;
};

// The small journal beside the attendance files (see JournalFormat.h for its bytes). Before a
// batch goes into the files it is recorded here with the files' lengths and synced; after the
// files are synced it is marked written, and after the terminal has taken the acknowledgement,
// acknowledged. What it remembers of a terminal (the last sequence number written, the
// acknowledgement owed) is kept under the terminal's identity. A run that is killed or loses
// power leaves either a batch in progress (the next writer completes every file from the
// recorded lines) or an acknowledgement still owed (the next download from that same unit gives
// it first; no other unit ever gets it).
class TransferJournal {
public:
    // The journal "aktarim.journal" of the data folder.
    explicit TransferJournal(const FolderFiles& files);
    static QString fileName(); // "aktarim.journal"
    // A journal is small: compacted past a few megabytes. One far larger is not this program's:
    // it is refused by its size, without being read (the repair sets it aside).
    static constexpr qint64 kLargest = 64 * 1024 * 1024;

    QString path() const { return m_files.path(fileName()); }

    // Reads the journal as it is, damaged or not. Throws FileError when it cannot be read.
    const JournalContents& read();
    // Reads every sound entry, whatever the header says (JournalContents::salvage).
    const JournalContents& salvage();
    // Reads the journal; one that is damaged or unknown throws JournalError.
    void load();
    // Reads the journal again when another writer changed it since this one last read or wrote
    // it (its identity, length or time of change differ). Returns whether it did. Throws as
    // load().
    bool refresh();
    const JournalContents& contents() const { return m_contents; }

    const std::optional<JournalBatch>& pending() const { return m_contents.pending; }
    TerminalMemory memoryOf(const TerminalIdentity& terminal) const {
        return m_contents.memoryOf(terminal);
    }

    // Records the batch and syncs, before any of its lines is written.
    void begin(const JournalBatch& batch);
    // The pending batch stands whole in its first `files` files, each synced; synced before it
    // returns, so a file that then loses the lines to the attendance program is not given them
    // again.
    void filesDone(int files);
    // The pending batch stands in every file, up to the record `lastSequence`. Synced by the
    // next begin() or sync().
    void written(const TerminalIdentity& terminal, bool acknowledges, quint32 lastSequence);
    // The pending batch was completed by a later run up to the record `lastSequence`: remembered
    // now, on the disk with the next compact().
    void settled(const TerminalIdentity& terminal, bool acknowledges, quint32 lastSequence) {
        m_contents.written(terminal, acknowledges, lastSequence);
    }
    // The terminal has marked its records up to `sequence` read (or erased them).
    void acknowledged(const TerminalIdentity& terminal, quint32 sequence);
    // The terminal's numbering started over under the same identity: what was remembered of it
    // means nothing any more. Synced by the next begin() or sync().
    void reset(const TerminalIdentity& terminal);
    void sync();
    // A sync of the journal failed: nothing more is appended to it or synced by this object.
    bool syncFailed() const { return !m_syncFailure.isEmpty(); }

    qint64 size() const;
    // Rewrites the journal with nothing but what is remembered of each terminal (twice, so a
    // damaged copy costs nothing), replacing it in one rename. Only when no batch is pending.
    void compact();
    // The unit's batch may or may not stand in the files; on the disk with the next compact().
    void setUncertain(const TerminalIdentity& terminal, const BatchInFlight& batch) {
        m_contents.terminals[terminal].uncertain = batch;
    }
    // Puts what the repair rebuilt in place of what the journal remembers; on the disk with the
    // next compact().
    void rebuild(const QMap<TerminalIdentity, TerminalMemory>& terminals) {
        m_contents.terminals = terminals;
        m_contents.markRebuilt();
    }

    // What is said of a journal of `size` bytes, larger than kLargest.
    static QString oversizeText(qint64 size);
    // The text of the JournalError for a journal whose contents are not sound.
    static QString unsoundText(const QString& path, const JournalContents& contents);
    // The text of the JournalError for a journal that lost what Data.mdb knows of `units`.
    static QString lostText(const QString& path, const QList<TerminalIdentity>& units);

private:
    // What tells a journal changed by another writer.
    struct Stamp {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 changedNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stampNow() const;

    QByteArray bytes() const;
    QByteArray readAndHold();
    void appendEntry(const QByteArray& payload);
    void openForAppending();
    void refuseAfterAFailedSync() const;

    FolderFiles m_files;
    FolderFile m_file; // open for appending once the first entry is written
    JournalContents m_contents;
    Stamp m_seen; // the journal as this writer last read or wrote it
    QString m_syncFailure;
};

} // namespace selvenor
