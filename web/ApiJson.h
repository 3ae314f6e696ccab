#pragma once

#include "SiteView.h"

#include <QJsonObject>

namespace selvenor::web {

// The JSON of the web interface (docs/web.md): what the page and any other client read. Times
// are ISO 8601 in the site's local time with its offset ("2024-03-05T08:01:00+03:00"); null
// when there is none.
namespace api {

QJsonObject terminals(const QList<TerminalRow>& rows);
QJsonObject waiting(const QList<WaitingRow>& rows);
QJsonObject punches(const PunchPage& page);
QJsonObject folder(const FolderRow& row);
QJsonObject error(const QString& text);
QJsonObject action(const ActionResult& result);

// What the web interface itself counts, for the state and the metrics.
struct WebCounters {
    quint64 requests = 0;
    quint64 refusedConnections = 0;
    int connections = 0;
    quint64 failedLogins = 0;
};

// The service's state: when it started, the data folder, the counts of the lists.
QJsonObject state(const ServiceCounters& counters, const FolderRow& folder,
                  const QList<TerminalRow>& terminals, int waitingCount);

// Everything in the Prometheus text format.
QByteArray metrics(const ServiceCounters& counters, const QList<TerminalRow>& terminals,
                   int waitingCount, const FolderRow& folder, const WebCounters& web);

} // namespace api

} // namespace selvenor::web
