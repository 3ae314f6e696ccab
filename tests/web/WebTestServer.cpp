// The web interface on a data folder, as a program of its own, for the tests that talk to it
// from outside (hostile clients, its memory, a real browser). Prints "URL <url>" once it
// listens. Options: --data-dir DIR, --lock-seconds N, --request-seconds N.

#include "web/FolderSiteView.h"
#include "web/WebServer.h"

#include "common/Errors.h"
#include "data/DataFolder.h"

#include <QCoreApplication>

#include <cstdio>

using namespace selvenor;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const char* name, int fallback) {
        const qsizetype i = args.indexOf(QLatin1String(name));
        return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
    };
    try {
        const DataFolder folder = DataFolder::fromArguments(args);
        web::FolderSiteView view(folder);
        web::WebServer::Options options;
        options.settings = web::webSettingsOf(folder);
        options.throttle.lockSeconds = option("--lock-seconds", options.throttle.lockSeconds);
        options.limits.requestSeconds = option("--request-seconds", options.limits.requestSeconds);
        web::WebServer server(view, folder, options);
        QString error;
        if (!server.start(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("URL %s\n", qPrintable(server.url().toString()));
        std::fflush(stdout);
        return app.exec();
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
