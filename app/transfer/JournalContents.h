#pragma once

#include "AttendanceFile.h"
#include "TerminalIdentity.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

namespace selvenor {

// One attendance file of a batch, as it stood before the batch was written to it.
struct JournalFile {
    QString name; // relative to the data folder
    qint64 lengthBefore = 0;
    FileIdentity identity;
    QByteArray tail; // the file's last bytes before the batch (at most AttendanceFile::kTailSize)

    bool operator==(const JournalFile&) const = default;
};

// The lines of one terminal inside a batch that carries several (a group written with one sync
// per file): `lines` lines in a row, in the order of the parts.
struct JournalPart {
    TerminalIdentity terminal;
    bool acknowledges = true;
    quint32 lines = 0;

    bool operator==(const JournalPart&) const = default;
};

// A batch of attendance lines on its way into the files, in the order they are written.
struct JournalBatch {
    TerminalIdentity terminal; // empty for the lines of a memory-card file
    bool acknowledges = false; // new records: the terminal is owed an acknowledgement once written
    QList<quint32> sequences;  // the records' sequence numbers, one per line; empty for card lines
    // A group of several terminals' lines (terminal is then empty): whose lines are where.
    QList<JournalPart> parts;
    QList<JournalFile> files;
    // The batch stands whole and synced in files[0] to files[filesDone - 1]: whatever they hold
    // now (the attendance program may have taken the lines) is not given the batch again.
    int filesDone = 0;
    quint32 linesLength = 0;
    QList<quint32> blockCrcs; // CRC of every 4 KiB of the lines
    // The lines as the journal holds them: all of them, unless the entry was damaged or cut short
    // (then shorter, or with bytes that fail their block's CRC).
    QByteArray lines;

    // Sets the lines with their length and block CRCs.
    void setLines(const QByteArray& lines);
    // Sequence number of the record of line `count` (1-based); 0 for card lines.
    quint32 sequenceOfLine(qsizetype count) const;
    // Each terminal of the batch with the last record of it among the first `lines` lines (0
    // when none of its lines is among them): one for a plain batch, one per part for a group.
    QList<std::pair<JournalPart, quint32>> settledBy(qsizetype lines) const;

    bool operator==(const JournalBatch&) const = default;
};

// A unit's batch on its way into the files, as Data.mdb notes it before the journal hears of
// it: which records, and where in which backup file its lines begin. When the journal was lost,
// it tells the next download where to look for those records (InFlightComparison).
struct BatchInFlight {
    quint32 first = 0; // sequence numbers of the batch's first and last record
    quint32 last = 0;
    QString backup;          // the backup file the batch went to, relative to the data folder
    qint64 backupLength = 0; // that file's length before the batch
    quint32 linesLength = 0; // the batch's bytes
    quint32 linesCrc = 0;    // their CRC-32

    bool isEmpty() const { return last == 0; }
    bool holds(quint32 sequence) const { return first <= sequence && sequence <= last; }
    bool operator==(const BatchInFlight&) const = default;
};

// What the downloads remember of one terminal identity.
struct TerminalMemory {
    quint32 lastWritten = 0;  // the highest sequence number whose line stands in every file
    quint32 acknowledged = 0; // the terminal took the acknowledgement up to here
    // A batch that may or may not stand in the files: the journal that knew was lost, and the
    // repair rebuilt this unit's memory from Data.mdb. The unit's next download compares the
    // records of this batch with the backup file before it writes them.
    BatchInFlight uncertain;
    // The sequence number the terminal is still owed an acknowledgement up to; 0 for none.
    quint32 owed() const { return lastWritten > acknowledged ? lastWritten : 0; }

    bool operator==(const TerminalMemory&) const = default;
};

// Bytes of the journal that did not read as an entry.
struct JournalDamage {
    qint64 offset = 0;
    qint64 length = 0;
    // The bytes were a batch's entry whose description still reads: nothing else was lost.
    bool batchSalvaged = false;

    bool operator==(const JournalDamage&) const = default;
};

// Everything a journal says, and the rules that turn its entries into what is remembered.
// parse() never throws and never trusts a field it has not checked: a damaged journal reads as
// far as its entries are sound, and says where it is not.
struct JournalContents {
    enum class Format {
        Empty,   // no journal yet (or an empty file)
        Current, // this version's journal
        Unknown, // not a journal of this version: another format, another program's file
    };

    Format format = Format::Empty;
    quint32 version = 0; // of the header, when it carries our magic
    // A repair rebuilt the memory (from what it could read and from Data.mdb).
    bool rebuilt = false;
    // The name stands for a folder, not a file.
    bool folder = false;
    // The file's size, when it is larger than any journal this program writes: not read.
    qint64 oversize = 0;
    QMap<TerminalIdentity, TerminalMemory> terminals;
    // The batch that was begun and not marked written: a run was interrupted while writing it.
    std::optional<JournalBatch> pending;
    // The pending batch came from an entry that failed its check (its description is sound, its
    // lines only where their CRCs say so).
    bool pendingDamaged = false;
    QList<JournalDamage> damage;
    // Bytes of a last entry that a killed run left unfinished: harmless, the entry's batch had
    // not begun (its lines are written only after the entry is on the disk).
    qint64 cutShort = 0;
    int entries = 0;

    // Nothing damaged and nothing unknown: the downloads may go on, as far as the journal itself
    // tells (Data.mdb may still show that something is missing: MemoryComparison).
    bool sound() const { return format != Format::Unknown && damage.isEmpty(); }
    // Nothing of it was read (a folder, a file too large): the repair sets it aside whole.
    bool unread() const { return folder || oversize > 0; }
    // Some bytes held what cannot be told any more (a damaged entry that was no batch's).
    bool lostSomething() const;
    TerminalMemory memoryOf(const TerminalIdentity& terminal) const {
        return terminals.value(terminal);
    }

    void begin(const JournalBatch& batch);
    void written(const TerminalIdentity& terminal, bool acknowledges, quint32 lastSequence);
    void acknowledged(const TerminalIdentity& terminal, quint32 sequence);
    void remember(const TerminalIdentity& terminal, const TerminalMemory& memory);
    bool filesDone(int files);
    void reset(const TerminalIdentity& terminal);
    void markRebuilt() { rebuilt = true; }

    static JournalContents parse(const QByteArray& bytes);
    // Reads every sound entry wherever it stands, whatever the header says: the repair's view of
    // a journal whose header or whole parts did not read. The format is Current; the damage lists
    // every stretch of bytes (header excepted) that held no sound entry.
    static JournalContents salvage(const QByteArray& bytes);
};

} // namespace selvenor
