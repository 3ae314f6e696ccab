#include "PushChannel.h"

#include "KeepAlive.h"
#include "PushMessages.h"

#include <QSet>
#include <QTcpSocket>

namespace selvenor::protocol::push {

namespace {

QString droppedReason(FrameDecoder::Status status) {
    switch (status) {
    case FrameDecoder::Status::Corrupt:
        return QStringLiteral("a frame failed its CRC");
    case FrameDecoder::Status::Oversized:
        return QStringLiteral("a frame announced more than the largest payload");
    case FrameDecoder::Status::Expired:
        return QStringLiteral("a frame was cut short");
    default:
        return {};
    }
}

// "192.0.2.7" rather than "::ffff:192.0.2.7" for a unit that came over IPv4.
QString addressText(const QHostAddress& address) {
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4).toString() : address.toString();
}

// Every channel of a thread is looked at by one timer: a service with a thousand idle units
// wakes up once per sweep for all of them, not once per unit and heartbeat.
class ChannelSweep : public QObject {
public:
    static ChannelSweep& ofThisThread() {
        static thread_local ChannelSweep sweep;
        return sweep;
    }
    void add(PushChannel* channel, int intervalMs) {
        m_channels.insert(channel);
        if (!m_timer.isActive() || intervalMs < m_timer.interval())
            m_timer.start(intervalMs);
    }
    void remove(PushChannel* channel) {
        m_channels.remove(channel);
        if (m_channels.isEmpty())
            m_timer.stop();
    }

private:
    ChannelSweep() {
        m_timer.setTimerType(Qt::CoarseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const QList<PushChannel*> channels = m_channels.values();
            for (PushChannel* channel : channels)
                if (m_channels.contains(channel)) // not ended by an earlier one's check
                    channel->check();
        });
    }
    QSet<PushChannel*> m_channels;
    QTimer m_timer;
};

// How often the sweep looks: a tenth of the heartbeat, at most a second.
int sweepMsFor(int heartbeatMs) {
    return qBound(10, heartbeatMs / 10, 1000);
}

} // namespace

PushChannel::PushChannel(QTcpSocket* socket, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_heartbeatMs(kHeartbeatMs)
    , m_peerGoneMs(kPeerGoneMs) {
    socket->setParent(this);
    socket->setReadBufferSize(FrameDecoder::kBufferCapacity);
    m_address = addressText(socket->peerAddress());
    connect(socket, &QTcpSocket::readyRead, this, &PushChannel::readIncoming);
    connect(socket, &QTcpSocket::connected, this, [this] {
        m_address = addressText(m_socket->peerAddress());
        keepConnectionAlive(*m_socket);
    });
    connect(socket, &QTcpSocket::disconnected, this,
            [this] { close(QStringLiteral("the connection was closed")); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        close(m_socket ? m_socket->errorString() : QStringLiteral("the connection failed"));
    });
    if (socket->state() == QAbstractSocket::ConnectedState)
        keepConnectionAlive(*socket);
    m_partialFrame.setSingleShot(true);
    connect(&m_partialFrame, &QTimer::timeout, this, &PushChannel::check);
    m_sinceSent.start();
    m_sinceReceived.start();
    ChannelSweep::ofThisThread().add(this, sweepMsFor(m_heartbeatMs));
}

PushChannel::~PushChannel() {
    ChannelSweep::ofThisThread().remove(this);
}

void PushChannel::setTimes(int heartbeatMs, int peerGoneMs) {
    m_heartbeatMs = heartbeatMs;
    m_peerGoneMs = peerGoneMs;
    ChannelSweep::ofThisThread().add(this, sweepMsFor(m_heartbeatMs));
}

QString PushChannel::peerAddress() const {
    return m_address;
}

qint64 PushChannel::backlog() const {
    return m_socket ? m_socket->bytesToWrite() : 0;
}

void PushChannel::send(const Frame& frame) {
    if (m_closing || !m_socket)
        return;
    if (backlog() > kMaxBacklog) {
        close(QStringLiteral("the peer does not read"));
        return;
    }
    m_socket->write(encodeFrame(frame));
    m_sinceSent.restart();
}

void PushChannel::setReading(bool reading) {
    if (m_reading == reading)
        return;
    m_reading = reading;
    if (reading)
        QMetaObject::invokeMethod(this, &PushChannel::readIncoming, Qt::QueuedConnection);
}

void PushChannel::close(const QString& reason) {
    if (m_closing)
        return;
    m_closing = true;
    m_partialFrame.stop();
    ChannelSweep::ofThisThread().remove(this);
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    QMetaObject::invokeMethod(
        this, [this, reason] { emit closed(reason); }, Qt::QueuedConnection);
}

void PushChannel::closeAfterSending(const QString& reason) {
    if (m_closing || !m_socket)
        return close(reason);
    m_reading = false;
    if (m_socket->bytesToWrite() == 0)
        return close(reason);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this, reason] {
        if (m_socket && m_socket->bytesToWrite() == 0)
            close(reason);
    });
    QTimer::singleShot(m_heartbeatMs, this, [this, reason] { close(reason); });
}

void PushChannel::readIncoming() {
    // Each frame is handed on before the next bytes are taken, so a receiver that pauses reading
    // in its slot stops the flow at once.
    while (m_reading && !m_closing && m_socket) {
        Frame frame;
        const FrameDecoder::Status status = m_decoder.take(frame);
        if (status == FrameDecoder::Status::Frame) {
            m_sinceReceived.restart();
            emit frameReceived(frame);
            continue;
        }
        if (status != FrameDecoder::Status::NeedMore) {
            close(droppedReason(status));
            return;
        }
        const qint64 room = m_decoder.room();
        if (room <= 0 || m_socket->bytesAvailable() == 0)
            break;
        const QByteArray bytes = m_socket->read(room);
        if (bytes.isEmpty())
            break;
        m_decoder.feed(bytes);
    }
    armPartialFrameTimer();
}

void PushChannel::armPartialFrameTimer() {
    const qint64 partial = m_decoder.msUntilExpiry();
    if (partial < 0)
        m_partialFrame.stop();
    else if (!m_partialFrame.isActive())
        m_partialFrame.start(int(partial) + 1);
}

void PushChannel::check() {
    if (m_closing)
        return;
    if (!m_reading)
        m_sinceReceived.restart(); // what the peer sent waits unread: it is not silent
    // The sweep looks a little late: the peer is given up a sweep early, so never after
    // m_peerGoneMs.
    if (m_sinceReceived.elapsed() >= m_peerGoneMs - sweepMsFor(m_heartbeatMs)) {
        close(QStringLiteral("nothing heard for %1 s").arg(m_peerGoneMs / 1000));
        return;
    }
    if (m_decoder.msUntilExpiry() == 0) {
        readIncoming(); // drops the frame cut short, and ends the connection
        if (m_closing)
            return;
    }
    if (m_sinceSent.elapsed() >= m_heartbeatMs)
        send(frame(PushCommand::Heartbeat, m_fromTerminal, m_machine));
}

} // namespace selvenor::protocol::push
