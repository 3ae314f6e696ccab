#pragma once

#include "FolderHealth.h"
#include "PunchTail.h"
#include "SiteView.h"

#include "app/transfer/SiteDownload.h"
#include "registry/TerminalRecord.h"

#include <QObject>
#include <QSqlDatabase>

#include <atomic>
#include <thread>

namespace selvenor::web {

// What a data folder tells of a site without a service of its own that terminals push to: the
// terminal list of Data.mdb with each entry's last download (DownloadStatus), the newest lines of
// veri.txt, the folder's health. Collecting now and reading a clock run the units the command
// line runs (SiteDownload, TerminalClock), one at a time, on a thread of their own. No unit waits
// to be accepted here: only a service that terminals push to meets units.
class FolderSiteView : public QObject, public SiteView {
    Q_OBJECT
public:
    // Throws DatabaseError when Data.mdb is missing or cannot be opened.
    explicit FolderSiteView(const DataFolder& folder, QObject* parent = nullptr);
    ~FolderSiteView() override;

    QList<TerminalRow> terminals() const override;
    QList<WaitingRow> waiting() const override { return {}; }
    FolderRow folder() const override;
    PunchPage punchesSince(const QString& point, int limit) const override;
    // The collections asked for here, and every sync this process made.
    ServiceCounters counters() const override;

    void accept(const QString& serial, const QString& name, const QString& password,
                ActionDone done) override;
    // Who is told of every collection asked for here, instead of counting it here (the site
    // service keeps each terminal's state and counts); on this object's thread.
    void setCollectedHandler(std::function<void(const SiteTerminalResult&)> handler) {
        m_collected = std::move(handler);
    }
    void collectNow(qint64 entry, ActionDone done) override;
    void readClock(qint64 entry, ActionDone done) override;

private:
    QList<TerminalRecord> records() const;
    std::optional<TerminalRecord> record(qint64 entry) const;
    QHash<qint32, QString> names() const;
    // Runs `work` on the action thread and `done` with its result here; refuses when one runs.
    void runAside(std::function<ActionResult()> work, ActionDone done);
    void counted(const TerminalRecord& terminal, int records, bool failed);

    DataFolder m_folder;
    QString m_connection;
    QSqlDatabase m_data;
    PunchTail m_tail;
    mutable FolderHealth m_health;
    ServiceCounters m_counters;
    std::function<void(const SiteTerminalResult&)> m_collected;
    std::thread m_worker;
    std::atomic<bool> m_busy{false};
};

} // namespace selvenor::web
