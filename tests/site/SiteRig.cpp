/*
 * Drives the real command-line tool, site service and simulator programs against one temporary
 * data folder, so tests can exercise the whole site end to end. The constructor runs init and
 * appends a [Site] section to Settings.ini. Tests then add Terminal rows to Data.mdb, start the
 * service and start pushing simulators. Finally they compare veri.txt, the backup folder and each
 * unit's state file. The service process, its accumulated output and the port are shared state:
 * simulators read the port when started, so it must already be set by the constructor or by
 * startService. The destructor kills the simulators before the service.
 */
#include "SiteRig.h"

#include "support/SimulatorProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QThread>

#include <csignal>

namespace {

// Helper programs are looked up in the same directory as the running test executable.
QString besideTests(const char* program) {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(program);
}

// Inserts "-unit" before the last dot, so "u.json" with unit 3 becomes "<folder>/u-3.json".
QString statePath(const QString& folder, const QString& name, int unit) {
    QString base = name;
    base.insert(base.lastIndexOf(QLatin1Char('.')), QStringLiteral("-%1").arg(unit));
    return folder + QLatin1Char('/') + base;
}

} // namespace

SiteRig::SiteRig(int pollSeconds) {
    // init runs first so the section appended below follows whatever init put in Settings.ini.
    cli({QStringLiteral("init")});
    // One port for the whole test: the units find the service again after it restarts.
    QTcpServer probe;
    // Listening on port 0 lets the system pick a free port; the probe is closed again so the
    // service can bind that port itself.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    m_port = port; // the units may start before the service
    QFile settings(file(QStringLiteral("Settings.ini")));
    if (settings.open(QIODevice::Append))
        settings.write(
            QStringLiteral("[Site]\r\nAddress=127.0.0.1\r\nPort=%1\r\nPollSeconds=%2\r\n")
                .arg(port)
                .arg(pollSeconds)
                .toLatin1());
}

SiteRig::~SiteRig() {
    killPushers();
    if (m_service.state() != QProcess::NotRunning)
        killService();
}

// Returns -1 when the process did not exit normally; otherwise its exit code. With merged
// channels, `out` holds stdout and stderr interleaved.
int SiteRig::cli(const QStringList& arguments, const QString& input, QString* out) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(besideTests("selvenor-cli"),
            QStringList{QStringLiteral("--data-dir"), folder()} + arguments);
    // Input is written in full and the channel closed, so a command reading a password sees end of
    // input after it.
    p.write(input.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (out)
        *out = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void SiteRig::addTerminals(int count, int password) {
    for (int i = 1; i <= count; ++i)
        addEntry(QStringLiteral("Kapi%1").arg(i), i, quint16(40000 + i), password);
}

void SiteRig::addEntry(const QString& name, int machine, quint16 port, int password) {
    // Straight into the list, as the window's "Ekle" leaves it.
    const QString connection = QStringLiteral("site-rig-%1").arg(quintptr(this));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file(QStringLiteral("Data.mdb")));
        db.open();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO Terminal (Terminal, TerminalNo, Tip, Ip, NetPort, "
                                 "Sifre) VALUES (?, ?, 'ethernet', '127.0.0.1', ?, ?)"));
        q.addBindValue(name);
        q.addBindValue(QString::number(machine));
        q.addBindValue(QString::number(port));
        q.addBindValue(QString::number(password));
        q.exec();
    }
    QSqlDatabase::removeDatabase(connection);
}

QStringList SiteRig::query(const QString& statement) const {
    // Uses a different connection name from addEntry, so the two never reuse each other's
    // connection.
    const QString name = QStringLiteral("site-rig-query-%1").arg(quintptr(this));
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file(QStringLiteral("Data.mdb")));
        db.open();
        QSqlQuery q(statement, db);
        while (q.next()) {
            QStringList columns;
            for (int i = 0; i < q.record().count(); ++i)
                columns << q.value(i).toString();
            // Each row becomes one string, for example "SIM-UNKNOWN|9"; NULL columns become empty
            // text.
            rows << columns.join(QLatin1Char('|'));
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

bool SiteRig::startService(const QProcessEnvironment& extra) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keys in `extra` replace those of the system environment.
    env.insert(extra);
    m_service.setProcessEnvironment(env);
    m_service.setProcessChannelMode(QProcess::MergedChannels);
    // Cleared so the port pattern only matches this run's output, not an earlier run's.
    m_serviceOutput.clear();
    m_service.start(besideTests("selvenor-site"), {QStringLiteral("--data-dir"), folder()});
    static const QRegularExpression listening(QStringLiteral("listening on [^ ]*:(\\d+)"));
    return waitFor(
               [&] {
                   const QRegularExpressionMatch m = listening.match(serviceOutput());
                   // m_port is recomputed on each poll and stays 0 until the line appears; if the
                   // process ends first the wait stops early and false is returned, leaving m_port
                   // at 0.
                   m_port = m.hasMatch() ? quint16(m.captured(1).toUInt()) : 0;
                   return m_port != 0 || m_service.state() == QProcess::NotRunning;
               },
               15000) &&
           m_port != 0;
}

QString SiteRig::serviceOutput() {
    // readAll only returns bytes not read before, so output is accumulated to keep the whole log.
    // Each stop and wait method calls this so the last output is kept.
    m_serviceOutput += QString::fromUtf8(m_service.readAll());
    return m_serviceOutput;
}

int SiteRig::stopService() {
    if (m_service.state() != QProcess::NotRunning && m_service.processId() > 0)
        ::kill(pid_t(m_service.processId()), SIGTERM);
    m_service.waitForFinished(15000);
    serviceOutput();
    return m_service.exitStatus() == QProcess::NormalExit ? m_service.exitCode() : -1;
}

void SiteRig::killService() {
    m_service.kill();
    m_service.waitForFinished(15000);
    serviceOutput();
}

void SiteRig::signalService(int signal) {
    if (m_service.state() != QProcess::NotRunning && m_service.processId() > 0)
        ::kill(pid_t(m_service.processId()), signal);
}

bool SiteRig::serviceEnded(int timeoutMs) {
    const bool ended = m_service.waitForFinished(timeoutMs);
    serviceOutput();
    return ended;
}

void SiteRig::startPushers(int units, double rate, int password, const QString& stateName,
                           int firstMachine, const QStringList& more) {
    // Simulators that ended are forgotten, their output with them.
    std::erase_if(m_pushers, [](const auto& p) { return p->state() == QProcess::NotRunning; });
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::MergedChannels);
    QStringList args{QStringLiteral("--state"),      file(stateName),
                     QStringLiteral("--push-to"),    QStringLiteral("127.0.0.1:%1").arg(m_port),
                     QStringLiteral("--units"),      QString::number(units),
                     QStringLiteral("--machine"),    QString::number(firstMachine),
                     QStringLiteral("--password"),   QString::number(password),
                     QStringLiteral("--punch-rate"), QString::number(rate)};
    if (units == 1) // one unit keeps the file's own name: give it the numbered one
        args[1] = statePath(folder(), stateName, 1);
    args << more;
    // The number of punches per second is passed as text, so a rate of 0 starts units that only
    // push what they already hold.
    p->start(SimulatorProcess::programPath(), args);
    p->waitForStarted();
    m_pushers.push_back(std::move(p));
}

void SiteRig::stopPushers() {
    for (size_t i = 0; i < m_pushers.size(); ++i)
        stopPusher(int(i));
}

void SiteRig::stopPusher(int index) {
    QProcess& p = *m_pushers[size_t(index)];
    if (p.state() == QProcess::NotRunning || p.processId() <= 0)
        return;
    ::kill(pid_t(p.processId()), SIGTERM);
    // SIGTERM makes each unit write its state file; 30 s leaves room for that before the state is
    // read.
    p.waitForFinished(30000);
}

QString SiteRig::pusherOutput(int index) {
    return QString::fromUtf8(m_pushers[size_t(index)]->readAll());
}

void SiteRig::killPushers() {
    for (auto& p : m_pushers) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(10000);
        }
    }
}

// Phases: wait for enough lines, stop the units, restart them at rate 0 so only unacknowledged
// records are pushed, then wait until each unit reports all acknowledged. For 3 units, three
// "every record acknowledged" messages are needed. Any timeout returns a description instead.
QString SiteRig::drain(int units, int password, int minimumLines) {
    if (!waitFor([&] { return lines(QStringLiteral("veri.txt")).size() >= minimumLines; }, 60000))
        return QStringLiteral("veri.txt never held %1 lines\n").arg(minimumLines) +
               serviceOutput() + pusherOutput();
    stopPushers();
    qsizetype punched = 0;
    for (int unit = 1; unit <= units; ++unit)
        punched += logsOf(file(QStringLiteral("u-%1.json").arg(unit))).size();
    startPushers(units, 0, password);
    QString out;
    if (!waitFor(
            [&] {
                // Output is accumulated because each read consumes it; a message split across
                // polls is still counted once whole.
                out += pusherOutput();
                return out.count(QStringLiteral("every record acknowledged")) >= units;
            },
            60000))
        return QStringLiteral("%1 punched, %2 lines\n")
                   .arg(punched)
                   .arg(lines(QStringLiteral("veri.txt")).size()) +
               serviceOutput() + out;
    stopPushers();
    return {};
}

QString SiteRig::pusherOutput() {
    QString out;
    for (auto& p : m_pushers)
        out += QString::fromUtf8(p->readAll());
    return out;
}

bool SiteRig::waitFor(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The condition is checked before the deadline, so one already true returns true even with a
    // zero timeout.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Sleeping and processing events lets the processes and Qt's queued work advance between
        // checks.
        QThread::msleep(20);
        QCoreApplication::processEvents();
    }
    return true;
}

QStringList SiteRig::lines(const QString& name) const {
    QFile f(file(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Lines end in CRLF and are read as Latin-1; empty lines are dropped, and a missing file gives
    // an empty list.
    return QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

QStringList SiteRig::backupLines() const {
    QStringList all;
    const QDir dir(file(QStringLiteral("yedek_Q720")));
    // Files are taken in name order, so the concatenation follows the backup file names.
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        all << lines(QStringLiteral("yedek_Q720/") + name);
    return all;
}

QJsonArray SiteRig::logsOf(const QString& stateFile) const {
    QFile f(stateFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // An unreadable file, bad JSON or a missing "logs" key gives an empty array.
    return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("logs")).toArray();
}

QString SiteRig::exactlyOnce(int units, const QString& stateName) const {
    const QStringList veri = lines(QStringLiteral("veri.txt"));
    if (veri != backupLines())
        return QStringLiteral("veri.txt (%1 lines) and the backup (%2) differ")
            .arg(veri.size())
            .arg(backupLines().size());
    qsizetype expected = 0;
    for (int unit = 1; unit <= units; ++unit) {
        // The machine field is matched at character 25 as a two-digit number between blanks: unit
        // 3 gives " 03 ".
        const QString machine = QStringLiteral(" %1 ").arg(unit, 2, 10, QLatin1Char('0'));
        QStringList enrolls; // this unit's lines, in the file's order
        for (const QString& line : veri)
            if (line.mid(25, 4) == machine)
                enrolls << line.left(5);
        const QJsonArray logs = logsOf(statePath(folder(), stateName, unit));
        QStringList punched;
        for (const QJsonValue& v : logs) {
            const QJsonObject r = v.toObject();
            if (!r.value(QStringLiteral("read")).toBool())
                return QStringLiteral("unit %1: record %2 is not acknowledged")
                    .arg(unit)
                    .arg(r.value(QStringLiteral("seq")).toInt());
            punched << QStringLiteral("%1").arg(r.value(QStringLiteral("enroll")).toInt(), 5, 10,
                                                QLatin1Char('0'));
        }
        // Comparing whole lists checks count and order together.
        if (punched != enrolls)
            return QStringLiteral(
                       "unit %1: %2 records punched, %3 lines in veri.txt, or another order")
                .arg(unit)
                .arg(punched.size())
                .arg(enrolls.size());
        expected += punched.size();
    }
    // Each unit's lines already matched its records, so a difference here means lines whose
    // machine field matches no unit.
    if (expected != veri.size())
        return QStringLiteral("%1 lines for %2 records").arg(veri.size()).arg(expected);
    return {};
}
