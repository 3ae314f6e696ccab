#include "BoundedServer.h"

#include <QTcpSocket>

namespace selvenor::web {

namespace {

constexpr qint64 kReadBuffer = 64 * 1024;

} // namespace

QTcpSocket* nextAdmitted(ConnectionGuard& guard, const std::function<QTcpSocket*()>& next) {
    while (QTcpSocket* socket = next()) {
        // The socket takes no more from the system than this before the HTTP server reads it.
        socket->setReadBufferSize(kReadBuffer);
        if (guard.admit(socket))
            return socket;
    }
    return nullptr;
}

BoundedTcpServer::BoundedTcpServer(ConnectionGuard& guard, QObject* parent)
    : QTcpServer(parent)
    , m_guard(guard) {}

QTcpSocket* BoundedTcpServer::nextPendingConnection() {
    return nextAdmitted(m_guard, [this] { return QTcpServer::nextPendingConnection(); });
}

BoundedSslServer::BoundedSslServer(ConnectionGuard& guard, QObject* parent)
    : QSslServer(parent)
    , m_guard(guard) {
    connect(this, &QTcpServer::pendingConnectionAvailable, this, &QTcpServer::newConnection,
            Qt::QueuedConnection);
    // A client that never finishes its handshake is dropped by QSslServer after this long.
    setHandshakeTimeout(guard.limits().requestSeconds * 1000);
}

QTcpSocket* BoundedSslServer::nextPendingConnection() {
    return nextAdmitted(m_guard, [this] { return QSslServer::nextPendingConnection(); });
}

} // namespace selvenor::web
