/*
 * Brings Unix signals into the Qt event loop through a socket pair. The handler writes the signal
 * number as one byte into one end; a QSocketNotifier on the other end reads it and calls onSignal
 * on the loop's thread. The pair is one file-wide array shared by every caught signal.
 */
#include "SignalEvents.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace selvenor {

namespace {

int g_signalSocket[2] = {-1, -1};

void onSignalHandler(int signal) {
    const char byte = char(signal);
    // Only write is called here, since it may run inside a signal handler; a failed write loses
    // the signal.
    [[maybe_unused]] const ssize_t n = ::write(g_signalSocket[1], &byte, 1);
}

} // namespace

bool deliverSignals(QObject* owner, std::initializer_list<int> caught,
                    std::function<void(int signal)> onSignal) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalSocket) != 0)
        return false;
    auto* notifier = new QSocketNotifier(g_signalSocket[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner,
                     [onSignal = std::move(onSignal)] {
                         char byte = 0;
                         if (::read(g_signalSocket[0], &byte, 1) == 1)
                             onSignal(int(byte));
                     });
    struct sigaction action {};
    action.sa_handler = onSignalHandler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : caught)
        ::sigaction(signal, &action, nullptr);
    return true;
}

} // namespace selvenor
