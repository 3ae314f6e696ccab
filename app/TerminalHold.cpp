/*
 * Records, one row per process, which terminal entry a connected window holds. take writes the row
 * and creates the table when needed. release deletes it, and the destructor calls release.
 * holderOf returns the first row for an entry whose process is still alive.
 */
#include "TerminalHold.h"

#include "common/DateFormats.h"
#include "common/Errors.h"
#include "data/Sql.h"

namespace selvenor {

namespace {

void createTable(const QSqlDatabase& data) {
    execSql(data, QStringLiteral("CREATE TABLE IF NOT EXISTS TerminalHold (Host TEXT NOT NULL, "
                                 "Pid INTEGER NOT NULL, ProcessStart INTEGER, "
                                 "TerminalId INTEGER NOT NULL, Since TEXT, "
                                 "PRIMARY KEY (Host, Pid))"));
}

} // namespace

QString TerminalHold::Holder::text() const {
    return QStringLiteral("pencerede açık (işlem %1, %2; %3 bağlandı)")
        .arg(process.pid)
        .arg(process.host, DateTimeText(since));
}

TerminalHold::TerminalHold(const QSqlDatabase& data)
    : m_data(data) {}

TerminalHold::~TerminalHold() {
    release();
}

void TerminalHold::take(qint64 terminalId) {
    const ProcessIdentity me = ProcessIdentity::current();
    try {
        createTable(m_data);
        // Because (Host, Pid) is the key, a second take replaces the first terminal, so a process
        // holds at most one. Since is stored as UTC ISO text, and holderOf turns it into local
        // time.
        execSql(m_data,
                QStringLiteral("insert or replace into TerminalHold (Host, Pid, ProcessStart, "
                               "TerminalId, Since) values (?, ?, ?, ?, ?)"),
                {me.host, me.pid, me.startTicks, terminalId,
                 QDateTime::currentDateTimeUtc().toString(Qt::ISODate)});
        // Set only after the row is written, so a failed write leaves release nothing to delete.
        m_holds = true;
    } catch (const DatabaseError&) {
        // The schedule then finds the terminal busy and waits for it, as without the row.
    }
}

void TerminalHold::release() {
    if (!m_holds)
        return;
    // Cleared before the delete, so a delete that fails is not tried again by the destructor.
    m_holds = false;
    const ProcessIdentity me = ProcessIdentity::current();
    try {
        execSql(m_data, QStringLiteral("delete from TerminalHold where Host = ? and Pid = ?"),
                {me.host, me.pid});
    } catch (const DatabaseError&) {
        // A row left behind holds nothing once this process is gone.
    }
}

std::optional<TerminalHold::Holder> TerminalHold::holderOf(const QSqlDatabase& data,
                                                           qint64 terminalId) {
    createTable(data);
    QSqlQuery rows = execSql(data,
                             QStringLiteral("select Pid, ProcessStart, Host, Since from "
                                            "TerminalHold where TerminalId = ?"),
                             {terminalId});
    while (rows.next()) {
        Holder h{{rows.value(0).toLongLong(), rows.value(1).toLongLong(), rows.value(2).toString()},
                 QDateTime::fromString(rows.value(3).toString(), Qt::ISODate).toLocalTime()};
        // Rows of processes that are gone are skipped but left in the table.
        if (h.process.alive())
            return h;
    }
    return std::nullopt;
}

} // namespace selvenor
