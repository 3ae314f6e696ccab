/*
 * Tests the limits a simulated terminal puts on sessions: an idle timeout on TCP and serial lines,
 * dropping a frame cut short after half a second, a lock-out after repeated wrong passwords, and
 * TCP keep-alive settings. Each test starts its own simulator from a SimulatorFixture state, in
 * some tests with faults. It talks to the simulator through TFP_CLOCK or raw sockets, then checks
 * the client's last error code, the simulator's saved state and its log lines.
 */
#include "RawClient.h"
#include "common/Errors.h"
#include "sim/StateFile.h"
#include "support/LoopbackSockets.h"
#include "support/SimulatorFixture.h"
#include "terminal/Messages.h"
#include "terminal/ResultCode.h"
#include "terminal/TFP_CLOCK.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QThread>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace selvenor;
using namespace selvenor::protocol;

namespace {

// Starts at -1, so a call that sets no code shows as -1.
int lastError(TFP_CLOCK& clock) {
    int code = -1;
    clock.GetLastErrorCode(code);
    return code;
}

// Connects as machine 1 with the given password, 0 by default, and returns whether the connection
// opened.
bool openTcp(TFP_CLOCK& clock, const SimulatorFixture& sim, int password = 0) {
    QString host = sim.host();
    clock.ConfigureNetwork(host, sim.port(), password);
    return clock.OpenConnection(1);
}

// A header that announces the largest payload, and then nothing: a frame cut short.
QByteArray cutHeader() {
    // The zero payload of kMaxPayloadSize makes the header announce the largest length. Keeping
    // only kHeaderSize bytes leaves the simulator waiting for a payload that never comes.
    Frame f;
    f.command = quint8(Command::SetEnrollData);
    f.sequence = 9;
    f.machine = 1;
    f.payload = QByteArray(kMaxPayloadSize, '\0');
    return encodeFrame(f).left(kHeaderSize);
}

} // namespace

// With a 1 s idle timeout, the holder disables the terminal and then stays silent. The other
// client knocks under machine 2 until it stops hearing ERR_MULTIUSER, for 10 s at most.
TEST(SessionLimits, SilentHolderLosesTheTerminalAfterTheIdleTimeoutWhoeverKnocks) {
    SimulatorFixture sim(SimulatorFixture::state({{"idleTimeoutS", 1}}));
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    TFP_CLOCK holder;
    ASSERT_TRUE(openTcp(holder, sim));
    ASSERT_TRUE(holder.SetTerminalEnabled(1, false));
    // The holder now goes silent, as a window left open over lunch or a PC that lost power.
    // Another client knocks again and again, under a wrong machine number: it is told that the
    // terminal is busy, as the terminal answers, and its refused Hellos keep nobody's session.
    TFP_CLOCK other;
    other.setTimeoutMs(1000);
    QString host = sim.host();
    other.ConfigureNetwork(host, sim.port(), 0);
    QList<int> answers;
    const QDeadlineTimer bound(10000);
    while (!bound.hasExpired() && (answers.isEmpty() || answers.last() == ERR_MULTIUSER)) {
        EXPECT_FALSE(other.OpenConnection(2));
        answers << lastError(other);
        QThread::msleep(100);
    }
    // At least two answers means at least one busy answer came before the switch to
    // ERR_WRONG_MACHINE.
    ASSERT_GE(answers.size(), 2) << answers.first();
    EXPECT_EQ(answers.takeLast(), ERR_WRONG_MACHINE) << "the holder's idle second ran out";
    EXPECT_EQ(answers, QList<int>(answers.size(), ERR_MULTIUSER));
    ASSERT_TRUE(openTcp(other, sim)) << lastError(other);
    // Ending the idle session re-enabled the terminal that the holder had disabled.
    EXPECT_TRUE(sim.state()["enabled"].toBool()) << "the terminal enabled itself";
    EXPECT_EQ(sim.logLines().filter("session ended: no request for 1 s").size(), 1)
        << sim.logLines().join('\n').toStdString();

    EXPECT_FALSE(holder.SetTerminalEnabled(1, false)) << "its connection was closed";
}

// The holder uses the serial port the simulator exports as COM 7. The 1300 ms pause outlasts the 1
// s idle limit, so a TCP client then gets the terminal. Once that client closes, the holder's
// still-open line starts a new session.
TEST(SessionLimits, SilentHolderOnTheSerialLineLosesTheTerminalToo) {
    SimulatorFixture sim(SimulatorFixture::state({{"idleTimeoutS", 1}}), {.serial = true});
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    sim.exportComPort(7);
    TFP_CLOCK holder;
    holder.setCommPort(7);
    ASSERT_TRUE(holder.OpenConnection(1));
    ASSERT_TRUE(holder.SetTerminalEnabled(1, false));

    TFP_CLOCK other;
    QThread::msleep(1300);
    ASSERT_TRUE(openTcp(other, sim)) << lastError(other);
    EXPECT_TRUE(sim.state()["enabled"].toBool());
    EXPECT_FALSE(holder.SetTerminalEnabled(1, false)) << "the line stays, the session is gone";
    EXPECT_EQ(lastError(holder), ERR_MULTIUSER) << "and another client holds the terminal";
    other.CloseConnection();
    EXPECT_TRUE(holder.SetTerminalEnabled(1, false)) << "a new session once the terminal is free";
}

// A TCP connection that sends nothing is closed by the simulator within 3 s under a 1 s idle
// limit.
TEST(SessionLimits, ConnectionThatNeverSpeaksIsClosed) {
    SimulatorFixture sim(SimulatorFixture::state({{"idleTimeoutS", 1}}));
    RawClient idle;
    ASSERT_TRUE(idle.connectTo(sim.port()));
    EXPECT_TRUE(idle.closedByPeer(3000));
}

// Empty JSON gives the defaults. An idle timeout of 0 and a negative lock-out both fail the range
// check.
TEST(SessionLimits, DefaultsAreAMinuteOfSilenceAndThirtySecondsOfLockOut) {
    const sim::TerminalState s = sim::StateFile::fromJson("{}", QStringLiteral("t.json"));
    EXPECT_EQ(s.idleTimeoutS, 60);
    EXPECT_EQ(s.authLockoutS, 30);
    for (const char* bad : {R"({"idleTimeoutS": 0})", R"({"authLockoutS": -1})"}) {
        try {
            sim::StateFile::fromJson(bad, QStringLiteral("t.json"));
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            EXPECT_TRUE(e.text().contains("expected an integer from")) << e.text().toStdString();
        }
    }
}

TEST(SessionLimits, SlowTerminalWithPasswordAcceptsTheRightOne) {
    // The reply to Hello comes after the control has sent it again: both must carry one nonce.
    SimulatorFixture sim(
        SimulatorFixture::state({{"password", 1234}, {"faults", QJsonObject{{"delayMs", 1600}}}}));
    // A 3000 ms timeout outlasts the 1600 ms reply delay. The log must show exactly one Hello that
    // the simulator treated as a repeat.
    TFP_CLOCK clock;
    clock.setTimeoutMs(3000);
    ASSERT_TRUE(openTcp(clock, sim, 1234)) << lastError(clock);
    EXPECT_EQ(sim.logLines().filter("OpenConnection machine=1 -> SUCCESS (repeated)").size(), 1);
}

TEST(SessionLimits, FrameCutShortIsDroppedHalfASecondAfterItsFirstByte) {
    SimulatorFixture sim;
    RawClient client;
    ASSERT_TRUE(client.connectTo(sim.port()));
    client.send(cutHeader());
    // 700 ms is longer than the half-second limit, and no more bytes are sent, so the log proves
    // the drop came from the timer.
    QThread::msleep(700);
    EXPECT_EQ(sim.logLines().filter("dropped a frame cut short").size(), 1)
        << "dropped on time, not only when the next bytes come";
    // Had the cut header still been pending, these bytes would have been taken as its payload
    // instead of a new Hello.
    client.send(RawClient::request(Command::Hello, 10));
    const Frame reply = client.reply();
    EXPECT_EQ(reply.result, SUCCESS);
    EXPECT_EQ(reply.sequence, 10);
}

TEST(SessionLimits, FrameCutShortOnTheSerialLineIsDroppedToo) {
    SimulatorFixture sim(SimulatorFixture::state({}), {.serial = true});
    QSerialPort line(sim.serialPath());
    ASSERT_TRUE(line.open(QIODevice::ReadWrite));
    line.write(cutHeader());
    line.waitForBytesWritten(500);
    QThread::msleep(700);
    line.write(RawClient::request(Command::Hello, 11));
    line.waitForBytesWritten(500);
    FrameDecoder decoder;
    Frame reply;
    QElapsedTimer timer;
    timer.start();
    // Feeds whatever arrives on the line into the decoder until a whole frame decodes, for at most
    // 3 s.
    while (decoder.take(reply) != FrameDecoder::Status::Frame && timer.elapsed() < 3000)
        if (line.waitForReadyRead(100))
            decoder.feed(line.readAll());
    EXPECT_EQ(reply.sequence, 11);
    EXPECT_EQ(reply.command, quint8(Command::Hello));
}

// The password is 246810 and the lock-out lasts 2 s. Six wrong guesses all give ERR_AUTH_FAILED,
// and the right password during the lock-out gives the same code. The log shows "locked out"
// twice: once for the sixth guess and once for the right password.
TEST(SessionLimits, PasswordGuessingIsLockedOutAfterFiveFailures) {
    SimulatorFixture sim(SimulatorFixture::state({{"password", 246810}, {"authLockoutS", 2}}));
    TFP_CLOCK clock;
    clock.setTimeoutMs(1000);
    for (int guess = 1; guess <= 6; ++guess) {
        EXPECT_FALSE(openTcp(clock, sim, guess));
        EXPECT_EQ(lastError(clock), ERR_AUTH_FAILED);
    }
    EXPECT_FALSE(openTcp(clock, sim, 246810)) << "locked out: the right password is refused";
    EXPECT_EQ(lastError(clock), ERR_AUTH_FAILED);
    EXPECT_EQ(sim.logLines().filter("locked out").size(), 2) << "the sixth guess and the right one";
    QThread::msleep(2100);
    EXPECT_TRUE(openTcp(clock, sim, 246810)) << "accepted after the lock-out";
    clock.CloseConnection();

    // The count starts again after a success: five more guesses before the next lock-out.
    for (int guess = 1; guess <= 4; ++guess)
        EXPECT_FALSE(openTcp(clock, sim, guess));
    EXPECT_TRUE(openTcp(clock, sim, 246810));
}

// After five failures and a lock-out that has run out, a single wrong guess (99) locks again at
// once. The right password 5 is then refused until another 1.1 s has passed.
TEST(SessionLimits, AfterALockOutEveryFurtherFailureLocksAgain) {
    SimulatorFixture sim(SimulatorFixture::state({{"password", 5}, {"authLockoutS", 1}}));
    TFP_CLOCK clock;
    clock.setTimeoutMs(1000);
    for (int guess = 1; guess <= 5; ++guess)
        EXPECT_FALSE(openTcp(clock, sim, 100 + guess));
    QThread::msleep(1100);
    EXPECT_FALSE(openTcp(clock, sim, 99)) << "one guess per lock-out once five have failed";
    EXPECT_FALSE(openTcp(clock, sim, 5));
    QThread::msleep(1100);
    EXPECT_TRUE(openTcp(clock, sim, 5));
}

TEST(SessionLimits, ConnectionsAreKeptAliveSoAHalfOpenOneDiesWithinAMinute) {
    SimulatorFixture sim;
    RawClient client;
    ASSERT_TRUE(client.connectTo(sim.port()));
    // A successful Hello shows the simulator has accepted the connection before its socket is
    // looked up.
    client.send(RawClient::request(Command::Hello, 1));
    ASSERT_EQ(client.reply().result, SUCCESS);
    // Finds the simulator's own end of this loopback connection, so the options read are the ones
    // the server set.
    const int fd = loopbackSocketBetween(sim.port(), client.socket.localPort());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(socketOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    const int idle = socketOption(fd, IPPROTO_TCP, TCP_KEEPIDLE);
    const int interval = socketOption(fd, IPPROTO_TCP, TCP_KEEPINTVL);
    const int probes = socketOption(fd, IPPROTO_TCP, TCP_KEEPCNT);
    // Idle time plus every probe interval bounds how long a dead peer goes unnoticed. For example,
    // 30 s idle plus 6 probes at 5 s gives 60 s.
    EXPECT_LE(idle + interval * probes, 60) << idle << " " << interval << " " << probes;
}
