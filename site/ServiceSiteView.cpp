#include "ServiceSiteView.h"

namespace selvenor::site {

ServiceSiteView::ServiceSiteView(const DataFolder& folder, const SiteModel& model)
    : m_model(model)
    , m_folder(folder) {}

QList<web::TerminalRow> ServiceSiteView::terminals() const {
    QList<web::TerminalRow> rows;
    for (const TerminalState& t : m_model.terminals()) {
        web::TerminalRow row;
        row.entry = t.entry;
        row.name = t.name;
        row.machine = t.machine;
        row.address = t.address;
        row.pushes = t.pushes;
        row.online = t.online;
        row.stateKnown = t.since.isValid();
        row.since = t.since;
        row.lastPunch = t.lastPunch;
        row.punchesToday = t.punchesDay == QDate::currentDate() ? t.punchesToday : 0;
        row.lastSuccess = t.lastSuccess;
        row.lastError = t.lastError;
        row.held = t.held;
        rows.append(row);
    }
    std::sort(rows.begin(), rows.end(),
              [](const web::TerminalRow& a, const web::TerminalRow& b) { return a.name < b.name; });
    return rows;
}

QList<web::WaitingRow> ServiceSiteView::waiting() const {
    QList<web::WaitingRow> rows;
    for (const WaitingUnit& w : m_model.waiting())
        rows.append({w.serial, w.machine, w.address, w.firstAttempt, w.lastAttempt, w.attempts});
    return rows;
}

web::FolderRow ServiceSiteView::folder() const {
    web::FolderRow row = m_folder.folder();
    row.lastWriteError = m_model.folder().writeError;
    row.lastWriteErrorSince = m_model.folder().writeErrorSince;
    return row;
}

web::PunchPage ServiceSiteView::punchesSince(const QString& point, int limit) const {
    return m_folder.punchesSince(point, limit);
}

web::ServiceCounters ServiceSiteView::counters() const {
    return m_folder.counters();
}

void ServiceSiteView::accept(const QString& serial, const QString& name, web::ActionDone done) {
    m_folder.accept(serial, name, std::move(done));
}

void ServiceSiteView::collectNow(qint64 entry, web::ActionDone done) {
    m_folder.collectNow(entry, std::move(done));
}

void ServiceSiteView::readClock(qint64 entry, web::ActionDone done) {
    m_folder.readClock(entry, std::move(done));
}

} // namespace selvenor::site
