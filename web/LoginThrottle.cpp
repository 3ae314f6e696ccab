/*
 * Counts failed logins per address in a hash keyed by one string per address, and locks an address
 * out once its run of failures reaches the limit. failed() and succeeded() change an entry, while
 * lockedFor() only reads it, so a lock that ran out stays stored until the next failure resets it.
 * Time comes from the given clock, or the wall clock when none was given.
 */
#include "LoginThrottle.h"

#include <QDateTime>

namespace selvenor::web {

namespace {

// One key for an address however it came (an IPv4 peer may come as ::ffff:a.b.c.d).
QString keyOf(const QHostAddress& address) {
    // toIPv4Address sets isV4 for a plain IPv4 address and for an IPv4-mapped IPv6 one, so both
    // give the same dotted key.
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

} // namespace

LoginThrottle::LoginThrottle(Options options, Clock clock)
    : m_options(options)
    , m_clock(std::move(clock)) {}

qint64 LoginThrottle::now() const {
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

int LoginThrottle::lockedFor(const QHostAddress& address) const {
    const auto it = m_entries.constFind(keyOf(address));
    if (it == m_entries.cend() || it->lockedUntil <= now())
        return 0;
    // Rounds up to whole seconds: 1500 ms left gives (1500 + 999) / 1000 = 2.
    return int((it->lockedUntil - now() + 999) / 1000);
}

void LoginThrottle::failed(const QHostAddress& address) {
    const QString key = keyOf(address);
    // Only a new key can grow the hash, so room is made before it is inserted; a known address
    // never evicts another.
    if (!m_entries.contains(key))
        makeRoom();
    Entry& entry = m_entries[key];
    if (entry.lockedUntil != 0 && entry.lockedUntil <= now())
        entry = Entry(); // a lock-out that ran out starts the count again
    entry.lastSeen = now();
    // With limit 5 the fifth failure in a row sets the lock; a failure recorded while the lock
    // still holds renews it from now.
    if (++entry.failures >= m_options.limit)
        entry.lockedUntil = now() + qint64(m_options.lockSeconds) * 1000;
}

void LoginThrottle::succeeded(const QHostAddress& address) {
    m_entries.remove(keyOf(address));
}

void LoginThrottle::makeRoom() {
    if (m_entries.size() < m_options.capacity)
        return;
    // Linear scan for the entry with the smallest lastSeen, run only when the hash is full.
    auto oldest = m_entries.begin();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->lastSeen < oldest->lastSeen)
            oldest = it;
    m_entries.erase(oldest);
}

} // namespace selvenor::web
