/*
 * Ties one TCP socket to the service through a PushChannel. Until the handshake opens, frames go
 * to PushHandshake, and a single-shot timer closes the link if it is not open within kHandshakeMs.
 * After that, Records frames are checked and passed to the service's writer, valid heartbeats are
 * accepted, and anything else closes the channel. The service reports synced records through
 * acknowledge, which frees window room and sends an Ack. The channel's closed signal sets
 * m_closing and tells the service, and from then on frames and acknowledgements are ignored.
 */
#include "PushPeer.h"

#include "SiteService.h"

#include "terminal/PushChannel.h"
#include "terminal/PushMessages.h"

#include <QRandomGenerator>
#include <QTcpSocket>

namespace selvenor::site {

using namespace protocol;
using namespace protocol::push;

namespace {

QByteArray freshNonce() {
    QByteArray nonce(kNonceSize, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(nonce.data()), kNonceSize / 4);
    return nonce;
}

// A test may shorten the heartbeat (and so the time a silent unit is given).
int heartbeatMs() {
    // An unset, unreadable or non-positive value reads as 0 and falls back to kHeartbeatMs.
    const int ms = qEnvironmentVariableIntValue("SELVENOR_PUSH_HEARTBEAT_MS");
    return ms > 0 ? ms : kHeartbeatMs;
}

} // namespace

PushPeer::PushPeer(SiteService& service, QTcpSocket* socket, PushHandshake::Candidates candidates,
                   quint16 window)
    : QObject(&service)
    , m_service(service)
    , m_channel(new PushChannel(socket, this))
    , m_handshake(std::move(candidates), freshNonce(), window)
    , m_window(window) {
    const int beat = heartbeatMs();
    // The silence limit scales with the beat, keeping the ratio kPeerGoneMs / kHeartbeatMs.
    // Multiplying before dividing avoids losing the fraction in integer division.
    m_channel->setTimes(beat, beat * kPeerGoneMs / kHeartbeatMs);
    connect(m_channel, &PushChannel::frameReceived, this, &PushPeer::onFrame);
    connect(m_channel, &PushChannel::closed, this, [this](const QString& reason) {
        m_closing = true;
        m_service.peerClosed(this, reason);
    });
    m_handshakeTimer.setSingleShot(true);
    connect(&m_handshakeTimer, &QTimer::timeout, this,
            [this] { close(QStringLiteral("no handshake within %1 s").arg(kHandshakeMs / 1000)); });
    m_handshakeTimer.start(kHandshakeMs);
}

PushPeer::~PushPeer() = default;

QString PushPeer::address() const {
    return m_channel->peerAddress();
}

void PushPeer::close(const QString& reason) {
    m_channel->close(reason);
}

void PushPeer::setReading(bool reading) {
    m_channel->setReading(reading);
}

void PushPeer::onFrame(const Frame& frame) {
    if (m_closing)
        return;
    if (!m_handshake.isOpen()) {
        const PushHandshake::Step step = m_handshake.onFrame(frame);
        if (step.send) {
            m_channel->setSender(false, m_handshake.machine());
            m_channel->send(*step.send);
        }
        if (step.refused) {
            m_service.peerRefused(this, step.result, step.reason);
            // The refusal frame queued above is sent before the channel closes, so the unit learns
            // the result code.
            m_channel->closeAfterSending(step.reason);
        } else if (step.opened) {
            m_handshakeTimer.stop();
            // The Hello's readThrough is what the unit already holds as acknowledged, so
            // acknowledge sends only sequences above it.
            m_lastAcknowledged = m_handshake.hello().readThrough;
            m_service.peerOpened(this);
        }
        return;
    }
    if (!frame.reply) {
        close(QStringLiteral("a frame that is not a terminal's"));
    } else if (frame.command == quint8(PushCommand::Records)) {
        onRecords(frame);
    } else if (frame.command != quint8(PushCommand::Heartbeat) || !decodeHeartbeat(frame.payload)) {
        close(QStringLiteral("an unexpected frame (command %1)").arg(frame.command, 2, 16));
    }
}

void PushPeer::onRecords(const Frame& frame) {
    Records records;
    if (!decodeRecords(frame.payload, records)) {
        close(QStringLiteral("a malformed frame of records"));
        return;
    }
    // A frame may start at the last sequence received but not below it. Received through 40, a
    // frame with after 39 closes the link, while after 40 is taken.
    if (records.after < m_lastReceived) {
        close(QStringLiteral("records below those already received"));
        return;
    }
    // The count includes this frame. With a window of 64 and 60 unacknowledged, a frame of 5
    // records makes 65 and closes the link.
    if (m_unacknowledged.size() + size_t(records.records.size()) > m_window) {
        close(QStringLiteral("more records than the window allows"));
        return;
    }
    for (const LogRecord& r : std::as_const(records.records))
        m_unacknowledged.push_back(r.sequence);
    m_lastReceived = records.records.last().sequence;
    // The records go straight to the writer under the unit set by setUnit, and the peer keeps only
    // their sequence numbers.
    m_service.m_writer->submit(m_unit, records.records);
    m_service.recordsReceived(this, records.records.last());
}

void PushPeer::acknowledge(quint32 sequence) {
    // The acknowledgement is capped at the newest record the unit could hold. Received through 100
    // with a Hello newest of 110, an acknowledge(120) sends 110.
    const quint32 newest = qMax(m_lastReceived, m_handshake.hello().newest);
    sequence = qMin(sequence, newest);
    if (m_closing || sequence <= m_lastAcknowledged)
        return;
    m_lastAcknowledged = sequence;
    // Dropping acknowledged sequences frees window room for the unit's next frames.
    while (!m_unacknowledged.empty() && m_unacknowledged.front() <= sequence)
        m_unacknowledged.pop_front();
    m_channel->send(
        push::frame(PushCommand::Ack, false, m_handshake.machine(), encodeAck(sequence)));
}

} // namespace selvenor::site
