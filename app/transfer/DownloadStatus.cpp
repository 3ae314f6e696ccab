/*
 * Records each download of a terminal-list entry in two SQLite tables and reads the records back
 * as DownloadRun and DownloadStatus values. DownloadStatus keeps one row per entry, with its last
 * attempt, last success and the key of its last run. DownloadHistory keeps one row per run.
 * DownloadStatusTable::started() must come first, and its returned key is what ended(),
 * succeeded(), failed() and held() need to close that same row. DownloadStatusRecord ties one
 * download to that sequence and opens a fresh table for each write. It turns any DatabaseError
 * into an operator warning instead of failing the download.
 */
#include "DownloadStatus.h"

#include "common/Errors.h"
#include "common/OperatorInterface.h"
#include "data/Sql.h"
#include "terminal/ResultCode.h"

#include <QSqlRecord>

namespace selvenor {

namespace {

using Outcome = DownloadRun::Outcome;

// Times are kept as ISO text in UTC, so the tables read the same in any time zone and across a
// change of summer time.
QVariant stored(const QDateTime& when) {
    // An invalid time is stored as SQL NULL, which readTime() turns back into an invalid
    // QDateTime.
    return when.isValid() ? QVariant(when.toUTC().toString(Qt::ISODate)) : QVariant();
}

QDateTime readTime(const QVariant& value) {
    // A NULL and an empty text both read as "no time". Without this check, fromString would still
    // yield an invalid value, but only by parsing failure.
    if (value.isNull() || value.toString().isEmpty())
        return QDateTime();
    // The stored UTC text is converted to local time only for display, so the stored form never
    // depends on the machine's zone.
    return QDateTime::fromString(value.toString(), Qt::ISODate).toLocalTime();
}

// The outcome as the tables keep it.
constexpr struct {
    // Never and Interrupted have no stored text: Never is the absence of a row, and Interrupted is
    // derived on reading from a stored "running".
    Outcome outcome;
    const char* stored;
} kStoredOutcomes[] = {{Outcome::Running, "running"},
                       {Outcome::Succeeded, "ok"},
                       {Outcome::Failed, "failed"},
                       {Outcome::Held, "held"}};

// Returns an empty string for Never and Interrupted, which have no entry in kStoredOutcomes.
QString storedOutcome(Outcome outcome) {
    for (const auto& o : kStoredOutcomes) {
        if (o.outcome == outcome)
            return QString::fromLatin1(o.stored);
    }
    return QString();
}

// A run whose end was never recorded is interrupted once the program that ran it is gone.
Outcome outcomeOf(const QString& stored, const ProcessIdentity& process) {
    // Any text not in kStoredOutcomes, NULL or empty included, reads as Never.
    for (const auto& o : kStoredOutcomes) {
        if (stored == QLatin1String(o.stored)) {
            // The check asks whether the recorded process still runs, so the same row can read
            // Running now and Interrupted after that process exits.
            if (o.outcome == Outcome::Running && !process.alive())
                return Outcome::Interrupted;
            return o.outcome;
        }
    }
    return Outcome::Never;
}

// The column order here is the index order runFrom() reads: 0 id, 1 name, 2 Started, 3 Ended, 4
// Outcome, 5 Records, 6 Error, 7 ErrorCode, 8–10 the process.
const char kRunColumns[] = "h.TerminalId, coalesce(t.Terminal, h.Terminal), h.Started, h.Ended, "
                           "h.Outcome, h.Records, h.Error, h.ErrorCode, h.Pid, h.ProcessStart, "
                           "h.Host";

// The terminal name prefers the current Terminal table's name through the join's coalesce, and
// falls back to the name stored with the run.
DownloadRun runFrom(const QSqlQuery& row) {
    DownloadRun r;
    r.terminalId = row.value(0).toLongLong();
    r.terminal = row.value(1).toString();
    r.started = readTime(row.value(2));
    r.ended = readTime(row.value(3));
    r.records = row.value(5).toInt();
    r.error = row.value(6).toString();
    r.errorCode = row.value(7).toInt();
    r.process = {row.value(8).toLongLong(), row.value(9).toLongLong(), row.value(10).toString()};
    // The outcome is decided last because outcomeOf() needs r.process, which is filled on the line
    // above.
    r.outcome = outcomeOf(row.value(4).toString(), r.process);
    return r;
}

// A row of a table of an older version, which kept only the last attempt and its error.
DownloadRun runOfOlderVersion(const QSqlQuery& row) {
    // Reads the columns of the select in of(): 2 LastAttempt, 4 Records, 5 LastError, 6
    // LastErrorCode. The old table kept one time, so it serves as both start and end.
    DownloadRun r;
    r.terminalId = row.value(0).toLongLong();
    r.terminal = row.value(1).toString();
    r.started = readTime(row.value(2));
    r.ended = r.started;
    r.records = row.value(4).toInt();
    r.error = row.value(5).toString();
    r.errorCode = row.value(6).toInt();
    // For example, a row with a LastAttempt and an empty LastError reads as Succeeded, and a row
    // with no LastAttempt reads as Never whatever its error says.
    r.outcome = !r.started.isValid() ? Outcome::Never
                : r.error.isEmpty()  ? Outcome::Succeeded
                                     : Outcome::Failed;
    return r;
}

} // namespace

// Every enumerator returns inside the switch; the empty string after it is only reached by a value
// outside the enumeration.
QString DownloadRun::outcomeText() const {
    switch (outcome) {
    case Outcome::Never:
        return QStringLiteral("hiç denenmedi");
    case Outcome::Running:
        return QStringLiteral("sürüyor");
    case Outcome::Interrupted:
        return QStringLiteral("yarıda kaldı");
    case Outcome::Succeeded:
        return QStringLiteral("tamam");
    case Outcome::Failed:
        return QStringLiteral("başarısız");
    case Outcome::Held:
        return QStringLiteral("pencerede açık");
    }
    return QString();
}

QString DownloadRun::detailText() const {
    // The pid and host line is built once and used by both unfinished cases below.
    const QString program = QStringLiteral("işlem %1, %2").arg(process.pid).arg(process.host);
    switch (outcome) {
    case Outcome::Running:
        // A run still marked running on another host cannot be checked from here, so it is
        // described as possibly still running rather than as running.
        return process.otherHost()
                   ? QStringLiteral("bitişi kaydedilmedi; başka bilgisayarda sürüyor olabilir "
                                    "(%1)")
                         .arg(program)
                   : QStringLiteral("%1 sürüyor").arg(program);
    case Outcome::Interrupted:
        return QStringLiteral("bitişi hiç kaydedilmedi: %1 sona ermiş (öldürüldü, durduruldu, "
                              "elektrik kesildi ya da disk/veritabanı yazılamadı); yazılanlar "
                              "sonraki aktarımda tamamlanır")
            .arg(program);
    case Outcome::Failed:
    case Outcome::Held:
        // For Held, `error` carries who holds the terminal, as held() stores it.
        return error.isEmpty() ? QStringLiteral("-") : error;
    case Outcome::Never:
    case Outcome::Succeeded:
        break;
    }
    return QStringLiteral("-");
}

// This constructor runs on every DownloadStatusRecord write, so the creation statements must stay
// idempotent, as the IF NOT EXISTS clauses make them.
DownloadStatusTable::DownloadStatusTable(const QSqlDatabase& data)
    : m_data(data) {
    execSql(m_data, QStringLiteral("CREATE TABLE IF NOT EXISTS DownloadStatus ("
                                   "TerminalId INTEGER PRIMARY KEY, Terminal TEXT, "
                                   "LastAttempt TEXT, LastSuccess TEXT, Records INTEGER, "
                                   "LastError TEXT, LastErrorCode INTEGER, LastErrorName TEXT, "
                                   "LastRun INTEGER)"));
    execSql(m_data, QStringLiteral("CREATE TABLE IF NOT EXISTS DownloadHistory ("
                                   "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                   "TerminalId INTEGER NOT NULL, Terminal TEXT, Started TEXT, "
                                   "Ended TEXT, Outcome TEXT, Records INTEGER, Error TEXT, "
                                   "ErrorCode INTEGER, Pid INTEGER, ProcessStart INTEGER, "
                                   "Host TEXT)"));
    // The index serves both the per-terminal trim in started() and history()'s newest-first read
    // by TerminalId and id.
    execSql(m_data, QStringLiteral("CREATE INDEX IF NOT EXISTS DownloadHistory_terminal ON "
                                   "DownloadHistory (TerminalId, id)"));
    // A DownloadStatus table created by an older version exists but lacks LastRun, which CREATE
    // TABLE IF NOT EXISTS does not add.
    addMissingColumns();
}

bool DownloadStatusTable::hasLastRun() const {
    QSqlQuery columns = execSql(m_data, QStringLiteral("pragma table_info(DownloadStatus)"));
    while (columns.next()) {
        if (columns.value(1).toString().compare(QLatin1String("LastRun"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void DownloadStatusTable::addMissingColumns() {
    // The column is added only when absent, so opening an up-to-date database runs no ALTER.
    if (hasLastRun())
        return;
    // A concurrent opener can add the column between the check and the ALTER, making this ALTER
    // fail; the re-check below tells that case from a real error.
    try {
        execSql(m_data, QStringLiteral("alter table DownloadStatus add column LastRun INTEGER"));
    } catch (const DatabaseError&) {
        if (!hasLastRun()) // not another thread's or program's addition of the same column
            throw;
    }
}

qint64 DownloadStatusTable::started(qint64 terminalId, const QString& terminal,
                                    const QDateTime& when) {
    // The process identity is stored with the run so a later reader can tell whether its end is
    // still to come or will never come.
    const ProcessIdentity me = ProcessIdentity::current();
    qint64 run = 0;
    // The insert, the upsert and both trims commit together, so the LastRun key in DownloadStatus
    // never names a history row that was not written.
    inTransaction(m_data, [&] {
        run = execSql(m_data,
                      QStringLiteral("insert into DownloadHistory (TerminalId, Terminal, Started, "
                                     "Outcome, Records, Pid, ProcessStart, Host) values "
                                     "(?, ?, ?, ?, 0, ?, ?, ?)"),
                      {terminalId, terminal, stored(when), storedOutcome(Outcome::Running), me.pid,
                       me.startTicks, me.host})
                  .lastInsertId()
                  .toLongLong();
        // The upsert leaves LastSuccess and the older-version columns as they were. Only the name,
        // the attempt time and the key of the newest run change.
        execSql(m_data,
                QStringLiteral("insert into DownloadStatus (TerminalId, Terminal, LastAttempt, "
                               "LastRun) values (?, ?, ?, ?) on conflict (TerminalId) do update "
                               "set Terminal = excluded.Terminal, LastAttempt = "
                               "excluded.LastAttempt, LastRun = excluded.LastRun"),
                {terminalId, terminal, stored(when), run});
        // The history keeps the last runs of each entry, and nothing of other entries gone from
        // the list (this one may be, and its download still ends).
        execSql(m_data,
                QStringLiteral("delete from DownloadHistory where TerminalId = ? and id <= "
                               "(select id from DownloadHistory where TerminalId = ? order by "
                               "id desc limit 1 offset ?)"),
                {terminalId, terminalId, kHistoryPerTerminal});
        // The delete above keeps the newest kHistoryPerTerminal runs of this entry. With 51 rows,
        // offset 50 selects the oldest id, and one row goes; with 50 or fewer, the subquery yields
        // NULL and nothing goes. This delete drops the history of entries no longer in Terminal,
        // sparing the current one.
        execSql(m_data,
                QStringLiteral("delete from DownloadHistory where TerminalId <> ? and TerminalId "
                               "not in (select id from Terminal)"),
                {terminalId});
    });
    // Returns the AUTOINCREMENT id of the new history row. When the transaction throws, the
    // exception propagates and nothing is returned.
    return run;
}

void DownloadStatusTable::ended(qint64 terminalId, qint64 run, Outcome outcome, int records,
                                const QString& error, int code) {
    inTransaction(m_data, [&] {
        // The end time is taken now rather than passed in. An empty error and a zero code are
        // stored as NULL.
        execSql(m_data,
                QStringLiteral("update DownloadHistory set Ended = ?, Outcome = ?, Records = ?, "
                               "Error = ?, ErrorCode = ? where id = ?"),
                {stored(QDateTime::currentDateTime()), storedOutcome(outcome), records,
                 error.isEmpty() ? QVariant() : QVariant(error),
                 code != 0 ? QVariant(code) : QVariant(), run});
        // LastSuccess is set only when this run is still the entry's LastRun. If a later start has
        // replaced LastAttempt, copying it would mark the newer, unfinished attempt as the
        // success.
        if (outcome == Outcome::Succeeded)
            execSql(m_data,
                    QStringLiteral("update DownloadStatus set LastSuccess = LastAttempt where "
                                   "TerminalId = ? and LastRun = ?"),
                    {terminalId, run});
    });
}

void DownloadStatusTable::succeeded(qint64 terminalId, qint64 run, int records) {
    // A success records no error and no code.
    ended(terminalId, run, Outcome::Succeeded, records, QString(), 0);
}

void DownloadStatusTable::failed(qint64 terminalId, qint64 run, int records, const QString& error,
                                 int code) {
    // Records are kept even for a failure, since a failed download may already have written some.
    ended(terminalId, run, Outcome::Failed, records, error, code);
}

void DownloadStatusTable::held(qint64 terminalId, qint64 run, const QString& holder) {
    // A held terminal wrote nothing, so the record count is 0. The holder text goes into the Error
    // column.
    ended(terminalId, run, Outcome::Held, 0, holder, 0);
}

// Reads the summary row and then takes the last run from the history, except for rows written
// before LastRun existed.
DownloadStatus DownloadStatusTable::of(qint64 terminalId) const {
    QSqlQuery row = execSql(
        m_data,
        QStringLiteral("select s.TerminalId, coalesce(t.Terminal, s.Terminal), s.LastAttempt, "
                       "s.LastSuccess, s.Records, s.LastError, s.LastErrorCode, s.LastRun from "
                       "DownloadStatus s left join Terminal t on t.id = s.TerminalId where "
                       "s.TerminalId = ?"),
        {terminalId});
    DownloadStatus status;
    status.last.terminalId = terminalId;
    // With no summary row, the result keeps only the id and the default outcome Never.
    if (!row.next())
        return status;
    status.lastSuccess = readTime(row.value(3));
    // A NULL LastRun marks a row that no start of this version has touched, so the old summary
    // columns are the only record of its last run.
    if (row.value(7).isNull()) {
        status.last = runOfOlderVersion(row);
        return status;
    }
    // The last run is the newest history row, so it matches LastRun unless another start came in
    // between. If the history is empty, last keeps outcome Never.
    const QList<DownloadRun> last = history(terminalId, 1);
    if (!last.isEmpty())
        status.last = last.first();
    return status;
}

QList<DownloadStatus> DownloadStatusTable::all() const {
    // The ids are read in full first, then each is looked up through of(), which runs one or two
    // further queries per entry.
    QSqlQuery ids = execSql(m_data, QStringLiteral("select TerminalId from DownloadStatus"));
    QList<qint64> terminals;
    while (ids.next())
        terminals << ids.value(0).toLongLong();
    QList<DownloadStatus> out;
    for (const qint64 id : terminals)
        out << of(id);
    return out;
}

QList<DownloadRun> DownloadStatusTable::history(qint64 terminalId, int count) const {
    // The limit is bound as a parameter; ordering by id descending gives the newest run first.
    QSqlQuery rows = execSql(m_data,
                             QStringLiteral("select %1 from DownloadHistory h left join Terminal "
                                            "t on t.id = h.TerminalId where h.TerminalId = ? "
                                            "order by h.id desc limit ?")
                                 .arg(QLatin1String(kRunColumns)),
                             {terminalId, count});
    QList<DownloadRun> out;
    while (rows.next())
        out << runFrom(rows);
    return out;
}

DownloadStatusRecord::DownloadStatusRecord(const std::optional<ListEntry>& entry,
                                           OperatorInterface& ui)
    : m_entry(entry)
    , m_ui(ui) {
    // The start is written at construction. If it cannot be written, m_run stays 0 and the later
    // ended() or held() updates no row.
    write([this](DownloadStatusTable& table) {
        // Dereferencing m_entry is sound here because write() returns early when there is no
        // entry.
        m_run = table.started(m_entry->id, m_entry->name, QDateTime::currentDateTime());
    });
}

void DownloadStatusRecord::ended(const QString& error, int records, int resultCode) {
    write([&](DownloadStatusTable& table) {
        // An empty error means success, and resultCode is then ignored.
        if (error.isEmpty())
            table.succeeded(m_entry->id, m_run, records);
        else
            table.failed(m_entry->id, m_run, records, error, resultCode);
    });
}

void DownloadStatusRecord::held(const QString& holder) {
    write([&](DownloadStatusTable& table) { table.held(m_entry->id, m_run, holder); });
}

template <typename F> void DownloadStatusRecord::write(F&& statement) {
    // Without a list entry, no database is known, so neither the start nor the end is recorded.
    if (!m_entry)
        return;
    try {
        // The table is built inside the try block so that a DatabaseError raised while creating
        // the tables is also reported as a warning.
        DownloadStatusTable table(m_entry->data);
        statement(table);
    } catch (const DatabaseError& e) {
        m_ui.messageBox(QStringLiteral("Aktarım durumu kaydedilemedi: %1").arg(e.text()),
                        QStringLiteral("UYARI"), OperatorInterface::Icon::Warning,
                        int(OperatorInterface::Button::Ok));
    }
}

} // namespace selvenor
