#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace selvenor::web {

// The logged-in sessions: a random id (the cookie) and a random token that every action must
// carry in a header, which a page of another site cannot read. Sessions end after `idleMinutes`
// without a request and after `maxHours` in all; at most `capacity` are kept (the one used
// longest ago goes).
class WebSessions {
public:
    struct Options {
        int idleMinutes = 30;
        int maxHours = 12;
        int capacity = 256;
    };
    struct Session {
        QByteArray id;
        QByteArray token;
        QString user;
        qint64 created = 0;
        qint64 lastUsed = 0;
    };
    using Clock = std::function<qint64()>; // milliseconds since the epoch

    explicit WebSessions(Options options, Clock clock = {});

    Session open(const QString& user);
    // The live session of `id`, its use noted; nothing for an unknown or ended one.
    std::optional<Session> use(const QByteArray& id);
    void close(const QByteArray& id);
    // Whether `token` is the session's, compared in constant time.
    static bool tokenMatches(const Session& session, const QByteArray& token);

private:
    qint64 now() const;
    static QByteArray randomText();

    Options m_options;
    Clock m_clock;
    QHash<QByteArray, Session> m_sessions;
};

} // namespace selvenor::web
