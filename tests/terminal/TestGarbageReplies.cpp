/*
 * Feeds TFP_CLOCK malformed or misleading replies from a fake terminal over loopback TCP and
 * checks the error code it ends with. ScriptedTerminal runs a QTcpServer on its own thread. It
 * answers Hello with a valid reply, so a session opens, and writes back whatever the test's Answer
 * returns for every other decoded request. Each test opens a clock, starts a read, and then checks
 * GetLastErrorCode: ERR_BAD_REPLY when the bytes contradict the request, ERR_READ_FAIL when no
 * usable reply comes within the 400 ms timeout.
 */
#include "terminal/Command.h"
#include "terminal/Frame.h"
#include "terminal/FrameDecoder.h"
#include "terminal/Messages.h"
#include "terminal/ResultCode.h"
#include "terminal/TFP_CLOCK.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <functional>

#include <gtest/gtest.h>

using namespace selvenor;
using namespace selvenor::protocol;

namespace {

// A terminal that opens sessions properly and answers every other request with what
// `answer` makes of it. Runs in its own thread.
class ScriptedTerminal {
public:
    using Answer = std::function<QByteArray(const Frame& request)>;

    // The server is created on the terminal thread, and the blocking call waits for start(), so
    // port() is valid once the constructor returns.
    explicit ScriptedTerminal(Answer answer)
        : m_answer(std::move(answer)) {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context, [this] { start(); }, Qt::BlockingQueuedConnection);
    }
    // The server is deleted on its own thread. Accepted sockets are its children, so they go with
    // it, and each socket's destroyed signal frees its decoder.
    ~ScriptedTerminal() {
        QMetaObject::invokeMethod(
            &m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_port; }

    // Command, sequence and machine are echoed from the request, so the reply matches it unless a
    // test changes them first.
    static QByteArray reply(const Frame& request, quint8 result, const QByteArray& payload) {
        Frame f;
        f.reply = true;
        f.command = request.command;
        f.result = result;
        f.sequence = request.sequence;
        f.machine = request.machine;
        f.payload = payload;
        return encodeFrame(f);
    }

private:
    void start() {
        m_server = new QTcpServer;
        m_server->listen(QHostAddress::LocalHost, 0);
        m_port = m_server->serverPort();
        // The server is the context object, so the handler runs on the terminal thread.
        QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] {
            QTcpSocket* socket = m_server->nextPendingConnection();
            // Each connection gets its own decoder, so bytes from one socket are never mixed with
            // another's.
            auto* decoder = new FrameDecoder;
            QObject::connect(socket, &QObject::destroyed, [decoder] { delete decoder; });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, decoder] {
                decoder->feed(socket->readAll());
                Frame request;
                // Every complete frame already buffered gets one answer; the loop stops once the
                // decoder needs more bytes.
                while (decoder->take(request) != FrameDecoder::Status::NeedMore) {
                    if (request.command == quint8(Command::Hello))
                        socket->write(reply(request, 0,
                                            encodeHelloReply({0, QByteArray(16, 'n'),
                                                              QStringLiteral("SCRIPTED-1"), 1})));
                    else
                        socket->write(m_answer(request));
                    // The request is reset before each take, so nothing from the previous frame is
                    // carried into the next.
                    request = Frame();
                }
            });
        });
    }

    Answer m_answer;
    QThread m_thread;
    QObject m_context;
    QTcpServer* m_server = nullptr;
    quint16 m_port = 0;
};

// The short timeout keeps the tests that wait for a reply that never comes quick.
bool openAgainst(const ScriptedTerminal& terminal, TFP_CLOCK& clock) {
    clock.setTimeoutMs(400);
    QString host = QStringLiteral("127.0.0.1");
    clock.ConfigureNetwork(host, terminal.port(), 0);
    return clock.OpenConnection(1);
}

// ReadAllUserID is expected to fail; the code it left is returned for the test to check.
int readUsersAgainst(const ScriptedTerminal::Answer& answer) {
    ScriptedTerminal terminal(answer);
    TFP_CLOCK clock;
    EXPECT_TRUE(openAgainst(terminal, clock));
    EXPECT_FALSE(clock.ReadAllUserID(1));
    int code = 0;
    clock.GetLastErrorCode(code);
    return code;
}

} // namespace

TEST(GarbageReplies, AFloodOfRandomBytesFailsWithACode) {
    const int code = readUsersAgainst([](const Frame&) {
        // 256 KiB of bytes from a fixed seed (7), so every run sends the same junk.
        QByteArray junk(256 * 1024, '\0');
        QRandomGenerator gen(7);
        for (char& c : junk)
            c = char(gen.bounded(256));
        // Start markers are planted every 97 bytes, so the decoder keeps finding frame starts. The
        // last i is 262094, so i + 1 stays inside the buffer.
        for (int i = 0; i < junk.size(); i += 97)
            junk[i] = char(kStartMarker0), junk[i + 1] = char(kStartMarker1);
        return junk;
    });
    // Either rejecting the junk or timing out while waiting for a valid frame is accepted.
    EXPECT_TRUE(code == ERR_BAD_REPLY || code == ERR_READ_FAIL) << code;
}

TEST(GarbageReplies, OversizedLengthIsRejectedWithoutWaitingForIt) {
    const int code = readUsersAgainst([](const Frame& request) {
        // Per the test's name, the two overwritten header bytes announce a payload far larger than
        // the one sent. The clock must reject it at once (ERR_BAD_REPLY) rather than wait and time
        // out.
        QByteArray bytes = ScriptedTerminal::reply(request, 0, QByteArray(4, '\0'));
        bytes[12] = char(0xFF);
        bytes[13] = char(0xF0);
        return bytes;
    });
    EXPECT_EQ(code, ERR_BAD_REPLY);
}

TEST(GarbageReplies, TruncatedReplyTimesOut) {
    const int code = readUsersAgainst([](const Frame& request) {
        // Only the first 10 bytes are sent, so the frame never completes and the read times out.
        return ScriptedTerminal::reply(request, 0, encodeU32(5)).left(10);
    });
    EXPECT_EQ(code, ERR_READ_FAIL);
}

TEST(GarbageReplies, ShortPayloadIsABadReply) {
    // A 3-byte payload is shorter than the 4-byte count that encodeU32 gives a ReadAllUserID
    // reply.
    const int code = readUsersAgainst([](const Frame& request) {
        return ScriptedTerminal::reply(request, 0, QByteArray(3, '\0'));
    });
    EXPECT_EQ(code, ERR_BAD_REPLY);
}

TEST(GarbageReplies, ReplyForAnotherCommandIsABadReply) {
    const int code = readUsersAgainst([](const Frame& request) {
        Frame other = request;
        other.command = quint8(Command::GetTerminalTime);
        return ScriptedTerminal::reply(other, 0, encodeU32(1));
    });
    EXPECT_EQ(code, ERR_BAD_REPLY);
}

TEST(GarbageReplies, LateRepliesToEarlierRequestsAreIgnored) {
    const int code = readUsersAgainst([](const Frame& request) {
        Frame stale = request;
        // The sequence wraps at zero (0 - 1 gives 65535). The stale reply is dropped, no other
        // reply comes, and the read times out.
        stale.sequence = quint16(request.sequence - 1);
        return ScriptedTerminal::reply(stale, 0, encodeU32(1));
    });
    EXPECT_EQ(code, ERR_READ_FAIL);
}

TEST(GarbageReplies, ChunkClaimingMoreRecordsThanAskedIsABadReply) {
    ScriptedTerminal terminal([](const Frame& request) {
        // The log buffer announces 5 records, while each chunk carries 1100 records cut to
        // kMaxPayloadSize bytes.
        if (request.command == quint8(Command::ReadLogBuffer))
            return ScriptedTerminal::reply(request, 0, encodeLogBufferInfo({5, 5}));
        LogChunk chunk;
        for (quint32 s = 1; s <= 1100; ++s)
            chunk.records.append(LogRecord{s, 1, 0, 2012, 1, 1, 0, 0});
        QByteArray payload = encodeLogChunk(chunk, 0).left(kMaxPayloadSize);
        return ScriptedTerminal::reply(request, 0, payload);
    });
    TFP_CLOCK clock;
    ASSERT_TRUE(openAgainst(terminal, clock));
    ASSERT_TRUE(clock.ReadLogBuffer(1));
    int tm, enroll, em, verify, y, mo, d, h, mi, code = 0;
    // The very first step fails because the chunk holds more records than were asked for.
    EXPECT_FALSE(clock.NextLogRecord(1, tm, enroll, em, verify, y, mo, d, h, mi));
    clock.GetLastErrorCode(code);
    EXPECT_EQ(code, ERR_BAD_REPLY);
}

TEST(GarbageReplies, WalksEndWithWhatTheLoadAnnounced) {
    // Chunks that go beyond what ReadLogBuffer or ReadAllUserID announced: the walk hands out
    // what lies within it, then fails with ERR_BAD_REPLY and asks for nothing more.
    struct Case {
        const char* what;
        bool users;
        quint32 count;
        quint32 upto;        // of the log
        // The key numbers are the same values for log records and user entries.
        QList<qint32> chunk; // sequence numbers, or the enroll numbers of user entries
        bool more;
        int handedOut;
        int code; // of the steps after the last entry handed out
        // The number of chunk requests the terminal is expected to see, first and later.
        int chunks;
    };
    const QList<qint32> ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // For example, the fourth case announces 2 users and sends {1, 2} with more set. Both are
    // handed out, the next chunk starts again at 1, and the walk fails after 2 chunks.
    const QList<Case> cases{
        {"records beyond upto, and more", false, 5, 5, ten, true, 5, ERR_BAD_REPLY, 1},
        {"more records than announced", false, 3, 10, ten, false, 3, ERR_BAD_REPLY, 1},
        {"a chunk reaching upto ends the walk",
         false,
         5,
         5,
         {1, 2, 3, 4, 5},
         true,
         5,
         ERR_LOG_END,
         1},
        {"a user list that starts again", true, 2, 0, {1, 2}, true, 2, ERR_BAD_REPLY, 2},
        {"a user key out of order", true, 3, 0, {1, 3, 2}, false, 2, ERR_BAD_REPLY, 1},
        {"more entries than announced", true, 1, 0, {1, 2}, false, 1, ERR_BAD_REPLY, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The Answer runs on the terminal thread while the test reads the count, hence the atomic.
        std::atomic<int> chunks = 0;
        ScriptedTerminal terminal([&c, &chunks](const Frame& request) {
            QByteArray payload;
            switch (Command(request.command)) {
            case Command::ReadLogBuffer:
                payload = encodeLogBufferInfo({c.count, c.upto});
                break;
            case Command::ReadAllUserID:
                payload = encodeU32(c.count);
                break;
            case Command::FetchLogChunk: {
                ++chunks;
                LogChunk chunk{c.more, {}};
                for (const qint32 s : c.chunk)
                    chunk.records.append(LogRecord{quint32(s), s, 0, 2012, 1, 1, 0, 0});
                payload = encodeLogChunk(chunk, 0);
                break;
            }
            // Any other command is taken as a request for a user chunk.
            default: {
                ++chunks;
                UserChunk chunk{c.more, {}};
                for (const qint32 enroll : c.chunk)
                    chunk.entries.append(UserEntry{EnrollKey{enroll, 1, 0}, 0, true});
                payload = encodeUserChunk(chunk);
            }
            }
            return ScriptedTerminal::reply(request, 0, payload);
        });
        TFP_CLOCK clock;
        ASSERT_TRUE(openAgainst(terminal, clock));
        ASSERT_TRUE(c.users ? clock.ReadAllUserID(1) : clock.ReadLogBuffer(1));
        int tm, enroll, em, verify, y, mo, d, h, mi, backup, privilege, enabled, code = 0;
        const auto step = [&] {
            return c.users ? clock.GetNextUserID(1, enroll, em, backup, privilege, enabled)
                           : clock.NextLogRecord(1, tm, enroll, em, verify, y, mo, d, h, mi);
        };
        int handedOut = 0;
        // The cap of 100 ends a walk that would otherwise never fail.
        while (handedOut < 100 && step())
            ++handedOut;
        EXPECT_EQ(handedOut, c.handedOut);
        clock.GetLastErrorCode(code);
        EXPECT_EQ(code, c.code);
        // A further step fails with the same code. The chunk count, checked afterwards, proves it
        // asked the terminal for nothing.
        EXPECT_FALSE(step());
        clock.GetLastErrorCode(code);
        EXPECT_EQ(code, c.code) << "the walk stays where it ended";
        EXPECT_EQ(chunks, c.chunks);
    }
}
