/*
 * Turns failed SQL calls into the program's exceptions, and runs statements and transactions
 * through them. execSql prepares, binds and runs a statement and sends any failure to
 * throwDatabaseError. For SQLite, throwDatabaseError maps the primary result code to a Turkish
 * text through textOf, and raises DatabaseBusyError instead of DatabaseError when the database is
 * busy or locked. beginTransaction and commitTransaction report their failures the same way.
 * waitWhenBusy sets the busy wait that a connection gets when it is opened.
 */
#include "Sql.h"

#include "DataFolder.h"
#include "FolderFiles.h"

#include "common/Errors.h"

#include <QFileInfo>
#include <QSqlError>

#include <cerrno>

namespace selvenor {

namespace {

// SQLite's primary result codes that the person on call can act on.
enum SqliteCode {
    Permission = 3,
    Busy = 5,
    Locked = 6,
    ReadOnly = 8,
    IoError = 10,
    Corrupt = 11,
    Full = 13,
    CannotOpen = 14,
    NotADatabase = 26
};

// What the database said, in Turkish where it is one of the codes above.
QString textOf(const QSqlDatabase& db, const QSqlError& error) {
    bool numeric = false;
    // Extended SQLite codes carry the primary code in the low byte: SQLITE_IOERR_READ, 266, gives
    // 266 & 0xff = 10, which is IoError. A code that is not a number, or any other driver, keeps
    // the driver's own text.
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    if (!numeric || db.driverName() != QLatin1String("QSQLITE"))
        return error.text();
    QString hint;
    // A failure to work out the hint is swallowed and leaves the hint empty, so the database's own
    // error is still the one reported.
    try { // the group to join, where the folder is shared by one
        hint = FolderFiles(DataFolder(QFileInfo(db.databaseName()).absolutePath()))
                   .permissionHint(EACCES);
    } catch (const Error&) {
    }
    switch (code) {
    case ReadOnly:
    case Permission:
    case CannotOpen:
        return QStringLiteral("bu kullanıcı veritabanına yazamıyor ya da onu açamıyor "
                              "(salt okunur, izin yok).%1")
            .arg(hint);
    case Busy:
    case Locked:
        return QStringLiteral("başka bir program yazıyor; beklendi, yine de bitmedi");
    case Full:
        return QStringLiteral("disk dolu: No space left on device");
    case IoError:
        return QStringLiteral("diske okunamadı ya da yazılamadı (giriş/çıkış hatası)");
    case Corrupt:
    case NotADatabase:
        return QStringLiteral("dosya bozuk ya da bir veritabanı değil");
    default:
        return error.text();
    }
}

} // namespace

[[noreturn]] void throwDatabaseError(const QSqlDatabase& db, const QString& detail) {
    // The file name identifies the store; a connection that has no file name yet is named by its
    // connection name instead.
    const QString where = db.databaseName().isEmpty() ? db.connectionName() : db.databaseName();
    throw DatabaseError(QStringLiteral("%1: %2").arg(where, detail.trimmed()));
}

[[noreturn]] void throwDatabaseError(const QSqlDatabase& db, const QSqlError& error) {
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    // Busy and locked get their own exception type, so a caller can tell a wait that ran out from
    // any other failure.
    if (numeric && db.driverName() == QLatin1String("QSQLITE") && (code == Busy || code == Locked))
        throw DatabaseBusyError(QStringLiteral("%1: %2").arg(db.databaseName(), textOf(db, error)));
    throwDatabaseError(db, textOf(db, error));
}

QSqlQuery execSql(const QSqlDatabase& db, const QString& statement, const QVariantList& values) {
    if (!db.isOpen())
        throwDatabaseError(db, QStringLiteral("veritabanı açık değil"));
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        throwDatabaseError(db, query.lastError());
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        throwDatabaseError(db, query.lastError());
    return query;
}

void waitWhenBusy(QSqlDatabase& db) {
    // Connect options take effect at the next open, so this must be called before the connection
    // is opened.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kSqliteBusyTimeoutMs));
}

void beginTransaction(QSqlDatabase& db) {
    if (db.driverName() == QLatin1String("QSQLITE")) {
        execSql(db, QStringLiteral("BEGIN IMMEDIATE"));
        return;
    }
    if (!db.transaction())
        throwDatabaseError(db, db.lastError());
}

void commitTransaction(QSqlDatabase& db) {
    if (!db.commit()) {
        // The error is taken before the rollback, because the rollback would otherwise replace
        // lastError with its own result.
        const QSqlError error = db.lastError();
        db.rollback();
        throwDatabaseError(db, error);
    }
}

} // namespace selvenor
