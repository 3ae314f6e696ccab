/*
 * Defines the journal's bytes: a header of magic and version, then entries each framed as marker,
 * payload length, payload and a CRC-32 over the length and the payload, plus a builder and a
 * reader for each kind of payload. 64-bit values go as two 32-bit halves, high first, and text as
 * a 16-bit length followed by UTF-8. A Begin payload holds its batch description twice, each copy
 * with its own CRC, and then the lines, so readBegin can still recover the batch when one copy or
 * the entry's CRC is damaged. compacted() writes the whole memory again as doubled State entries,
 * with doubled Rebuilt entries when that flag is set.
 */
#include "JournalFormat.h"

#include "terminal/Crc32.h"

#include <limits>

namespace selvenor::journal {

using protocol::PayloadReader;
using protocol::PayloadWriter;

// The parser also compares a short file with these bytes to spot a header that was still being
// written.
QByteArray header() {
    PayloadWriter out;
    out.bytes(QByteArray(kMagic, kMagicSize)).u32(kVersion);
    return out.data();
}

quint32 entryCrc(QByteArrayView lengthAndPayload) {
    return protocol::crc32(lengthAndPayload);
}

QByteArray entry(const QByteArray& payload) {
    PayloadWriter out;
    out.u32(kEntryMarker).u32(quint32(payload.size())).bytes(payload);
    // The CRC covers everything after the marker, length and payload, just as entryAt checks it.
    out.u32(entryCrc(QByteArrayView(out.data()).sliced(4)));
    return out.data();
}

// One CRC per kBlockSize bytes, the last block possibly shorter; empty lines give an empty list.
// With the 4 KiB blocks the header names, 9000 bytes give three CRCs (4096, 4096 and 808 bytes),
// the count decodeDescription demands.
QList<quint32> blockCrcs(QByteArrayView lines) {
    QList<quint32> crcs;
    crcs.reserve(lines.size() / kBlockSize + 1);
    for (qsizetype at = 0; at < lines.size(); at += kBlockSize)
        crcs << protocol::crc32(lines.sliced(at, qMin<qsizetype>(kBlockSize, lines.size() - at)));
    return crcs;
}

void writeU64(PayloadWriter& out, quint64 value) {
    out.u32(quint32(value >> 32)).u32(quint32(value));
}

quint64 readU64(PayloadReader& in) {
    const quint64 high = in.u32();
    return (high << 32) | in.u32();
}

void writeText(PayloadWriter& out, const QString& text) {
    // Longer text is cut to 65535 bytes so that its length fits the 16-bit field.
    const QByteArray utf8 = text.toUtf8().left(0xFFFF);
    out.u16(quint16(utf8.size())).bytes(utf8);
}

QString readText(PayloadReader& in) {
    return QString::fromUtf8(in.bytes(in.u16()));
}

void writeIdentity(PayloadWriter& out, const TerminalIdentity& identity) {
    writeText(out, identity.serial);
    out.u32(identity.generation);
}

TerminalIdentity readIdentity(PayloadReader& in) {
    TerminalIdentity identity;
    identity.serial = readText(in);
    identity.generation = in.u32();
    return identity;
}

} // namespace selvenor::journal

namespace selvenor::journal {

namespace {

// The first number is written whole and each later one as a varint gap from the one before.
// Example: 100, 101, 105 gives count 3, then 100, 1, 4. readSequences accepts only strictly rising
// numbers.
void writeSequences(PayloadWriter& out, const QList<quint32>& sequences) {
    out.u32(quint32(sequences.size()));
    for (qsizetype i = 0; i < sequences.size(); ++i) {
        if (i == 0)
            out.u32(sequences[0]);
        else
            out.varint(sequences[i] - sequences[i - 1]);
    }
}

QByteArray description(const JournalBatch& b) {
    PayloadWriter out;
    writeIdentity(out, b.terminal);
    // A group's sequence numbers ascend within each part only: they go with the parts.
    out.u8(b.acknowledges ? 1 : 0);
    // A group writes an empty top-level list; its numbers follow with the parts.
    writeSequences(out, b.parts.isEmpty() ? b.sequences : QList<quint32>());
    // The file count and each tail's length are single bytes.
    out.u8(quint8(b.files.size()));
    for (const JournalFile& f : b.files) {
        writeText(out, f.name);
        writeU64(out, quint64(f.lengthBefore));
        writeU64(out, f.identity.device);
        writeU64(out, f.identity.inode);
        out.u8(quint8(f.tail.size())).bytes(f.tail);
    }
    out.u32(b.linesLength).u32(quint32(b.blockCrcs.size()));
    for (quint32 crc : b.blockCrcs)
        out.u32(crc);
    if (!b.parts.isEmpty()) { // a group: its parts follow, each with its sequence numbers
        out.u16(quint16(b.parts.size()));
        qsizetype start = 0;
        for (const JournalPart& part : b.parts) {
            writeIdentity(out, part.terminal);
            out.u8(part.acknowledges ? 1 : 0);
            writeSequences(out, b.sequences.mid(start, part.lines));
            start += part.lines;
        }
    }
    return out.data();
}

bool readSequences(PayloadReader& in, QList<quint32>& sequences);

// The parts of a group's batch: each names a unit and holds its lines' sequence numbers.
bool readParts(PayloadReader& in, JournalBatch& b) {
    if (!b.sequences.isEmpty() || !b.terminal.isEmpty())
        return false;
    const int count = in.u16();
    for (int i = 0; i < count && in.ok(); ++i) {
        JournalPart part;
        part.terminal = readIdentity(in);
        part.acknowledges = in.u8() != 0;
        QList<quint32> sequences;
        if (!readSequences(in, sequences) || part.terminal.isEmpty() ||
            part.terminal.generation == 0)
            return false;
        part.lines = quint32(sequences.size());
        b.sequences.append(sequences);
        b.parts << part;
    }
    return in.ok() && count > 0;
}

bool readSequences(PayloadReader& in, QList<quint32>& sequences) {
    const quint32 count = in.u32();
    // Guards the reserve below against a huge damaged count before any number is read.
    if (count > quint32(in.remaining()))
        return false; // every sequence number takes a byte at least
    sequences.reserve(qsizetype(count));
    for (quint32 i = 0; i < count && in.ok(); ++i) {
        if (i == 0) {
            sequences << in.u32();
            continue;
        }
        const quint32 gap = in.varint();
        // A zero gap or one that would pass the 32-bit maximum means the field is out of place.
        if (gap == 0 || sequences.last() > std::numeric_limits<quint32>::max() - gap)
            return false;
        sequences << sequences.last() + gap;
    }
    return in.ok();
}

// The length stays below 2^62 so the qint64 cast is positive, and the tail can be neither longer
// than kTailSize nor longer than the file was.
bool readFile(PayloadReader& in, JournalFile& f) {
    f.name = readText(in);
    const quint64 length = readU64(in);
    f.identity.device = readU64(in);
    f.identity.inode = readU64(in);
    f.tail = in.bytes(in.u8());
    f.lengthBefore = qint64(length);
    return in.ok() && !f.name.isEmpty() && length < (quint64(1) << 62) &&
           f.tail.size() <= AttendanceFile::kTailSize && f.tail.size() <= f.lengthBefore;
}

// The batch a sound description tells (lines not included); false for any field out of place.
bool decodeDescription(const QByteArray& description, JournalBatch& b) {
    PayloadReader in(description);
    b.terminal = readIdentity(in);
    b.acknowledges = in.u8() != 0;
    if (!readSequences(in, b.sequences))
        return false;
    const int files = in.u8();
    for (int i = 0; i < files && in.ok(); ++i) {
        JournalFile f;
        if (!readFile(in, f))
            return false;
        b.files << f;
    }
    b.linesLength = in.u32();
    const quint32 blocks = in.u32();
    // The block count must equal linesLength rounded up to whole blocks, so 0 lines need 0 blocks.
    // Parts are read only when bytes remain after the CRCs.
    const quint32 expectedBlocks = quint32((quint64(b.linesLength) + kBlockSize - 1) / kBlockSize);
    if (!in.ok() || blocks != expectedBlocks || blocks > quint32(in.remaining()) / 4)
        return false;
    for (quint32 i = 0; i < blocks; ++i)
        b.blockCrcs << in.u32();
    if (in.ok() && in.remaining() > 0 && !readParts(in, b))
        return false;
    return in.complete() && (b.terminal.isEmpty() || b.terminal.generation != 0);
}

} // namespace

// Two passes over the map write the whole set and then all of it again; reading the second copy
// merges through remember's qMax and changes nothing.
QByteArray compacted(const JournalContents& contents) {
    QByteArray bytes = header();
    for (int copy = 0; copy < 2 && contents.rebuilt; ++copy)
        bytes += entry(rebuiltPayload());
    for (int copy = 0; copy < 2; ++copy) {
        for (auto it = contents.terminals.cbegin(); it != contents.terminals.cend(); ++it)
            bytes += entry(statePayload(it.key(), it.value()));
    }
    return bytes;
}

QByteArray beginPayload(const JournalBatch& batch) {
    return beginPayload(description(batch), batch.lines);
}

// Each copy is its length, the description and the description's CRC; the lines follow the second
// copy unframed.
QByteArray beginPayload(const QByteArray& description, const QByteArray& lines) {
    PayloadWriter out;
    out.u8(quint8(EntryKind::Begin));
    for (int copy = 0; copy < 2; ++copy)
        out.u32(quint32(description.size())).bytes(description).u32(protocol::crc32(description));
    out.bytes(lines);
    return out.data();
}

QByteArray writtenPayload(const TerminalIdentity& terminal, bool acknowledges,
                          quint32 lastSequence) {
    PayloadWriter out;
    out.u8(quint8(EntryKind::Written));
    writeIdentity(out, terminal);
    out.u8(acknowledges ? 1 : 0).u32(lastSequence);
    return out.data();
}

QByteArray acknowledgedPayload(const TerminalIdentity& terminal, quint32 sequence) {
    PayloadWriter out;
    out.u8(quint8(EntryKind::Acknowledged));
    writeIdentity(out, terminal);
    out.u32(sequence);
    return out.data();
}

QByteArray statePayload(const TerminalIdentity& terminal, const TerminalMemory& memory) {
    PayloadWriter out;
    out.u8(quint8(EntryKind::State));
    writeIdentity(out, terminal);
    out.u32(memory.lastWritten).u32(memory.acknowledged);
    const BatchInFlight& b = memory.uncertain;
    out.u8(b.isEmpty() ? 0 : StateFlag::Uncertain);
    if (!b.isEmpty()) {
        out.u32(b.first).u32(b.last);
        writeText(out, b.backup);
        writeU64(out, quint64(b.backupLength));
        out.u32(b.linesLength).u32(b.linesCrc);
    }
    return out.data();
}

// A version-1 State ends after the two counters. After that only the Uncertain bit of the flags is
// consulted; without it the payload must end there.
bool readState(PayloadReader& in, TerminalMemory& memory) {
    memory.lastWritten = in.u32();
    memory.acknowledged = in.u32();
    if (in.remaining() == 0)
        return in.ok(); // version 1 has no flags
    if (!(in.u8() & StateFlag::Uncertain))
        return in.complete();
    BatchInFlight& b = memory.uncertain;
    b.first = in.u32();
    b.last = in.u32();
    b.backup = readText(in);
    const quint64 length = readU64(in);
    b.backupLength = qint64(length);
    b.linesLength = in.u32();
    b.linesCrc = in.u32();
    return in.complete() && b.first <= b.last && b.last > 0 && !b.backup.isEmpty() &&
           length < (quint64(1) << 62);
}

QByteArray filesDonePayload(int files) {
    PayloadWriter out;
    out.u8(quint8(EntryKind::FilesDone)).u8(quint8(files));
    return out.data();
}

QByteArray resetPayload(const TerminalIdentity& terminal) {
    PayloadWriter out;
    out.u8(quint8(EntryKind::Reset));
    writeIdentity(out, terminal);
    return out.data();
}

QByteArray rebuiltPayload() {
    PayloadWriter out;
    out.u8(quint8(EntryKind::Rebuilt));
    return out.data();
}

// The first copy whose CRC holds and which decodes wins, but the second copy is still stepped over
// so that the lines' start is known. If the second copy's length cannot be placed after the first
// decoded, it returns true with no lines.
bool readBegin(const QByteArray& payload, JournalBatch& batch) {
    PayloadReader in(payload);
    if (in.u8() != quint8(EntryKind::Begin))
        return false;
    bool found = false;
    for (int copy = 0; copy < 2 && in.ok(); ++copy) {
        const quint32 length = in.u32();
        if (!in.ok() || length > quint32(in.remaining()))
            return found; // a damaged length: what follows cannot be placed
        const QByteArray description = in.bytes(int(length));
        const quint32 crc = in.u32();
        if (!found && in.ok() && protocol::crc32(description) == crc) {
            JournalBatch decoded;
            found = decodeDescription(description, decoded);
            if (found)
                batch = decoded;
        }
    }
    if (found)
        batch.lines = payload.mid(payload.size() - in.remaining());
    return found;
}

} // namespace selvenor::journal
