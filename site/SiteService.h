#pragma once

#include "PunchWriter.h"
#include "PushHandshake.h"
#include "SiteModel.h"
#include "SiteTables.h"
#include "UnitAcceptance.h"


#include "data/DataFolder.h"
#include "data/ThreadConnection.h"
#include "terminal/Frame.h"
#include "terminal/Messages.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSqlDatabase>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

class QTcpServer;

namespace selvenor {
struct SiteTerminalResult;
}

namespace selvenor::site {

class PushPeer;

// The site service: takes the pushes of the terminals that connect out to it and collects every
// other terminal of the list on an interval, all into one data folder through the transfer
// engine. Lives on one event loop, which it keeps free: the files are written on the
// PunchWriter's thread and the polls run on a thread of their own.
class SiteService : public QObject {
    Q_OBJECT
public:
    struct Options {
        QHostAddress address = QHostAddress::Any;
        quint16 port = 4380;
        int pollSeconds = 60;  // 0: no polling
        quint16 window = 1024; // records a unit may have sent and not yet had acknowledged
        int maxConnections = 5000;
        bool secondFile = false; // veri2.txt too
    };

    SiteService(DataFolder folder, Options options, QObject* parent = nullptr);
    ~SiteService() override;

    // Opens Data.mdb and the port. False with `error` when either fails.
    bool start(QString* error);
    // Closes the port and every session, writes what was received (or leaves it unacknowledged)
    // and waits for a poll under way to end its current terminal.
    void stop();

    quint16 port() const;
    SiteModel& model() { return m_model; }
    // Accepts a waiting unit (UnitAcceptance) with the new entry's password; the unit leaves
    // the waiting list and its next attempt gets in. Throws Error.
    UnitAcceptance accept(const QString& serial, const QString& name, const QString& password);
    // A collection of the entry made elsewhere in this process (the page's "Şimdi topla"):
    // its state and counts as after a poll.
    void collected(const SiteTerminalResult& result);
    // One line per event worth a person's attention.
    void setLogger(std::function<void(const QString&)> logger) { m_log = std::move(logger); }

private:
    friend class PushPeer;
    void acceptConnections();
    void peerOpened(PushPeer* peer);
    void peerClosed(PushPeer* peer, const QString& reason);
    void peerRefused(PushPeer* peer, int result, const QString& reason);
    void recordsReceived(PushPeer* peer, const protocol::LogRecord& last);
    void groupWritten(const PunchWriter::Outcome& outcome);
    QList<PushCandidate> candidates(const QString& serial, qint32 machine);
    void reloadList();
    void saveChanges();
    void pollRound();
    struct Poll {
        qint64 entry = 0;
        bool answered = false;
        bool held = false;
        QString error;
        int records = 0;
        int code = 0; // the terminal's result code of the error
    };
    static Poll pollOf(const SiteTerminalResult& result);
    void pollEnded(const QList<Poll>& results);
    void applyBackpressure();
    void log(const QString& line) const;

    DataFolder m_folder;
    Options m_options;
    SiteModel m_model;
    QSqlDatabase m_data;
    std::unique_ptr<SiteTables> m_tables;
    QList<ListedTerminal> m_list;
    QTcpServer* m_server = nullptr;
    QHash<QString, PushPeer*> m_peersBySerial; // open sessions
    QHash<QString, qint64> m_entryOfSerial;    // the entry of every unit met since the start
    QList<PushPeer*> m_peers;
    std::unique_ptr<PunchWriter> m_writer;
    // The writer thread's own connection (a clone of m_data's, which is set before the writer
    // starts and after it stops) and tables, for the state it saves (its thread only).
    std::unique_ptr<ThreadConnection> m_writerConnection;
    std::unique_ptr<SiteTables> m_writerTables;
    QTimer m_save;
    QTimer m_poll;
    std::thread m_pollThread;
    std::atomic<bool> m_polling{false};
    bool m_paused = false;
    QString m_lastWriteError;
    QHash<QString, qint64> m_refusalLogged; // serial: when its refusal was last logged (ms)
    std::function<void(const QString&)> m_log;
};

} // namespace selvenor::site
