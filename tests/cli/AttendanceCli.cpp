/*
 * Starts simulated terminals and registers them with the CLI, reads and overwrites files in the
 * test's data folder by name, counts the records a simulator holds as read, and builds fault
 * descriptions for simulators. terminal() starts its simulator through startSimulator() and
 * registers it with add-terminal, so the data folder must already be initialised.
 * freshDataFolder() drops every simulator and runs init again, so references returned earlier must
 * not be used after it.
 */
#include "AttendanceCli.h"

#include <QDate>
#include <QDir>
#include <QFile>

SimulatorFixture& AttendanceCli::terminal(const QString& name, int records, int machine,
                                          const QJsonObject& faults) {
    QJsonObject state =
        SimulatorFixture::state({{"logs", recordsUpTo(records)}, {"machine", machine}});
    if (!faults.isEmpty())
        state["faults"] = faults;
    SimulatorFixture& sim = startSimulator(state);
    addTcpTerminal(name, sim, machine);
    return sim;
}

QByteArray AttendanceCli::bytes(const QString& name) const {
    // A file that cannot be opened, such as one never written, reads as an empty array, so tests
    // compare it with empty instead of failing here.
    QFile f(temp.file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList AttendanceCli::lines(const QString& name) const {
    // Latin-1 keeps each byte as one character. Splitting "a\r\nb\r\n" gives a, b and an empty
    // piece, which is dropped; "a\r\nb" keeps b; an empty file yields no lines at all.
    QStringList l = QString::fromLatin1(bytes(name)).split("\r\n");
    if (l.last().isEmpty())
        l.removeLast();
    return l;
}

void AttendanceCli::overwrite(const QString& name, const QByteArray& content) const {
    QFile f(temp.file(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

int AttendanceCli::readFlags(const SimulatorFixture& sim) {
    int n = 0;
    for (const QJsonValue& r : sim.state()["logs"].toArray())
        n += r["read"].toBool() ? 1 : 0;
    return n;
}

QJsonObject AttendanceCli::refusingAcknowledgement(int nth) {
    return {{"fail",
             QJsonArray{QJsonObject{{"op", "AcknowledgeLogRecords"}, {"code", 5}, {"when", nth}}}}};
}

void AttendanceCli::freshDataFolder() {
    // The simulators go first, so every reference that terminal() returned before this call
    // dangles afterwards.
    simulators.clear();
    QDir(temp.path()).removeRecursively();
    QDir().mkpath(temp.path());
    ASSERT_EQ(run({"init"}).status, 0);
}

void AttendanceCli::downloadKilledAt(const QByteArray& point, const QStringList& names) {
    // The batch size stays set for the rest of the test; only the crash point is removed, so the
    // next run goes to its end.
    environment.insert("SELVENOR_ATTENDANCE_BATCH", "100");
    environment.insert("SELVENOR_TEST_CRASH_AT", QString::fromLatin1(point));
    const Result killed = run(QStringList{"download"} + names);
    environment.remove("SELVENOR_TEST_CRASH_AT");
    EXPECT_NE(killed.status, 0);
    EXPECT_FALSE(killed.out.contains("kayıt yazıldı")) << killed.out.toStdString();
}

QStringList AttendanceCli::importVeri() {
    return importCompleteLines(temp.file("veri.txt"));
}

QString AttendanceCli::terminalLines(const QString& out) {
    QStringList lines = out.split('\n');
    lines.removeIf([](const QString& line) { return line.startsWith("Özet: "); });
    return lines.join('\n');
}

QString AttendanceCli::backupName() {
    return QStringLiteral("yedek_Q720/%1.txt").arg(QDate::currentDate().toString("MMyyyy"));
}

QStringList AttendanceCli::ofMachine(const QStringList& lines, int machine) {
    return linesOfMachine(lines, machine);
}
