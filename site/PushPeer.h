#pragma once

#include "PunchWriter.h"
#include "PushHandshake.h"

#include <QObject>
#include <QTimer>

#include <deque>

class QTcpSocket;

namespace selvenor::protocol::push {
class PushChannel;
}

namespace selvenor::site {

class SiteService;

// One pushing unit's connection to the service: the handshake, then its records checked (each
// frame above the last, within the window) and handed to the writer, and the acknowledgements
// back once their lines are synced. Holds no record itself: the writer queues them.
class PushPeer : public QObject {
    Q_OBJECT
public:
    PushPeer(SiteService& service, QTcpSocket* socket, PushHandshake::Candidates candidates,
             quint16 window);
    ~PushPeer() override;

    bool isOpen() const { return m_handshake.isOpen() && !m_closing; }
    const PushHandshake& handshake() const { return m_handshake; }
    const PunchWriter::Unit& unit() const { return m_unit; }
    qint64 entry() const { return m_handshake.unit().entry; }
    QString address() const;
    void setUnit(const PunchWriter::Unit& unit) { m_unit = unit; }

    // Every record up to `sequence` stands synced: tells the unit, if it is news to it.
    void acknowledge(quint32 sequence);
    void setReading(bool reading);
    void close(const QString& reason);

private:
    void onFrame(const protocol::Frame& frame);
    void onRecords(const protocol::Frame& frame);

    SiteService& m_service;
    protocol::push::PushChannel* m_channel;
    PushHandshake m_handshake;
    quint16 m_window;
    PunchWriter::Unit m_unit;
    std::deque<quint32> m_unacknowledged; // sequence numbers received, not yet acknowledged
    quint32 m_lastReceived = 0;
    quint32 m_lastAcknowledged = 0;
    QTimer m_handshakeTimer;
    bool m_closing = false;
};

} // namespace selvenor::site
