/*
 * Runs the site service. It listens for pushing units over TCP and matches each one to an entry of
 * the terminal list in Data.mdb. Their records are handed to a PunchWriter on its own thread, and
 * each unit is acknowledged once its records are written. Terminals that do not push are polled in
 * rounds on a separate thread through SiteDownload. Every event lands in the SiteModel on this
 * object's thread, with writer and poll results coming back through queued calls, while a timer
 * saves the model's changes on the writer's thread over its own connection. Most calls assume
 * start() has opened Data.mdb, and stop() drains the writer, sessions and poll before the last
 * save here.
 */
#include "SiteService.h"

#include "PushPeer.h"

#include "app/transfer/SiteDownload.h"
#include "common/Errors.h"
#include "common/SerialisedOperator.h"
#include "data/Sql.h"
#include "data/ThreadConnection.h"
#include "registry/TerminalRecord.h"
#include "terminal/ResultCode.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTcpSocket>

namespace selvenor::site {

namespace {

// Received records waiting for the writer above which no unit's frames are read.
constexpr qint64 kMostQueued = 200'000;
// How often the state goes into Data.mdb, and how long that may wait for another program.
constexpr int kSaveEveryMs = 2000;
// Used as SQLite's busy timeout on the service's connection.
constexpr int kSaveBusyMs = 1000;
// A unit refused as unknown is logged again at most this often.
constexpr qint64 kRefusalLogMs = 3600 * 1000;

// Monotonic milliseconds from the first call, so the refusal log throttle does not jump with
// wall-clock changes.
qint64 steadyMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

SiteService::SiteService(DataFolder folder, Options options, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_options(options) {
    connect(&m_save, &QTimer::timeout, this, &SiteService::saveChanges);
    connect(&m_poll, &QTimer::timeout, this, &SiteService::pollRound);
}

SiteService::~SiteService() {
    stop();
    // The name is read before m_data is reset, because removeDatabase expects every handle to the
    // connection, the tables' one included, to be released first.
    const QString name = m_data.connectionName();
    m_tables.reset();
    m_data = QSqlDatabase();
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
}

void SiteService::log(const QString& line) const {
    if (m_log)
        m_log(line);
}

bool SiteService::start(QString* error) {
    try {
        // The name includes this object's address, so two services in one process get distinct
        // connections.
        m_data = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                           QStringLiteral("selvenor-site-%1").arg(quintptr(this)));
        m_data.setDatabaseName(m_folder.file(QStringLiteral("Data.mdb")));
        m_data.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kSaveBusyMs));
        // A missing file is an error here rather than letting SQLite create an empty database.
        if (!QFileInfo::exists(m_data.databaseName()) || !m_data.open())
            throw DatabaseError(
                QStringLiteral("Data.mdb açılamadı: %1").arg(m_data.databaseName()));
        m_tables = std::make_unique<SiteTables>(m_data);
        reloadList();
        // Units waiting from earlier runs are restored into the model. unitRefused queues each
        // one, so the queue is drained right after to keep them from being written back unchanged.
        for (const WaitingUnit& w : m_tables->waiting())
            m_model.unitRefused(w.serial, w.machine, w.address);
        m_model.takeChangedWaiting();
    } catch (const Error& e) {
        *error = e.text();
        return false;
    }
    m_writer = std::make_unique<PunchWriter>(
        m_folder, m_options.secondFile, [this](const PunchWriter::Outcome& outcome) {
            // The writer calls back on its own thread; the outcome is copied into a queued call,
            // so groupWritten runs on this object's thread.
            QMetaObject::invokeMethod(
                this, [this, outcome] { groupWritten(outcome); }, Qt::QueuedConnection);
        });
    m_server = new QTcpServer(this);
    m_server->setMaxPendingConnections(256);
    connect(m_server, &QTcpServer::newConnection, this, &SiteService::acceptConnections);
    if (!m_server->listen(m_options.address, m_options.port)) {
        *error = QStringLiteral("%1:%2 dinlenemiyor: %3")
                     .arg(m_options.address.toString())
                     .arg(m_options.port)
                     .arg(m_server->errorString());
        return false;
    }
    m_save.start(kSaveEveryMs);
    // A pollSeconds of 0 or less disables polling. Otherwise the first round runs as soon as the
    // event loop turns, not after a full interval.
    if (m_options.pollSeconds > 0) {
        m_poll.start(m_options.pollSeconds * 1000);
        QTimer::singleShot(0, this, &SiteService::pollRound);
    }
    return true;
}

quint16 SiteService::port() const {
    return m_server ? m_server->serverPort() : 0;
}

void SiteService::stop() {
    m_poll.stop();
    m_save.stop();
    if (m_server)
        m_server->close();
    // What was received is written and acknowledged (or stays unacknowledged), then the
    // sessions close: a unit sends again whatever it was not told is written.
    if (m_writer) {
        // The last model changes are queued to the writer before it stops, so they are saved on
        // its thread over its connection.
        saveChanges();
        // The writer's connection and tables are released on the writer's own thread, where they
        // were opened.
        m_writer->post([this] {
            m_writerTables.reset();
            m_writerConnection.reset();
        });
        m_writer->stop();
        // groupWritten calls queued by the writer's last groups are delivered now, so their
        // acknowledgements reach the sessions before these close below.
        QCoreApplication::sendPostedEvents(this);
        m_writer.reset();
    }
    for (PushPeer* peer : std::as_const(m_peers))
        peer->close(QStringLiteral("the service stops"));
    // A poll round under way is waited for; its queued pollEnded is then delivered by the next
    // line, so its results reach the model before the final save.
    if (m_pollThread.joinable())
        m_pollThread.join();
    QCoreApplication::sendPostedEvents(this);
    if (m_tables) { // what the last moments changed, on this thread now that the writer ended
        try {
            m_tables->save(m_model.takeChanged());
            m_tables->saveWaiting(m_model.takeChangedWaiting());
        } catch (const Error& e) {
            log(QStringLiteral("durum Data.mdb'ye yazılamadı: ") + e.text());
        }
    }
}

UnitAcceptance SiteService::accept(const QString& serial, const QString& name,
                                   const QString& password) {
    m_tables->saveWaiting(m_model.takeChangedWaiting()); // a unit refused a moment ago too
    // An acceptance error propagates to the caller; the web view turns it into a failed action.
    const UnitAcceptance accepted =
        UnitAcceptance::accept(m_data, serial, name, [&] { return password; });
    // The list is reread, so candidates() finds the newly bound entry without waiting for the next
    // poll round.
    reloadList();
    m_model.unitAccepted(serial);
    log(QStringLiteral("web arayüzünden kabul edildi: %1").arg(accepted.text));
    return accepted;
}

void SiteService::reloadList() {
    m_list = m_tables->listed();
    QList<TerminalState> entries;
    for (const ListedTerminal& t : std::as_const(m_list))
        entries.append(t.state);
    m_model.setEntries(entries);
}

QList<PushCandidate> SiteService::candidates(const QString& serial, qint32 machine) {
    // A unit whose serial is bound gets only that entry. Otherwise every unbound entry with the
    // same machine number is a candidate, each with its password as a number. For example, two
    // unbound entries of machine 2 both come back for a new unit of machine 2.
    const auto find = [&] {
        QList<PushCandidate> found;
        for (const ListedTerminal& t : std::as_const(m_list))
            if (t.boundSerial == serial)
                return QList<PushCandidate>{{t.state.entry, t.state.machine, t.password.toInt()}};
        for (const ListedTerminal& t : std::as_const(m_list))
            if (t.boundSerial.isEmpty() && t.state.machine == machine)
                found.append({t.state.entry, t.state.machine, t.password.toInt()});
        return found;
    };
    QList<PushCandidate> found = find();
    if (found.isEmpty()) { // the operator may have accepted it since
        try {
            // A failed reread is only logged, and the empty result then stands.
            reloadList();
        } catch (const Error& e) {
            log(e.text());
        }
        found = find();
    }
    return found;
}

void SiteService::acceptConnections() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // Over the limit, a connection is dropped before any handshake.
        if (m_peers.size() >= m_options.maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* peer = new PushPeer(
            *this, socket,
            [this](const QString& serial, qint32 machine) { return candidates(serial, machine); },
            m_options.window);
        m_peers.append(peer);
        // A new session joins paused when backpressure is on.
        if (m_paused)
            peer->setReading(false);
    }
}

void SiteService::peerOpened(PushPeer* peer) {
    const PushCandidate& unit = peer->handshake().unit();
    const protocol::push::Hello& hello = peer->handshake().hello();
    auto listed = std::find_if(m_list.begin(), m_list.end(), [&](const ListedTerminal& t) {
        return t.state.entry == unit.entry;
    });
    if (listed != m_list.end() && !listed->boundSerial.isEmpty() &&
        listed->boundSerial != hello.serial) {
        // Two units of one machine number and password came at once: the first has the entry.
        m_model.unitRefused(hello.serial, peer->handshake().machine(), peer->address());
        log(QStringLiteral("birim reddedildi: seri %1, adres %2: %3 başka bir birime bağlı "
                           "(kabul için: selvenor-cli accept %1 --name AD)")
                .arg(hello.serial, peer->address(), listed->state.name));
        peer->close(QStringLiteral("the entry belongs to another unit"));
        return;
    }
    // An unbound entry is bound to this serial in Data.mdb and in the cached list, so later
    // connections find it by serial. A bind failure is only logged, and the session still opens.
    if (listed != m_list.end() && listed->boundSerial.isEmpty()) {
        try {
            m_tables->bind(hello.serial, unit.entry);
            listed->boundSerial = hello.serial;
        } catch (const Error& e) {
            log(e.text());
        }
    }
    m_model.unitAccepted(hello.serial); // also when the operator bound it while it waited
    // The unit's earlier session (a connection its side lost) gives way to this one.
    if (PushPeer* earlier = m_peersBySerial.value(hello.serial); earlier && earlier != peer)
        earlier->close(QStringLiteral("the unit connected again"));
    // Only the newest session per serial is kept, so peerClosed can tell when a replaced session's
    // close must not mark the terminal offline.
    m_peersBySerial.insert(hello.serial, peer);
    // Kept after the session ends, so groupWritten can still credit an entry with records written
    // after its unit disconnected.
    m_entryOfSerial.insert(hello.serial, unit.entry);
    peer->setUnit({{hello.serial, hello.logGeneration}, unit.machine});
    m_model.setPushes(unit.entry, true);
    // A successful login clears any refusal error left on the entry.
    m_model.pushError(unit.entry, {}, 0);
    m_model.setOnline(unit.entry, true, peer->address());
    const TerminalState* state = m_model.terminal(unit.entry);
    log(QStringLiteral("%1 (%2, %3): bağlandı, kayıtlarını gönderiyor")
            .arg(state ? state->name : QString(), hello.serial, peer->address()));
    m_writer->sessionOpened(peer->unit(), hello.readThrough, hello.newest);
}

void SiteService::peerRefused(PushPeer* peer, int result, const QString& reason) {
    const protocol::push::Hello& hello = peer->handshake().hello();
    const QString serial = hello.serial.isEmpty() ? QStringLiteral("?") : hello.serial;
    // Only unknown units join the waiting list; other refusals change the model only for the
    // single-candidate password case below.
    const bool unknown = result == ERR_UNKNOWN_UNIT;
    if (unknown)
        m_model.unitRefused(serial, peer->handshake().machine(), peer->address());
    // The unit of one entry (its serial is bound to it) could not prove the entry's password.
    if (result == ERR_AUTH_FAILED && peer->handshake().possible().size() == 1)
        m_model.pushError(peer->handshake().possible().first().entry,
                          QStringLiteral("birim %1 şifreyi kanıtlayamadı: terminalin ve "
                                         "kaydın şifresi farklı")
                              .arg(serial),
                          result);
    // Logging is throttled per serial and result: the same pair logs at most once an hour, while
    // the model updates above happen every time.
    const QString key = serial + QLatin1Char('/') + QString::number(result);
    const qint64 now = steadyMs();
    if (m_refusalLogged.contains(key) && now - m_refusalLogged.value(key) < kRefusalLogMs)
        return;
    // The throttle map is emptied wholesale past 10000 keys, after which any pair may log again at
    // once.
    if (m_refusalLogged.size() > 10'000)
        m_refusalLogged.clear();
    m_refusalLogged.insert(key, now);
    log(unknown ? QStringLiteral("bilinmeyen birim reddedildi: seri %1, makine %2, adres %3 "
                                 "(kabul için: selvenor-cli accept %1 --name AD)")
                      .arg(serial)
                      .arg(peer->handshake().machine())
                      .arg(peer->address())
                : QStringLiteral("birim reddedildi: seri %1, adres %2: %3 (%4)")
                      .arg(serial, peer->address(), reason, ResultCodeText(result)));
}

void SiteService::peerClosed(PushPeer* peer, const QString& reason) {
    m_peers.removeOne(peer);
    // Only a session that got past the handshake has a serial and an entry to mark offline.
    if (peer->isOpen() || peer->handshake().isOpen()) {
        const QString serial = peer->handshake().hello().serial;
        // A session replaced by a newer one of the same unit closes without touching the
        // terminal's state.
        if (m_peersBySerial.value(serial) == peer) {
            m_peersBySerial.remove(serial);
            m_model.setOnline(peer->entry(), false);
            const TerminalState* state = m_model.terminal(peer->entry());
            log(QStringLiteral("%1 (%2): bağlantı koptu: %3")
                    .arg(state ? state->name : QString(), serial, reason));
        }
    }
    peer->deleteLater();
}

void SiteService::recordsReceived(PushPeer* peer, const protocol::LogRecord& last) {
    Q_UNUSED(peer);
    Q_UNUSED(last);
    applyBackpressure();
}

void SiteService::applyBackpressure() {
    const qint64 queued = m_writer ? m_writer->queued() : 0;
    m_model.setWaitingRecords(queued);
    // Reading stops above 200000 queued records and resumes only at 100000 or below. For example,
    // a queue of 150000 stays paused, and a queue of 100000 resumes.
    const bool pause = queued > kMostQueued || (m_paused && queued > kMostQueued / 2);
    if (pause == m_paused)
        return;
    m_paused = pause;
    for (PushPeer* peer : std::as_const(m_peers))
        peer->setReading(!pause);
}

void SiteService::groupWritten(const PunchWriter::Outcome& outcome) {
    // On a failed group nothing is acknowledged, so units keep their records and send them again.
    // Each distinct error text is logged once.
    if (!outcome.error.isEmpty()) {
        if (outcome.error != m_lastWriteError)
            log(QStringLiteral("yazılamadı, onay verilmiyor (terminaller kayıtlarını saklıyor): %1")
                    .arg(outcome.error));
        m_lastWriteError = outcome.error;
        m_model.setWriteError(outcome.error);
        applyBackpressure();
        return;
    }
    if (!m_lastWriteError.isEmpty())
        log(QStringLiteral("yazma yeniden çalışıyor"));
    m_lastWriteError.clear();
    m_model.setWriteError({});
    const QDateTime now = QDateTime::currentDateTime();
    // The group counter counts only groups that wrote at least one line.
    if (std::any_of(outcome.units.cbegin(), outcome.units.cend(),
                    [](const PunchWriter::Written& w) { return w.lines > 0; }))
        m_model.groupWritten();
    for (const PunchWriter::Written& w : outcome.units) {
        if (!w.warning.isEmpty())
            log(QStringLiteral("UYARI: ") + w.warning);
        // Written also when the unit's session ended while its group was being written.
        if (w.lines > 0 && m_entryOfSerial.contains(w.unit.serial))
            m_model.recordsWritten(m_entryOfSerial.value(w.unit.serial), w.lines, now);
        PushPeer* peer = m_peersBySerial.value(w.unit.serial);
        // A session replaced since, or one with another identity such as a new log generation,
        // gets no acknowledgement meant for the group's session.
        if (!peer || peer->unit().identity != w.unit)
            continue;
        if (w.askAgain) {
            peer->close(QStringLiteral("its Hello is asked again"));
            continue;
        }
        if (w.acknowledge > 0)
            peer->acknowledge(w.acknowledge);
    }
    applyBackpressure();
}

void SiteService::saveChanges() {
    // Nothing is saved before start() succeeds or after stop() has ended the writer.
    if (!m_writer)
        return;
    const QList<TerminalState> changed = m_model.takeChanged();
    const QList<WaitingUnit> waiting = m_model.takeChangedWaiting();
    if (changed.isEmpty() && waiting.isEmpty())
        return;
    // On the writer's thread, through a connection of its own.
    m_writer->post([this, changed, waiting] {
        try {
            // The writer thread's connection and tables are made on the first save and released by
            // stop().
            if (!m_writerTables) {
                m_writerConnection = std::make_unique<ThreadConnection>(m_data);
                m_writerTables = std::make_unique<SiteTables>(m_writerConnection->database());
            }
            m_writerTables->save(changed);
            m_writerTables->saveWaiting(waiting);
        } catch (const Error& e) {
            // The log callback runs on the service's thread, so the error text is sent there by a
            // queued call.
            QMetaObject::invokeMethod(
                this,
                [this, text = e.text()] {
                    log(QStringLiteral("durum Data.mdb'ye yazılamadı: ") + text);
                },
                Qt::QueuedConnection);
        }
    });
}

void SiteService::pollRound() {
    if (m_polling.exchange(true))
        return; // the previous round is still under way
    // The previous round's thread has finished, since m_polling was false, but it must be joined
    // before m_pollThread is assigned again.
    if (m_pollThread.joinable())
        m_pollThread.join();
    QList<TerminalRecord> terminals;
    try {
        reloadList();
        // All Terminal rows are read; only those in the list that do not push are polled.
        QSqlQuery q = execSql(m_data, QStringLiteral("SELECT * FROM Terminal ORDER BY id"));
        while (q.next()) {
            const TerminalRecord r = terminalRecordFrom(q.record());
            const ListedTerminal* listed = nullptr;
            for (const ListedTerminal& t : std::as_const(m_list))
                if (t.state.entry == r.id)
                    listed = &t;
            if (listed && !listed->state.pushes)
                terminals.append(r);
        }
    } catch (const Error& e) {
        log(e.text());
    }
    // With nothing to poll, the flag is released here, since no thread will release it.
    if (terminals.isEmpty()) {
        m_polling = false;
        return;
    }
    const QSqlDatabase original = m_data; // cloned by name on the poll's thread
    m_pollThread = std::thread([this, terminals, original] {
        QList<Poll> polls;
        try {
            ThreadConnection data(original);
            SilentOperator silent;
            SerialisedOperator ui(silent);
            SiteDownload::Options options;
            options.secondFile = m_options.secondFile;
            for (const SiteTerminalResult& r :
                 SiteDownload(m_folder, data.database(), ui, options).run(terminals, {})) {
                polls.append(pollOf(r));
            }
        } catch (const Error& e) {
            // If the whole run throws, every terminal gets an unanswered, unheld poll carrying
            // that error.
            for (const TerminalRecord& t : terminals)
                polls.append({t.id, false, false, e.text(), 0, 0});
        }
        QMetaObject::invokeMethod(
            this,
            [this, polls] {
                // The flag is released on the service's thread, just before the results go into
                // the model.
                m_polling = false;
                pollEnded(polls);
            },
            Qt::QueuedConnection);
    });
}

SiteService::Poll SiteService::pollOf(const SiteTerminalResult& r) {
    // Passed over because the window holds it (TerminalHold), or found busy.
    const bool held = r.isHeld() || (!r.connected && r.connectResult == ERR_MULTIUSER);
    // A negative connect result becomes 0, a connected but failed download gives its result code,
    // and a success gives 0. For example, a connect result of -3 gives 0.
    const int code = !r.connected         ? qMax(0, r.connectResult)
                     : r.outcome.failed() ? r.outcome.resultCode
                                          : 0;
    return {r.terminal.id,     r.connected, held, r.failed() ? r.text() : QString(),
            r.outcome.records, code};
}

void SiteService::collected(const SiteTerminalResult& result) {
    // A page-started collection is turned into a one-item poll result, so it updates and logs
    // exactly like a round.
    pollEnded({pollOf(result)});
}

void SiteService::pollEnded(const QList<Poll>& results) {
    for (const Poll& p : results) {
        const TerminalState* before = m_model.terminal(p.entry);
        const bool wasOnline = before && before->online;
        const bool hadError = before && !before->lastError.isEmpty();
        m_model.pollEnded(p.entry, p.answered, p.held, p.records, p.error, p.code);
        const TerminalState* after = m_model.terminal(p.entry);
        if (!after || p.held)
            continue;
        // Only transitions are logged: online flipping either way, or a first error after none.
        // Held terminals are skipped above.
        if (wasOnline != after->online || (!p.error.isEmpty() && !hadError))
            log(QStringLiteral("%1: %2").arg(
                after->name, p.error.isEmpty() ? QStringLiteral("cevap veriyor") : p.error));
    }
}

} // namespace selvenor::site
