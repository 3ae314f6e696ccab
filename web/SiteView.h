#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace selvenor::web {

// One entry of the terminal list as the page shows it.
struct TerminalRow {
    qint64 entry = 0;
    QString name;
    qint32 machine = 0;
    QString address;
    bool pushes = false;     // the unit pushes its punches; otherwise the service polls it
    bool online = false;     // a push session is open, or the last poll answered
    bool stateKnown = false; // false: never reached nor tried since the service started
    QDateTime since;         // online or offline since
    QDateTime lastPunch;     // the newest punch received
    int punchesToday = 0;
    QDateTime lastSuccess; // the last collection (push batch or poll) that succeeded
    QString lastError;     // in words; empty when the last collection succeeded
    QString lastErrorCode; // the result code's name ("ERR_READ_FAIL"), empty without one
    bool held = false;     // the window holds the terminal now
};

// A unit that tried to push and is not in the terminal list.
struct WaitingRow {
    QString serial;
    qint32 machine = 0;
    QString address;
    QDateTime firstAttempt;
    QDateTime lastAttempt;
    int attempts = 0;
};

// The data folder as the service sees it.
struct FolderRow {
    QString path;
    bool journalSound = true;
    QString journalProblem; // why it is not sound
    qint64 freeBytes = -1;  // -1: unknown
    qint64 totalBytes = -1;
    QString lastWriteError; // empty once a write succeeded again
    QDateTime lastWriteErrorSince;
};

// One line of veri.txt as it stands, with what it says.
struct PunchRow {
    QString line;
    QString terminal; // the list entry's name for the line's machine number, when one has it
    qint32 machine = 0;
    int enrollNumber = 0;
    QDateTime time;
};

// The newest punches after a point, and the point to ask from next time.
struct PunchPage {
    QList<PunchRow> punches; // oldest first
    QString next;
    bool restarted = false; // the point was not found (veri.txt moved, emptied): from the newest
};

// What the service has done since it started, for the metrics.
struct TerminalCounters {
    QString terminal;
    qint32 machine = 0;
    quint64 punchesWritten = 0;
    quint64 collectionsFailed = 0;
};
struct ServiceCounters {
    QDateTime startedAt;
    quint64 punchesWritten = 0;
    quint64 batches = 0;
    quint64 syncs = 0;
    // Sync durations: how many took at most each bound (seconds), their sum and count.
    QList<double> syncBounds;
    QList<quint64> syncBuckets; // cumulative, one per bound
    double syncSeconds = 0;
    quint64 collectionsFailed = 0;
    QList<TerminalCounters> terminals;
};

// How an action ended, in words for the person who asked.
struct ActionResult {
    bool ok = false;
    QString text;
};
using ActionDone = std::function<void(const ActionResult&)>;

// What the site service shows of itself to the web interface, and the actions a person may take
// there. Called on the service's event loop only; an action's `done` is called there too, once,
// when it ends (it may take as long as the unit it runs).
class SiteView {
public:
    virtual ~SiteView() = default;

    virtual QList<TerminalRow> terminals() const = 0;
    virtual QList<WaitingRow> waiting() const = 0;
    virtual FolderRow folder() const = 0;
    // The punches written after `point` (empty: the newest `limit`), at most `limit` of them.
    virtual PunchPage punchesSince(const QString& point, int limit) const = 0;
    virtual ServiceCounters counters() const = 0;

    // Binds the waiting unit `serial` to the entry `name`, or adds the entry with `password`.
    virtual void accept(const QString& serial, const QString& name, const QString& password,
                        ActionDone done) = 0;
    // Collects the entry's new punches now.
    virtual void collectNow(qint64 entry, ActionDone done) = 0;
    // Reads the entry's clock.
    virtual void readClock(qint64 entry, ActionDone done) = 0;
};

} // namespace selvenor::web
