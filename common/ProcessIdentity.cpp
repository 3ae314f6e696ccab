#include "ProcessIdentity.h"

#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace selvenor {

namespace {

// The start time of process `pid`, 0 when it does not run. /proc/PID/stat is "pid (name) state
// ..."; the name may hold blanks and parentheses, so fields are counted after the last ")".
qint64 startTicksOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.read(4096);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return 0;
    // After ")": state is field 3, so the start time (field 22) is the 20th word.
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    constexpr int kStartTimeWord = 22 - 3;
    return fields.size() > kStartTimeWord ? fields[kStartTimeWord].toLongLong() : 0;
}

} // namespace

ProcessIdentity ProcessIdentity::current() {
    const qint64 pid = ::getpid();
    return {pid, startTicksOf(pid), QSysInfo::machineHostName()};
}

bool ProcessIdentity::otherHost() const {
    return host != QSysInfo::machineHostName();
}

bool ProcessIdentity::alive() const {
    if (isEmpty())
        return false;
    if (otherHost())
        return true;
    if (const qint64 ticks = startTicksOf(pid))
        return ticks == startTicks;
    // /proc may hide other accounts' processes (the service's ProtectProc=invisible): then only
    // whether the number is in use can be told.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace selvenor
