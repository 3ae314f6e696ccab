#pragma once

#include "ConnectionGuard.h"

#include <QSslServer>
#include <QTcpServer>

namespace selvenor::web {

// The listening socket of the web interface, bound to the HTTP server (QAbstractHttpServer::bind):
// every connection it hands over has been admitted by the guard.
class BoundedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    explicit BoundedTcpServer(ConnectionGuard& guard, QObject* parent = nullptr);
    QTcpSocket* nextPendingConnection() override;

private:
    ConnectionGuard& m_guard;
};

// The same under HTTPS. Qt HttpServer 6.4 takes connections when newConnection() is emitted,
// which QSslServer does before the handshake; the connection becomes pending only after it, so
// this server tells the HTTP server again then.
class BoundedSslServer : public QSslServer {
    Q_OBJECT
public:
    explicit BoundedSslServer(ConnectionGuard& guard, QObject* parent = nullptr);
    QTcpSocket* nextPendingConnection() override;

private:
    ConnectionGuard& m_guard;
};

// The first pending connection of `server` that the guard admits (the others are refused).
QTcpSocket* nextAdmitted(ConnectionGuard& guard, const std::function<QTcpSocket*()>& next);

} // namespace selvenor::web
