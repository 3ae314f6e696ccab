/*
 * Builds and checks the payloads of the push session. Each encode function lays its fields out
 * with PayloadWriter, and the matching decode reads them back with PayloadReader in the same
 * order. A decode accepts the result only when the reader reports complete() and the fields pass
 * their range checks. proof() and sameProof() carry the handshake: each side computes an HMAC over
 * its role, both nonces and the serial, then compares the peer's proof in time that does not
 * depend on where the bytes differ. recordsThatFit sizes a Records frame before encodeRecords
 * builds it.
 */
#include "PushMessages.h"

#include "PayloadReader.h"
#include "PayloadWriter.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace selvenor::protocol::push {

namespace {

// Month must be 1–12 and day 1–31, and hour and minute are only bounded above. Day is not checked
// against the month's length, so 31 February passes.
bool inRange(const LogRecord& r) {
    return r.month >= 1 && r.month <= 12 && r.day >= 1 && r.day <= 31 && r.hour <= 23 &&
           r.minute <= 59;
}

} // namespace

QByteArray proof(qint32 password, Role role, const QByteArray& terminalNonce,
                 const QByteArray& serviceNonce, const QString& serial) {
    // The message is the role byte followed by the two nonces and the Latin-1 serial, each written
    // by PayloadWriter::bytes.
    const QByteArray message = PayloadWriter()
                                   .u8(quint8(role))
                                   .bytes(terminalNonce)
                                   .bytes(serviceNonce)
                                   .bytes(serial.toLatin1())
                                   .data();
    // The key is the password's decimal text: 1234 keys the HMAC with the four bytes "1234", and a
    // negative password keeps its minus sign.
    return QMessageAuthenticationCode::hash(message, QByteArray::number(password),
                                            QCryptographicHash::Sha256);
}

// Only a length mismatch returns early.
bool sameProof(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    quint8 difference = 0;
    // Differences are ORed into one byte over the whole length instead of stopping at the first
    // mismatch, so the loop always runs a.size() times.
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= quint8(a[i] ^ b[i]);
    return difference == 0;
}

Frame frame(PushCommand command, bool fromTerminal, qint32 machine, QByteArray payload,
            quint8 result) {
    Frame f;
    // The reply bit serves as the direction bit, so every terminal frame has it set.
    f.reply = fromTerminal;
    f.command = quint8(command);
    f.result = result;
    f.machine = machine;
    f.payload = std::move(payload);
    return f;
}

QByteArray encodeHello(const Hello& h) {
    return PayloadWriter()
        .bytes(encodeName(h.serial))
        .u32(h.logGeneration)
        .bytes(h.nonce)
        .u32(h.readThrough)
        .u32(h.newest)
        .data();
}

bool decodeHello(const QByteArray& p, Hello& h) {
    PayloadReader r(p);
    // The serial has a one-byte length prefix, as encodeName writes it. The fields are read in
    // encode order, and whether the payload was short or too long is left to the complete() check
    // at the end.
    const int length = r.u8();
    h.serial = QString::fromLatin1(r.bytes(length));
    h.logGeneration = r.u32();
    h.nonce = r.bytes(kNonceSize);
    h.readThrough = r.u32();
    h.newest = r.u32();
    // A log generation of 0 is refused, and so is readThrough above newest. readThrough equal to
    // newest, meaning nothing unread, passes.
    return r.complete() && isValidSerial(h.serial) && h.logGeneration != 0 &&
           h.readThrough <= h.newest;
}

QByteArray encodeNonce(const QByteArray& nonce) {
    return nonce;
}

bool decodeNonce(const QByteArray& p, QByteArray& nonce) {
    // The nonce is assigned even when its size is wrong, so callers must go by the return value.
    nonce = p;
    return p.size() == kNonceSize;
}

QByteArray encodeProof(const QByteArray& proof) {
    return proof;
}

bool decodeProof(const QByteArray& p, QByteArray& proof) {
    proof = p;
    return p.size() == kProofSize;
}

QByteArray encodeWelcome(const Welcome& w) {
    return PayloadWriter().bytes(w.proof).u16(w.window).data();
}

bool decodeWelcome(const QByteArray& p, Welcome& w) {
    PayloadReader r(p);
    w.proof = r.bytes(kProofSize);
    w.window = r.u16();
    return r.complete() && w.window > 0;
}

QByteArray encodeRecords(const Records& r) {
    return PayloadWriter().u32(r.after).bytes(encodeLogChunk({false, r.records}, r.after)).data();
}

bool decodeRecords(const QByteArray& p, Records& r) {
    // The first four bytes are `after`, and the rest is decoded as a log chunk relative to it.
    if (p.size() < 4)
        return false;
    PayloadReader in(p);
    r.after = in.u32();
    LogChunk chunk;
    // A chunk flagged `more`, or one without records, is refused: a Records frame stands alone and
    // carries at least one record.
    if (!decodeLogChunk(p.mid(4), r.after, chunk) || chunk.more || chunk.records.isEmpty())
        return false;
    for (const LogRecord& record : chunk.records)
        if (!inRange(record))
            return false;
    r.records = std::move(chunk.records);
    return true;
}

int recordsThatFit(const QList<LogRecord>& records, qsizetype from, quint32 after) {
    // The running size starts with the four-byte `after` and the chunk header. Each record then
    // adds its encoded size, which depends on its gap from the previous sequence number.
    int size = 4 + kChunkHeaderSize;
    int count = 0;
    quint32 previous = after;
    for (qsizetype i = from; i < records.size() && count < kMaxRecordsPerFrame; ++i) {
        size += logRecordSize(records[i].sequence - previous);
        // The loop stops before the record that would push the size past kMaxPayloadSize, or once
        // kMaxRecordsPerFrame records are counted.
        if (size > kMaxPayloadSize)
            break;
        previous = records[i].sequence;
        ++count;
    }
    return count;
}

QByteArray encodeAck(quint32 sequence) {
    return encodeU32(sequence);
}

bool decodeAck(const QByteArray& p, quint32& sequence) {
    // An acknowledgement of sequence 0 would cover no record, and is refused.
    return decodeU32(p, sequence) && sequence > 0;
}

bool decodeHeartbeat(const QByteArray& p) {
    return p.isEmpty();
}

} // namespace selvenor::protocol::push
