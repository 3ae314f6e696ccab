/*
 * Runs the simulator program as a child process and gathers its standard error into one growing
 * text, which start, runToEnd, stop and kill all feed through output(). start reads that text for
 * the reported port and, when --serial is passed, for the serial line path. Both values stay
 * readable through the accessors until the next start. The destructor calls stop, so a child still
 * running when the object goes is terminated and its last output is read.
 */
#include "SimulatorProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

SimulatorProcess::~SimulatorProcess() {
    stop();
}

QString SimulatorProcess::programPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("selvenor-sim"));
}

bool SimulatorProcess::writeState(const QString& path, const QJsonObject& state) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(state).toJson()) > 0;
}

QString SimulatorProcess::output() {
    // Standard error is drained into m_output on each call, so repeated calls return everything so
    // far rather than only the newest bytes.
    m_output += QString::fromUtf8(m_process.readAllStandardError());
    return m_output;
}

QString SimulatorProcess::settledOutput(int quietMs) {
    // The loop keeps waiting while new output arrives within quietMs of the last. With 100 ms,
    // output that comes every 50 ms keeps it going until a pause of 100 ms.
    while (m_process.waitForReadyRead(quietMs)) {
    }
    return output();
}

bool SimulatorProcess::start(const QString& statePath, const QStringList& extraArguments,
                             int timeoutMs) {
    // A new run of the same object: what the last run printed must not pass for this one's.
    m_output.clear();
    m_port = 0;
    m_serialPath.clear();
    m_process.start(programPath(),
                    QStringList{"--state", statePath, "--listen", "127.0.0.1:0"} + extraArguments);
    if (!m_process.waitForStarted(5000))
        return false;
    const QRegularExpression listening(QStringLiteral("listening on [^\\n]*:(\\d+)\\n"));
    const QRegularExpression serial(QStringLiteral("serial line on (\\S+)\\n"));
    // The serial path is waited for only when the caller passed --serial. Otherwise the first port
    // match is enough and m_serialPath stays empty.
    const bool wantsSerial = extraArguments.contains(QStringLiteral("--serial"));
    const QDeadlineTimer deadline(timeoutMs);
    // The loop also ends when the program exits, so a refused start returns false at once instead
    // of after timeoutMs.
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        // The whole gathered text is matched again on each step, so a line split across two reads
        // still matches.
        m_process.waitForReadyRead(100);
        const QString text = output();
        const auto port = listening.match(text);
        const auto path = serial.match(text);
        if (port.hasMatch() && (!wantsSerial || path.hasMatch())) {
            m_port = quint16(port.captured(1).toUInt());
            m_serialPath = path.captured(1);
            return true;
        }
    }
    return false;
}

int SimulatorProcess::runToEnd(const QStringList& arguments, int timeoutMs) {
    m_process.start(programPath(), arguments);
    // On timeout the child is stopped before -1 is returned, so it does not outlive the call.
    if (!m_process.waitForFinished(timeoutMs)) {
        stop();
        return -1;
    }
    output();
    return m_process.exitCode();
}

void SimulatorProcess::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // SIGKILL follows only when the program has not ended within 5 seconds of SIGTERM.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    output();
}

void SimulatorProcess::kill() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
    output();
}
