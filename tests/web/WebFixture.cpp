/*
 * Runs the web test server as a child process on the fixture's temporary data folder and reads its
 * port from the first line the server prints. TearDown stops the server, and addWebUser goes
 * through the command-line runner.
 */
#include "WebFixture.h"

#include "data/DataFolder.h"
#include "data/Settings.h"

void WebFixture::TearDown() {
    stopServer();
}

void WebFixture::startServer(const QStringList& settings, const QStringList& arguments) {
    const selvenor::Settings ini{selvenor::DataFolder(temp.path())};
    // Port 0 is written first, so a "Port=..." entry in settings, split at its first '=',
    // overrides it; with 0 the server reports the port it actually bound.
    ini.setValue("Web", "Port", "0");
    for (const QString& s : settings)
        ini.setValue("Web", s.section(u'=', 0, 0), s.section(u'=', 1));
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(WEB_TEST_SERVER),
                 QStringList{"--data-dir", temp.path()} + arguments);
    ASSERT_TRUE(server.waitForReadyRead(15000)) << "web-test-server did not start";
    const QByteArray line = server.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("URL ")) << line.constData();
    // mid(4) drops the "URL " prefix checked just above.
    port = quint16(QUrl(QString::fromLatin1(line.mid(4))).port());
    serverPid = server.processId();
    ASSERT_NE(port, 0);
}

void WebFixture::stopServer() {
    if (server.state() == QProcess::NotRunning)
        return;
    server.terminate();
    // terminate asks the server to exit; kill follows only when it is still running five seconds
    // later.
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished(5000);
    }
}

void WebFixture::addWebUser(const QString& name, const QString& password) {
    const Result r = run({"web-user", name}, password + "\n");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
}
