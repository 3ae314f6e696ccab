/*
 * Keeps one Tracked entry per socket from admission until the socket is aborted and deleted,
 * moving it between Idle, Request, Busy and Closing. admit checks the limits before storing the
 * entry. Each readyRead goes first to bytesArrived, which measures header and body against the
 * limits. A 200 ms sweep handles what the HTTP server changes without a signal: a finished
 * request, a dropped connection, expired deadlines. refuse and closeQuietly both lead to Closing,
 * and the sweep is the only place an entry is removed.
 */
#include "ConnectionGuard.h"

#include <QTcpSocket>

namespace selvenor::web {

namespace {

constexpr int kSweepMs = 200;
constexpr int kClosingMs = 2000;

// An IPv4-mapped IPv6 peer (::ffff:a.b.c.d) is reduced to its dotted IPv4 form, so one client
// counts once toward maxPerAddress whichever way it connected.
QString addressKey(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

} // namespace

ConnectionGuard::ConnectionGuard(ConnectionLimits limits, QObject* parent)
    : QObject(parent)
    , m_limits(limits) {
    m_sweep.setInterval(kSweepMs);
    connect(&m_sweep, &QTimer::timeout, this, &ConnectionGuard::sweep);
    m_sweep.start();
}

int ConnectionGuard::connections() const {
    int live = 0;
    // Closing sockets and sockets already destroyed (null QPointer) do not count.
    for (const Tracked& t : m_tracked)
        live += t.socket && t.state != State::Closing;
    return live;
}

int ConnectionGuard::countFrom(const QString& address) const {
    int count = 0;
    for (const Tracked& t : m_tracked)
        count += t.socket && t.state != State::Closing && t.address == address;
    return count;
}

bool ConnectionGuard::admit(QTcpSocket* socket) {
    Tracked tracked;
    tracked.socket = socket;
    tracked.address = addressKey(socket->peerAddress());
    tracked.deadline = QDeadlineTimer(m_limits.idleSeconds * 1000);
    // Counted before the new socket is stored, so it does not count itself. With maxConnections
    // 256 and 256 live connections, the 257th is refused.
    const bool over = connections() >= m_limits.maxConnections ||
                      countFrom(tracked.address) >= m_limits.maxPerAddress;
    // Connected before the HTTP server connects its own: this slot sees the bytes first.
    tracked.reading =
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { bytesArrived(socket); });
    // A refused socket is stored too, so the sweep can later abort and delete it.
    Tracked& stored = m_tracked.insert(socket, tracked).value();
    if (over) {
        refuse(stored, 503, "Service Unavailable");
        return false;
    }
    return true;
}

void ConnectionGuard::hold(QTcpSocket* socket) {
    const auto it = m_tracked.find(socket);
    // A connection already closing is not revived by an action starting.
    if (it == m_tracked.end() || it->state == State::Closing)
        return;
    it->state = State::Busy;
    it->deadline = QDeadlineTimer(m_limits.busySeconds * 1000);
}

void ConnectionGuard::release(QTcpSocket* socket) {
    const auto it = m_tracked.find(socket);
    // Only a Busy connection goes back to Idle; a request in progress or a closing one keeps its
    // state.
    if (it == m_tracked.end() || it->state != State::Busy)
        return;
    it->state = State::Idle;
    it->deadline = QDeadlineTimer(m_limits.idleSeconds * 1000);
}

void ConnectionGuard::bytesArrived(QTcpSocket* socket) {
    const auto it = m_tracked.find(socket);
    if (it == m_tracked.end())
        return;
    Tracked& t = *it;
    if (t.state == State::Closing) {
        // While closing, incoming bytes are only drained.
        socket->readAll();
        return;
    }
    // The HTTP server keeps a transaction open from a request's first byte until it is whole.
    if (!socket->isTransactionStarted()) {
        // No transaction is open yet on a request's first byte, because this slot runs before the
        // HTTP server's, so a new request starts here. The counters reset, and it gets
        // requestSeconds to arrive whole.
        t.state = State::Request;
        t.requestBytes = 0;
        t.headerEnd = -1;
        t.tail.clear();
        t.deadline = QDeadlineTimer(m_limits.requestSeconds * 1000);
    }
    // peek leaves the bytes in the socket for the HTTP server to read.
    const QByteArray fresh = socket->peek(socket->bytesAvailable());
    if (t.headerEnd < 0) {
        // tail keeps the last three bytes, so a terminator split across reads is still found. With
        // tail "\r\n\r", 100 bytes counted and fresh starting with "\n", end is 0 and headerEnd is
        // 100 - 3 + 0 + 4 = 101, the offset just past the blank line.
        const QByteArray seen = t.tail + fresh;
        const qsizetype end = seen.indexOf("\r\n\r\n");
        if (end >= 0)
            t.headerEnd = t.requestBytes - t.tail.size() + end + 4;
        else
            t.tail = seen.right(3);
    }
    t.requestBytes += fresh.size();
    // Until the header's end is found, every byte counts as header. After that, the header length
    // is fixed at headerEnd and the rest is body. With the default 16384, a header with no blank
    // line is refused with 431 once 16385 bytes have arrived.
    if (t.headerEnd < 0 ? t.requestBytes > m_limits.maxHeaderBytes
                        : t.headerEnd > m_limits.maxHeaderBytes)
        refuse(t, 431, "Request Header Fields Too Large");
    else if (t.headerEnd >= 0 && t.requestBytes - t.headerEnd > m_limits.maxBodyBytes)
        refuse(t, 413, "Payload Too Large");
}

void ConnectionGuard::sweep() {
    for (auto it = m_tracked.begin(); it != m_tracked.end();) {
        Tracked& t = *it;
        // The socket was destroyed elsewhere; only the entry is left to drop.
        if (!t.socket) {
            it = m_tracked.erase(it);
            continue;
        }
        QTcpSocket* socket = t.socket;
        // The HTTP server committed the transaction, so the request is whole; the idle deadline
        // starts from here.
        if (t.state == State::Request && !socket->isTransactionStarted()) {
            // The request was whole and answered (or is being answered).
            t.state = State::Idle;
            t.deadline = QDeadlineTimer(m_limits.idleSeconds * 1000);
        }
        if (t.state == State::Closing) {
            // A closing socket is aborted and scheduled for deletion once the peer has gone or two
            // seconds have passed, whichever comes first.
            if (t.deadline.hasExpired() || socket->state() == QAbstractSocket::UnconnectedState) {
                socket->abort();
                socket->deleteLater();
                it = m_tracked.erase(it);
                continue;
            }
        } else if (!t.reading) {
            // The HTTP server dropped every connection of the socket: it could not parse the
            // request and will never answer nor close it.
            refuse(t, 400, "Bad Request");
        } else if (t.deadline.hasExpired()) {
            // An unfinished request gets 408. An idle or busy connection past its deadline is
            // closed without an answer.
            if (t.state == State::Request)
                refuse(t, 408, "Request Timeout");
            else
                closeQuietly(t);
        }
        // Entries that are kept fall through to here; the removing branches advance with erase
        // instead.
        ++it;
    }
}

// Also used by admit, so m_refused counts both the 503 refusals and the refused requests.
void ConnectionGuard::refuse(Tracked& t, int status, const char* reason) {
    QTcpSocket* socket = t.socket;
    ++m_refused;
    // Nothing more reaches the HTTP server: what arrives from now on is read and dropped.
    QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    // Committing an open transaction lets readAll really discard the bytes the HTTP server had
    // been buffering.
    if (socket->isTransactionStarted())
        socket->commitTransaction();
    socket->readAll();
    t.state = State::Closing;
    t.deadline = QDeadlineTimer(kClosingMs);
    // A new connection replaces t.reading, so the sweep's !t.reading test does not refuse the
    // socket a second time.
    t.reading = connect(socket, &QTcpSocket::readyRead, this, [socket] { socket->readAll(); });
    // For example, "503 Service Unavailable\n" is 24 bytes, which goes out as Content-Length: 24.
    const QByteArray body = QByteArray::number(status) + ' ' + reason + '\n';
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                  "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                  QByteArray::number(body.size()) +
                  "\r\nConnection: close\r\nX-Content-Type-Options: nosniff\r\n"
                  "Content-Security-Policy: default-src 'none'; frame-ancestors 'none'\r\n"
                  "X-Frame-Options: DENY\r\n\r\n" +
                  body);
    // disconnectFromHost closes only after the pending write has gone out.
    socket->disconnectFromHost();
}

// No answer is written and nothing is added to the refused count.
void ConnectionGuard::closeQuietly(Tracked& t) {
    t.state = State::Closing;
    t.deadline = QDeadlineTimer(kClosingMs);
    t.socket->disconnectFromHost();
}

} // namespace selvenor::web
