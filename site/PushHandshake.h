#pragma once

#include "terminal/Frame.h"
#include "terminal/PushMessages.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace selvenor::site {

// A list entry a pushing unit may be: its row, machine number and password.
struct PushCandidate {
    qint64 entry = 0;
    qint32 machine = 0;
    qint32 password = 0;
};

// The service's side of a push session's handshake (docs/protocol.md, "Push sessions"), without
// the socket: the unit's Hello, the service's challenge, the unit's proof checked against the
// password of every list entry it may be, and the service's own proof. Nothing the unit sends is
// taken before it proved the password.
class PushHandshake {
public:
    // The entries the unit of a Hello may be: the one bound to its serial, else the entries of
    // its machine number not yet bound to a unit. Empty: an unknown unit.
    using Candidates = std::function<QList<PushCandidate>(const QString& serial, qint32 machine)>;

    struct Step {
        std::optional<protocol::Frame> send;
        bool refused = false; // the unit was refused: `reason` says why (send holds the refusal)
        int result = 0;       // the refusal's result code
        QString reason;
        bool opened = false; // the session is open: `unit` says who
    };

    PushHandshake(Candidates candidates, QByteArray nonce, quint16 window);

    Step onFrame(const protocol::Frame& frame);
    bool isOpen() const { return m_open; }
    const protocol::push::Hello& hello() const { return m_hello; }
    qint32 machine() const { return m_machine; }
    // The entries the unit of the Hello may be.
    const QList<PushCandidate>& possible() const { return m_possible; }
    // The entry whose password the unit proved.
    const PushCandidate& unit() const { return m_unit; }

private:
    Step refuse(protocol::push::PushCommand command, int result, const QString& reason);
    Step onHello(const protocol::Frame& frame);
    Step onProve(const protocol::Frame& frame);

    Candidates m_candidates;
    QByteArray m_nonce;
    quint16 m_window;
    protocol::push::Hello m_hello;
    qint32 m_machine = 0;
    QList<PushCandidate> m_possible;
    PushCandidate m_unit;
    bool m_helloSeen = false;
    bool m_open = false;
    bool m_over = false;
};

} // namespace selvenor::site
