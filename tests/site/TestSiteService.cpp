#include "SiteRig.h"

#include "support/SimulatorFixture.h"
#include "support/SimulatorProcess.h"
#include "support/faultfs/StorageFaults.h"
#include "terminal/TFP_CLOCK.h"

#include "terminal/FrameDecoder.h"
#include "terminal/PushMessages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

using namespace selvenor::protocol;
using namespace selvenor::protocol::push;

namespace {

QByteArray nonceOf(char c) {
    return QByteArray(kNonceSize, c);
}

LogRecord record(quint32 sequence, quint8 month = 3) {
    return LogRecord{sequence, 42, 1, 2026, month, 5, 8, 7};
}

// A unit that speaks the push protocol by hand: for what a real terminal never does.
class HandPusher {
public:
    explicit HandPusher(quint16 port) { m_socket.connectToHost(QStringLiteral("127.0.0.1"), port); }
    void send(const QByteArray& bytes) {
        m_socket.write(bytes);
        m_socket.waitForBytesWritten(1000);
    }
    void send(const Frame& f) { send(encodeFrame(f)); }
    // The next frame from the service, if one comes within the time.
    std::optional<Frame> receive(int timeoutMs = 5000) {
        SiteRig::waitFor(
            [&] {
                m_socket.waitForReadyRead(20);
                m_decoder.feed(m_socket.read(m_decoder.room()));
                Frame f;
                if (m_decoder.take(f) == FrameDecoder::Status::Frame)
                    m_frames.append(f);
                return !m_frames.isEmpty() || m_socket.state() != QAbstractSocket::ConnectedState;
            },
            timeoutMs);
        if (m_frames.isEmpty())
            return std::nullopt;
        return m_frames.takeFirst();
    }
    // Hello and proof for `serial` with `password`; true when the service welcomed it.
    bool open(const QString& serial, qint32 machine, qint32 password) {
        m_machine = machine;
        send(frame(PushCommand::Hello, true, machine,
                   encodeHello({serial, 7, nonceOf('t'), 0, 100})));
        std::optional<Frame> challenge = receive();
        QByteArray serviceNonce;
        if (!challenge || challenge->result != 0 || !decodeNonce(challenge->payload, serviceNonce))
            return false;
        send(frame(
            PushCommand::Prove, true, machine,
            encodeProof(proof(password, Role::Terminal, nonceOf('t'), serviceNonce, serial))));
        std::optional<Frame> welcome = receive();
        return welcome && welcome->result == 0;
    }
    bool closedByService(int timeoutMs) {
        return SiteRig::waitFor(
            [&] {
                m_socket.waitForReadyRead(20);
                m_socket.readAll();
                return m_socket.state() != QAbstractSocket::ConnectedState;
            },
            timeoutMs);
    }
    qint32 m_machine = 0;
    QTcpSocket m_socket;
    FrameDecoder m_decoder;
    QList<Frame> m_frames;
};

// Waits for the units to have punched, stops their punching (SIGTERM: each writes its state),
// starts them again without punching so they push what is still unacknowledged, and stops
// them once every record stands in veri.txt.
void drain(SiteRig& rig, int units, int password, int minimumLines) {
    const QString failure = rig.drain(units, password, minimumLines);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
}

} // namespace

TEST(PushCodec, MalformedPayloadsAreRefused) {
    Hello hello;
    Records records;
    Welcome welcome;
    QByteArray bytes;
    quint32 sequence = 0;
    const QByteArray sound = encodeHello({"SIM-1", 7, nonceOf('a'), 3, 9});
    ASSERT_TRUE(decodeHello(sound, hello));
    struct Case {
        const char* what;
        bool decoded;
    };
    const Case cases[] = {
        {"hello cut short", decodeHello(sound.left(sound.size() - 1), hello)},
        {"hello with a byte too many", decodeHello(sound + 'x', hello)},
        {"serial with a blank", decodeHello(encodeHello({"SIM 1", 7, nonceOf('a'), 0, 0}), hello)},
        {"log generation 0", decodeHello(encodeHello({"SIM-1", 0, nonceOf('a'), 0, 0}), hello)},
        {"read beyond the newest",
         decodeHello(encodeHello({"SIM-1", 7, nonceOf('a'), 5, 4}), hello)},
        {"no record", decodeRecords(encodeRecords({0, {}}), records)},
        {"month 13", decodeRecords(encodeRecords({0, {record(1, 13)}}), records)},
        {"records cut short", decodeRecords(encodeRecords({0, {record(1)}}).chopped(1), records)},
        {"window 0", decodeWelcome(encodeWelcome({QByteArray(kProofSize, 'p'), 0}), welcome)},
        {"short proof", decodeProof(QByteArray(kProofSize - 1, 'p'), bytes)},
        {"short nonce", decodeNonce(QByteArray(kNonceSize - 1, 'n'), bytes)},
        {"acknowledgement of 0", decodeAck(encodeAck(0), sequence)},
        {"heartbeat with a payload", decodeHeartbeat(QByteArray(1, 0))},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(c.decoded) << c.what;
    ASSERT_TRUE(decodeRecords(encodeRecords({10, {record(11), record(500)}}), records));
    EXPECT_EQ(records.records.last().sequence, 500u);
}

TEST(PushCodec, AProofBindsItsRoleBothNoncesAndTheSerial) {
    const QByteArray t = nonceOf('t'), s = nonceOf('s');
    const QByteArray terminal = proof(1234, Role::Terminal, t, s, "SIM-1");
    EXPECT_EQ(terminal.size(), kProofSize);
    EXPECT_TRUE(sameProof(terminal, proof(1234, Role::Terminal, t, s, "SIM-1")));
    for (const QByteArray& other :
         {proof(1234, Role::Service, t, s, "SIM-1"), proof(1234, Role::Terminal, s, t, "SIM-1"),
          proof(1234, Role::Terminal, t, s, "SIM-2"), proof(1235, Role::Terminal, t, s, "SIM-1")})
        EXPECT_FALSE(sameProof(terminal, other));
}

TEST(SiteService, PunchesOfSeveralUnitsStandOnceAndInOrder) {
    SiteRig rig;
    rig.addTerminals(4, 1234);
    ASSERT_TRUE(rig.startService()) << rig.serviceOutput().toStdString();
    rig.startPushers(4, 25, 1234);
    drain(rig, 4, 1234, 150);
    EXPECT_EQ(rig.exactlyOnce(4), QString());
    EXPECT_EQ(rig.stopService(), 0) << rig.serviceOutput().toStdString();
    // Each unit was bound to its entry by machine number and password, and is shown online/offline.
    EXPECT_EQ(rig.query("SELECT COUNT(*) FROM PushUnit"), QStringList{"4"});
    EXPECT_EQ(rig.query("SELECT COUNT(*) FROM SiteTerminal WHERE Pushes = 1 AND Online = 0 AND "
                        "PunchesToday > 0"),
              QStringList{"4"});
}

// The service is killed at each step of a batch while 20 units push; started again, it
// completes the batch and nothing is lost or doubled.
TEST(SiteService, KilledAtEachStepOfAGroupLosesAndDoublesNothing) {
    for (const char* point : {"begun", "file0", "cut0", "done0", "file1", "done1", "written"}) {
        SCOPED_TRACE(point);
        SiteRig rig;
        rig.addTerminals(20, 0);
        QProcessEnvironment crash;
        crash.insert(QStringLiteral("SELVENOR_TEST_CRASH_AT"), QStringLiteral("%1:1").arg(point));
        ASSERT_TRUE(rig.startService(crash));
        rig.startPushers(20, 10, 0);
        ASSERT_TRUE(rig.serviceEnded(30000)) << rig.serviceOutput().toStdString();
        ASSERT_TRUE(rig.startService()) << rig.serviceOutput().toStdString();
        drain(rig, 20, 0, 200);
        EXPECT_EQ(rig.exactlyOnce(20), QString());
        rig.stopService();
    }
}

TEST(SiteService, ASimulatorKilledMidStreamSendsAgainWithoutDoubling) {
    SiteRig rig;
    rig.addTerminals(3, 0);
    ASSERT_TRUE(rig.startService());
    rig.startPushers(3, 40, 0);
    ASSERT_TRUE(SiteRig::waitFor([&] { return rig.lines("veri.txt").size() >= 60; }, 30000));
    rig.killPushers(); // its working copy keeps every record and read mark
    rig.startPushers(3, 40, 0);
    drain(rig, 3, 0, 150);
    EXPECT_EQ(rig.exactlyOnce(3), QString());
}

TEST(SiteService, UnknownUnitsWrongPasswordsAndGarbageAreRefused) {
    SiteRig rig;
    rig.addTerminals(1, 1234);
    ASSERT_TRUE(rig.startService());
    {
        HandPusher unknown(rig.port());
        EXPECT_FALSE(unknown.open("SIM-UNKNOWN", 9, 1234));
        HandPusher wrong(rig.port());
        EXPECT_FALSE(wrong.open("SIM-WRONG", 1, 4321));
        HandPusher garbage(rig.port());
        garbage.send(QByteArray(4096, 'x') + QByteArray::fromHex("A55A01800000000000000001FFFF"));
        EXPECT_TRUE(garbage.closedByService(5000));
        HandPusher cut(rig.port()); // a Hello whose frame never ends
        cut.send(encodeFrame(frame(PushCommand::Hello, true, 1,
                                   encodeHello({"SIM-CUT", 7, nonceOf('t'), 0, 0})))
                     .left(20));
        EXPECT_TRUE(cut.closedByService(5000));
    }
    // The unknown unit waits for the operator; the wrong password bound nothing.
    ASSERT_TRUE(SiteRig::waitFor(
        [&] { return !rig.query("SELECT Serial, Machine FROM PushRefusal").isEmpty(); }, 5000));
    EXPECT_EQ(rig.query("SELECT Serial, Machine FROM PushRefusal"), QStringList{"SIM-UNKNOWN|9"});
    EXPECT_TRUE(rig.query("SELECT * FROM PushUnit").isEmpty());
    // The right unit still gets in, and its punches are written.
    rig.startPushers(1, 20, 1234);
    drain(rig, 1, 1234, 20);
    EXPECT_EQ(rig.exactlyOnce(1), QString());
    // The operator accepts the unknown unit: an entry is added with the unit's machine number
    // and address, the password from standard input, and the unit is bound to it.
    QString out;
    EXPECT_EQ(rig.cli({"accept", "SIM-UNKNOWN", "--name", "Depo", "--password"}, "1234\n", &out), 0)
        << out.toStdString();
    EXPECT_EQ(rig.query("SELECT t.TerminalNo, t.Ip, t.Sifre FROM Terminal t JOIN PushUnit p ON "
                        "p.TerminalId = t.id WHERE p.Serial = 'SIM-UNKNOWN'"),
              QStringList{"9|127.0.0.1|1234"});
    EXPECT_TRUE(rig.query("SELECT * FROM PushRefusal").isEmpty());
    {
        HandPusher accepted(rig.port());
        EXPECT_TRUE(accepted.open("SIM-UNKNOWN", 9, 1234));
    }
    // Bound to an existing entry instead: no password is asked.
    EXPECT_EQ(rig.cli({"accept", "SIM-OTHER", "--name", "Kapi1"}, {}, &out), 0)
        << out.toStdString();
    EXPECT_EQ(rig.query("SELECT Serial FROM PushUnit p JOIN Terminal t ON p.TerminalId = t.id "
                        "WHERE t.Terminal = 'Kapi1'"),
              QStringList{"SIM-OTHER"});
    // A password is never taken from the command line.
    EXPECT_EQ(rig.cli({"accept", "SIM-NONE", "--name", "Yok", "--password", "1234"}, {}, &out), 2);
    EXPECT_TRUE(out.contains("ps ile")) << out.toStdString();
    const QString log = rig.serviceOutput();
    EXPECT_TRUE(log.contains("bilinmeyen birim reddedildi: seri SIM-UNKNOWN, makine 9"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("SIM-WRONG") && log.contains("ERR_AUTH_FAILED")) << log.toStdString();
}

// A unit whose connection goes silent (it stops reading and sending) is offline within the
// heartbeat's allowance; a frame of records cut halfway ends the session and writes nothing.
TEST(SiteService, ASilentOrCutConnectionEndsTheSessionAndWritesNothing) {
    SiteRig rig;
    rig.addTerminals(2, 0);
    QProcessEnvironment quick;
    quick.insert(QStringLiteral("SELVENOR_PUSH_HEARTBEAT_MS"), QStringLiteral("200"));
    ASSERT_TRUE(rig.startService(quick));
    HandPusher silent(rig.port());
    ASSERT_TRUE(silent.open("SIM-SILENT", 1, 0));
    HandPusher cut(rig.port());
    ASSERT_TRUE(cut.open("SIM-CUT", 2, 0));
    cut.send(encodeFrame(
                 frame(PushCommand::Records, true, 2, encodeRecords({0, {record(1), record(2)}})))
                 .chopped(10));
    cut.m_socket.abort();
    EXPECT_TRUE(silent.closedByService(5000)) << rig.serviceOutput().toStdString();
    ASSERT_TRUE(SiteRig::waitFor(
        [&] { return rig.serviceOutput().count(QStringLiteral("bağlantı koptu")) >= 2; }, 5000))
        << rig.serviceOutput().toStdString();
    EXPECT_TRUE(rig.serviceOutput().contains("nothing heard for"))
        << rig.serviceOutput().toStdString();
    EXPECT_TRUE(rig.lines("veri.txt").isEmpty());
}

// The service stops answering without closing anything (a machine that hangs, a link that
// swallows everything): each unit gives its session up within the heartbeat's allowance, keeps
// its punches, and pushes them once when the service is back.
TEST(SiteService, AUnitGivesUpAServiceGoneSilentAndPushesOnceItIsBack) {
    qputenv("SELVENOR_PUSH_HEARTBEAT_MS", "200"); // the service and the units alike
    SiteRig rig;
    rig.addTerminals(3, 0);
    ASSERT_TRUE(rig.startService());
    rig.startPushers(3, 20, 0);
    ASSERT_TRUE(SiteRig::waitFor([&] { return rig.lines("veri.txt").size() >= 30; }, 30000));
    rig.signalService(SIGSTOP);
    QString out;
    const bool gaveUp = SiteRig::waitFor(
        [&] {
            out += rig.pusherOutput();
            return out.count(QStringLiteral("ended: nothing heard")) >= 3;
        },
        10000);
    rig.signalService(SIGCONT);
    qunsetenv("SELVENOR_PUSH_HEARTBEAT_MS");
    EXPECT_TRUE(gaveUp) << out.toStdString();
    drain(rig, 3, 0, 60);
    EXPECT_EQ(rig.exactlyOnce(3), QString());
}

// The disk fills up while units push: nothing is acknowledged, the log and the status say why,
// the units keep their punches; once there is room, every punch stands once.
TEST(SiteService, AFullDiskStopsTheAcknowledgementsUntilThereIsRoom) {
    SiteRig rig;
    rig.addTerminals(3, 0);
    StorageFaults disk(rig.folder());
    StorageFaultRules full;
    full.fullDiskFiles = QStringLiteral("veri.txt");
    full.fullDiskAfterBytes = 2000;
    ASSERT_TRUE(rig.startService(disk.environment(full)));
    rig.startPushers(3, 30, 0);
    ASSERT_TRUE(SiteRig::waitFor(
        [&] { return rig.serviceOutput().contains(QStringLiteral("No space left on device")); },
        30000))
        << rig.serviceOutput().toStdString();
    EXPECT_EQ(rig.serviceOutput().count(QStringLiteral("yazılamadı, onay verilmiyor")), 1)
        << rig.serviceOutput().toStdString();
    ASSERT_TRUE(SiteRig::waitFor(
        [&] {
            return rig.query("SELECT COUNT(*) FROM SiteTerminal WHERE LastError LIKE "
                             "'%No space left on device%'") == QStringList{"3"};
        },
        10000));
    rig.stopService(); // the room comes back
    ASSERT_TRUE(rig.startService());
    drain(rig, 3, 0, 0);
    EXPECT_EQ(rig.exactlyOnce(3), QString());
}

// One unit floods the service; the others' punches are still written and acknowledged while
// it goes on, each unit's once.
TEST(SiteService, AFloodFromOneUnitDoesNotHoldUpTheOthers) {
    SiteRig rig;
    rig.addTerminals(4, 0);
    ASSERT_TRUE(rig.startService());
    rig.startPushers(1, 5000, 0, QStringLiteral("flood.json"), 1);
    rig.startPushers(3, 10, 0, QStringLiteral("u.json"), 2);
    ASSERT_TRUE(SiteRig::waitFor([&] { return rig.lines("veri.txt").size() >= 5000; }, 60000));
    QProcess& flood = rig.pusher(0);
    rig.stopPusher(1);
    rig.startPushers(3, 0, 0, QStringLiteral("u.json"), 2);
    QString out;
    ASSERT_TRUE(SiteRig::waitFor(
        [&] {
            out += rig.pusherOutput(1);
            return out.count(QStringLiteral("every record acknowledged")) >= 3;
        },
        60000))
        << out.toStdString();
    EXPECT_EQ(flood.state(), QProcess::Running); // the flood went on all the while
    rig.stopPushers();
    const QStringList veri = rig.lines("veri.txt");
    for (int unit = 2; unit <= 4; ++unit) {
        const QString machine = QStringLiteral(" %1 ").arg(unit, 2, 10, QLatin1Char('0'));
        const qsizetype lines = std::count_if(
            veri.begin(), veri.end(), [&](const QString& l) { return l.mid(25, 4) == machine; });
        EXPECT_EQ(lines, rig.logsOf(rig.file(QStringLiteral("u-%1.json").arg(unit - 1))).size())
            << "unit " << unit;
    }
}

// The entries no unit pushes for are collected on the interval; one the window holds is left
// for the next round, shown as held, not failed.
TEST(SiteService, TerminalsThatDoNotPushAreCollectedAndOneTheWindowHoldsWaits) {
    SiteRig rig(1);
    QJsonArray logs;
    for (int i = 0; i < 30; ++i)
        logs.append(SimulatorFixture::record(100 + i, 1, 2026, 3, 5, 8, i));
    SimulatorProcess polled, held;
    ASSERT_TRUE(SimulatorProcess::writeState(rig.file("polled.json"), {{"logs", logs}}));
    ASSERT_TRUE(
        SimulatorProcess::writeState(rig.file("held.json"), {{"logs", QJsonArray{logs[0]}}}));
    ASSERT_TRUE(polled.start(rig.file("polled.json")));
    ASSERT_TRUE(held.start(rig.file("held.json")));
    rig.addEntry("Cekilen", 1, polled.port(), 0);
    rig.addEntry("Tutulan", 1, held.port(), 0);
    selvenor::TFP_CLOCK window; // the operator's BAGLAN
    QString address = QStringLiteral("127.0.0.1");
    window.ConfigureNetwork(address, held.port(), 0);
    ASSERT_TRUE(window.OpenConnection(1));
    ASSERT_TRUE(rig.startService());
    ASSERT_TRUE(SiteRig::waitFor(
        [&] {
            return rig.query("SELECT t.Terminal, s.Pushes, s.Online, s.Held FROM SiteTerminal s "
                             "JOIN Terminal t ON t.id = s.TerminalId ORDER BY t.id") ==
                   QStringList{"Cekilen|0|1|0", "Tutulan|0|0|1"};
        },
        20000))
        << rig.serviceOutput().toStdString();
    EXPECT_EQ(rig.lines("veri.txt").size(), 30);
    EXPECT_EQ(rig.query("SELECT LastError FROM SiteTerminal ORDER BY TerminalId"),
              (QStringList{"", ""}));
    window.CloseConnection();
    ASSERT_TRUE(SiteRig::waitFor([&] { return rig.lines("veri.txt").size() == 31; }, 20000))
        << rig.serviceOutput().toStdString();
    EXPECT_EQ(rig.stopService(), 0);
}

// SIGTERM while units push: the service ends by itself, and what it had not acknowledged is sent
// again to the next run, each punch once.
// systemd's side of Type=notify with a watchdog: a datagram socket named by NOTIFY_SOCKET.
class NotifySocket {
public:
    explicit NotifySocket(const QString& path)
        : m_path(path) {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        m_bound =
            m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~NotifySocket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool bound() const { return m_bound; }
    // Every message received since the last call.
    QStringList messages() {
        QStringList received;
        char buffer[4096];
        for (ssize_t n; (n = ::recv(m_fd, buffer, sizeof buffer, 0)) > 0;)
            received +=
                QString::fromUtf8(buffer, int(n)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return received;
    }
    QString path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_bound = false;
};

// Run as systemd runs it: ready once it serves, the watchdog fed while it works, and SIGTERM
// ends it by itself within systemd's 5 s with exit status 0; what it had not acknowledged comes
// again, once.
TEST(SiteService, UnderSystemdItIsReadyFedAndStopsOnSigtermLosingNothing) {
    SiteRig rig;
    rig.addTerminals(5, 0);
    NotifySocket systemd(rig.file(QStringLiteral("notify.sock")));
    ASSERT_TRUE(systemd.bound());
    QProcessEnvironment env;
    env.insert(QStringLiteral("NOTIFY_SOCKET"), systemd.path());
    env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("200000"));
    ASSERT_TRUE(rig.startService(env));
    rig.startPushers(5, 50, 0);
    QStringList told;
    ASSERT_TRUE(SiteRig::waitFor(
        [&] {
            told += systemd.messages();
            return rig.lines("veri.txt").size() >= 100 && told.count("WATCHDOG=1") >= 3;
        },
        30000));
    EXPECT_EQ(told.value(0), QStringLiteral("READY=1"));
    QElapsedTimer stopping;
    stopping.start();
    EXPECT_EQ(rig.stopService(), 0) << rig.serviceOutput().toStdString();
    EXPECT_LT(stopping.elapsed(), 5000);
    EXPECT_TRUE(rig.serviceOutput().contains("stopped"));
    EXPECT_TRUE(systemd.messages().contains(QStringLiteral("STOPPING=1")));
    ASSERT_TRUE(rig.startService());
    drain(rig, 5, 0, 0);
    EXPECT_EQ(rig.exactlyOnce(5), QString());
}

// The unit pushes while the operator downloads it (BAGLAN and "Verileri Aktar", here the command
// line's download) again and again: acknowledgements from either move one read mark, and each
// punch stands once, in order.
TEST(SiteService, APushSessionAndAnOperatorsDownloadShareOneReadMark) {
    SiteRig rig;
    ASSERT_TRUE(rig.startService());
    rig.startPushers(1, 50, 0, QStringLiteral("u.json"), 1,
                     {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    static const QRegularExpression listening(QStringLiteral("listening on [^ ]*:(\\d+)"));
    QString out;
    quint16 port = 0;
    ASSERT_TRUE(SiteRig::waitFor(
        [&] {
            out += rig.pusherOutput(0);
            port = quint16(listening.match(out).captured(1).toUInt());
            return port != 0;
        },
        10000))
        << out.toStdString();
    rig.addEntry(QStringLiteral("Kapi1"), 1, port, 0);
    ASSERT_TRUE(SiteRig::waitFor([&] { return rig.lines("veri.txt").size() >= 50; }, 30000))
        << rig.serviceOutput().toStdString();
    for (int i = 0; i < 3; ++i) {
        QString download;
        EXPECT_EQ(rig.cli({"download", "Kapi1"}, {}, &download), 0) << download.toStdString();
    }
    drain(rig, 1, 0, 0);
    EXPECT_EQ(rig.exactlyOnce(1), QString());
}

// A unit whose numbering started over under the same log generation (a unit that does not keep
// the protocol): its Hello names a newest record below what was written for it. It is asked once
// more (an operator's download may have written records punched after a Hello left), then its
// records are written from its first, and the log says so once.
TEST(SiteService, AUnitWhoseNumberingStartedOverIsAskedAgainAndWritten) {
    SiteRig rig;
    rig.addTerminals(1, 0);
    ASSERT_TRUE(rig.startService());
    rig.startPushers(1, 50, 0);
    ASSERT_TRUE(SiteRig::waitFor([&] { return rig.lines("veri.txt").size() >= 30; }, 30000));
    rig.stopPushers();
    rig.stopService(); // what it received is written before the lines are counted
    const QString state = rig.file(QStringLiteral("u-1.json"));
    QFile file(state);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject unit = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    const QStringList before = rig.lines("veri.txt");
    QJsonArray logs = unit.value(QStringLiteral("logs")).toArray();
    while (logs.size() > 10)
        logs.removeLast();
    for (qsizetype i = 0; i < logs.size(); ++i) {
        QJsonObject r = logs[i].toObject();
        r[QStringLiteral("read")] = false;
        logs[i] = r;
    }
    unit[QStringLiteral("logs")] = logs;
    unit[QStringLiteral("nextSequence")] = 11;
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(unit).toJson());
    file.close();
    ASSERT_TRUE(rig.startService());
    rig.startPushers(1, 0, 0);
    EXPECT_TRUE(
        SiteRig::waitFor([&] { return rig.lines("veri.txt").size() == before.size() + 10; }, 30000))
        << rig.serviceOutput().toStdString();
    EXPECT_EQ(rig.lines("veri.txt").mid(before.size()), before.first(10));
    EXPECT_EQ(rig.lines("veri.txt"), rig.backupLines());
    EXPECT_EQ(rig.serviceOutput().count(QStringLiteral("yeniden başlamış")), 1)
        << rig.serviceOutput().toStdString();
    QString out;
    EXPECT_TRUE(SiteRig::waitFor(
        [&] { return (out += rig.pusherOutput()).contains("every record acknowledged"); }, 10000))
        << out.toStdString();
    rig.stopPushers();
    for (const QJsonValue& r : rig.logsOf(state))
        EXPECT_TRUE(r.toObject().value(QStringLiteral("read")).toBool());
}

// The service is killed once a group stands in the files, and the journal is then lost: the
// repair rebuilds what the downloads remember from Data.mdb, which holds the group as in flight;
// the records of it that the units send again are found in the backup and not written twice.
TEST(SiteService, AGroupWhoseJournalWasLostIsFoundInTheBackup) {
    SiteRig rig;
    rig.addTerminals(5, 0);
    QProcessEnvironment crash;
    crash.insert(QStringLiteral("SELVENOR_TEST_CRASH_AT"), QStringLiteral("written:1"));
    ASSERT_TRUE(rig.startService(crash));
    rig.startPushers(5, 20, 0);
    ASSERT_TRUE(rig.serviceEnded(30000)) << rig.serviceOutput().toStdString();
    rig.stopPushers();
    ASSERT_TRUE(QFile::remove(rig.file(QStringLiteral("aktarim.journal"))));
    QString out;
    rig.cli({"journal-check", "--repair"}, {}, &out);
    ASSERT_TRUE(rig.startService()) << rig.serviceOutput().toStdString();
    rig.startPushers(5, 20, 0);
    drain(rig, 5, 0, 100);
    EXPECT_EQ(rig.exactlyOnce(5), QString()) << out.toStdString();
}
