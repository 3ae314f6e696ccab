/*
 * Turns journal bytes into JournalContents. A Parser walks the entries behind the header (parse)
 * or from wherever the first sound entry stands (salvage), checks each one's marker, length and
 * CRC, and hands its payload to apply, which decodes it and calls the JournalContents rules
 * (begin, written, acknowledged, remember, reset, filesDone, markRebuilt) in file order. Those
 * rules only raise the counters, so replaying an older entry after a newer one changes nothing.
 * Bytes that form no sound entry are listed as damage and skipped up to the next sound entry; a
 * Begin whose description still decodes inside them becomes a damaged pending batch, and an
 * unfinished last entry counts as cutShort rather than damage.
 */
#include "JournalContents.h"

#include "JournalFormat.h"

#include "terminal/Crc32.h"

#include <QtEndian>

#include <algorithm>

namespace selvenor {

using namespace journal;
using protocol::PayloadReader;

// Keeps linesLength and blockCrcs in step with the bytes; applyBegin rejects a batch whose lines
// differ in size from linesLength.
void JournalBatch::setLines(const QByteArray& bytes) {
    lines = bytes;
    linesLength = quint32(bytes.size());
    blockCrcs = journal::blockCrcs(bytes);
}

quint32 JournalBatch::sequenceOfLine(qsizetype count) const {
    return count > 0 && count <= sequences.size() ? sequences[count - 1] : 0;
}

QList<std::pair<JournalPart, quint32>> JournalBatch::settledBy(qsizetype count) const {
    // A plain batch is reported as a single part that covers all of its lines.
    if (parts.isEmpty())
        return {{JournalPart{terminal, acknowledges, quint32(sequences.size())},
                 sequenceOfLine(count)}};
    QList<std::pair<JournalPart, quint32>> settled;
    qsizetype start = 0;
    for (const JournalPart& part : parts) {
        const qsizetype inPart = qBound(qsizetype(0), count - start, qsizetype(part.lines));
        settled.append({part, inPart > 0 ? sequenceOfLine(start + inPart) : 0});
        start += part.lines;
    }
    return settled;
}

void JournalContents::begin(const JournalBatch& batch) {
    pending = batch;
    pendingDamaged = false;
}

void JournalContents::written(const TerminalIdentity& terminal, bool acknowledges,
                              quint32 lastSequence) {
    // A group's batch is written when its last part is: the parts before may be remembered
    // while the batch still waits to be completed.
    if (!pending || pending->parts.isEmpty() || pending->parts.last().terminal == terminal) {
        pending.reset();
        pendingDamaged = false;
    }
    // Only an acknowledging write to a named terminal moves its memory. An empty identity still
    // closes the pending batch above. lastWritten never goes down, so a replayed older Written
    // changes nothing.
    if (acknowledges && !terminal.isEmpty()) {
        TerminalMemory& m = terminals[terminal];
        m.lastWritten = qMax(m.lastWritten, lastSequence);
        m.uncertain = {}; // its records are settled
    }
}

// Acknowledgements only rise. An empty identity is ignored, and an unknown terminal gets a fresh
// entry through QMap's operator[].
void JournalContents::acknowledged(const TerminalIdentity& terminal, quint32 sequence) {
    if (terminal.isEmpty())
        return;
    TerminalMemory& m = terminals[terminal];
    m.acknowledged = qMax(m.acknowledged, sequence);
}

// Merges a State entry: both counters take the larger value, but `uncertain` is replaced outright,
// so the latest State decides whether a batch is in doubt; an empty one clears it.
void JournalContents::remember(const TerminalIdentity& terminal, const TerminalMemory& memory) {
    if (terminal.isEmpty())
        return;
    TerminalMemory& m = terminals[terminal];
    m.lastWritten = qMax(m.lastWritten, memory.lastWritten);
    m.acknowledged = qMax(m.acknowledged, memory.acknowledged);
    m.uncertain = memory.uncertain;
}

// Returns false, which readEntries lists as damage, when no batch is pending or the count exceeds
// its files. A smaller count than already recorded keeps the larger one.
bool JournalContents::filesDone(int files) {
    if (!pending || files > pending->files.size())
        return false;
    pending->filesDone = qMax(pending->filesDone, files);
    return true;
}

// Unlike the other rules this does not merge: the terminal goes back to zero counters and no
// uncertain batch.
void JournalContents::reset(const TerminalIdentity& terminal) {
    if (!terminal.isEmpty())
        terminals[terminal] = TerminalMemory{};
}

// False for an empty damage list; true as soon as one stretch was not a salvaged Begin.
bool JournalContents::lostSomething() const {
    return std::any_of(damage.begin(), damage.end(),
                       [](const JournalDamage& d) { return !d.batchSalvaged; });
}

namespace {

// Reads the entries one after the other. Where bytes do not form a sound entry, it looks for the
// next sound one behind them, so a damaged entry costs only itself.
class Parser {
public:
    // Holds a reference to the bytes, which must outlive run(); parse and salvage keep them alive
    // for the whole call.
    Parser(const QByteArray& bytes, bool salvage)
        : m_bytes(bytes)
        , m_salvage(salvage) {}

    JournalContents run();

private:
    // No bounds check here: every caller makes sure four bytes stand at `at` before calling it.
    quint32 u32At(qint64 at) const { return qFromBigEndian<quint32>(m_bytes.constData() + at); }
    qint64 size() const { return m_bytes.size(); }
    // The payload length of a sound entry at `at` (marker, length, CRC); -1 when there is none.
    qint64 entryAt(qint64 at) const;
    qint64 nextEntryFrom(qint64 at) const;
    // The bytes from `at` to the end are the start of an entry a killed run did not finish.
    bool cutShortAt(qint64 at) const;
    // Where the entries start: behind a header this program reads; -1 when there is none.
    qint64 entriesStart();
    // Where the entries start for salvage(): behind the header's place whatever it holds, or
    // earlier when an entry stands there.
    qint64 salvageStart() const;
    void readEntries(qint64 at);
    bool apply(const QByteArray& payload);
    bool applyBegin(const QByteArray& payload);
    bool applyOther(EntryKind kind, PayloadReader& in);
    // Takes the description of a Begin entry in the unsound bytes [at, end), when that part of
    // it is sound; its lines are then checked block by block when the batch is completed.
    bool salvageBegin(qint64 at, qint64 end);

    const QByteArray& m_bytes;
    const bool m_salvage;
    JournalContents m_contents;
};

qint64 Parser::entryAt(qint64 at) const {
    // Checks in order: enough bytes and the marker, then a length within kMaxPayload and within
    // the file, compared in 64 bits so it cannot wrap, then the stored CRC behind the payload
    // against the CRC of length and payload.
    if (size() - at < kEntryOverhead || u32At(at) != kEntryMarker)
        return -1;
    const quint32 length = u32At(at + 4);
    if (length > kMaxPayload || qint64(length) > size() - at - kEntryOverhead)
        return -1;
    const QByteArrayView lengthAndPayload(m_bytes.constData() + at + 4, qsizetype(length) + 4);
    return u32At(at + 8 + length) == entryCrc(lengthAndPayload) ? qint64(length) : -1;
}

qint64 Parser::nextEntryFrom(qint64 at) const {
    char marker[4];
    qToBigEndian(kEntryMarker, marker);
    // Tries every occurrence of the marker in turn, so a marker inside a payload or inside damaged
    // bytes is passed over until one frames a whole checked entry.
    for (qint64 found = m_bytes.indexOf(QByteArrayView(marker, 4), at); found >= 0;
         found = m_bytes.indexOf(QByteArrayView(marker, 4), found + 1)) {
        if (entryAt(found) >= 0)
            return found;
    }
    return -1;
}

// Counts as unfinished only: a tail that is all zero bytes, fewer than four bytes that match the
// start of the marker, or the marker with its length incomplete or declaring more than remains.
// Example: ten bytes holding the marker and a length of 100 are cut short.
bool Parser::cutShortAt(qint64 at) const {
    const QByteArrayView rest = QByteArrayView(m_bytes).sliced(at);
    if (rest.count('\0') == rest.size())
        return true; // space the file system had given the entry, still unwritten
    char marker[4];
    qToBigEndian(kEntryMarker, marker);
    if (rest.size() < 4)
        return QByteArrayView(marker, rest.size()) == rest;
    if (u32At(at) != kEntryMarker)
        return false;
    return rest.size() < 8 || qint64(u32At(at + 4)) + kEntryOverhead > rest.size();
}

// A Begin from a sound entry must hold all of its lines; any other size makes the entry damage.
bool Parser::applyBegin(const QByteArray& payload) {
    JournalBatch batch;
    if (!readBegin(payload, batch) || batch.lines.size() != batch.linesLength)
        return false;
    m_contents.begin(batch);
    return true;
}

// The first payload byte is the kind. Begin is decoded whole by readBegin, every other kind by a
// reader placed past that byte. An empty payload counts as damage.
bool Parser::apply(const QByteArray& payload) {
    if (payload.isEmpty())
        return false;
    const auto kind = EntryKind(quint8(payload[0]));
    if (kind == EntryKind::Begin)
        return applyBegin(payload);
    PayloadReader in(payload);
    in.u8();
    return applyOther(kind, in);
}

// FilesDone and Rebuilt carry no identity; the other kinds start with one. Each case needs the
// reader to end exactly at the payload's end (complete), so trailing bytes turn the entry into
// damage.
bool Parser::applyOther(EntryKind kind, PayloadReader& in) {
    switch (kind) {
    case EntryKind::FilesDone: {
        const int files = in.u8();
        return in.complete() && m_contents.filesDone(files);
    }
    case EntryKind::Rebuilt:
        if (!in.complete())
            return false;
        m_contents.markRebuilt();
        return true;
    case EntryKind::Begin:
        return false;
    default:
        break;
    }
    const TerminalIdentity terminal = readIdentity(in);
    switch (kind) {
    case EntryKind::Written: {
        const bool acknowledges = in.u8() != 0;
        const quint32 last = in.u32();
        if (!in.complete())
            return false;
        m_contents.written(terminal, acknowledges, last);
        return true;
    }
    case EntryKind::Acknowledged: {
        const quint32 sequence = in.u32();
        if (!in.complete())
            return false;
        m_contents.acknowledged(terminal, sequence);
        return true;
    }
    case EntryKind::State: {
        TerminalMemory memory;
        // State and Reset need a named terminal; Written and Acknowledged accept an empty one and
        // then leave every memory as it is.
        if (!readState(in, memory) || terminal.isEmpty())
            return false;
        m_contents.remember(terminal, memory);
        return true;
    }
    case EntryKind::Reset:
        if (!in.complete() || terminal.isEmpty())
            return false;
        m_contents.reset(terminal);
        return true;
    default:
        return false;
    }
}

// Works on a stretch that failed entryAt. The payload runs to the declared length or to the
// stretch's end, whichever comes first; for example, a 500-byte stretch declaring 900 gives a
// 492-byte payload. readBegin then needs a description copy whose own CRC holds. Lines are cut to
// linesLength; shorter or corrupt lines are left to the block CRCs.
bool Parser::salvageBegin(qint64 at, qint64 end) {
    if (end - at < kEntryOverhead || u32At(at) != kEntryMarker)
        return false;
    const qint64 declaredEnd = at + 8 + qint64(u32At(at + 4));
    const QByteArray payload = m_bytes.mid(at + 8, qMin(end, declaredEnd) - at - 8);
    JournalBatch batch;
    if (!readBegin(payload, batch))
        return false;
    batch.lines.truncate(batch.linesLength);
    m_contents.begin(batch);
    m_contents.pendingDamaged = true;
    return true;
}

qint64 Parser::entriesStart() {
    const QByteArray ours = header();
    // A file shorter than the header that is a prefix of our header was cut while its header was
    // being written, so the format stays Empty. Anything else without the magic, shorter than the
    // header, or with a version outside kOldestReadVersion to kVersion is Unknown, and no entry is
    // read.
    if (m_bytes.size() < kHeaderSize && ours.startsWith(m_bytes))
        return -1; // a new journal whose header was being written
    if (!m_bytes.startsWith(QByteArrayView(kMagic, kMagicSize)) || m_bytes.size() < kHeaderSize) {
        m_contents.format = JournalContents::Format::Unknown;
        return -1;
    }
    m_contents.version = u32At(kMagicSize);
    if (m_contents.version < kOldestReadVersion || m_contents.version > kVersion) {
        m_contents.format = JournalContents::Format::Unknown;
        return -1;
    }
    return kHeaderSize;
}

// When the first sound entry begins inside the header's place, reading starts there. Otherwise it
// starts at the header's end, or at the file's end if the file is shorter, so a header that no
// longer reads is never listed as damage.
qint64 Parser::salvageStart() const {
    const qint64 first = entryAt(0) >= 0 ? 0 : nextEntryFrom(0);
    if (first >= 0 && first < kHeaderSize)
        return first;
    return qMin<qint64>(kHeaderSize, size());
}

void Parser::readEntries(qint64 at) {
    // Set even when salvaging, whatever the header held.
    m_contents.format = JournalContents::Format::Current;
    while (at < size()) {
        const qint64 length = entryAt(at);
        if (length >= 0) {
            const qint64 next = at + kEntryOverhead + length;
            if (apply(m_bytes.mid(at + 8, length)))
                ++m_contents.entries;
            else
                m_contents.damage << JournalDamage{at, next - at};
            at = next;
            continue;
        }
        // Only a tail with no sound entry behind it can be cut short; unfinished-looking bytes
        // followed by a sound entry are damage.
        const qint64 next = nextEntryFrom(at + 1);
        if (next < 0 && cutShortAt(at)) {
            m_contents.cutShort = size() - at;
            salvageBegin(at, size());
            break;
        }
        const qint64 end = next < 0 ? size() : next;
        const bool batch = salvageBegin(at, end);
        m_contents.damage << JournalDamage{at, end - at, batch};
        at = end;
    }
}

// Empty input leaves the format Empty. Salvage records the header's version when the magic is
// there, but does not check its range.
JournalContents Parser::run() {
    if (m_bytes.isEmpty())
        return m_contents;
    if (m_salvage) {
        if (m_bytes.startsWith(QByteArrayView(kMagic, kMagicSize)) && size() >= kHeaderSize)
            m_contents.version = u32At(kMagicSize);
        readEntries(salvageStart());
        return m_contents;
    }
    const qint64 start = entriesStart();
    if (start >= 0)
        readEntries(start);
    return m_contents;
}

} // namespace

JournalContents JournalContents::parse(const QByteArray& bytes) {
    return Parser(bytes, false).run();
}

JournalContents JournalContents::salvage(const QByteArray& bytes) {
    return Parser(bytes, true).run();
}

} // namespace selvenor
