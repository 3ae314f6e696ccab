#include "LatencyLog.h"
#include "PunchSource.h"
#include "PushClient.h"
#include "SimulatorOptions.h"
#include "SimulatorServer.h"
#include "StateStore.h"
#include "common/Errors.h"
#include "common/OpenFileLimit.h"
#include "common/SignalEvents.h"
#include "common/Version.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <functional>
#include <memory>
#include <vector>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace selvenor;
using namespace selvenor::sim;

namespace {

void printLine(const QString& line) {
    std::fprintf(stderr, "selvenor-sim: %s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

// SIGTERM, SIGINT and SIGHUP end the event loop, so the state is written back on the way out;
// SIGUSR1 punches once on every unit.
void handleSignals(QCoreApplication& app, const std::function<void()>& punch) {
    deliverSignals(&app, {SIGTERM, SIGINT, SIGHUP, SIGUSR1}, [&app, punch](int signal) {
        if (signal != SIGUSR1)
            app.quit();
        else if (punch)
            punch();
    });
}

// Each line on standard input punches once on every unit: the line's enroll number, or one
// drawn when the line holds none.
void punchOnInput(QCoreApplication& app, PunchSource& punches) {
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier, pending, &punches] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            notifier->setEnabled(false); // standard input ended: no more commands
            return;
        }
        pending->append(buffer, n);
        qsizetype end;
        while ((end = pending->indexOf('\n')) >= 0) {
            punches.punchEach(pending->left(end).trimmed().toInt());
            pending->remove(0, end + 1);
        }
        if (pending->size() > 256)
            pending->clear(); // no command is that long
    });
}

// The state of one unit. A pushing unit whose state file is missing starts as a new unit; with
// several units, their machine numbers follow the first unit's.
TerminalState loadUnit(StateStore& store, const SimulatorOptions& o, int unit) {
    if (!o.pushHost.isEmpty() && !QFile::exists(store.statePath())) {
        TerminalState fresh;
        fresh.machine = o.machine.value_or(1) + unit - 1;
        if (o.password)
            fresh.password = *o.password;
        return fresh;
    }
    TerminalState state = store.load();
    if (!o.quiet && !store.note().isEmpty())
        printLine(store.note());
    if (o.machine)
        state.machine = *o.machine + unit - 1;
    if (o.password)
        state.password = *o.password;
    return state;
}

// Opens the links and runs until a signal ends the run; returns the exit code.
int serve(QCoreApplication& app, const SimulatorOptions& options, SimulatorServer& server) {
    QString error;
    if (options.listenPort >= 0) {
        if (!server.listen(options.listenAddress, quint16(options.listenPort), &error)) {
            printLine(error);
            return 1;
        }
        printLine(QStringLiteral("listening on %1:%2")
                      .arg(options.listenAddress.toString())
                      .arg(server.port()));
    }
    if (!options.serialPath.isEmpty()) {
        if (!server.openSerial(options.serialPath, options.baudRate, &error)) {
            printLine(error);
            return 1;
        }
        printLine(QStringLiteral("serial line on %1").arg(server.serialPath()));
    }
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const InfoRequest info = infoRequestOf(app.arguments());
    if (info != InfoRequest::None) {
        const QString text = info == InfoRequest::Help
                                 ? SimulatorOptions::helpText()
                                 : VersionLine(QStringLiteral("selvenor-sim")) + '\n';
        std::fputs(text.toUtf8().constData(), stdout);
        return 0;
    }
    SimulatorOptions options;
    std::vector<std::unique_ptr<SimulatorServer>> units;
    try {
        options = SimulatorOptions::parse(app.arguments());
        for (int unit = 1; unit <= options.units; ++unit) {
            auto store = std::make_unique<StateStore>(options.statePathOf(unit));
            TerminalState state = loadUnit(*store, options, unit);
            units.push_back(std::make_unique<SimulatorServer>(std::move(state), std::move(store)));
        }
    } catch (const Error& e) {
        printLine(e.text());
        return 2;
    }
    raiseOpenFileLimit(); // each unit holds its working copy and, pushing, a connection
    std::vector<PunchSource::Unit> punchUnits;
    LatencyLog latency;
    for (auto& server : units) {
        server->terminal().addRunFaults(options.faults); // this run only: never saved
        if (!options.quiet)
            server->setLogger(printLine);
        PushClient* client = nullptr;
        if (!options.pushHost.isEmpty()) {
            client = new PushClient(server->terminal(), options.pushHost, options.pushPort,
                                    server.get());
            if (!options.quiet)
                client->setLogger(printLine);
            client->setLatencyLog(&latency);
            client->start();
        }
        punchUnits.push_back({&server->terminal(), client});
    }
    if (!options.pushHost.isEmpty())
        printLine(QStringLiteral("pushing to %1:%2 (%3 %4)")
                      .arg(options.pushHost)
                      .arg(options.pushPort)
                      .arg(options.units)
                      .arg(options.units == 1 ? QStringLiteral("unit") : QStringLiteral("units")));
    PunchSource punches(std::move(punchUnits), options.punchRate);
    handleSignals(app, [&punches] { punches.punchEach(); });
    if (!options.pushHost.isEmpty())
        punchOnInput(app, punches);
    const int code = serve(app, options, *units.front());
    if (latency.count() > 0)
        printLine(latency.summary());
    int finished = code;
    for (auto& server : units) {
        try {
            server->finish();
        } catch (const Error& e) {
            printLine(e.text());
            finished = 1;
        }
    }
    return finished;
}
