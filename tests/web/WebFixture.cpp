#include "WebFixture.h"

#include "data/DataFolder.h"
#include "data/Settings.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>

void WebFixture::TearDown() {
    stopServer();
}

void WebFixture::startServer(const QStringList& settings, const QStringList& arguments) {
    const selvenor::Settings ini{selvenor::DataFolder(temp.path())};
    ini.setValue("Web", "Port", "0");
    for (const QString& s : settings)
        ini.setValue("Web", s.section(u'=', 0, 0), s.section(u'=', 1));
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(WEB_TEST_SERVER),
                 QStringList{"--data-dir", temp.path()} + arguments);
    ASSERT_TRUE(server.waitForReadyRead(15000)) << "web-test-server did not start";
    const QByteArray line = server.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("URL ")) << line.constData();
    port = quint16(QUrl(QString::fromLatin1(line.mid(4))).port());
    ASSERT_NE(port, 0);
}

void WebFixture::stopServer() {
    if (server.state() == QProcess::NotRunning)
        return;
    server.terminate();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished(5000);
    }
}

QUrl WebFixture::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
}

QByteArray WebFixture::origin() const {
    return "http://127.0.0.1:" + QByteArray::number(port);
}

WebFixture::Reply WebFixture::request(const QByteArray& method, const QString& path,
                                      const QByteArray& body, const Headers& headers) {
    QNetworkAccessManager manager;
    QNetworkRequest request(url(path));
    request.setTransferTimeout(30000);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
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

WebFixture::Reply WebFixture::get(const QString& path, const Headers& headers) {
    return request("GET", path, {}, headers);
}

WebFixture::Reply WebFixture::post(const QString& path, const QByteArray& body,
                                   const Headers& headers) {
    return request("POST", path, body, headers);
}

WebFixture::Login WebFixture::login(const QString& user, const QString& password, Reply* out) {
    const Reply r = post("/api/login",
                         QJsonDocument(QJsonObject{{"user", user}, {"password", password}})
                             .toJson(QJsonDocument::Compact),
                         {{"Content-Type", "application/json"}, {"Origin", origin()}});
    if (out)
        *out = r;
    Login login;
    const QByteArray cookie = r.header("set-cookie");
    login.cookie = cookie.left(cookie.indexOf(';'));
    login.token = QJsonDocument::fromJson(r.body).object().value("token").toString().toLatin1();
    return login;
}

WebFixture::Headers WebFixture::actionHeaders(const Login& login) const {
    return {{"Cookie", login.cookie},
            {"X-Selvenor-Token", login.token},
            {"Origin", origin()},
            {"Content-Type", "application/json"}};
}

void WebFixture::addWebUser(const QString& name, const QString& password) {
    const Result r = run({"web-user", name}, password + "\n");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
}

QByteArray WebFixture::raw(const QByteArray& request, int waitMs, const QHostAddress& from) {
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

qint64 WebFixture::serverRssKb() const {
    QFile status(QStringLiteral("/proc/%1/status").arg(server.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
