#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QUrl>

#include <functional>

// A client of the web interface at 127.0.0.1:port: requests through Qt's HTTP client, logins as
// the page makes them, raw bytes on a socket of its own, and the serving process's memory.
class WebClient {
public:
    struct Reply {
        int status = 0;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        QByteArray header(const char* name) const { return headers.value(QByteArray(name)); }
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    QUrl url(const QString& path = QStringLiteral("/")) const;
    QByteArray origin() const; // "http://127.0.0.1:PORT" (https under HTTPS)

    // Host is the server's unless given.
    Reply get(const QString& path, const Headers& headers = {});
    Reply post(const QString& path, const QByteArray& body, const Headers& headers = {});
    // Logs in as a browser on the page would; the cookie and token for actions.
    struct Login {
        QByteArray cookie;
        QByteArray token;
    };
    Login login(const QString& user, const QString& password, Reply* reply = nullptr);
    Headers actionHeaders(const Login& login) const;

    // Bytes written as they are on a new connection from `from`; everything that came back
    // until the server closed or `waitMs` passed.
    QByteArray raw(const QByteArray& request, int waitMs = 3000,
                   const QHostAddress& from = QHostAddress::LocalHost);
    // `count` GETs of `path` in a row, a hundred on each kept-alive connection, each answer read
    // whole before the next request goes; how many were answered 200.
    int requestsInARow(const QString& path, int count);
    // `count` connections that each send a request Qt cannot parse; returns once all are closed.
    void malformedRequests(int count);
    // A client sending a request's header a byte at a time, `between` called every 20 bytes; the
    // answer, and in `sentWhole` whether the header got out whole before the server closed.
    QByteArray slowClient(const std::function<void()>& between, bool* sentWhole);
    qint64 serverRssKb() const;

    quint16 port = 0;
    bool https = false; // a certificate of its own, taken as it is
    qint64 serverPid = 0;

private:
    Reply request(const QByteArray& method, const QString& path, const QByteArray& body,
                  const Headers& headers);
};
