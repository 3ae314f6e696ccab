/*
 * Adapts the site service's state to the web page's SiteView. Terminals, waiting units, folder
 * health and service counters are read from the SiteModel. Punch pages, folder counters, on-demand
 * collection and clock reads go to a FolderSiteView over the same data folder. The constructor
 * routes each page-started collection's result back into the service, so the model moves exactly
 * as after a scheduled poll. Actions answer through the ActionDone callback, never by return
 * value, so each path must call it exactly once.
 */
#include "ServiceSiteView.h"

#include "common/Errors.h"
#include "terminal/ResultCode.h"

namespace selvenor::site {

ServiceSiteView::ServiceSiteView(const DataFolder& folder, SiteService& service)
    : m_service(service)
    , m_model(service.model())
    , m_folder(folder) {
    // Without this handler a collection started from the page would never reach the model: the
    // terminal's online state, last error and today's count would not follow it.
    m_folder.setCollectedHandler([this](const SiteTerminalResult& r) { m_service.collected(r); });
}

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
        // A terminal whose since was never set (no online change or poll seen yet) is shown as
        // unknown rather than as offline.
        row.stateKnown = t.since.isValid();
        row.since = t.since;
        row.lastPunch = t.lastPunch;
        // punchesToday counts the day in punchesDay and is only reset by the next record. After
        // midnight with nothing new it still holds yesterday's total, so it is shown as 0.
        row.punchesToday = t.punchesDay == QDate::currentDate() ? t.punchesToday : 0;
        row.lastSuccess = t.lastSuccess;
        row.lastError = t.lastError;
        // Code 0 means the terminal gave no code, and a cleared error keeps none, so only a
        // current error with a real code gets its text.
        if (!t.lastError.isEmpty() && t.lastErrorCode != 0)
            row.lastErrorCode = ResultCodeText(t.lastErrorCode);
        row.held = t.held;
        rows.append(row);
    }
    // The model returns entries ordered by entry id; the page lists them by name instead.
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
    // The folder view fills the folder's own fields; the write error and its start time come from
    // the service and replace whatever the folder view set there.
    web::FolderRow row = m_folder.folder();
    row.lastWriteError = m_model.folder().writeError;
    row.lastWriteErrorSince = m_model.folder().writeErrorSince;
    return row;
}

web::PunchPage ServiceSiteView::punchesSince(const QString& point, int limit) const {
    return m_folder.punchesSince(point, limit);
}

// What the service wrote (pushes and polls) and the collections asked for on the page, with
// every sync the process made.
web::ServiceCounters ServiceSiteView::counters() const {
    const SiteCounters& site = m_model.counters();
    web::ServiceCounters c = m_folder.counters();
    c.startedAt = site.startedAt;
    // These add to the folder view's counts rather than replacing them, so collections run through
    // the folder and the service's own writes are summed.
    c.punchesWritten += site.punchesWritten;
    c.batches += site.groups;
    c.collectionsFailed += site.collectionsFailed;
    for (auto it = site.entries.cbegin(); it != site.entries.cend(); ++it) {
        // Per-entry counters outlive the list, so entries removed since have no name and are left
        // out.
        const TerminalState* t = m_model.terminal(it.key());
        if (!t)
            continue; // no longer in the list
        // Rows are matched by terminal name, so two entries of one name, or a name the folder view
        // already counted, fold into one row. For example, folder row A with 5 written plus
        // service entry A with 3 gives 8.
        auto same =
            std::find_if(c.terminals.begin(), c.terminals.end(),
                         [&](const web::TerminalCounters& x) { return x.terminal == t->name; });
        if (same == c.terminals.end())
            same = c.terminals.insert(c.terminals.end(), {t->name, t->machine, 0, 0});
        same->punchesWritten += it->punchesWritten;
        same->collectionsFailed += it->collectionsFailed;
    }
    return c;
}

void ServiceSiteView::accept(const QString& serial, const QString& name, const QString& password,
                             web::ActionDone done) {
    // Acceptance failures arrive as Error exceptions and become a failed ActionDone carrying the
    // error text, so the page gets an answer either way.
    try {
        done({true, m_service.accept(serial, name, password).text});
    } catch (const Error& e) {
        done({false, e.text()});
    }
}

void ServiceSiteView::collectNow(qint64 entry, web::ActionDone done) {
    const TerminalState* t = m_model.terminal(entry);
    // A pushing terminal is answered at once with a message built from its name instead of being
    // collected. Unknown entries (t is null) pass on to the folder view.
    if (t && t->pushes)
        return done({false, QStringLiteral("%1 kayıtlarını kendisi gönderiyor: her okutma geldiği "
                                           "anda yazılıyor, toplamaya gerek yok")
                                .arg(t->name)});
    m_folder.collectNow(entry, std::move(done));
}

void ServiceSiteView::readClock(qint64 entry, web::ActionDone done) {
    m_folder.readClock(entry, std::move(done));
}

} // namespace selvenor::site
