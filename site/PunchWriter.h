#pragma once

#include "app/transfer/AttendanceWriter.h"
#include "app/transfer/TerminalIdentity.h"
#include "data/DataFolder.h"
#include "terminal/Messages.h"

#include <QDate>
#include <QList>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace selvenor::site {

// Writes the punches that pushing terminals send into the attendance files, on a thread of its
// own, through the transfer engine's AttendanceWriter and journal, as every download does.
// Group commit: whatever arrived from any number of units while the previous group was being
// written goes into the files as one group (one journal entry, one sync per file, each unit's
// lines contiguous and in order). A record already written for its unit (an acknowledgement that
// never reached the unit) is not written again; it is acknowledged.
//
// After a write error (a full disk) nothing is acknowledged; the records stay queued and the
// group is tried again every kRetryMs, so the units keep them and the service resumes when the
// disk has room.
class PunchWriter {
public:
    static constexpr int kRetryMs = 2000;

    struct Unit {
        TerminalIdentity identity;
        qint32 machine = 0; // the list entry's, for the lines
    };
    // How a group went: per unit the sequence number now acknowledged (every record up to it
    // stands synced in every file) and how many of its records were written now.
    struct Written {
        TerminalIdentity unit;
        quint32 acknowledge = 0;
        int lines = 0;
        QString warning; // the unit's numbering started over
        // The unit's Hello named a newest record below what was written for it: its numbering
        // started over, or another writer wrote its newer records after the Hello left it. Its
        // session is ended, and the next Hello tells which (nothing of it is written till then).
        bool askAgain = false;
    };
    struct Outcome {
        QList<Written> units;
        QString error; // not empty: nothing of the group was acknowledged
        qint64 syncs = 0;
    };
    using Done = std::function<void(const Outcome&)>;

    // `done` is called on the writer's thread after every group.
    PunchWriter(
        DataFolder folder, bool secondFile, Done done,
        std::function<QDate()> today = [] { return QDate::currentDate(); });
    ~PunchWriter();
    PunchWriter(const PunchWriter&) = delete;
    PunchWriter& operator=(const PunchWriter&) = delete;

    // A unit opened a push session and told how far it is read and its newest record: its owed
    // acknowledgement comes back with the next group (any thread).
    void sessionOpened(const Unit& unit, quint32 readThrough, quint32 newest);
    // Queues records of one unit (ascending; any thread).
    void submit(const Unit& unit, const QList<protocol::LogRecord>& records);
    // Records queued and not yet written.
    qint64 queued() const;
    // Runs `job` on the writer's thread between two groups (any thread): Data.mdb's other
    // writes of the service go there, so they never wait for the writer's commits, nor the
    // service's event loop for them.
    void post(std::function<void()> job);
    // Writes what is queued (one last group), runs the jobs posted, and ends the thread; what
    // cannot be written stays unacknowledged.
    void stop();

private:
    struct Pending {
        Unit unit;
        QList<protocol::LogRecord> records;
        quint32 readThrough = 0;            // as the unit told at its session's start
        std::optional<quint32> helloNewest; // a session opened: the newest record its Hello named
        void merge(Pending&& later);
    };
    Pending& queueFor(const Unit& unit); // under m_mutex
    void run();
    Outcome writeGroup(std::map<TerminalIdentity, Pending>& group);
    void closeWriter();
    void runJobs(std::unique_lock<std::mutex>& lock);
    // One unit's part of a group: its records not yet written (none: nothing), and in `written`
    // what it is owed.
    std::optional<AttendanceWriter::GroupPart> prepare(AttendanceWriter& writer, Pending& pending,
                                                       TerminalMemory memory, Written& written);
    // Whether the unit's numbering started over; false with `written.askAgain` while unsure.
    bool startedOver(const Pending& pending, const TerminalMemory& memory, Written& written);

    DataFolder m_folder;
    bool m_secondFile;
    Done m_done;
    std::function<QDate()> m_today;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<TerminalIdentity, Pending> m_queue;
    // Units asked again (the writer thread's): what was written for each when it was asked.
    std::map<TerminalIdentity, quint32> m_askedAgain;
    std::unique_ptr<AttendanceWriter> m_writer; // the writer thread's
    QStringList m_names;                        // the files it has open
    qint64 m_queued = 0;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace selvenor::site
