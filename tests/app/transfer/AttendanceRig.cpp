/*
 * Helpers for tests that drive the attendance downloads end to end. AttendanceRig combines a
 * temporary data folder, a simulator started from JSON state and a TFP_CLOCK connected to it, and
 * builds the AttendanceContext that LogDownload runs with. The file helpers read and write the
 * data folder. The free functions build the expected attendance lines and check how several
 * writers' lines interleave in one file. ScopedEnvironment sets an environment variable and
 * restores it afterwards.
 */
#include "AttendanceRig.h"

#include "common/TextFunctions.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

using namespace selvenor;

// Uses EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
// return void.
AttendanceRig::AttendanceRig(const QJsonObject& state, int machineNumber)
    : sim(std::make_unique<SimulatorFixture>(state))
    , machine(machineNumber) {
    EXPECT_TRUE(sim->isRunning()) << sim->error().toStdString();
    // Gives the control 1500 ms per wait.
    clock.setTimeoutMs(1500);
    QString host = sim->host();
    clock.ConfigureNetwork(host, sim->port(), 0);
    EXPECT_TRUE(clock.OpenConnection(machine));
}

void AttendanceRig::restartWithoutFaults() {
    // The link is closed before the old simulator is replaced, because assigning to sim destroys
    // it.
    clock.CloseConnection();
    QJsonObject state = sim->state();
    // The saved state keeps the logs and their read flags, so the new terminal continues where the
    // faulty one stopped.
    state.remove(QStringLiteral("faults"));
    sim = std::make_unique<SimulatorFixture>(state);
    ASSERT_TRUE(sim->isRunning()) << sim->error().toStdString();
    QString host = sim->host();
    clock.ConfigureNetwork(host, sim->port(), 0);
    ASSERT_TRUE(clock.OpenConnection(machine));
}

AttendanceContext AttendanceRig::context() {
    AttendanceContext c{clock, machine, DataFolder(folder), ui, view};
    // The lambda reads the rig's today each time it is called, so a test can move the date after
    // building the context.
    c.today = [this] { return today; };
    c.lockWaitMs = lockWaitMs;
    return c;
}

DownloadOutcome AttendanceRig::transfer(bool secondFile) {
    // A NewRecords download with no copy question.
    return LogDownload(context(), LogDownload::NewRecords).run(secondFile, {});
}

DownloadOutcome AttendanceRig::fullLog(LogDownload::Kind kind, std::function<bool()> copyWanted) {
    return LogDownload(context(), kind).run(false, copyWanted);
}

QByteArray AttendanceRig::bytes(const QString& name) const {
    QFile f(file(name));
    // A missing file reads as empty bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void AttendanceRig::write(const QString& name, const QByteArray& content) const {
    QFile f(file(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
    f.write(content);
}

QStringList AttendanceRig::lines(const QString& name) const {
    // Every line must end in CRLF. Splitting "a\r\nb\r\n" gives {"a", "b", ""}, and the empty last
    // piece is dropped. Empty text gives {""}, which becomes {}.
    QString text = QString::fromLatin1(bytes(name));
    EXPECT_TRUE(text.isEmpty() || text.endsWith(QLatin1String("\r\n"))) << name.toStdString();
    QStringList result = text.split(QStringLiteral("\r\n"));
    result.removeLast();
    return result;
}

bool AttendanceRig::exists(const QString& name) const {
    return QFileInfo::exists(file(name));
}

int AttendanceRig::readFlagCount() const {
    int n = 0;
    for (const QJsonValue& r : sim->state()[QStringLiteral("logs")].toArray())
        n += r[QStringLiteral("read")].toBool() ? 1 : 0;
    return n;
}

int AttendanceRig::logCount() const {
    return int(sim->state()[QStringLiteral("logs")].toArray().size());
}

QString expectedLine(int enroll, int day, int month, int year, int hour, int minute, int machine,
                     int mode) {
    // Gives five space-separated fields: enroll, date, time with seconds always ":00", machine and
    // mode. Machine is field 3, which linesOfMachine and expectWholeBatchRuns read.
    return ZeroPad(enroll, 5) + ' ' + ZeroPad(day, 2) + '/' + ZeroPad(month, 2) + '/' +
           ZeroPad(year, 4) + ' ' + ZeroPad(hour, 2) + ':' + ZeroPad(minute, 2) + ":00 " +
           ZeroPad(machine, 2) + ' ' + ZeroPad(mode, 2);
}

QJsonArray recordsUpTo(int count) {
    QJsonArray logs;
    // Record i has day 1 + i % 28, hour i % 24 and minute i % 60. For i = 30 that is day 3, 06:30.
    // expectedTransferLines repeats the same arithmetic with mode 1.
    for (int i = 1; i <= count; ++i)
        logs.append(SimulatorFixture::record(i, 1, 2012, 3, 1 + i % 28, i % 24, i % 60));
    return logs;
}

QStringList expectedTransferLines(int from, int to, int machine) {
    QStringList lines;
    for (int i = from; i <= to; ++i)
        lines << expectedLine(i, 1 + i % 28, 3, 2012, i % 24, i % 60, machine, 1);
    return lines;
}

QStringList linesOfMachine(const QStringList& lines, int machine) {
    QStringList out;
    for (const QString& line : lines) {
        const QStringList pieces = line.split(' ');
        // Lines with fewer than four fields are skipped.
        if (pieces.size() >= 4 && pieces[3].toInt() == machine)
            out << line;
    }
    return out;
}

int expectWholeBatchRuns(const QStringList& lines, int batch, int machine) {
    // The machine numbers of the lines, one run of equal numbers after the other, each with its
    // length.
    QList<std::pair<int, int>> runs;
    for (const QString& line : lines) {
        // Splits the lines into runs by machine number: 1,1,2,1 gives runs (1,2), (2,1), (1,1).
        const int of = line.section(' ', 3, 3).toInt();
        if (runs.isEmpty() || runs.last().first != of)
            runs.append({of, 0});
        ++runs.last().second;
    }
    QMap<int, int> seen;
    int runsOfMachine = 0;
    for (const auto& [of, length] : runs) {
        seen[of] += length;
        // A run may be short only if it completes the machine's lines. With batch 3 and 7 lines,
        // runs of 3, 3 and 1 pass, while runs of 2 and 5 fail at the first.
        const bool last = seen[of] == linesOfMachine(lines, of).size();
        EXPECT_TRUE(last || length % batch == 0) << "machine " << of << ", " << length;
        runsOfMachine += of == machine ? 1 : 0;
    }
    return runsOfMachine;
}

QStringList importCompleteLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return {};
    const QByteArray all = f.readAll();
    // Cuts after the last CRLF. If the file has no CRLF, end is 0 and nothing is taken.
    const qsizetype cut = all.lastIndexOf("\r\n");
    const qsizetype end = cut < 0 ? 0 : cut + 2;
    QStringList taken = QString::fromLatin1(all.first(end)).split("\r\n");
    taken.removeLast();
    // The file is emptied and the remainder written back through the same handle, so the file is
    // changed in place rather than replaced.
    f.resize(0);
    f.seek(0);
    f.write(all.mid(end));
    return taken;
}

// Keeps the old value and whether the variable was set at all, since set-to-empty and unset
// differ.
ScopedEnvironment::ScopedEnvironment(const char* name, const QByteArray& value)
    : m_name(name)
    , m_old(qgetenv(name))
    , m_had(qEnvironmentVariableIsSet(name)) {
    qputenv(name, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    // Restores the old value, or unsets the variable if it was not set before.
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}
