/*
 * Turns the site view's rows and counters into the web API's JSON objects and the Prometheus text
 * of the metrics. Each list function wraps its array under a single key named after the list.
 * state and metrics derive the online and offline counts from the terminal rows in the same way.
 * Missing times and empty texts become JSON null through the two helpers, so a client never has to
 * tell "" from none.
 */
#include "ApiJson.h"

#include "MetricsWriter.h"

#include "common/Version.h"

#include <QJsonArray>

namespace selvenor::web::api {

namespace {

// An invalid QDateTime means no time was recorded and becomes null. A valid one is pinned to its
// own UTC offset so the ISO text carries that offset, e.g. "2024-03-05T08:01:00+03:00".
QJsonValue timeOf(const QDateTime& time) {
    if (!time.isValid())
        return QJsonValue::Null;
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

// Empty text stands for none in the rows, so the client sees null, never "".
QJsonValue textOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

} // namespace

QJsonObject terminals(const QList<TerminalRow>& rows) {
    QJsonArray list;
    for (const TerminalRow& r : rows)
        list.append(QJsonObject{
            {"entry", r.entry},
            {"name", r.name},
            {"machine", r.machine},
            {"address", r.address},
            {"mode", r.pushes ? "push" : "poll"},
            {"online", r.stateKnown ? QJsonValue(r.online) : QJsonValue(QJsonValue::Null)},
            {"since", timeOf(r.since)},
            {"lastPunch", timeOf(r.lastPunch)},
            {"punchesToday", r.punchesToday},
            {"lastSuccess", timeOf(r.lastSuccess)},
            {"lastError", textOrNull(r.lastError)},
            {"lastErrorCode", textOrNull(r.lastErrorCode)},
            {"held", r.held},
        });
    return {{"terminals", list}};
}

QJsonObject waiting(const QList<WaitingRow>& rows) {
    QJsonArray list;
    for (const WaitingRow& r : rows)
        list.append(QJsonObject{
            {"serial", r.serial},
            {"machine", r.machine},
            {"address", r.address},
            {"firstAttempt", timeOf(r.firstAttempt)},
            {"lastAttempt", timeOf(r.lastAttempt)},
            {"attempts", r.attempts},
        });
    return {{"waiting", list}};
}

QJsonObject punches(const PunchPage& page) {
    QJsonArray list;
    for (const PunchRow& p : page.punches)
        list.append(QJsonObject{
            {"line", p.line},
            {"terminal", textOrNull(p.terminal)},
            {"machine", p.machine},
            {"enrollNumber", p.enrollNumber},
            {"time", p.time.isValid() ? QJsonValue(p.time.toString(Qt::ISODate))
                                      : QJsonValue(QJsonValue::Null)},
        });
    // The continuation fields sit at the top level beside the list, not inside each punch.
    return {{"punches", list}, {"next", page.next}, {"restarted", page.restarted}};
}

QJsonObject folder(const FolderRow& row) {
    return {
        {"path", row.path},
        {"journalSound", row.journalSound},
        {"journalProblem", textOrNull(row.journalProblem)},
        {"freeBytes", row.freeBytes < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(row.freeBytes)},
        {"totalBytes",
         row.totalBytes < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(row.totalBytes)},
        {"lastWriteError", textOrNull(row.lastWriteError)},
        {"lastWriteErrorSince", timeOf(row.lastWriteErrorSince)},
    };
}

QJsonObject error(const QString& text) {
    return {{"ok", false}, {"error", text}};
}

QJsonObject action(const ActionResult& result) {
    return {{"ok", result.ok}, {"text", result.text}};
}

QJsonObject state(const ServiceCounters& counters, const FolderRow& folderRow,
                  const QList<TerminalRow>& terminalRows, int waitingCount) {
    // A bool adds as 0 or 1. A row whose state is unknown counts in neither total. For example,
    // three rows (one unknown, one online, one failed) give terminals 3, online 1 and offline 1.
    int online = 0, offline = 0;
    for (const TerminalRow& r : terminalRows) {
        online += r.stateKnown && r.online;
        offline += r.stateKnown && !r.online;
    }
    return {
        {"version", ProgramVersion()},
        {"now", timeOf(QDateTime::currentDateTime())},
        {"startedAt", timeOf(counters.startedAt)},
        {"terminals", int(terminalRows.size())},
        {"online", online},
        {"offline", offline},
        {"waiting", waitingCount},
        {"punchesWritten", double(counters.punchesWritten)},
        {"folder", folder(folderRow)},
    };
}

// Writes the families in a fixed order through MetricsWriter. The per-terminal counters come from
// ServiceCounters and are labelled by terminal name and machine number. The per-terminal gauges
// come from the rows and also carry the push or poll mode.
QByteArray metrics(const ServiceCounters& c, const QList<TerminalRow>& terminalRows,
                   int waitingCount, const FolderRow& f, const WebCounters& web) {
    MetricsWriter w;
    w.counter("selvenor_punches_written_total", "Punches written to the attendance files",
              double(c.punchesWritten));
    for (const TerminalCounters& t : c.terminals)
        w.counter("selvenor_terminal_punches_written_total", "Punches written, per terminal",
                  double(t.punchesWritten),
                  {{"terminal", t.terminal}, {"machine", QString::number(t.machine)}});
    w.counter("selvenor_batches_total", "Batches written (each synced, then acknowledged)",
              double(c.batches));
    w.counter("selvenor_syncs_total", "Syncs of the attendance files", double(c.syncs));
    // The histogram takes the bucket bounds, the per-bucket counts, the total seconds and the
    // number of syncs as its count.
    w.histogram("selvenor_sync_duration_seconds", "How long the syncs took", c.syncBounds,
                c.syncBuckets, c.syncSeconds, c.syncs);
    w.counter("selvenor_collections_failed_total", "Collections that failed",
              double(c.collectionsFailed));
    for (const TerminalCounters& t : c.terminals)
        w.counter("selvenor_terminal_collections_failed_total",
                  "Collections that failed, per terminal", double(t.collectionsFailed),
                  {{"terminal", t.terminal}, {"machine", QString::number(t.machine)}});
    // The same counting as in state: rows of unknown state are neither online nor offline.
    int online = 0, offline = 0;
    for (const TerminalRow& r : terminalRows) {
        online += r.stateKnown && r.online;
        offline += r.stateKnown && !r.online;
    }
    w.gauge("selvenor_terminals_online", "Terminals online", online);
    w.gauge("selvenor_terminals_offline", "Terminals offline", offline);
    for (const TerminalRow& r : terminalRows) {
        const MetricsWriter::Labels labels = {{"terminal", r.name},
                                              {"machine", QString::number(r.machine)},
                                              {"mode", r.pushes ? "push" : "poll"}};
        w.gauge("selvenor_terminal_online", "1 when the terminal is online, 0 when not",
                r.stateKnown && r.online ? 1 : 0, labels);
        w.gauge("selvenor_terminal_punches_today", "Punches received today", r.punchesToday,
                labels);
        // The timestamp gauges are emitted only for valid times, so a terminal without a punch has
        // no series rather than a 0 timestamp.
        if (r.lastPunch.isValid())
            w.gauge("selvenor_terminal_last_punch_timestamp_seconds",
                    "When the newest punch was received (Unix time)",
                    double(r.lastPunch.toSecsSinceEpoch()), labels);
        if (r.lastSuccess.isValid())
            w.gauge("selvenor_terminal_last_success_timestamp_seconds",
                    "When the last collection succeeded (Unix time)",
                    double(r.lastSuccess.toSecsSinceEpoch()), labels);
        w.gauge("selvenor_terminal_held", "1 while the window holds the terminal", r.held ? 1 : 0,
                labels);
    }
    w.gauge("selvenor_waiting_units", "Units waiting to be accepted", waitingCount);
    w.gauge("selvenor_journal_sound", "1 when the downloads' journal is sound",
            f.journalSound ? 1 : 0);
    // Omitted while the free space is unknown (negative) rather than reported as 0.
    if (f.freeBytes >= 0)
        w.gauge("selvenor_data_folder_free_bytes", "Free space in the data folder",
                double(f.freeBytes));
    // Any non-empty last write error text counts as a current failure.
    w.gauge("selvenor_write_error", "1 while the last write failed",
            f.lastWriteError.isEmpty() ? 0 : 1);
    w.counter("selvenor_web_requests_total", "Requests the web interface answered",
              double(web.requests));
    w.counter("selvenor_web_refused_connections_total",
              "Connections and requests refused by the web interface's limits",
              double(web.refusedConnections));
    w.gauge("selvenor_web_connections", "Open connections to the web interface", web.connections);
    w.counter("selvenor_web_failed_logins_total", "Failed logins", double(web.failedLogins));
    return w.text();
}

} // namespace selvenor::web::api
