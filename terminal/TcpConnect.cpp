/*
 * Opens a TCP connection without blocking the caller's wait loop. connectTcp resolves the address
 * and builds the socket address, then starts a non-blocking connect. When the connect is still
 * under way, awaitConnected polls for the socket to become writable, in slices between which the
 * waiting hook runs, and then reads the socket's pending error. `failure` is narrowed step by
 * step, so an early return reports the stage that stopped it.
 */
#include "TcpConnect.h"

#include "WaitingHook.h"

#include <QHostAddress>
#include <QHostInfo>

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace selvenor {

namespace {

// A literal address is used as it is; otherwise the first result of a blocking name lookup. With
// no result the address is null, which socketAddressOf turns into size 0.
QHostAddress resolve(const QString& address) {
    const QHostAddress literal(address);
    if (!literal.isNull())
        return literal;
    const QList<QHostAddress> found = QHostInfo::fromName(address).addresses();
    return found.isEmpty() ? QHostAddress() : found.first();
}

// The socket address of `host`; its size, 0 for an address of neither family.
socklen_t socketAddressOf(const QHostAddress& host, quint16 port, sockaddr_storage& storage) {
    // Zeroed first, so fields set nowhere here, such as the IPv6 flow info and scope id, are 0.
    std::memset(&storage, 0, sizeof storage);
    if (host.protocol() == QAbstractSocket::IPv4Protocol) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        // toIPv4Address gives host byte order; htonl puts it in the network order the socket
        // address needs.
        v4.sin_addr.s_addr = htonl(host.toIPv4Address());
        return sizeof v4;
    }
    if (host.protocol() == QAbstractSocket::IPv6Protocol) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = host.toIPv6Address();
        std::memcpy(&v6.sin6_addr, &bytes, sizeof bytes);
        return sizeof v6;
    }
    return 0;
}

// Maps the system error of a failed connect to a LinkFailure. For example, ECONNREFUSED gives
// Refused, and the ETIMEDOUT that awaitConnected returns at its deadline gives NoAnswer.
LinkFailure failureOf(int error) {
    switch (error) {
    case ECONNREFUSED:
        return LinkFailure::Refused;
    case ETIMEDOUT:
        return LinkFailure::NoAnswer;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
    case ENETDOWN:
        return LinkFailure::Unreachable;
    default:
        return LinkFailure::Other;
    }
}

// Waits for a connection under way to succeed or fail, in slices that let the hook run; the
// system's error number of a failure, 0 when connected.
int awaitConnected(int fd, QDeadlineTimer deadline, WaitingHook& hook) {
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        const QDeadlineTimer slice = hook.sliceOf(deadline);
        // Writable means the connect has ended, either way; SO_ERROR tells which (0 means
        // connected). A poll that returns 0 or -1 falls through to the hook and the deadline
        // check.
        if (::poll(&p, 1, int(qMax<qint64>(0, slice.remainingTime()))) > 0) {
            int error = 0;
            socklen_t size = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                return errno;
            return error;
        }
        hook.maybeRun();
        if (deadline.hasExpired())
            return ETIMEDOUT;
    }
}

} // namespace

int connectTcp(const QString& address, quint16 port, QDeadlineTimer deadline, WaitingHook& hook,
               LinkFailure& failure) {
    sockaddr_storage storage;
    const socklen_t size = socketAddressOf(resolve(address), port, storage);
    // UnknownHost stays set if the early return below is taken; it covers a lookup with no result
    // and an address of neither family.
    failure = LinkFailure::UnknownHost;
    if (size == 0)
        return -1;
    failure = LinkFailure::Other;
    // Non-blocking, so connect returns EINPROGRESS instead of blocking the hook out.
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int started = ::connect(fd, reinterpret_cast<const sockaddr*>(&storage), size);
    // connect can succeed at once (error 0). EINPROGRESS waits for the outcome. Any other errno is
    // the failure itself.
    const int error = started == 0           ? 0
                      : errno == EINPROGRESS ? awaitConnected(fd, deadline, hook)
                                             : errno;
    failure = failureOf(error);
    if (error == 0) {
        failure = LinkFailure::None;
        return fd;
    }
    ::close(fd);
    return -1;
}

} // namespace selvenor
