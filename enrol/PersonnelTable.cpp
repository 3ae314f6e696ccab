/*
 * Reads the personel table over the data module's MySQL connection. openedConnection opens the
 * connection on first use with short timeouts, and select prepares and runs a statement with bound
 * values. Every failure becomes a DatabaseError whose text comes from mySqlFailureDetail.
 */
#include "PersonnelTable.h"

#include "EnrolContext.h"
#include "MySqlFailure.h"

#include "common/Errors.h"
#include "common/TextFunctions.h"
#include "data/TfrmDM.h"

#include <QSqlError>
#include <QSqlQuery>

namespace selvenor {

namespace {

// An unreachable server must not hold the window for the driver's default minutes.
const char* const kConnectOptions = "MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_READ_TIMEOUT=30";

} // namespace

QSqlQuery PersonnelTable::select(const QString& statement, const QVariantList& values) {
    QSqlDatabase db = openedConnection();
    QSqlQuery query(db);
    // Forward-only, since callers only step through the rows with next().
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        throw DatabaseError(failureText(query.lastError()));
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw DatabaseError(failureText(query.lastError()));
    return query;
}

QString PersonnelTable::failureText(const QSqlError& error) const {
    // The port comes from the data module's connection, so the message names the port that was
    // actually tried.
    return failureText(mySqlFailureDetail(m_ctx.mySql, m_ctx.dm.MyConnection1().port(), error));
}

PersonnelTable::PersonnelTable(EnrolContext& ctx)
    : m_ctx(ctx) {}

QString PersonnelTable::failureText(const QString& detail) {
    return QStringLiteral("Personel veritabanı okunamadı (MySQL): %1").arg(detail.trimmed());
}

void PersonnelTable::setUp() {
    m_ctx.dm.MySqlConnectionSetup(m_ctx.ui, m_ctx.mySql);
}

void PersonnelTable::close() {
    m_ctx.dm.MyConnection1().close();
}

QSqlDatabase PersonnelTable::openedConnection() {
    QSqlDatabase db = m_ctx.dm.MyConnection1();
    if (!db.isValid())
        throw DatabaseError(failureText(QStringLiteral("MySQL sürücüsü yok")));
    if (db.isOpen())
        return db;
    // Options are set only before opening; a connection that is already open is returned
    // untouched.
    db.setConnectOptions(QString::fromLatin1(kConnectOptions));
    if (!db.open())
        throw DatabaseError(failureText(db.lastError()));
    return db;
}

QList<qint32> PersonnelTable::leftEnrollNumbers() {
    QSqlQuery q = select(QStringLiteral("SELECT kartno, durum FROM personel ORDER BY kartno"));
    QList<qint32> numbers;
    while (q.next()) {
        const QString kartno = q.value(0).toString();
        // A kartno that is not an integer is skipped rather than failing the whole list.
        if (q.value(1).toString() == QLatin1String("Pasif") && IsNumeric(kartno))
            numbers << StrToInt(kartno);
    }
    return numbers;
}

QHash<QString, QString> PersonnelTable::namesOf(const QStringList& cardNumbers) {
    QHash<QString, QString> names;
    for (const QString& kartno : cardNumbers) {
        // A card number already found is not queried again; one that had no row is queried again
        // each time it repeats in the list.
        if (names.contains(kartno))
            continue;
        QSqlQuery q = select(
            QStringLiteral("SELECT ad, soyad FROM personel WHERE kartno = ? LIMIT 1"), {kartno});
        if (q.next())
            names.insert(kartno, q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString());
    }
    return names;
}

} // namespace selvenor
