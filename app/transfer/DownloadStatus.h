#pragma once

#include "ListEntryIdentity.h"

#include "common/ProcessIdentity.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace selvenor {

class OperatorInterface;

// One download of one entry of the terminal list, as far as it is known.
struct DownloadRun {
    enum class Outcome {
        Never,       // the entry was never tried
        Running,     // started, no end recorded, and its process still runs
        Interrupted, // started, no end recorded, and its process is gone (killed, power cut,
                     // a disk or database that took no more)
        Succeeded,
        Failed,
        Held, // passed over: the window holds the terminal; taken at the next run
    };

    qint64 terminalId = 0;
    QString terminal; // the entry's name (as the list has it now, else when the download ran)
    QDateTime started;
    QDateTime ended; // invalid while it runs or when its end was never recorded
    Outcome outcome = Outcome::Never;
    int records = 0;         // records written (a failed download may have written some)
    QString error;           // why it failed; for a held terminal, who holds it
    int errorCode = 0;       // the terminal's result code of a failure; 0 for none
    ProcessIdentity process; // the program that ran it

    // Failed or interrupted: what the person on call must look at.
    bool failed() const { return outcome == Outcome::Failed || outcome == Outcome::Interrupted; }
    // "tamam", "başarısız", "yarıda kaldı", "sürüyor", "pencerede açık", "hiç denenmedi".
    QString outcomeText() const;
    // The error, or for a run that never ended what is known of it; "-" when there is nothing.
    QString detailText() const;
};

// What the downloads of one entry came to: its last download and its last success.
struct DownloadStatus {
    DownloadRun last;
    QDateTime lastSuccess; // invalid: never succeeded
};

// The downloads' status per entry of the terminal list, in Data.mdb (tables created when first
// needed): DownloadStatus, one row per entry with its last download and last success, and
// DownloadHistory, the last kHistoryPerTerminal downloads of each entry. Every download, by
// hand, from the window or scheduled, records its start before it begins and its end when it
// ends; a start whose end never came shows as interrupted once its process is gone.
class DownloadStatusTable {
public:
    static constexpr int kHistoryPerTerminal = 50;

    // Creates the tables when they are missing (and the columns a table of an older version
    // lacks). Throws DatabaseError.
    explicit DownloadStatusTable(const QSqlDatabase& data);

    // Records the start of a download by this process; returns the run's key for ended().
    qint64 started(qint64 terminalId, const QString& terminal, const QDateTime& when);
    void succeeded(qint64 terminalId, qint64 run, int records);
    // `code` 0 when the failure was not the terminal's (a file, the journal, the data folder).
    void failed(qint64 terminalId, qint64 run, int records, const QString& error, int code);
    // The terminal was passed over because the window holds it; `holder` says who.
    void held(qint64 terminalId, qint64 run, const QString& holder);

    // The status of one entry; last.outcome Never when it was never tried.
    DownloadStatus of(qint64 terminalId) const;
    // The status of every entry that was ever tried.
    QList<DownloadStatus> all() const;
    // The last `count` downloads of one entry, the newest first.
    QList<DownloadRun> history(qint64 terminalId, int count) const;

private:
    bool hasLastRun() const;
    void addMissingColumns();
    void ended(qint64 terminalId, qint64 run, DownloadRun::Outcome outcome, int records,
               const QString& error, int code);

    QSqlDatabase m_data;
};

// One download in the status tables: the start is recorded when the object is made, the end
// with ended() or held(). Without a list entry nothing is recorded. A status that cannot be
// written is shown as a warning and never fails the download whose records already stand in
// the files (the start then stands without its end and shows as interrupted).
class DownloadStatusRecord {
public:
    DownloadStatusRecord(const std::optional<ListEntry>& entry, OperatorInterface& ui);
    // `error` empty: the download succeeded.
    void ended(const QString& error, int records, int resultCode);
    void held(const QString& holder);

private:
    template <typename F> void write(F&& statement);

    std::optional<ListEntry> m_entry;
    OperatorInterface& m_ui;
    qint64 m_run = 0;
};

} // namespace selvenor
