/*
 * Runs the site service as a process. It answers --help and --version, rejects any argument but
 * --data-dir, reads the options, and starts SiteService, plus the web interface when its settings
 * enable it. It then runs the Qt event loop until SIGTERM or SIGINT quits it, tells systemd it is
 * ready, stopping and alive, and stops the service only after the loop returns. It exits with 2 on
 * bad arguments or settings and 1 when the service cannot start.
 */
#include "ServiceSiteView.h"
#include "SiteService.h"
#include "SiteSettings.h"

#include "common/Errors.h"
#include "common/OpenFileLimit.h"
#include "common/SignalEvents.h"
#include "common/Version.h"
#include "data/DataFolder.h"
#include "web/WebServer.h"

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <systemd/sd-daemon.h>

using namespace selvenor;
using namespace selvenor::site;

namespace {

void printLine(const QString& line) {
    // Flushed at once so each line is out before whatever follows it, even if the process ends
    // abruptly.
    std::fprintf(stderr, "selvenor-site: %s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

const char kHelp[] =
    "usage: selvenor-site [--data-dir DIR]\n"
    "       selvenor-site --help | -h | --version\n"
    "\n"
    "Takes the punches of the terminals that push to it and collects every other terminal of\n"
    "the list on an interval, into the data folder. Settings.ini [Site]: Address (all\n"
    "interfaces), Port (4380), PollSeconds (60; 0: no polling), Window (1024).\n"
    "SIGTERM or SIGINT ends it. See selvenor-site(1).\n";

// Under systemd's watchdog: tells it the service lives, at half the interval it asked for, from
// the event loop (a stuck loop stops the pings and systemd restarts the service).
void keepWatchdogFed(QCoreApplication& app) {
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0)
        return;
    auto* timer = new QTimer(&app);
    QObject::connect(timer, &QTimer::timeout, [] { sd_notify(0, "WATCHDOG=1"); });
    // usec / 2000 is half the interval in milliseconds, so a 30 s watchdog (30,000,000 µs) pings
    // every 15,000 ms. The 100 ms floor keeps a very short interval from spinning the timer.
    timer->start(int(qMax<uint64_t>(usec / 2000, 100)));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const InfoRequest info = infoRequestOf(app.arguments());
    if (info != InfoRequest::None) {
        std::fputs(info == InfoRequest::Help
                       ? kHelp
                       : (VersionLine(QStringLiteral("selvenor-site")) + '\n').toUtf8().constData(),
                   stdout);
        return 0;
    }
    // Each signal only quits the event loop, so the shutdown steps after exec() run on the main
    // thread in order.
    deliverSignals(&app, {SIGTERM, SIGINT}, [&app](int) { app.quit(); });
    ::signal(SIGPIPE, SIG_IGN);
    raiseOpenFileLimit(); // every pushing terminal holds a connection
    const QStringList arguments = app.arguments();
    // This loop only validates. The value after --data-dir is read later by
    // DataFolder::fromArguments, and "--data-dir=" with nothing after it (11 characters) falls
    // through as unexpected.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--data-dir") && i + 1 < arguments.size()) {
            ++i;
            continue;
        }
        if (a.startsWith(QLatin1String("--data-dir=")) && a.size() > 11)
            continue;
        printLine(QStringLiteral("unexpected argument '%1'").arg(a));
        std::fputs(kHelp, stderr);
        return 2;
    }
    const DataFolder folder = DataFolder::fromArguments(arguments);
    SiteService::Options options;
    try {
        options = siteOptionsOf(folder);
    } catch (const Error& e) {
        printLine(e.text());
        return 2;
    }
    // view and page are declared after the service and hold a reference to it, so they are
    // destroyed before it.
    SiteService service(folder, options);
    service.setLogger(printLine);
    QString error;
    if (!service.start(&error)) {
        printLine(error);
        return 1;
    }
    printLine(QStringLiteral("listening on %1:%2 (data folder %3)")
                  .arg(options.address.toString())
                  .arg(service.port())
                  .arg(folder.path()));
    // The web interface; without it the terminals are served all the same.
    std::unique_ptr<ServiceSiteView> view;
    std::unique_ptr<web::WebServer> page;
    // Any failure here is only logged: the push port is already open and keeps serving.
    try {
        web::WebServer::Options webOptions;
        webOptions.settings = web::webSettingsOf(folder);
        if (webOptions.settings.enabled) {
            view = std::make_unique<ServiceSiteView>(folder, service);
            page = std::make_unique<web::WebServer>(*view, folder, webOptions);
            QString webError;
            if (page->start(&webError))
                printLine(QStringLiteral("web interface on %1").arg(page->url().toString()));
            else
                printLine(QStringLiteral("no web interface: %1").arg(webError));
        }
    } catch (const Error& e) {
        printLine(QStringLiteral("no web interface: %1").arg(e.text()));
    }
    keepWatchdogFed(app);
    // Sent only after the port is open and the web interface tried, so systemd counts the service
    // ready when terminals can connect.
    sd_notify(0, "READY=1");
    const int code = app.exec();
    sd_notify(0, "STOPPING=1");
    // Runs after the loop has returned, so no new connection or poll starts while it writes what
    // was received.
    service.stop();
    printLine(QStringLiteral("stopped"));
    return code;
}
