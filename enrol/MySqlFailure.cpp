/*
 * Turns a failed MySQL connection or query into a sentence that names the Settings.ini entry to
 * check. mySqlFailureDetail first reports an empty Server or Database setting. Otherwise it maps a
 * known server error number to its setting through knownCause, and falls back to the driver's
 * text. Each form ends with the error number when the driver gives a numeric one.
 */
#include "MySqlFailure.h"

#include <QSqlError>

namespace selvenor {

namespace {

// MySQL's and MariaDB's error numbers.
enum : int {
    kDatabaseAccessDenied = 1044,
    kAccessDenied = 1045,
    kNoDatabaseSelected = 1046,
    kUnknownDatabase = 1049,
    kNoSuchTable = 1146,
    kLocalSocket = 2002,
    kServerUnreachable = 2003,
    kUnknownHost = 2005,
    kServerGone = 2006,
    kConnectionLost = 2013,
};

// Formats one setting as it reads in the file: section Login, key Server and value ' db1 ' give
// "[Login] Server 'db1'", the value trimmed.
QString setting(const char* section, const char* key, const QString& value) {
    return QStringLiteral("[%1] %2 '%3'")
        .arg(QLatin1String(section), QLatin1String(key), value.trimmed());
}

QString knownCause(const MySqlSettings& s, int port, int code) {
    const QString server = setting("Login", "Server", s.server);
    const QString database = setting("Login", "Database", s.database);
    // Error numbers not listed give an empty text, which makes the caller use the driver's own
    // message.
    switch (code) {
    case kAccessDenied:
        return QStringLiteral("sunucu %1 ve [MySql] Password ayarını kabul etmedi")
            .arg(setting("MySql", "User", s.user));
    case kDatabaseAccessDenied:
        return QStringLiteral("%1 kullanıcısının %2 veritabanına izni yok")
            .arg(setting("MySql", "User", s.user), database);
    case kNoDatabaseSelected:
    case kUnknownDatabase:
        return QStringLiteral("sunucuda %1 adında bir veritabanı yok").arg(database);
    case kNoSuchTable:
        return QStringLiteral("%1 veritabanında personel tablosu yok").arg(database);
    case kUnknownHost:
        return QStringLiteral("%1 adında bir sunucu bulunamadı").arg(server);
    case kLocalSocket:
    case kServerUnreachable:
    case kServerGone:
    case kConnectionLost:
        return QStringLiteral("%1, [MySql] Port %2: sunucu cevap vermiyor").arg(server).arg(port);
    default:
        return QString();
    }
}

} // namespace

QString mySqlFailureDetail(const MySqlSettings& settings, int port, const QSqlError& error) {
    // A native code that is not a number leaves numeric false, so there is no suffix and no lookup
    // in knownCause.
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    const QString suffix = numeric ? QStringLiteral(" (MySQL hata %1)").arg(code) : QString();
    // Without a server the driver tries this computer's socket: an empty setting is the cause.
    if (settings.server.trimmed().isEmpty() && code != kAccessDenied)
        return QStringLiteral("Settings.ini: [Login] Server boş; personel veritabanının sunucusu "
                              "yazılmalı") +
               suffix;
    // An empty database name is reported whatever the error number, access denied included.
    if (settings.database.trimmed().isEmpty())
        return QStringLiteral("Settings.ini: [Login] Database boş; personel veritabanının adı "
                              "yazılmalı") +
               suffix;
    const QString cause = numeric ? knownCause(settings, port, code) : QString();
    // An unmapped code keeps the driver's text, trimmed, with the error number after it when there
    // is one.
    if (cause.isEmpty())
        return error.text().trimmed() + suffix;
    return QStringLiteral("Settings.ini: ") + cause + suffix;
}

} // namespace selvenor
