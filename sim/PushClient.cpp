/*
 * Runs the simulated terminal's side of a push session over TCP. connectNow builds a fresh socket,
 * channel and session, connects the channel's frames and close to this object, and sends hello.
 * onFrame hands each frame to the session and acts on the step it returns. pump sends record
 * frames while the channel's backlog stays under half its limit. onClosed drops the channel and
 * session and schedules a reconnect with a growing, randomised pause. With a latency log set, each
 * punch's time is queued by sequence and measured once an acknowledgement covers it.
 */
#include "PushClient.h"

#include "LatencyLog.h"
#include "SimulatedTerminal.h"
#include "terminal/PushChannel.h"
#include "terminal/PushMessages.h"

#include <QRandomGenerator>
#include <QTcpSocket>

namespace selvenor::sim {

using namespace protocol;
using protocol::push::PushChannel;

namespace {

// A test may shorten the heartbeat (and so the time a silent peer is given).
int heartbeatMs() {
    const int ms = qEnvironmentVariableIntValue("SELVENOR_PUSH_HEARTBEAT_MS");
    return ms > 0 ? ms : push::kHeartbeatMs;
}

} // namespace

PushClient::PushClient(SimulatedTerminal& terminal, QString host, quint16 port, QObject* parent)
    : QObject(parent)
    , m_terminal(terminal)
    , m_host(std::move(host))
    , m_port(port) {
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &PushClient::connectNow);
}

PushClient::~PushClient() = default;

void PushClient::log(const QString& line) const {
    if (m_log)
        m_log(line);
}

void PushClient::start() {
    connectNow();
}

void PushClient::connectNow() {
    auto* socket = new QTcpSocket;
    m_channel = new PushChannel(socket, this);
    const TerminalState& s = m_terminal.state();
    m_channel->setSender(true, s.machine);
    const int beat = heartbeatMs();
    // The peer-gone time scales with the heartbeat, keeping the default ratio when a test shortens
    // it.
    m_channel->setTimes(beat, beat * push::kPeerGoneMs / push::kHeartbeatMs);
    QByteArray nonce(kNonceSize, Qt::Uninitialized);
    // Fills the nonce 32 bits at a time, so it is fully covered only when kNonceSize is a multiple
    // of 4.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(nonce.data()), kNonceSize / 4);
    m_session = std::make_unique<PushSession>(
        PushSession::Unit{s.serial, s.logGeneration, s.machine, s.password}, nonce);
    connect(m_channel, &PushChannel::frameReceived, this, &PushClient::onFrame);
    connect(m_channel, &PushChannel::closed, this, &PushClient::onClosed);
    socket->connectToHost(m_host, m_port);
    // The hello carries how far the terminal's records are acknowledged and its newest sequence
    // number.
    m_channel->send(m_session->hello(m_terminal.readThrough(), s.nextSequence - 1));
}

void PushClient::onFrame(const Frame& frame) {
    if (!m_session)
        return;
    const PushSession::Step step = m_session->onFrame(frame, m_terminal.state().nextSequence - 1);
    if (step.send)
        m_channel->send(*step.send);
    if (!step.end.isEmpty()) {
        // A non-empty end reason closes the channel, and nothing else in the step is acted on.
        m_channel->close(step.end);
        return;
    }
    if (step.opened) {
        m_wasOpen = true;
        // An opened session resets the reconnect pause to its first value.
        m_retryMs = kFirstRetryMs;
        log(QStringLiteral("push session open to %1:%2").arg(m_host).arg(m_port));
    }
    if (step.acknowledged) {
        m_terminal.acknowledgeThrough(step.acknowledged);
        // Punch times are queued in sequence order. Popping from the front while the sequence is
        // at or below the acknowledged one therefore measures exactly the newly covered punches.
        while (!m_punchedAt.empty() && m_punchedAt.front().first <= step.acknowledged) {
            if (m_latency)
                m_latency->add(m_latency->nowMs() - m_punchedAt.front().second);
            m_punchedAt.pop_front();
        }
    }
    if (step.opened || step.acknowledged)
        noteUpToDate();
    pump();
}

void PushClient::onClosed(const QString& reason) {
    // Deleted later rather than at once, since this runs from the channel's own closed signal.
    if (m_channel)
        m_channel->deleteLater();
    m_channel = nullptr;
    m_session.reset();
    if (m_wasOpen)
        log(QStringLiteral("push session to %1:%2 ended: %3").arg(m_host).arg(m_port).arg(reason));
    m_wasOpen = false;
    // Drawn between three quarters and the whole of the pause.
    const int pause = m_retryMs - int(QRandomGenerator::global()->bounded(m_retryMs / 4 + 1));
    m_retry.start(pause);
    m_retryMs = qMin(m_retryMs * 2, kLastRetryMs);
}

void PushClient::noteUpToDate() {
    const quint32 newest = m_terminal.state().nextSequence - 1;
    const bool upToDate = m_terminal.readThrough() == newest;
    if (upToDate && !m_upToDate)
        log(QStringLiteral("every record acknowledged (up to %1)").arg(newest));
    m_upToDate = upToDate;
}

void PushClient::punched(quint32 firstSequence, int count) {
    m_upToDate = false;
    if (m_latency) {
        const qint64 now = m_latency->nowMs();
        for (int i = 0; i < count; ++i)
            m_punchedAt.emplace_back(firstSequence + quint32(i), now);
    }
    pump();
}

void PushClient::pump() {
    // Sends record frames until the session has none left or the backlog reaches half of
    // kMaxBacklog. The next frame or punch calls pump again.
    while (m_session && m_channel && m_channel->backlog() < PushChannel::kMaxBacklog / 2) {
        const std::optional<Frame> records = m_session->nextRecords(m_terminal.state().logs);
        if (!records)
            return;
        m_channel->send(*records);
    }
}

} // namespace selvenor::sim
