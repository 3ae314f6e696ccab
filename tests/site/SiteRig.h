#pragma once

#include "support/TempFolder.h"

#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// The real selvenor-site and selvenor-sim programs on a fresh data folder (selvenor-cli init):
// the terminal list, the service, pushing simulators, and what the attendance files hold.
class SiteRig {
public:
    // `pollSeconds`: the interval of the collection of entries that do not push (0: none).
    explicit SiteRig(int pollSeconds = 0);
    ~SiteRig();

    QString folder() const { return m_temp.path(); }
    QString file(const QString& name) const { return m_temp.path() + QLatin1Char('/') + name; }

    // selvenor-cli with these arguments (and standard input); its exit code, output in `out`.
    int cli(const QStringList& arguments, const QString& input = {}, QString* out = nullptr);
    // Entries Kapi1 to KapiN, machine numbers 1 to N, all with this password.
    void addTerminals(int count, int password);
    // One TCP entry of the list.
    void addEntry(const QString& name, int machine, quint16 port, int password);
    // Rows of a query on Data.mdb, each row's columns joined by '|'.
    QStringList query(const QString& statement) const;

    // Starts the service (port from [Site] Port=0), waits for its port. False: output says why.
    bool startService(const QProcessEnvironment& extra = {});
    // SIGTERM (clean) or SIGKILL; waits for the end. The exit code of a clean stop.
    int stopService();
    void killService();
    // SIGSTOP / SIGCONT: a service that stops answering without closing a connection.
    void signalService(int signal);
    // Waits for the service to end by itself (a crash point); true when it did.
    bool serviceEnded(int timeoutMs);
    QString serviceOutput();
    quint16 port() const { return m_port; }
    qint64 servicePid() const { return m_service.processId(); }

    // `units` units in one simulator process pushing to the service (state files u-1.json ...,
    // machine numbers from 1), `rate` punches a second each.
    void startPushers(int units, double rate, int password, const QString& stateName = "u.json",
                      int firstMachine = 1, const QStringList& more = {});
    // SIGTERM to every simulator (or the one started `index`-th among those running): each unit
    // writes its state back.
    void stopPushers();
    void stopPusher(int index);
    QProcess& pusher(int index) { return *m_pushers[size_t(index)]; }
    QString pusherOutput(int index);
    void killPushers();
    // Once veri.txt holds `minimumLines`, stops the units and starts them again without punching
    // until each has every record acknowledged, then stops them. Empty when so, else what
    // happened instead.
    QString drain(int units, int password, int minimumLines);
    QString pusherOutput();

    // Waits until `done` holds, at most `timeoutMs`, letting the processes run.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs);

    QStringList lines(const QString& name) const;
    QStringList backupLines() const;
    // The records of a simulator's unit as its state file holds them.
    QJsonArray logsOf(const QString& stateFile) const;
    // Every record of every unit stands exactly once in veri.txt and the backup, each unit's in
    // the order punched, and every record is read; empty when so, else what is wrong.
    QString exactlyOnce(int units, const QString& stateName = "u.json") const;

private:
    TempFolder m_temp;
    QProcess m_service;
    QString m_serviceOutput;
    quint16 m_port = 0;
    std::vector<std::unique_ptr<QProcess>> m_pushers;
};
