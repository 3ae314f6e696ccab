/*
 * Answers the web interface from a data folder. Terminal rows come from the store's Terminal
 * table, joined with the last download status and today's punches from the tail; it also supplies
 * folder health and pages of punches. Actions (collect now, read clock) run one at a time on a
 * single worker thread through runAside, and each result is delivered back to this object's
 * thread. accept always reports that no unit is waiting.
 */
#include "FolderSiteView.h"

#include "app/ConnectFailure.h"
#include "app/TerminalClock.h"
#include "app/TerminalSession.h"
#include "app/transfer/DownloadStatus.h"
#include "app/transfer/SiteDownload.h"
#include "common/Errors.h"
#include "common/SerialisedOperator.h"
#include "data/Settings.h"
#include "data/SyncMeter.h"
#include "data/TfrmDM.h"
#include "data/ThreadConnection.h"
#include "terminal/ResultCode.h"
#include "terminal/TFP_CLOCK.h"

#include <QPointer>
#include <QSqlQuery>
#include <QSqlRecord>

namespace selvenor::web {

namespace {

// How long an action waits for a terminal another client holds (a collection of the service,
// a download started elsewhere) before it says the terminal is busy.
constexpr int kBusyWaitMs = 10'000;

} // namespace

FolderSiteView::FolderSiteView(const DataFolder& folder, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
    , m_connection(QStringLiteral("selvenor-web-%1").arg(quintptr(this), 0, 16))
    , m_tail(folder)
    , m_health(folder) {
    m_data = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    // The constructor throws when the store cannot be opened, so a view always has an open store.
    if (!TfrmDM::openStore(m_data, folder.file(QStringLiteral("Data.mdb"))))
        throw DatabaseError(QStringLiteral("Data dosyası bulunamadı: %1")
                                .arg(folder.file(QStringLiteral("Data.mdb"))));
    m_counters.startedAt = QDateTime::currentDateTime();
}

FolderSiteView::~FolderSiteView() {
    // The worker may still be using the store, so it is joined before the connection is closed and
    // removed.
    if (m_worker.joinable())
        m_worker.join();
    m_data.close();
    m_data = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

QList<TerminalRecord> FolderSiteView::records() const {
    QSqlQuery query(m_data);
    if (!query.exec(QStringLiteral("select * from Terminal order by Terminal")))
        return {};
    QList<TerminalRecord> list;
    while (query.next())
        list.append(terminalRecordFrom(query.record()));
    return list;
}

// Re-reads the whole table on each call and scans it; no row is cached.
std::optional<TerminalRecord> FolderSiteView::record(qint64 entry) const {
    for (const TerminalRecord& r : records())
        if (r.id == entry)
            return r;
    return std::nullopt;
}

// Keyed by machine number. When two terminals share a number, the later one in Terminal order
// wins, and a non-numeric TerminalNo becomes 0.
QHash<qint32, QString> FolderSiteView::names() const {
    QHash<qint32, QString> names;
    for (const TerminalRecord& r : records())
        names.insert(r.TerminalNo.toInt(), r.Terminal);
    return names;
}

QList<TerminalRow> FolderSiteView::terminals() const {
    QHash<qint64, DownloadStatus> status;
    try {
        // On DatabaseError the status map stays empty, so every row reports an unknown state.
        for (const DownloadStatus& s : DownloadStatusTable(m_data).all())
            status.insert(s.last.terminalId, s);
    } catch (const DatabaseError&) {
        // a store another program is writing: the rows without their last download this time
    }
    const QHash<qint32, PunchTail::Today> today = m_tail.perMachine(QDate::currentDate());
    QList<TerminalRow> rows;
    for (const TerminalRecord& r : records()) {
        TerminalRow row;
        row.entry = r.id;
        row.name = r.Terminal;
        row.machine = r.TerminalNo.toInt();
        row.address = terminalAddress(r);
        const DownloadStatus s = status.value(r.id);
        // The state is known once a download has started. It is online when that last run did not
        // fail. since is the last success when online, otherwise the start of the failed run.
        row.stateKnown = s.last.started.isValid();
        row.online = row.stateKnown && !s.last.failed();
        row.since = row.online ? s.lastSuccess : s.last.started;
        row.lastSuccess = s.lastSuccess;
        row.lastError = s.last.failed() ? s.last.detailText() : QString();
        // An error code of 0 means the terminal gave no result code, so none is shown.
        row.lastErrorCode = s.last.errorCode != 0 ? ResultCodeText(s.last.errorCode) : QString();
        row.lastPunch = today.value(row.machine).newest;
        row.punchesToday = today.value(row.machine).count;
        rows.append(row);
    }
    return rows;
}

FolderRow FolderSiteView::folder() const {
    // The newest failed run without a result code, across all terminals, becomes the folder's last
    // write error.
    FolderRow row = m_health.row();
    try {
        // A failure that was not the terminal's (no result code) was the folder's: a file, the
        // journal, the data folder.
        for (const DownloadStatus& s : DownloadStatusTable(m_data).all())
            if (s.last.outcome == DownloadRun::Outcome::Failed && s.last.errorCode == 0 &&
                (!row.lastWriteErrorSince.isValid() || s.last.started > row.lastWriteErrorSince)) {
                row.lastWriteError = s.last.error;
                row.lastWriteErrorSince = s.last.started;
            }
    } catch (const DatabaseError&) {
    }
    return row;
}

PunchPage FolderSiteView::punchesSince(const QString& point, int limit) const {
    return m_tail.since(point, limit, names());
}

ServiceCounters FolderSiteView::counters() const {
    ServiceCounters c = m_counters;
    // Sync figures are read from SyncMeter on each call; the remaining counters come from
    // m_counters.
    const SyncMeter::Reading syncs = SyncMeter::read();
    c.syncs = syncs.count;
    c.syncBounds = syncs.bounds;
    c.syncBuckets = syncs.buckets;
    c.syncSeconds = syncs.seconds;
    return c;
}

void FolderSiteView::accept(const QString& serial, const QString&, const QString&,
                            ActionDone done) {
    done({false, QStringLiteral("%1 seri numaralı birim beklemiyor: bu veri klasörüne terminal "
                                "bağlanmıyor")
                     .arg(serial)});
}

void FolderSiteView::runAside(std::function<ActionResult()> work, ActionDone done) {
    // exchange sets the flag and returns its old value, so a second action while one runs is
    // refused at once. The previous thread is joined before m_worker is reassigned.
    if (m_busy.exchange(true))
        return done({false, QStringLiteral("Başka bir işlem sürüyor; bitince yeniden deneyin")});
    if (m_worker.joinable())
        m_worker.join();
    QPointer<FolderSiteView> self(this);
    m_worker = std::thread([self, this, work = std::move(work), done = std::move(done)] {
        ActionResult result;
        try {
            result = work();
        } catch (const Error& e) {
            result = {false, e.text()};
        }
        // Cleared before the result is queued, so the done callback may already start another
        // action.
        m_busy = false;
        // Queued so done runs on this object's thread in the event loop, not on the worker.
        QMetaObject::invokeMethod(
            self, [done, result] { done(result); }, Qt::QueuedConnection);
    });
}

// Finds the terminal's counters by name (the last match) or appends a zeroed entry. For example,
// records 12 with failed true adds 12 punches and 1 failure, both per terminal and in total.
void FolderSiteView::counted(const TerminalRecord& terminal, int records, bool failed) {
    TerminalCounters* counters = nullptr;
    for (TerminalCounters& c : m_counters.terminals)
        if (c.terminal == terminal.Terminal)
            counters = &c;
    if (!counters) {
        m_counters.terminals.append({terminal.Terminal, terminal.TerminalNo.toInt(), 0, 0});
        counters = &m_counters.terminals.last();
    }
    counters->punchesWritten += quint64(records);
    m_counters.punchesWritten += quint64(records);
    counters->collectionsFailed += failed;
    m_counters.collectionsFailed += failed;
}

void FolderSiteView::collectNow(qint64 entry, ActionDone done) {
    const std::optional<TerminalRecord> terminal = record(entry);
    if (!terminal)
        return done(
            {false, QStringLiteral("Terminal listesinde %1 numaralı kayıt yok").arg(entry)});
    const bool secondFile = Settings(m_folder).secondFileWanted();
    // Shared between the worker, which fills it after the download returns, and the completion. It
    // stays empty when the work throws.
    auto collected = std::make_shared<std::optional<SiteTerminalResult>>();
    runAside(
        [this, terminal = *terminal, secondFile, collected] {
            // The download uses connection.database() on the worker thread instead of m_data
            // directly.
            const ThreadConnection connection(m_data);
            SilentOperator silent;
            SerialisedOperator ui(silent);
            SiteDownload::Options options;
            options.secondFile = secondFile;
            // One job for the single terminal, waiting up to kBusyWaitMs for it to become free.
            options.jobs = 1;
            options.busyWaitMs = kBusyWaitMs;
            const SiteTerminalResult result =
                SiteDownload(m_folder, connection.database(), ui, options)
                    .run({terminal}, {})
                    .value(0);
            *collected = result;
            return ActionResult{!result.failed(),
                                QStringLiteral("%1: %2").arg(terminal.Terminal, result.text())};
        },
        [this, terminal = *terminal, collected, done](const ActionResult& r) {
            // When an m_collected handler is set and a result exists, that handler takes the
            // result. Otherwise the view counts it itself, with 0 records if the work threw.
            if (m_collected && *collected)
                m_collected(**collected);
            else
                counted(terminal, *collected ? (*collected)->outcome.records : 0, !r.ok);
            done(r);
        });
}

void FolderSiteView::readClock(qint64 entry, ActionDone done) {
    const std::optional<TerminalRecord> terminal = record(entry);
    if (!terminal)
        return done(
            {false, QStringLiteral("Terminal listesinde %1 numaralı kayıt yok").arg(entry)});
    runAside(
        [terminal = *terminal] {
            TFP_CLOCK clock;
            TerminalSession session(clock);
            SilentOperator silent;
            // Waits up to kBusyWaitMs for the terminal to be free before reporting a connection
            // failure with its reason.
            if (!session.connectWhenFree(terminal, silent, kBusyWaitMs))
                return ActionResult{
                    false, QStringLiteral("Hata..Bağlantı Kurulamadı....\n%1")
                               .arg(connectFailureText(terminal, session.lastConnectResult()))};
            ClockReading reading;
            const CommandOutcome outcome = TerminalClock::read(session, reading);
            // Disconnects before the outcome is checked, so the session is closed on both paths.
            session.disconnect();
            if (!outcome.succeeded())
                return ActionResult{
                    false,
                    QStringLiteral("GetTerminalTime: %1").arg(ResultCodeName(outcome.resultCode))};
            return ActionResult{true, ClockDisplay(reading, u'\n')};
        },
        done);
}

} // namespace selvenor::web
