#pragma once

#include <QHash>
#include <QHostAddress>

#include <functional>

namespace selvenor::web {

// Failed logins per address: after `limit` failures in a row an address is locked out for
// `lockSeconds`, and no password from it is even checked until then. A success clears the count.
// Holds at most `capacity` addresses (the oldest entry goes), so a flood of addresses costs
// bounded memory.
class LoginThrottle {
public:
    struct Options {
        int limit = 5;
        int lockSeconds = 300;
        int capacity = 4096;
    };
    using Clock = std::function<qint64()>; // milliseconds since the epoch

    explicit LoginThrottle(Options options, Clock clock = {});

    // Seconds the address stays locked out; 0 when it may try.
    int lockedFor(const QHostAddress& address) const;
    void failed(const QHostAddress& address);
    void succeeded(const QHostAddress& address);

private:
    struct Entry {
        int failures = 0;
        qint64 lockedUntil = 0;
        qint64 lastSeen = 0;
    };
    qint64 now() const;
    void makeRoom();

    Options m_options;
    Clock m_clock;
    QHash<QString, Entry> m_entries;
};

} // namespace selvenor::web
