#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

namespace selvenor::site {

// What the site service knows of one entry of the terminal list, as a person wants to see it.
struct TerminalState {
    qint64 entry = 0;
    QString name;
    qint32 machine = 0;
    QString address;       // the push session's peer, or the list entry's address
    bool pushes = false;   // a unit bound to the entry pushes; otherwise it is polled
    bool online = false;   // push session open, or the last poll answered
    QDateTime since;       // online or offline since
    QDateTime lastPunch;   // the last record received
    int punchesToday = 0;  // records written today
    QDate punchesDay;      // the day punchesToday counts
    QDateTime lastSuccess; // the last batch written (push) or download that succeeded (poll)
    QString lastError;     // empty: none since the last success
    int lastErrorCode = 0; // the terminal's result code of the last error; 0: none given
    bool held = false;     // the window holds the terminal (poll left for the next round)
};

// A unit that pushed and was refused because the terminal list does not know it.
struct WaitingUnit {
    QString serial;
    qint32 machine = 0;
    QString address;
    QDateTime firstAttempt;
    QDateTime lastAttempt;
    int attempts = 0;
};

// The data folder as the service last found it.
struct FolderState {
    QString writeError; // the last write error; empty once a write succeeded again
    QDateTime writeErrorSince;
    qint64 waitingRecords = 0; // received and not yet written
};

// What the service has done since it started, for the metrics.
struct EntryCounters {
    quint64 punchesWritten = 0;
    quint64 collectionsFailed = 0;
};
struct SiteCounters {
    QDateTime startedAt = QDateTime::currentDateTime();
    quint64 punchesWritten = 0;
    quint64 groups = 0; // the push writer's groups written (each synced, then acknowledged)
    quint64 collectionsFailed = 0;
    QMap<qint64, EntryCounters> entries; // by the list's entry
};

// The service's state, GUI-free, for everything that shows it (the service's log, Data.mdb, a
// status page): per terminal, the units waiting to be accepted, the data folder. Lives on the
// service's event loop; every change emits changed() and marks the terminal for saving.
class SiteModel : public QObject {
    Q_OBJECT
public:
    explicit SiteModel(QObject* parent = nullptr)
        : QObject(parent) {}

    QList<TerminalState> terminals() const { return m_terminals.values(); }
    const TerminalState* terminal(qint64 entry) const;
    QList<WaitingUnit> waiting() const { return m_waiting.values(); }
    const FolderState& folder() const { return m_folder; }
    const SiteCounters& counters() const { return m_counters; }

    // The list as Data.mdb holds it now: new entries come, removed ones go, names follow.
    void setEntries(const QList<TerminalState>& entries);
    void setOnline(qint64 entry, bool online, const QString& address = {});
    void recordsWritten(qint64 entry, int count, const QDateTime& lastPunch);
    // A poll's end: `records` written, or the error and the terminal's result code.
    void pollEnded(qint64 entry, bool answered, bool held, int records, const QString& error,
                   int code);
    // The entry's unit was refused (a wrong password): its last error; empty once it got in.
    void pushError(qint64 entry, const QString& error, int code);
    void groupWritten() { ++m_counters.groups; }
    void setPushes(qint64 entry, bool pushes);
    void unitRefused(const QString& serial, qint32 machine, const QString& address);
    void unitAccepted(const QString& serial);
    // The data folder could not be written: the error is every pushing entry's last error.
    void setWriteError(const QString& error);
    void setWaitingRecords(qint64 count) { m_folder.waitingRecords = count; }

    // The entries changed since the last call, for saving.
    QList<TerminalState> takeChanged();
    QList<WaitingUnit> takeChangedWaiting();

signals:
    void changed();

private:
    TerminalState& state(qint64 entry);
    // `count` records of the entry written, the newest received at `lastPunch`.
    void received(TerminalState& s, int count, const QDateTime& lastPunch);
    void touch(qint64 entry);

    QMap<qint64, TerminalState> m_terminals;
    QMap<QString, WaitingUnit> m_waiting;
    FolderState m_folder;
    SiteCounters m_counters;
    QList<qint64> m_changed;
    QList<QString> m_changedWaiting;
};

} // namespace selvenor::site
