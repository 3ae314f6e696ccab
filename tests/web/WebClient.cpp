/*
 * Implements the test client. get and post go through a new QNetworkAccessManager on each call and
 * block in a local event loop until the reply finishes. raw, requestsInARow, malformedRequests and
 * slowClient write bytes on their own QTcpSocket, to produce requests Qt's client will not send.
 * login posts the JSON the page sends and keeps the cookie's name=value and the body's token;
 * actionHeaders combines these with the page's Origin for an action. Every call reads the public
 * port and https fields.
 */
#include "WebClient.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>

#include <memory>
#include <vector>

QUrl WebClient::url(const QString& path) const {
    return QUrl(QString::fromLatin1(origin()) + path);
}

QByteArray WebClient::origin() const {
    return (https ? "https" : "http") + QByteArray("://127.0.0.1:") + QByteArray::number(port);
}

// Blocks until the reply finishes, with a 30-second transfer timeout ending a stalled one. Status
// is 0 when no HTTP answer came, for example on a refused connection. Header names are lowercased
// so that header() finds them whatever case the server used.
WebClient::Reply WebClient::request(const QByteArray& method, const QString& path,
                                    const QByteArray& body, const Headers& headers) {
    QNetworkAccessManager manager;
    QNetworkRequest request(url(path));
    request.setTransferTimeout(30000);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    // Under https the server's own certificate is accepted despite its errors.
    if (https)
        QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                         qOverload<>(&QNetworkReply::ignoreSslErrors));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Reply r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto& [name, value] : reply->rawHeaderPairs())
        r.headers.insert(name.toLower(), value);
    r.body = reply->readAll();
    reply->deleteLater();
    return r;
}

WebClient::Reply WebClient::get(const QString& path, const Headers& headers) {
    return request("GET", path, {}, headers);
}

WebClient::Reply WebClient::post(const QString& path, const QByteArray& body,
                                 const Headers& headers) {
    return request("POST", path, body, headers);
}

WebClient::Login WebClient::login(const QString& user, const QString& password, Reply* out) {
    const Reply r = post("/api/login",
                         QJsonDocument(QJsonObject{{"user", user}, {"password", password}})
                             .toJson(QJsonDocument::Compact),
                         {{"Content-Type", "application/json"}, {"Origin", origin()}});
    if (out)
        *out = r;
    Login login;
    const QByteArray cookie = r.header("set-cookie");
    // Keeps only the name=value before the first ';', the form a Cookie header sends back. With no
    // Set-Cookie, indexOf gives -1 and left(-1) returns the whole value, which is empty.
    login.cookie = cookie.left(cookie.indexOf(';'));
    // The token comes from the JSON body and is empty when the login failed.
    login.token = QJsonDocument::fromJson(r.body).object().value("token").toString().toLatin1();
    return login;
}

WebClient::Headers WebClient::actionHeaders(const Login& login) const {
    return {{"Cookie", login.cookie},
            {"X-Selvenor-Token", login.token},
            {"Origin", origin()},
            {"Content-Type", "application/json"}};
}

// Binding to `from` makes the connection come from another local address. The loop reads in 50 ms
// steps until waitMs passes or the server closes, and a last readAll picks up bytes that came with
// the close. An empty answer means no connection within 3 seconds or nothing sent back.
QByteArray WebClient::raw(const QByteArray& request, int waitMs, const QHostAddress& from) {
    QTcpSocket socket;
    if (from != QHostAddress::LocalHost)
        socket.bind(from);
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return {};
    socket.write(request);
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < waitMs && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(50);
        answer += socket.readAll();
    }
    answer += socket.readAll();
    return answer;
}

// Sends up to 100 requests per connection, then opens a new one. Each answer is read until the
// headers' end plus Content-Length bytes have arrived, or until 2 seconds pass with no data. For
// example, headers ending at index 120 with Content-Length 50 need 174 bytes. Without
// Content-Length, length stays -1 and the loop ends once the header end is found. A failed connect
// returns the count so far.
int WebClient::requestsInARow(const QString& path, int count) {
    const QByteArray request = "GET " + path.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    int answered = 0;
    for (int sent = 0; sent < count;) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (!s.waitForConnected(2000))
            return answered;
        for (int i = 0; i < 100 && sent < count; ++i, ++sent) {
            s.write(request);
            QByteArray answer;
            qsizetype end = -1;
            qint64 length = -1;
            while ((end < 0 || answer.size() < end + 4 + length) && s.waitForReadyRead(2000)) {
                answer += s.readAll();
                end = answer.indexOf("\r\n\r\n");
                const qsizetype at = answer.toLower().indexOf("content-length:");
                if (end >= 0 && at >= 0)
                    length = answer.mid(at + 15, answer.indexOf("\r\n", at) - at - 15)
                                 .trimmed()
                                 .toLongLong();
            }
            answered += answer.startsWith("HTTP/1.1 200");
        }
    }
    return answered;
}

// All connections are opened and written first, then each is waited on for up to 2 seconds to
// close, so the server holds them all at once.
void WebClient::malformedRequests(int count) {
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < count; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, port);
        sockets.back()->waitForConnected(2000);
        sockets.back()->write("NONSENSE \x7f\r\n\r\n");
        sockets.back()->flush();
    }
    for (auto& s : sockets)
        s->waitForDisconnected(2000);
}

// Writes one byte at a time, with a short read after each, so an answer or close partway through
// is caught; the loop stops once the socket leaves the connected state. between runs at bytes 0,
// 20, 40 and so on. The 400-byte pad makes the header take more than 400 writes.
QByteArray WebClient::slowClient(const std::function<void()>& between, bool* sentWhole) {
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, port);
    if (!slow.waitForConnected(3000))
        return {};
    const QByteArray header =
        "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + QByteArray(400, 'a') + "\r\n\r\n";
    QByteArray answer;
    qsizetype i = 0;
    for (; i < header.size() && slow.state() == QAbstractSocket::ConnectedState; ++i) {
        slow.write(header.mid(i, 1));
        slow.waitForBytesWritten(100);
        slow.waitForReadyRead(20);
        answer += slow.readAll();
        if (i % 20 == 0)
            between();
    }
    *sentWhole = i == header.size() && slow.state() == QAbstractSocket::ConnectedState;
    slow.waitForDisconnected(3000);
    return answer + slow.readAll();
}

// Reads VmRSS, in kB, from the Linux /proc status file of serverPid. Returns -1 when the file
// cannot be opened or has no such line.
qint64 WebClient::serverRssKb() const {
    QFile status(QStringLiteral("/proc/%1/status").arg(serverPid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
