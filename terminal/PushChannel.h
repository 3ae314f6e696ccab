#pragma once

#include "FrameDecoder.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QTcpSocket;

namespace selvenor::protocol::push {

// One push session's connection, either side: cuts frames out of the socket, sends a heartbeat
// after kHeartbeatMs of its own silence and gives the peer up after kPeerGoneMs without a frame
// from it. Holds at most a frame decoder's capacity of the peer's bytes: Qt's read buffer is
// bounded too, and while reading is paused (setReading(false)) the peer is held back by TCP.
// A corrupt, oversized or cut-short frame ends the connection: TCP delivers what was sent, so
// such bytes come from a peer that does not speak the protocol. So does a peer that leaves more
// than kMaxBacklog of our frames unread.
class PushChannel : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBacklog = 4 * kMaxFrameSize;

    // Takes the socket (connected, or connecting: frames sent before are queued by Qt).
    explicit PushChannel(QTcpSocket* socket, QObject* parent = nullptr);
    ~PushChannel() override;

    void send(const Frame& frame);
    // Stops or resumes taking frames from the socket.
    void setReading(bool reading);
    // Ends the connection; closed() follows once, from the event loop.
    void close(const QString& reason);
    // Ends it once what was sent has left (at most a heartbeat's time later).
    void closeAfterSending(const QString& reason);
    bool isOpen() const { return !m_closing; }
    QString peerAddress() const;
    qint64 backlog() const;

    // Heartbeats carry the sender's side and machine number.
    void setSender(bool fromTerminal, qint32 machine) {
        m_fromTerminal = fromTerminal;
        m_machine = machine;
    }
    // Shortens the heartbeat and the peer's allowance, for tests.
    void setTimes(int heartbeatMs, int peerGoneMs);
    // Sends the heartbeat that is due, gives up a silent peer, drops a frame cut short. Called
    // by one timer for all channels of the thread (and when a begun frame's time is up).
    void check();

signals:
    void frameReceived(const selvenor::protocol::Frame& frame);
    // The connection ended; `reason` says why, for a log line.
    void closed(const QString& reason);

private:
    void readIncoming();
    void armPartialFrameTimer();

    QPointer<QTcpSocket> m_socket;
    FrameDecoder m_decoder;
    bool m_reading = true;
    bool m_closing = false;
    QString m_address;
    int m_heartbeatMs;
    int m_peerGoneMs;
    QElapsedTimer m_sinceSent;
    QElapsedTimer m_sinceReceived;
    QTimer m_partialFrame; // only while a frame is begun
    bool m_fromTerminal = false;
    qint32 m_machine = 0;
};

} // namespace selvenor::protocol::push
