/*
 * Runs the terminal's side of a push session as a state machine with no socket. hello builds the
 * opening frame. onFrame checks each frame from the service and passes it to the handler for the
 * current state, which returns a Step saying what to send, what to mark read, or why the session
 * ended. The states move from AwaitChallenge to AwaitWelcome to Open. Any failed check moves to
 * Over, and every later frame ends there too. While the session is Open, nextRecords hands out
 * unread records, and ack frees room in the window by dropping acknowledged sequence numbers from
 * m_sent.
 */
#include "PushSession.h"

#include "terminal/PushMessages.h"
#include "terminal/ResultCode.h"

#include <algorithm>

namespace selvenor::sim {

using namespace protocol;
using namespace protocol::push;

PushSession::PushSession(Unit unit, QByteArray nonce)
    : m_unit(std::move(unit))
    , m_nonce(std::move(nonce)) {}

Frame PushSession::hello(quint32 readThrough, quint32 newest) const {
    return frame(PushCommand::Hello, true, m_unit.machine,
                 encodeHello({m_unit.serial, m_unit.logGeneration, m_nonce, readThrough, newest}));
}

PushSession::Step PushSession::over(const QString& reason) {
    m_state = State::Over;
    Step step;
    step.end = reason;
    return step;
}

PushSession::Step PushSession::onFrame(const Frame& f, quint32 newestSequence) {
    if (m_state == State::Over)
        return over(QStringLiteral("the session is over"));
    // Only requests from the service at this protocol version are accepted; a reply frame or a
    // frame of another version ends the session.
    if (f.reply || f.version != kProtocolVersion)
        return over(QStringLiteral("a frame that is not the service's"));
    // Heartbeats are checked before the state switch, so a well-formed one is accepted in any live
    // state and gives an empty Step that changes nothing.
    if (f.command == quint8(PushCommand::Heartbeat))
        return decodeHeartbeat(f.payload) ? Step{} : over(QStringLiteral("a malformed heartbeat"));
    switch (m_state) {
    case State::AwaitChallenge:
        if (f.command == quint8(PushCommand::Challenge))
            return challenge(f);
        break;
    case State::AwaitWelcome:
        if (f.command == quint8(PushCommand::Welcome))
            return welcome(f);
        break;
    case State::Open:
        if (f.command == quint8(PushCommand::Ack))
            return ack(f, newestSequence);
        break;
    case State::Over:
        break;
    }
    // Any command that does not fit the current state lands here. For example, an Ack while still
    // awaiting the challenge ends the session, with the command shown in hex.
    return over(QStringLiteral("an unexpected frame (command %1)").arg(f.command, 2, 16));
}

PushSession::Step PushSession::challenge(const Frame& f) {
    if (f.result != SUCCESS)
        return over(QStringLiteral("refused by the service: %1").arg(ResultCodeText(f.result)));
    if (!decodeNonce(f.payload, m_serviceNonce))
        return over(QStringLiteral("a malformed challenge"));
    m_state = State::AwaitWelcome;
    Step step;
    // The proof uses both nonces and the serial under the terminal role; welcome expects the
    // service to answer with the same inputs under the service role.
    step.send = frame(PushCommand::Prove, true, m_unit.machine,
                      encodeProof(proof(m_unit.password, Role::Terminal, m_nonce, m_serviceNonce,
                                        m_unit.serial)));
    return step;
}

PushSession::Step PushSession::welcome(const Frame& f) {
    if (f.result != SUCCESS)
        return over(QStringLiteral("refused by the service: %1").arg(ResultCodeText(f.result)));
    Welcome w;
    if (!decodeWelcome(f.payload, w))
        return over(QStringLiteral("a malformed welcome"));
    const QByteArray expected =
        proof(m_unit.password, Role::Service, m_nonce, m_serviceNonce, m_unit.serial);
    // Nothing in the welcome, including the window, is used unless this proof matches; only then
    // does the session open.
    if (!sameProof(w.proof, expected))
        return over(QStringLiteral("the service did not prove the password"));
    m_window = w.window;
    m_state = State::Open;
    Step step;
    step.opened = true;
    return step;
}

PushSession::Step PushSession::ack(const Frame& f, quint32 newestSequence) {
    quint32 sequence = 0;
    if (!decodeAck(f.payload, sequence))
        return over(QStringLiteral("a malformed acknowledgement"));
    // An acknowledgement past the newest punched record ends the session instead of marking
    // records that do not exist.
    if (sequence > newestSequence)
        return over(
            QStringLiteral("an acknowledgement beyond the newest record (%1)").arg(sequence));
    // m_sent holds sequence numbers in sending order, which is ascending, so popping from the
    // front frees exactly the acknowledged ones. For example, with 4, 5 and 7 sent, Ack 5 leaves
    // only 7.
    while (!m_sent.empty() && m_sent.front() <= sequence)
        m_sent.pop_front();
    Step step;
    step.acknowledged = sequence;
    return step;
}

std::optional<Frame> PushSession::nextRecords(const QList<StoredRecord>& logs) {
    // Room is the window minus the records in flight. For example, a window of 10 with 7
    // outstanding leaves room for 3.
    const int room = int(m_window) - outstanding();
    if (!isOpen() || room <= 0)
        return std::nullopt;
    // logs are ordered by sequence, so upper_bound finds the first record above the last one
    // already handed out.
    auto it =
        std::upper_bound(logs.begin(), logs.end(), m_sentThrough,
                         [](quint32 a, const StoredRecord& r) { return a < r.record.sequence; });
    Records records;
    records.after = m_sentThrough;
    for (; it != logs.end() && records.records.size() < qMin(room, kMaxRecordsPerFrame); ++it)
        if (!it->read)
            records.records.append(it->record);
    // When nothing unread lies above the mark, the mark moves up to the newest record (never
    // backwards), so later calls start past the read ones.
    if (records.records.isEmpty()) {
        if (!logs.isEmpty())
            m_sentThrough = qMax(m_sentThrough, logs.last().record.sequence);
        return std::nullopt;
    }
    // The list is cut to the count recordsThatFit gives, measured from records.after. Only the
    // records kept are tracked as sent and move m_sentThrough.
    records.records.resize(recordsThatFit(records.records, 0, records.after));
    for (const LogRecord& r : records.records)
        m_sent.push_back(r.sequence);
    m_sentThrough = records.records.last().sequence;
    return frame(PushCommand::Records, true, m_unit.machine, encodeRecords(records));
}

} // namespace selvenor::sim
