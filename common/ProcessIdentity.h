#pragma once

#include <QString>

namespace selvenor {

// A running process as another process can recognise it later: its number, when it started
// (the kernel's start time, so a number used again by a newer process is not mistaken for it)
// and the computer it runs on.
struct ProcessIdentity {
    qint64 pid = 0;
    qint64 startTicks = 0; // field 22 of /proc/PID/stat
    QString host;

    // The calling process.
    static ProcessIdentity current();
    // Whether the process still runs. A process of another computer cannot be looked at: the
    // answer is then `true` (assumed alive) and otherHost() tells why. Where /proc hides the
    // process (another account's, under a hardened service), a process of that number counts.
    bool alive() const;
    bool otherHost() const;
    bool isEmpty() const { return pid == 0; }
};

} // namespace selvenor
