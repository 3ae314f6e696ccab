#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QTcpSocket;

namespace selvenor::web {

// What one client may cost the web interface. Qt HttpServer 6.4 keeps a request's bytes until the
// request is whole, with no limit and no timeout, and leaves a connection whose request it could
// not parse open with nothing reading it; these bounds are kept in front of it.
struct ConnectionLimits {
    int maxConnections = 256;
    int maxPerAddress = 32;
    qint64 maxHeaderBytes = 16 * 1024;
    qint64 maxBodyBytes = 16 * 1024;
    int requestSeconds = 5; // from a request's first byte to its last
    int idleSeconds = 60;   // a kept-alive connection without a request
    int busySeconds = 120;  // an answer that an action still prepares
};

// Watches every connection the web interface takes: admits it within the limits (a connection
// over them gets "503" and is closed), refuses a request whose header or body grows beyond its
// limit before the HTTP server buffers more of it ("431", "413"), closes one whose request does
// not arrive whole in time ("408") or that the HTTP server gave up on as malformed ("400"), and
// closes idle ones. It counts the bytes on their way to the HTTP server: it looks for the end
// of the header and nothing else of HTTP.
class ConnectionGuard : public QObject {
    Q_OBJECT
public:
    explicit ConnectionGuard(ConnectionLimits limits, QObject* parent = nullptr);

    // Takes a connection just accepted; false when it was refused (and is being closed).
    bool admit(QTcpSocket* socket);
    // An answer is being prepared for the socket's request (an action under way): not idle.
    void hold(QTcpSocket* socket);
    void release(QTcpSocket* socket);

    int connections() const;
    quint64 refusedTotal() const { return m_refused; }
    const ConnectionLimits& limits() const { return m_limits; }

private:
    enum class State { Idle, Request, Busy, Closing };
    struct Tracked {
        QPointer<QTcpSocket> socket;
        QString address;
        State state = State::Idle;
        QDeadlineTimer deadline;
        qint64 requestBytes = 0;
        qint64 headerEnd = -1;
        QByteArray tail; // the last bytes of the header seen so far, to find its end across reads
        QMetaObject::Connection reading;
    };

    void bytesArrived(QTcpSocket* socket);
    void sweep();
    void refuse(Tracked& tracked, int status, const char* reason);
    void closeQuietly(Tracked& tracked);
    int countFrom(const QString& address) const;

    ConnectionLimits m_limits;
    QHash<QTcpSocket*, Tracked> m_tracked;
    QTimer m_sweep;
    quint64 m_refused = 0;
};

} // namespace selvenor::web
