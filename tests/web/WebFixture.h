#pragma once

#include "../cli/CliRunner.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QProcess>
#include <QUrl>

// The web interface as a program of its own (web-test-server) on a fresh data folder made by
// selvenor-cli init, with real simulators registered as its terminals.
class WebFixture : public CliRunner {
protected:
    struct Reply {
        int status = 0;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        QByteArray header(const char* name) const { return headers.value(QByteArray(name)); }
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    void TearDown() override;
    // Writes [Web] keys into Settings.ini (Port=0 unless given) and starts the server.
    void startServer(const QStringList& settings = {}, const QStringList& arguments = {});
    void stopServer();
    QUrl url(const QString& path = QStringLiteral("/")) const;
    QByteArray origin() const; // "http://127.0.0.1:PORT"

    // A request through Qt's HTTP client; Host is the server's unless given.
    Reply get(const QString& path, const Headers& headers = {});
    Reply post(const QString& path, const QByteArray& body, const Headers& headers = {});
    // Logs in as a browser on the page would; the cookie and token for actions.
    struct Login {
        QByteArray cookie;
        QByteArray token;
    };
    Login login(const QString& user, const QString& password, Reply* reply = nullptr);
    Headers actionHeaders(const Login& login) const;
    void addWebUser(const QString& name, const QString& password);

    // Bytes written as they are on a new connection from `from`; everything that came back
    // until the server closed or `waitMs` passed.
    QByteArray raw(const QByteArray& request, int waitMs = 3000,
                   const QHostAddress& from = QHostAddress::LocalHost);
    qint64 serverRssKb() const;

    QProcess server;
    quint16 port = 0;

private:
    Reply request(const QByteArray& method, const QString& path, const QByteArray& body,
                  const Headers& headers);
};
