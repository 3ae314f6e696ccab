#pragma once

#include "Frame.h"
#include "Messages.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// The push session (docs/protocol.md, "Push sessions"): a terminal connects out to a site
// service and sends its records as they are punched. Payloads of its messages, encoded and
// decoded in one place for the terminal side (the simulator) and the service. Every decode
// function returns false for a payload that is short, too long or out of range.
namespace selvenor::protocol::push {

enum class PushCommand : quint8 {
    Hello = 0x60,     // terminal: who it is and its nonce
    Challenge = 0x61, // service: its nonce (or a refusal in the result code)
    Prove = 0x62,     // terminal: its proof
    Welcome = 0x63,   // service: its proof and the window (or a refusal)
    Records = 0x64,   // terminal: records, oldest first
    Ack = 0x65,       // service: every record up to a sequence number stands synced
    Heartbeat = 0x66, // either side, after a silence
};

// Each side sends a heartbeat after this much silence of its own, and takes the other for gone
// after kPeerGoneMs without a frame from it.
inline constexpr int kHeartbeatMs = 10'000;
inline constexpr int kPeerGoneMs = 30'000;
// The handshake (Hello to Welcome) must be over within this time.
inline constexpr int kHandshakeMs = 10'000;
inline constexpr int kProofSize = 32;
// Records a frame may carry: as a log chunk (docs/protocol.md).
inline constexpr int kMaxRecordsPerFrame = kMaxChunkRecords;

// Which side a proof comes from: part of what the proof binds, so that one side's proof is never
// taken for the other's.
enum class Role : quint8 { Terminal = 1, Service = 2 };

struct Hello {
    QString serial;
    quint32 logGeneration = 0;
    QByteArray nonce;        // the terminal's, kNonceSize bytes
    quint32 readThrough = 0; // every record up to here is read (acknowledged); 0: none
    quint32 newest = 0;      // the newest sequence number the unit has assigned; 0: none
};

struct Welcome {
    QByteArray proof;
    quint16 window = 0; // records the terminal may have sent and not yet had acknowledged
};

struct Records {
    quint32 after = 0; // every record lies above it
    QList<LogRecord> records;
};

// HMAC-SHA256 keyed with the password's decimal text over the role, both nonces and the serial:
// it proves the password without revealing it, cannot be replayed in another session (the other
// side's nonce is fresh), and one side's proof does not serve as the other's.
QByteArray proof(qint32 password, Role role, const QByteArray& terminalNonce,
                 const QByteArray& serviceNonce, const QString& serial);
// Compares two proofs in time that does not depend on where they differ.
bool sameProof(const QByteArray& a, const QByteArray& b);

// A frame of the push session. Frames from the terminal carry the direction bit (Frame::reply).
Frame frame(PushCommand command, bool fromTerminal, qint32 machine, QByteArray payload = {},
            quint8 result = 0);

QByteArray encodeHello(const Hello& h);
bool decodeHello(const QByteArray& p, Hello& h);
QByteArray encodeNonce(const QByteArray& nonce);
bool decodeNonce(const QByteArray& p, QByteArray& nonce);
QByteArray encodeProof(const QByteArray& proof);
bool decodeProof(const QByteArray& p, QByteArray& proof);
QByteArray encodeWelcome(const Welcome& w);
// Also false for a window of 0.
bool decodeWelcome(const QByteArray& p, Welcome& w);
// At most kMaxRecordsPerFrame records, ascending, all above `after`.
QByteArray encodeRecords(const Records& r);
// Also false for no record, a date or time out of range, and a sequence number that wraps.
bool decodeRecords(const QByteArray& p, Records& r);
// How many records from `records[from]` on fit in one frame (at least one when any is left).
int recordsThatFit(const QList<LogRecord>& records, qsizetype from, quint32 after);
QByteArray encodeAck(quint32 sequence);
bool decodeAck(const QByteArray& p, quint32& sequence);
// Heartbeats carry nothing.
bool decodeHeartbeat(const QByteArray& p);

} // namespace selvenor::protocol::push
