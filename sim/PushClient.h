#pragma once

#include "PushSession.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

namespace selvenor::protocol::push {
class PushChannel;
}

namespace selvenor::sim {

class SimulatedTerminal;
class LatencyLog;

// Connects a simulated terminal out to a site service and pushes its records: every unread one,
// oldest first, then each new one as it is punched, within the window the service allows.
// While the service is away it tries again with a growing pause (half a second, doubling up to
// 30 s, drawn a little early or late so that many terminals do not come back all at once).
// An acknowledgement moves the same read mark as AcknowledgeLog on a terminal link.
class PushClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kFirstRetryMs = 500;
    static constexpr int kLastRetryMs = 30'000;

    PushClient(SimulatedTerminal& terminal, QString host, quint16 port, QObject* parent = nullptr);
    ~PushClient() override;

    void setLogger(std::function<void(const QString&)> logger) { m_log = std::move(logger); }
    // Punch-to-acknowledgement times go here (none by default).
    void setLatencyLog(LatencyLog* log) { m_latency = log; }
    void start();
    // New records were punched: send what the window allows.
    void punched(quint32 firstSequence, int count);
    bool isOpen() const { return m_session && m_session->isOpen(); }

private:
    void connectNow();
    void onFrame(const protocol::Frame& frame);
    void onClosed(const QString& reason);
    void pump();
    void log(const QString& line) const;
    // Logs the moment the unit has nothing left unacknowledged.
    void noteUpToDate();

    SimulatedTerminal& m_terminal;
    QString m_host;
    quint16 m_port;
    std::function<void(const QString&)> m_log;
    LatencyLog* m_latency = nullptr;
    QPointer<protocol::push::PushChannel> m_channel;
    std::unique_ptr<PushSession> m_session;
    QTimer m_retry;
    int m_retryMs = kFirstRetryMs;
    bool m_wasOpen = false;
    bool m_upToDate = false;
    // When each record not yet acknowledged was punched (only with a latency log).
    std::deque<std::pair<quint32, qint64>> m_punchedAt;
};

} // namespace selvenor::sim
