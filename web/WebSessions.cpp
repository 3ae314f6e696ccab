/*
 * Sessions live in a hash keyed by their random id. open adds one and, when the table is full,
 * first drops the least recently used. use looks one up, erases it if it has ended and otherwise
 * stamps its last use. The injected clock, when given, replaces the wall clock, so tests can move
 * time.
 */
#include "WebSessions.h"

#include <QDateTime>

#include <sodium.h>

namespace selvenor::web {

WebSessions::WebSessions(Options options, Clock clock)
    : m_options(options)
    , m_clock(std::move(clock)) {
    // Random ids and constant-time comparison need libsodium ready, so a failed start stops the
    // process instead of handing out sessions.
    if (sodium_init() < 0)
        qFatal("libsodium could not be initialised");
}

qint64 WebSessions::now() const {
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

QByteArray WebSessions::randomText() {
    // 32 random bytes give 43 characters of unpadded base64url, usable in a cookie or header as
    // they are.
    QByteArray bytes(32, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

WebSessions::Session WebSessions::open(const QString& user) {
    // A linear scan for the smallest lastUsed keeps at most `capacity` sessions: with 256, the
    // 257th login removes the session idle longest.
    if (m_sessions.size() >= m_options.capacity) {
        auto oldest = m_sessions.begin();
        for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it)
            if (it->lastUsed < oldest->lastUsed)
                oldest = it;
        m_sessions.erase(oldest);
    }
    Session session{randomText(), randomText(), user, now(), now()};
    m_sessions.insert(session.id, session);
    return session;
}

std::optional<WebSessions::Session> WebSessions::use(const QByteArray& id) {
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return std::nullopt;
    const qint64 t = now();
    // Example: with idleMinutes 30, a gap of 1,800,001 ms ends the session; with maxHours 12,
    // 43,200,000 ms after creation ends it however recently it was used. Ended sessions are erased
    // only here, when next looked up.
    if (t - it->lastUsed > qint64(m_options.idleMinutes) * 60'000 ||
        t - it->created > qint64(m_options.maxHours) * 3'600'000) {
        m_sessions.erase(it);
        return std::nullopt;
    }
    it->lastUsed = t;
    return *it;
}

void WebSessions::close(const QByteArray& id) {
    m_sessions.remove(id);
}

bool WebSessions::tokenMatches(const Session& session, const QByteArray& token) {
    // The length test comes first because sodium_memcmp compares a given byte count; a token of
    // another length fails without a comparison.
    return token.size() == session.token.size() &&
           sodium_memcmp(token.constData(), session.token.constData(), size_t(token.size())) == 0;
}

} // namespace selvenor::web
