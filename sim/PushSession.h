#pragma once

#include "TerminalState.h"
#include "terminal/Frame.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <optional>

namespace selvenor::sim {

// The terminal's side of a push session (docs/protocol.md, "Push sessions"), without the socket:
// the handshake that proves the password both ways, the window of records sent and not yet
// acknowledged, and the checks on what the service sends. A frame that breaks the protocol
// ends the session; nothing the service says is trusted before it proved the password.
class PushSession {
public:
    struct Unit {
        QString serial;
        quint32 logGeneration = 0;
        qint32 machine = 0;
        qint32 password = 0;
    };
    // What a frame from the service asks of the terminal.
    struct Step {
        std::optional<protocol::Frame> send;
        quint32 acknowledged = 0; // mark every record up to here read (0: nothing)
        bool opened = false;      // the session is open: records may go
        QString end;              // not empty: the session is over, for this reason
    };

    PushSession(Unit unit, QByteArray nonce);

    // `readThrough`: every record up to it is read; `newest`: the newest sequence number.
    protocol::Frame hello(quint32 readThrough, quint32 newest) const;
    Step onFrame(const protocol::Frame& frame, quint32 newestSequence);
    bool isOpen() const { return m_state == State::Open; }
    int outstanding() const { return int(m_sent.size()); }
    quint16 window() const { return m_window; }
    // The next frame of unread records above those sent, as many as the window and a frame hold;
    // none when there is nothing to send or the window is full.
    std::optional<protocol::Frame> nextRecords(const QList<StoredRecord>& logs);

private:
    enum class State { AwaitChallenge, AwaitWelcome, Open, Over };
    Step challenge(const protocol::Frame& frame);
    Step welcome(const protocol::Frame& frame);
    Step ack(const protocol::Frame& frame, quint32 newestSequence);
    Step over(const QString& reason);

    Unit m_unit;
    QByteArray m_nonce;
    QByteArray m_serviceNonce;
    State m_state = State::AwaitChallenge;
    quint16 m_window = 0;
    quint32 m_sentThrough = 0;
    std::deque<quint32> m_sent; // sequence numbers sent and not yet acknowledged
};

} // namespace selvenor::sim
