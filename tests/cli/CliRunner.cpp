/*
 * Runs the CLI binary as a child process on the per-test temporary folder, always passing
 * --data-dir before the arguments, with stdin fed from a string and then closed, and collects the
 * exit status with decoded stdout and stderr. SetUp puts a terminal timeout into the shared
 * environment and runs init, so each test starts on an initialised folder. The fixture owns the
 * simulators, so tests can hold references to them. peakResidentKb spawns the binary directly to
 * read the kernel's resource usage for that one child, and query() opens Data.mdb with the SQLite
 * driver under a fixed connection name.
 */
#include "CliRunner.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <vector>

extern char** environ;

void CliRunner::SetUp() {
    environment.insert("SELVENOR_TERMINAL_TIMEOUT_MS", "1500");
    const Result init = run({"init"});
    ASSERT_EQ(init.status, 0) << init.err.toStdString();
}

CliRunner::Result CliRunner::run(const QStringList& arguments, const QString& input) {
    QProcess process;
    start(process, arguments, input);
    return finish(process);
}

void CliRunner::start(QProcess& process, const QStringList& arguments, const QString& input) {
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(SELVENOR_CLI), QStringList{"--data-dir", temp.path()} + arguments);
    // Closing the write channel gives the child end of input after the text, so a read such as
    // add-terminal's password prompt ends instead of waiting.
    process.write(input.toUtf8());
    process.closeWriteChannel();
}

CliRunner::Result CliRunner::finish(QProcess& process) {
    // On a timeout only the expectation fails; the exit code and whatever output was read are
    // still returned.
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

qint64 CliRunner::peakResidentKb(const QStringList& arguments, int status) {
    // argv points into these arrays' data, so words must outlive the posix_spawn call.
    QList<QByteArray> words{QByteArrayLiteral(SELVENOR_CLI), "--data-dir", temp.path().toUtf8()};
    for (const QString& a : arguments)
        words << a.toUtf8();
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    pid_t pid = 0;
    // The child gets this process's own environ, not the `environment` member, so variables
    // inserted there do not reach it.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int ended = 0;
    rusage usage{};
    // wait4 reports usage for this one child only; a death by signal or any other exit status
    // returns -1, as does a failed spawn.
    if (wait4(pid, &ended, 0, &usage) != pid || !WIFEXITED(ended) || WEXITSTATUS(ended) != status)
        return -1;
    return usage.ru_maxrss;
}

void CliRunner::addTcpTerminal(const QString& name, const SimulatorFixture& sim, int machine,
                               int password) {
    const Result r = run({"add-terminal", name, "--number", QString::number(machine), "--tcp",
                          QStringLiteral("%1:%2").arg(sim.host()).arg(sim.port()), "--password"},
                         QString::number(password) + '\n');
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
}

SimulatorFixture& CliRunner::startSimulator(const QJsonObject& state,
                                            SimulatorFixture::Options options) {
    // Each fixture sits behind its own pointer, so the reference returned stays valid when the
    // vector grows.
    simulators.push_back(std::make_unique<SimulatorFixture>(state, options));
    EXPECT_TRUE(simulators.back()->isRunning()) << simulators.back()->error().toStdString();
    return *simulators.back();
}

QStringList CliRunner::query(const QString& statement) {
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "cli-runner");
        db.setDatabaseName(temp.file("Data.mdb"));
        EXPECT_TRUE(db.open());
        QSqlQuery q(statement, db);
        while (q.next()) {
            QStringList columns;
            for (int i = 0; i < q.record().count(); ++i)
                columns << q.value(i).toString();
            rows << columns.join('|');
        }
    }
    QSqlDatabase::removeDatabase("cli-runner");
    return rows;
}
