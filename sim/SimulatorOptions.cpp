/*
 * Turns the simulator's command line into a SimulatorOptions value. optionList() declares every
 * option once, and both parse() and helpText() read it, so the help text and the accepted options
 * come from the same list. parse() checks each value as it reads it and throws selvenor::Error
 * with the message and the usage line. It then checks combinations (push-mode options, several
 * units), falls back to the default TCP listener when no other way in is given, and gathers the
 * fault options into the plan. statePathOf() derives one state file per unit for push mode.
 */
#include "SimulatorOptions.h"

#include "common/Errors.h"

#include <QCommandLineParser>

namespace selvenor::sim {

namespace {

// Reads an option as an int with a lower bound. A non-number, a value too large for int (toInt
// reports failure) or a value under `min` throws. Passing INT_MIN as `min` accepts any int,
// negatives included.
int integerOption(const QCommandLineParser& p, const QString& name, int min) {
    bool ok = false;
    const int value = p.value(name).toInt(&ok);
    if (!ok || value < min)
        throw Error(QStringLiteral("--%1: '%2' is not a valid number\n%3")
                        .arg(name, p.value(name), SimulatorOptions::usage()));
    return value;
}

void parseListen(const QString& text, SimulatorOptions& o) {
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    const QString host = colon > 0 ? text.left(colon) : QStringLiteral("127.0.0.1");
    const QHostAddress address(host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1")
                                                                  : host);
    // Text without a colon, a non-numeric port or an unparsable host is refused. Port 0 passes
    // here, unlike in parsePushTo.
    if (colon < 0 || !ok || port < 0 || port > 65535 || address.isNull())
        throw Error(QStringLiteral("--listen: '%1' is not HOST:PORT\n%2")
                        .arg(text, SimulatorOptions::usage()));
    o.listenAddress = address;
    o.listenPort = port;
}

// The host is kept as text and not parsed, so a host name is accepted. A colon at 0 (empty host)
// or no colon is refused, and the port must be 1 to 65535.
void parsePushTo(const QString& text, SimulatorOptions& o) {
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    if (colon <= 0 || !ok || port < 1 || port > 65535)
        throw Error(QStringLiteral("--push-to: '%1' is not HOST:PORT\n%2")
                        .arg(text, SimulatorOptions::usage()));
    o.pushHost = text.left(colon);
    o.pushPort = quint16(port);
}

// Built once on first use. Entries without a value name are flags that parse() reads with isSet().
const QList<QCommandLineOption>& optionList() {
    static const QList<QCommandLineOption> options = {
        {"state", "State file (JSON); while it runs, its working copy is FILE.db.", "FILE"},
        {"listen", "TCP address to listen on (default 127.0.0.1:4370).", "HOST:PORT"},
        {"serial", "Serial device, or pty for a new pseudo-terminal.", "PATH"},
        {"baud", "Baud rate of the serial device.", "B"},
        {"machine", "Machine number (overrides the state file).", "N"},
        {"password", "Communication password (overrides the state file).", "P"},
        {"refuse-disable", "Refuse SetTerminalEnabled(false)."},
        {"log-beyond-upto", "Answer every log chunk with records beyond upto, and more."},
        {"user-list-ignores-after", "Hand out the user list's head again for every chunk."},
        {"fail", "Fail an operation with a result code.", "OP:CODE[:WHEN]"},
        {"corrupt", "Send a corrupt reply.", "OP[:WHEN[:KIND]]"},
        {"drop-after", "Drop the link after N frames of a session.", "N"},
        {"delay-ms", "Delay every reply.", "MS"},
        {"push-to", "Connect out to a site service and push the records.", "HOST:PORT"},
        {"punch-rate", "Punches per second of each unit (push mode).", "N"},
        {"units", "Units this process plays (push mode; state files FILE-1 to FILE-N).", "N"},
        {"quiet", "No log lines."},
        {{"help", "h"}, "Print this help and exit."},
        {"version", "Print the version and exit."},
    };
    return options;
}

} // namespace

// Each line is "--name VALUE" padded to 26 characters and then the description. Only an option's
// first name is shown, so help appears as "--help", not "-h".
QString SimulatorOptions::helpText() {
    QString text = usage() + QStringLiteral("\n\nOptions:\n");
    for (const QCommandLineOption& option : optionList()) {
        QString head = QStringLiteral("--") + option.names().first();
        if (!option.valueName().isEmpty())
            head += QLatin1Char(' ') + option.valueName();
        text += QStringLiteral("  %1 %2\n").arg(head.leftJustified(26), option.description());
    }
    return text +
           QStringLiteral("\nFault options apply to this run only. See docs/simulator.md for "
                          "the state file and the faults.\n");
}

QString SimulatorOptions::usage() {
    return QStringLiteral(
        "usage: selvenor-sim --state FILE [--listen HOST:PORT] [--serial PATH|pty] [--baud B] "
        "[--machine N] [--password P] [--refuse-disable] [--log-beyond-upto] "
        "[--user-list-ignores-after] [--fail OP:CODE[:WHEN]] [--corrupt OP[:WHEN[:KIND]]] "
        "[--drop-after N] [--delay-ms MS] [--push-to HOST:PORT [--punch-rate N] [--units N]] "
        "[--quiet]\n"
        "       selvenor-sim --help | -h | --version");
}

SimulatorOptions SimulatorOptions::parse(const QStringList& arguments) {
    QCommandLineParser p;
    p.addOptions(optionList());
    // Unknown options and options missing their value fail here with Qt's own message.
    if (!p.parse(arguments))
        throw Error(p.errorText() + QLatin1Char('\n') + usage());
    if (!p.positionalArguments().isEmpty())
        throw Error(QStringLiteral("unexpected argument '%1'\n%2")
                        .arg(p.positionalArguments().first(), usage()));
    SimulatorOptions o;
    o.statePath = p.value("state");
    if (o.statePath.isEmpty())
        throw Error(QStringLiteral("--state FILE is required\n") + usage());
    // Read before the combination checks below, which test p.isSet("listen") and serialPath.
    if (p.isSet("listen"))
        parseListen(p.value("listen"), o);
    o.serialPath = p.value("serial");
    if (p.isSet("push-to"))
        parsePushTo(p.value("push-to"), o);
    if (p.isSet("units"))
        o.units = integerOption(p, "units", 1);
    if (p.isSet("punch-rate")) {
        bool ok = false;
        o.punchRate = p.value("punch-rate").toDouble(&ok);
        if (!ok || o.punchRate < 0 || o.punchRate > 100000)
            throw Error(QStringLiteral("--punch-rate: '%1' is not a valid number\n%2")
                            .arg(p.value("punch-rate"), usage()));
    }
    // Several units or a punch rate only make sense when pushing out, so both need --push-to.
    if ((o.units > 1 || o.punchRate > 0) && o.pushHost.isEmpty())
        throw Error(QStringLiteral("--units and --punch-rate need --push-to\n") + usage());
    if (o.units > 1 && (p.isSet("listen") || !o.serialPath.isEmpty()))
        throw Error(QStringLiteral("--units above 1 cannot listen or open a serial line\n") +
                    usage());
    // The default listener opens only when no listener, serial line or push target was given. So
    // --serial alone or --push-to alone opens no TCP port.
    if (o.listenPort < 0 && o.serialPath.isEmpty() && o.pushHost.isEmpty())
        parseListen(QStringLiteral("127.0.0.1:4370"), o);
    if (p.isSet("baud"))
        o.baudRate = integerOption(p, "baud", 1);
    // INT_MIN as the bound lets the machine number and the password be any int, negatives
    // included.
    if (p.isSet("machine"))
        o.machine = integerOption(p, "machine", INT_MIN);
    if (p.isSet("password"))
        o.password = integerOption(p, "password", INT_MIN);
    o.faults.refuseDisable = p.isSet("refuse-disable");
    o.faults.logBeyondUpto = p.isSet("log-beyond-upto");
    o.faults.userListIgnoresAfter = p.isSet("user-list-ignores-after");
    // --fail and --corrupt may be repeated; each occurrence is added to the plan in the order
    // given.
    for (const QString& rule : p.values("fail"))
        o.faults.addFailOption(rule);
    for (const QString& rule : p.values("corrupt"))
        o.faults.addCorruptOption(rule);
    if (p.isSet("drop-after"))
        o.faults.dropAfterFrames = integerOption(p, "drop-after", 1);
    if (p.isSet("delay-ms"))
        o.faults.delayMs = integerOption(p, "delay-ms", 0);
    o.quiet = p.isSet("quiet");
    return o;
}

// Inserts "-N" before the extension. For example, unit 2 of "/tmp/a.json" gives "/tmp/a-2.json". A
// dot that is missing, lies before the last slash, or starts the file name counts as no extension:
// "dir.d/state" gives "dir.d/state-2", and ".state" gives ".state-2".
QString SimulatorOptions::statePathOf(int unit) const {
    if (units == 1)
        return statePath;
    const int slash = int(statePath.lastIndexOf(QLatin1Char('/')));
    int dot = int(statePath.lastIndexOf(QLatin1Char('.')));
    if (dot <= slash + 1)
        dot = int(statePath.size());
    return statePath.left(dot) + QStringLiteral("-%1").arg(unit) + statePath.mid(dot);
}

} // namespace selvenor::sim
