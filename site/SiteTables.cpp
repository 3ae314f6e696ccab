/*
 * Keeps the site service's three tables in the SQLite database behind `m_data`. The constructor
 * creates them on first use and adds the late LastErrorCode column, listed() joins them onto the
 * Terminal list, and the writers replace whole rows in inTransaction calls. Times are stored as
 * ISO 8601 text by stamp and read back by fromStamp, so every timestamp column goes through the
 * same pair.
 */
#include "SiteTables.h"

#include "data/Sql.h"

#include <QSqlQuery>

namespace selvenor::site {

namespace {

// An invalid time is stored as empty text, which fromStamp parses back as an invalid QDateTime, so
// an unset time survives the round trip unchanged.
QString stamp(const QDateTime& t) {
    return t.isValid() ? t.toString(Qt::ISODate) : QString();
}

QDateTime fromStamp(const QVariant& v) {
    return QDateTime::fromString(v.toString(), Qt::ISODate);
}

} // namespace

SiteTables::SiteTables(const QSqlDatabase& data)
    : m_data(data) {
    // IF NOT EXISTS makes every construction repeatable. Serial as primary key plus the UNIQUE
    // TerminalId make a binding one-to-one in both directions.
    execSql(m_data, QStringLiteral("CREATE TABLE IF NOT EXISTS PushUnit (Serial TEXT PRIMARY KEY, "
                                   "TerminalId INTEGER NOT NULL UNIQUE, BoundAt TEXT)"));
    execSql(m_data, QStringLiteral("CREATE TABLE IF NOT EXISTS SiteTerminal (TerminalId INTEGER "
                                   "PRIMARY KEY, Pushes INTEGER, Online INTEGER, Since TEXT, "
                                   "Address TEXT, LastPunch TEXT, PunchesToday INTEGER, "
                                   "PunchesDay TEXT, LastSuccess TEXT, LastError TEXT, "
                                   "Held INTEGER, LastErrorCode INTEGER)"));
    // A table made before the error's code was kept beside its text.
    if (!execSql(m_data, QStringLiteral("SELECT 1 FROM pragma_table_info('SiteTerminal') WHERE "
                                        "name = 'LastErrorCode'"))
             .next())
        execSql(m_data,
                QStringLiteral("ALTER TABLE SiteTerminal ADD COLUMN LastErrorCode INTEGER"));
    // One row per refused serial, which saveWaiting updates in place and bind or removeWaiting
    // deletes.
    execSql(m_data, QStringLiteral("CREATE TABLE IF NOT EXISTS PushRefusal (Serial TEXT PRIMARY "
                                   "KEY, Machine INTEGER, Address TEXT, FirstAttempt TEXT, "
                                   "LastAttempt TEXT, Attempts INTEGER)"));
}

QList<ListedTerminal> SiteTables::listed() const {
    // The LEFT JOINs keep every Terminal row, even one with no bound unit or saved state. Those
    // columns then read as null, which toString, toInt and toBool turn into empty, 0 and false.
    QSqlQuery q = execSql(
        m_data, QStringLiteral("SELECT t.id, t.Terminal, t.TerminalNo, t.Ip, t.Sifre, p.Serial, "
                               "s.Online, s.Since, s.LastPunch, s.PunchesToday, s.PunchesDay, "
                               "s.LastSuccess, s.LastError, s.Held, s.Pushes, s.LastErrorCode "
                               "FROM Terminal t "
                               "LEFT JOIN PushUnit p ON p.TerminalId = t.id "
                               "LEFT JOIN SiteTerminal s ON s.TerminalId = t.id ORDER BY t.id"));
    QList<ListedTerminal> list;
    while (q.next()) {
        ListedTerminal t;
        t.state.entry = q.value(0).toLongLong();
        t.state.name = q.value(1).toString();
        t.state.machine = q.value(2).toInt();
        t.state.address = q.value(3).toString();
        t.password = q.value(4).toString();
        t.boundSerial = q.value(5).toString();
        // A bound serial marks the entry as pushing even while its saved Pushes column is still 0
        // or null.
        t.state.pushes = !t.boundSerial.isEmpty() || q.value(14).toBool();
        t.state.since = fromStamp(q.value(7));
        t.state.lastPunch = fromStamp(q.value(8));
        t.state.punchesToday = q.value(9).toInt();
        // PunchesDay holds a date only, so it is parsed as a QDate, not through fromStamp.
        t.state.punchesDay = QDate::fromString(q.value(10).toString(), Qt::ISODate);
        t.state.lastSuccess = fromStamp(q.value(11));
        t.state.lastError = q.value(12).toString();
        t.state.held = q.value(13).toBool();
        t.state.lastErrorCode = q.value(15).toInt();
        list.append(t);
    }
    return list;
}

// Deleting by either key first keeps both constraints. Binding serial S to entry 7 removes S's old
// binding and whatever unit held entry 7, inserts the new pair, and drops S from the refusal list.
// The three statements run inside one inTransaction call.
void SiteTables::bind(const QString& serial, qint64 entry) {
    inTransaction(m_data, [&] {
        execSql(m_data, QStringLiteral("DELETE FROM PushUnit WHERE Serial = ? OR TerminalId = ?"),
                {serial, entry});
        execSql(
            m_data,
            QStringLiteral("INSERT INTO PushUnit (Serial, TerminalId, BoundAt) VALUES (?, ?, ?)"),
            {serial, entry, stamp(QDateTime::currentDateTime())});
        execSql(m_data, QStringLiteral("DELETE FROM PushRefusal WHERE Serial = ?"), {serial});
    });
}

// An empty list returns before any transaction is opened. INSERT OR REPLACE rewrites the whole row
// per TerminalId, so every column comes from the given state and none is kept from the old row.
void SiteTables::save(const QList<TerminalState>& terminals) {
    if (terminals.isEmpty())
        return;
    inTransaction(m_data, [&] {
        for (const TerminalState& t : terminals)
            execSql(
                m_data,
                QStringLiteral("INSERT OR REPLACE INTO SiteTerminal (TerminalId, Pushes, Online, "
                               "Since, Address, LastPunch, PunchesToday, PunchesDay, "
                               "LastSuccess, LastError, Held, LastErrorCode) VALUES (?, ?, ?, "
                               "?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {t.entry, t.pushes ? 1 : 0, t.online ? 1 : 0, stamp(t.since), t.address,
                 stamp(t.lastPunch), t.punchesToday, t.punchesDay.toString(Qt::ISODate),
                 stamp(t.lastSuccess), t.lastError, t.held ? 1 : 0, t.lastErrorCode});
    });
}

// The COALESCE subquery reads the existing row's FirstAttempt before the replace, so a unit
// already on the list keeps its first attempt and only a new serial takes w.firstAttempt. Machine,
// Address, LastAttempt and Attempts are overwritten.
void SiteTables::saveWaiting(const QList<WaitingUnit>& units) {
    if (units.isEmpty())
        return;
    inTransaction(m_data, [&] {
        for (const WaitingUnit& w : units)
            execSql(m_data,
                    QStringLiteral("INSERT OR REPLACE INTO PushRefusal (Serial, Machine, Address, "
                                   "FirstAttempt, LastAttempt, Attempts) VALUES (?, ?, ?, "
                                   "COALESCE((SELECT FirstAttempt FROM PushRefusal WHERE Serial "
                                   "= ?), ?), ?, ?)"),
                    {w.serial, w.machine, w.address, w.serial, stamp(w.firstAttempt),
                     stamp(w.lastAttempt), w.attempts});
    });
}

// Ordered by the LastAttempt text, which follows time order as long as every stamp has the same
// ISO 8601 form.
QList<WaitingUnit> SiteTables::waiting() const {
    QSqlQuery q = execSql(m_data, QStringLiteral("SELECT Serial, Machine, Address, FirstAttempt, "
                                                 "LastAttempt, Attempts FROM PushRefusal "
                                                 "ORDER BY LastAttempt"));
    QList<WaitingUnit> units;
    while (q.next())
        units.append({q.value(0).toString(), q.value(1).toInt(), q.value(2).toString(),
                      fromStamp(q.value(3)), fromStamp(q.value(4)), q.value(5).toInt()});
    return units;
}

void SiteTables::removeWaiting(const QString& serial) {
    execSql(m_data, QStringLiteral("DELETE FROM PushRefusal WHERE Serial = ?"), {serial});
}

} // namespace selvenor::site
