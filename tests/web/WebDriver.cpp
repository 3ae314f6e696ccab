/*
 * Runs a headless Chromium through chromedriver for browser tests. start launches the driver on a
 * free local port, polls /status until it is ready, then opens a session with a new profile
 * folder. open, run, waitFor, resize and screenshot each send WebDriver commands for that session
 * through call. stop, which the destructor also runs, ends the session, stops the driver and
 * removes the profile.
 */
#include "WebDriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

namespace {

const QString kChromium = QStringLiteral("/usr/bin/chromium");
const QString kDriver = QStringLiteral("/usr/bin/chromedriver");

// Finds a free port by listening on port 0. The probe closes on return, leaving the port free for
// chromedriver.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

bool WebDriver::available(QString* why) {
    for (const QString& program : {kChromium, kDriver})
        if (!QFile::exists(program)) {
            *why = program + " is not installed (scripts/deps.sh installs chromium and "
                             "chromium-driver)";
            return false;
        }
    return true;
}

WebDriver::~WebDriver() {
    stop();
}

bool WebDriver::start(int width, int height) {
    m_port = freePort();
    m_driver.setProcessChannelMode(QProcess::MergedChannels);
    m_driver.start(kDriver, {QStringLiteral("--port=%1").arg(m_port)});
    if (!m_driver.waitForStarted(5000)) {
        m_error = "chromedriver did not start";
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    // A /status with no value reads as an empty object (see call), so this keeps polling every 100
    // ms until ready or until 15 seconds pass.
    while (call("GET", "/status").toObject().value("ready").toBool() == false) {
        if (timer.elapsed() > 15000) {
            m_error = "chromedriver did not answer: " + QString::fromLocal8Bit(m_driver.readAll());
            return false;
        }
        QThread::msleep(100);
    }
    // The profile folder is named after the port and cleared first, so files left by an earlier
    // run do not carry over.
    m_profile = QDir::tempPath() + QStringLiteral("/selvenor-chromium-%1").arg(m_port);
    QDir(m_profile).removeRecursively();
    const QJsonArray args = {"--headless=new",
                             "--no-sandbox",
                             "--disable-gpu",
                             "--disable-dev-shm-usage",
                             "--disable-background-networking",
                             "--disable-component-update",
                             "--disable-sync",
                             "--no-first-run",
                             "--hide-scrollbars",
                             "--lang=tr-TR",
                             "--user-data-dir=" + m_profile,
                             QStringLiteral("--window-size=%1,%2").arg(width).arg(height)};
    // The W3C new-session request: the browser binary and its arguments go under
    // goog:chromeOptions inside alwaysMatch.
    const QJsonObject capabilities{
        {"capabilities", QJsonObject{{"alwaysMatch", QJsonObject{{"browserName", "chrome"},
                                                                 {"goog:chromeOptions",
                                                                  QJsonObject{{"binary", kChromium},
                                                                              {"args", args}}}}}}}};
    const QJsonObject session = call("POST", "/session", capabilities).toObject();
    m_session = session.value("sessionId").toString();
    if (m_session.isEmpty()) {
        m_error = "no browser session: " + QJsonDocument(session).toJson(QJsonDocument::Compact);
        return false;
    }
    return true;
}

void WebDriver::stop() {
    if (!m_session.isEmpty())
        call("DELETE", "/session/" + m_session);
    m_session.clear();
    // Asks the driver to terminate, and kills it if it has not finished within 5 seconds.
    if (m_driver.state() != QProcess::NotRunning) {
        m_driver.terminate();
        if (!m_driver.waitForFinished(5000)) {
            m_driver.kill();
            m_driver.waitForFinished(5000);
        }
    }
    if (!m_profile.isEmpty())
        QDir(m_profile).removeRecursively();
}

// Each command gets its own manager and blocks in a local event loop, up to the 60-second transfer
// timeout. With no body, POST sends {} and other methods send nothing. The result is the reply's
// value field; for /status a missing value becomes an empty object, so start's readiness check
// reads false.
QJsonValue WebDriver::call(const QByteArray& method, const QString& path, const QJsonValue& body) {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setTransferTimeout(60000);
    const QByteArray bytes = body.isUndefined() || body.isNull()
                                 ? QByteArray(method == "POST" ? "{}" : "")
                                 : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    QNetworkReply* reply = manager.sendCustomRequest(request, method, bytes);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonValue value = QJsonDocument::fromJson(reply->readAll()).object().value("value");
    reply->deleteLater();
    return value.isUndefined() && path == "/status" ? QJsonObject{} : value;
}

void WebDriver::open(const QString& url) {
    call("POST", "/session/" + m_session + "/url", QJsonObject{{"url", url}});
}

QJsonValue WebDriver::run(const QString& script, const QJsonArray& arguments) {
    return call("POST", "/session/" + m_session + "/execute/sync",
                QJsonObject{{"script", script}, {"args", arguments}});
}

qint64 WebDriver::waitFor(const QString& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // Wrapping the condition in try/catch makes an expression that throws, for example on an
        // element not yet present, count as false.
        if (run("try { return !!(" + condition + "); } catch (e) { return false; }").toBool())
            return timer.elapsed();
        QThread::msleep(50);
    }
    return -1;
}

void WebDriver::resize(int width, int height) {
    call("POST", "/session/" + m_session + "/window/rect",
         QJsonObject{{"width", width}, {"height", height}});
}

// The screenshot command answers with base64 image data, which is decoded to raw bytes here.
QByteArray WebDriver::screenshot() {
    return QByteArray::fromBase64(
        call("GET", "/session/" + m_session + "/screenshot").toString().toLatin1());
}
