/*
 * Implements the TFP_CLOCK terminal API on top of a TerminalLink and a RequestChannel. Public
 * methods turn their int arguments into protocol payloads, send them through Private::call, decode
 * the reply, and record any failure in lastError for GetLastErrorCode. Private remembers the
 * wanted session (machine, serial, log generation), so call can reopen a lost link to the same
 * unit once and disable the terminal again. Log and user lists are read in two steps: a read call
 * announces a count, then each Next call takes one item from a ChunkedWalk that fetches chunks on
 * demand. Nested Operation guards share one deadline across every request and reopen of one public
 * call.
 */
#include "TFP_CLOCK.h"

#include "ChunkedWalk.h"
#include "Messages.h"
#include "RequestChannel.h"
#include "ResultCode.h"
#include "SerialLink.h"
#include "TcpLink.h"
#include "WaitingHook.h"

#include <QDateTime>

#include <optional>

namespace selvenor {

using namespace protocol;

namespace {

constexpr int kDefaultTimeoutMs = 3000;
constexpr int kSmallReply = 64;
// The longest lock-out a terminal may announce (a day, as the simulator allows).
constexpr quint32 kMaxLockoutSeconds = 86400;

int timeoutFromEnvironment() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("SELVENOR_TERMINAL_TIMEOUT_MS", &ok);
    // An unset, unparsable, zero or negative value falls back to 3000 ms.
    return ok && ms > 0 ? ms : kDefaultTimeoutMs;
}

bool fitsByte(int value) {
    return value >= 0 && value <= 255;
}

void handOut(const LogRecord& r, int machine, int& tMachine, int& enrollNumber, int& eMachine,
             int& verify, int& year, int& month, int& day, int& hour, int& minute) {
    // Both machine outputs get the machine the caller passed, not a number taken from the record.
    tMachine = eMachine = machine;
    enrollNumber = r.enroll;
    verify = r.verify;
    year = r.year;
    month = r.month;
    day = r.day;
    hour = r.hour;
    minute = r.minute;
}

} // namespace

struct TFP_CLOCK::Private {
    enum class LinkKind { Tcp, Serial, Usb };

    int commPort = 1;
    bool readMark = true;
    int baudrate = 115200;
    // USB is the default; setCommPort, setIsUSB(false) and ConfigureNetwork select another kind.
    LinkKind kind = LinkKind::Usb;
    QString address;
    int port = 0;
    int password = 0;
    int timeoutMs = timeoutFromEnvironment();

    std::unique_ptr<TerminalLink> link;
    RequestChannel channel;
    WaitingHook waitingHook;
    int lastError = SUCCESS;
    LinkFailure linkFailure = LinkFailure::None;
    // Byte counts of links already dropped, so the totals cover every link this object has used.
    quint64 sentBefore = 0;
    quint64 receivedBefore = 0;

    ChunkedWalk<LogRecord> unreadWalk;
    // The mode and upper sequence of the last ReadLogBuffer, reused by each NextLogRecord so every
    // chunk belongs to the same list.
    LogMode unreadMode = LogMode::Unread;
    quint32 unreadUpto = 0;
    ChunkedWalk<LogRecord> allWalk;
    quint32 allUpto = 0;
    // Both log walks share this: it holds the count of whichever load ran last.
    quint32 announcedRecords = 0;
    quint32 lastSequence = 0;
    int lockoutSeconds = 0;
    ChunkedWalk<UserEntry> userWalk;
    HelloReply identity; // of the open session; serial and generation only

    // The session the caller opened and has not closed. An operation that finds it gone opens
    // a new one with the same settings, to the same unit, and disables the terminal again if
    // the lost session had disabled it.
    bool sessionWanted = false;
    int sessionMachine = 0;
    HelloReply sessionIdentity;
    bool terminalDisabled = false; // SetTerminalEnabled(false) worked, no true since

    // The end of the operation under way; requests and re-opens inside it share it.
    QDeadlineTimer operationEnd;
    int operationDepth = 0;
    class Operation {
    public:
        explicit Operation(Private& d)
            : m_d(d) {
            // Only the outermost Operation sets the deadline. Nested ones, such as call, reopen,
            // open and request, inherit it, so a reopen gets no fresh time limit.
            if (m_d.operationDepth++ == 0)
                m_d.operationEnd = QDeadlineTimer(TFP_CLOCK::kOperationLimitMs);
        }
        ~Operation() { --m_d.operationDepth; }
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        Private& m_d;
    };

    // Always returns false, so a failure can be written as `return fail(code);`.
    bool fail(int code) {
        lastError = code;
        return false;
    }

    std::unique_ptr<TerminalLink> makeLink() {
        std::unique_ptr<TerminalLink> made = makeLinkOfKind();
        // Every link gets the same hook, so the caller's waiting callback survives a reopen.
        made->setWaitingHook(&waitingHook);
        return made;
    }

    std::unique_ptr<TerminalLink> makeLinkOfKind() const {
        switch (kind) {
        case LinkKind::Tcp:
            return std::make_unique<TcpLink>(address, port);
        case LinkKind::Serial:
            // COM ports are paced at the baud rate. The USB fallback below is not paced, so it
            // gets no line time and the largest chunks.
            return std::make_unique<SerialLink>(SerialLink::comDevice(commPort), baudrate, true);
        case LinkKind::Usb:
            break;
        }
        return std::make_unique<SerialLink>(SerialLink::usbDevice(), baudrate, false);
    }

    // A request or a new link from inside the waiting hook would pull the link from under the
    // exchange that waits.
    bool busyWaiting() {
        if (!waitingHook.running())
            return false;
        // Reported as ERR_MULTIUSER, the code for a terminal that another client holds.
        fail(ERR_MULTIUSER);
        return true;
    }

    void dropLink() {
        if (link) {
            // Folds the link's counters in before it goes, then clears the identity, detaches the
            // channel and breaks off all three walks.
            sentBefore += link->bytesSent();
            receivedBefore += link->bytesReceived();
            link->close();
        }
        link.reset();
        identity = HelloReply();
        channel.attach(nullptr);
        unreadWalk.breakOff();
        allWalk.breakOff();
        userWalk.breakOff();
    }

    // One operation's request. A session that is gone when it starts, or that the terminal says
    // is not open (so it carried nothing out), is opened again once and the request repeated.
    bool call(Command command, int machine, const QByteArray& payload, QByteArray* replyPayload,
              int expectedReplyBytes = kSmallReply) {
        if (busyWaiting())
            return false;
        const Operation operation(*this);
        // The session counts as lost when the caller still wants one but the link is absent or no
        // longer open.
        const bool lost = sessionWanted && (!link || !link->stillOpen());
        if (lost && !reopen(command))
            return false;
        if (request(command, machine, payload, replyPayload, expectedReplyBytes))
            return true;
        // A second attempt follows only for ERR_NOT_OPEN, only while a session is wanted, and only
        // if this call did not reopen already, so each call reopens at most once.
        if (lost || lastError != ERR_NOT_OPEN || !sessionWanted)
            return false;
        return reopen(command) &&
               request(command, machine, payload, replyPayload, expectedReplyBytes);
    }

    bool reopen(Command command) {
        // Decided before open. SetTerminalEnabled itself gets no re-disable, because it sets that
        // state on its own.
        const bool disableAgain = terminalDisabled && command != Command::SetTerminalEnabled;
        if (!open(sessionMachine))
            return false;
        if (identity.serial != sessionIdentity.serial ||
            identity.logGeneration != sessionIdentity.logGeneration) {
            // Another unit answers at the address: what the caller holds is not about this one.
            dropLink();
            sessionWanted = false;
            return fail(ERR_NOT_OPEN);
        }
        // The re-disable is a plain request rather than a call, so it cannot trigger another
        // reopen.
        return !disableAgain ||
               request(Command::SetTerminalEnabled, sessionMachine, encodeFlag(false), nullptr);
    }

    // One request; on failure records the code, and forgets a link the terminal closed.
    bool request(Command command, int machine, const QByteArray& payload, QByteArray* replyPayload,
                 int expectedReplyBytes = kSmallReply) {
        if (busyWaiting())
            return false;
        const Operation operation(*this);
        // Set for every request, so setTimeoutMs takes effect on the next one.
        channel.setTimeoutMs(timeoutMs);
        const RequestChannel::Reply reply =
            channel.transact(command, machine, payload, expectedReplyBytes, operationEnd);
        // A link the terminal closed during the exchange is dropped at once. The next call then
        // sees the session lost and reopens it.
        if (link && !link->isOpen())
            dropLink();
        // A refusal may say more than its code (Authenticate during a lock-out).
        if (replyPayload)
            *replyPayload = reply.payload;
        return reply.ok() || fail(reply.result);
    }

    // A reply whose payload does not parse.
    bool badReply() { return fail(ERR_BAD_REPLY); }

    bool open(int machine) {
        if (busyWaiting())
            return false;
        const Operation operation(*this);
        dropLink();
        // The open gets the per-request timeout, cut short by the operation's end.
        const QDeadlineTimer deadline = qMin(QDeadlineTimer(timeoutMs), operationEnd);
        link = makeLink();
        const int opened = link->open(deadline);
        // Kept whether or not the open worked, for LastLinkFailure.
        linkFailure = link->openFailure();
        if (opened != SUCCESS) {
            // No half-opened link stays behind, and lastError carries the open's code.
            dropLink();
            return fail(opened);
        }
        channel.attach(link.get());
        if (!authenticate(machine)) {
            dropLink();
            return false;
        }
        return true;
    }

    bool authenticate(int machine) {
        // Cleared first, so a lock-out from an earlier attempt is not reported after this one.
        lockoutSeconds = 0;
        QByteArray payload;
        if (!request(Command::Hello, machine, {}, &payload))
            return false;
        HelloReply hello;
        if (!decodeHelloReply(payload, hello))
            return badReply();
        // Authenticate is sent only when the Hello reply's flags ask for a password. Its payload
        // comes from the password and the terminal's nonce.
        if ((hello.flags & kPasswordRequired) &&
            !request(Command::Authenticate, machine, authResponse(password, hello.nonce),
                     &payload)) {
            quint32 seconds = 0;
            // A refused Authenticate may carry the lock-out in seconds as a u32. Anything above a
            // day is clamped to 86400.
            if (lastError == ERR_AUTH_FAILED && decodeU32(payload, seconds))
                lockoutSeconds = int(qMin<quint32>(seconds, kMaxLockoutSeconds));
            return false;
        }
        // The identity is stored only after authentication, so reopen compares it against a unit
        // that accepted the password.
        identity.serial = hello.serial;
        identity.logGeneration = hello.logGeneration;
        return true;
    }

    bool readLog(int machine, LogMode mode, ChunkedWalk<LogRecord>& walk, quint32& upto) {
        // The walk is reset before the request, whatever the request's outcome.
        walk.reset();
        QByteArray payload;
        if (!call(Command::ReadLogBuffer, machine, encodeMode(mode), &payload))
            return false;
        LogBufferInfo info;
        if (!decodeLogBufferInfo(payload, info))
            return badReply();
        // `upto` caps the walk at the newest record this load announced.
        upto = info.upto;
        announcedRecords = info.count;
        walk.start(info.count);
        return true;
    }

    // A step of a walk on a link that is gone fails: the list in hand went with the link, and
    // "no entry left" would pass a broken walk off as the whole list.
    bool linkLost() const { return !link || !link->isOpen(); }

    bool nextLog(int machine, LogMode mode, ChunkedWalk<LogRecord>& walk, quint32 upto,
                 LogRecord& record) {
        // Checks run in order: a lost link or broken walk gives ERR_NOT_OPEN, a walk not started
        // or finished gives ERR_LOG_END, and otherwise a chunk is fetched when the one in hand is
        // used up.
        if (linkLost() || walk.broken())
            return fail(ERR_NOT_OPEN);
        if (!walk.active())
            return fail(ERR_LOG_END);
        if (walk.needsFetch() && !fetchLogChunk(machine, mode, walk, upto))
            return false;
        if (!walk.take(record))
            return endOfWalk(walk);
        // Saved for LastLogSequence, so the caller can acknowledge up to the last record it took.
        lastSequence = record.sequence;
        return true;
    }

    // A walk whose chunks are used up ended, unless the terminal sent more than it announced
    // or beyond the list's end: then it broke off with a reply that cannot be trusted.
    template <typename Item> bool endOfWalk(const ChunkedWalk<Item>& walk) {
        return fail(walk.overran() ? ERR_BAD_REPLY : ERR_LOG_END);
    }

    bool fetchLogChunk(int machine, LogMode mode, ChunkedWalk<LogRecord>& walk, quint32 upto) {
        LogQuery query;
        query.mode = mode;
        // Each chunk continues after the last record taken; the first one asks from 0.
        query.after = walk.hasLast() ? walk.last().sequence : 0;
        query.upto = upto;
        const int recordBytes = logRecordSize(1);
        // The chunk size follows the line speed. The expected reply size grows with it, so a slow
        // line gets time for the whole chunk.
        query.max = quint16(link ? link->chunkRecords(recordBytes) : kMaxChunkRecords);
        QByteArray payload;
        if (!request(Command::FetchLogChunk, machine, encodeLogQuery(query), &payload,
                     kChunkHeaderSize + query.max * recordBytes))
            return false;
        LogChunk chunk;
        // More records than were asked for counts as a bad reply.
        if (!decodeLogChunk(payload, query.after, chunk) || chunk.records.size() > query.max)
            return badReply();
        // The walk ends at the newest record the load announced, whatever `more` says.
        walk.accept(chunk.records, chunk.more,
                    [upto](const LogRecord*, const LogRecord& r) { return r.sequence <= upto; });
        // A chunk that reaches `upto` ends the walk once its records are taken, even if the
        // terminal says more remain.
        if (!chunk.records.isEmpty() && chunk.records.last().sequence >= upto)
            walk.endWithChunkInHand();
        return true;
    }

    bool fetchUserChunk(int machine) {
        UserQuery query;
        // The first query has no `after` key; later ones continue after the last key taken.
        query.hasAfter = userWalk.hasLast();
        if (query.hasAfter)
            query.after = userWalk.last().key;
        query.max = quint16(link ? link->chunkRecords(kUserEntrySize) : kMaxChunkRecords);
        QByteArray payload;
        if (!request(Command::FetchUserChunk, machine, encodeUserQuery(query), &payload,
                     kChunkHeaderSize + query.max * kUserEntrySize))
            return false;
        UserChunk chunk;
        if (!decodeUserChunk(payload, chunk) || chunk.entries.size() > query.max)
            return badReply();
        // Keys ascend strictly: one at or below the key before it means the terminal started
        // the list again.
        userWalk.accept(chunk.entries, chunk.more,
                        [](const UserEntry* previous, const UserEntry& e) {
                            return !previous || previous->key < e.key;
                        });
        return true;
    }

    bool keyed(Command command, int machine, int enroll, int eMachine, int backup,
               std::optional<int> extra) {
        // backup and the optional extra byte must fit 0–255. When extra is present, it selects
        // encodeKeyAndByte.
        if (!fitsByte(backup) || (extra && !fitsByte(*extra)))
            return fail(ERR_INVALID_PARAM);
        const EnrollKey key{enroll, eMachine, quint8(backup)};
        const QByteArray payload = extra ? encodeKeyAndByte(key, quint8(*extra)) : encodeKey(key);
        return call(command, machine, payload, nullptr);
    }
};

TFP_CLOCK::TFP_CLOCK(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>()) {}

TFP_CLOCK::~TFP_CLOCK() {
    // Sends Bye first when a link is open, unless the waiting hook is running.
    CloseConnection();
}

int TFP_CLOCK::CommPort() const {
    return d->commPort;
}

void TFP_CLOCK::setCommPort(int port) {
    d->commPort = port;
    // Also selects a serial link.
    d->kind = Private::LinkKind::Serial;
}

bool TFP_CLOCK::ReadMark() const {
    return d->readMark;
}

void TFP_CLOCK::setReadMark(bool mark) {
    d->readMark = mark;
}

int TFP_CLOCK::Baudrate() const {
    return d->baudrate;
}

void TFP_CLOCK::setBaudrate(int baud) {
    d->baudrate = baud;
}

bool TFP_CLOCK::IsUSB() const {
    return d->kind == Private::LinkKind::Usb;
}

void TFP_CLOCK::setIsUSB(bool usb) {
    // false switches to serial only from USB; a TCP setting stays TCP.
    if (usb)
        d->kind = Private::LinkKind::Usb;
    else if (IsUSB())
        selectComPort();
}

void TFP_CLOCK::selectComPort() {
    d->kind = Private::LinkKind::Serial;
}

bool TFP_CLOCK::OpenConnection(int machine) {
    // A new open forgets any earlier disable. sessionWanted is true only if the open worked, and
    // sessionIdentity then holds the unit's identity; after a failure dropLink has cleared it.
    d->terminalDisabled = false;
    d->sessionMachine = machine;
    d->sessionWanted = d->open(machine);
    d->sessionIdentity = d->identity;
    return d->sessionWanted;
}

void TFP_CLOCK::CloseConnection() {
    // Inside the waiting hook, closing would pull the link from under the exchange that waits, so
    // nothing happens.
    if (d->waitingHook.running())
        return;
    // Bye is posted without waiting for a reply.
    if (d->link && d->link->isOpen())
        d->channel.post(Command::Bye, d->sessionMachine);
    d->sessionWanted = false;
    d->terminalDisabled = false;
    d->dropLink();
}

bool TFP_CLOCK::ConfigureNetwork(QString& address, int port, int password) {
    d->address = address;
    d->port = port;
    d->password = password;
    d->kind = Private::LinkKind::Tcp;
    // The settings are stored even when the port is out of range; only the return value and
    // lastError report the problem.
    if (port < 1 || port > 65535)
        return d->fail(ERR_INVALID_PARAM);
    return true;
}

bool TFP_CLOCK::SetTerminalEnabled(int machine, bool enabled) {
    if (!d->call(Command::SetTerminalEnabled, machine, encodeFlag(enabled), nullptr))
        return false;
    // The disabled state changes only after success, and reopen then restores it.
    d->terminalDisabled = !enabled;
    return true;
}

bool TFP_CLOCK::ReadLogBuffer(int machine) {
    // ReadMark chooses between unread records only and the whole log. The choice is kept for
    // NextLogRecord.
    d->unreadMode = d->readMark ? LogMode::Unread : LogMode::All;
    return d->readLog(machine, d->unreadMode, d->unreadWalk, d->unreadUpto);
}

bool TFP_CLOCK::NextLogRecord(int machine, int& tMachine, int& enrollNumber, int& eMachine,
                              int& verify, int& year, int& month, int& day, int& hour,
                              int& minute) {
    LogRecord r;
    if (!d->nextLog(machine, d->unreadMode, d->unreadWalk, d->unreadUpto, r))
        return false;
    handOut(r, machine, tMachine, enrollNumber, eMachine, verify, year, month, day, hour, minute);
    return true;
}

bool TFP_CLOCK::ReadAllLogBuffer(int machine) {
    return d->readLog(machine, LogMode::All, d->allWalk, d->allUpto);
}

bool TFP_CLOCK::NextAllLogRecord(int machine, int& tMachine, int& enrollNumber, int& eMachine,
                                 int& verify, int& year, int& month, int& day, int& hour,
                                 int& minute) {
    LogRecord r;
    if (!d->nextLog(machine, LogMode::All, d->allWalk, d->allUpto, r))
        return false;
    handOut(r, machine, tMachine, enrollNumber, eMachine, verify, year, month, day, hour, minute);
    return true;
}

LinkFailure TFP_CLOCK::LastLinkFailure() const {
    return d->linkFailure;
}

bool TFP_CLOCK::GetLastErrorCode(int& code) {
    // Always returns true. Successful calls never reset lastError, so code holds the last failure,
    // however old.
    code = d->lastError;
    return true;
}

bool TFP_CLOCK::SyncTerminalTime(int machine) {
    // Sends the host's current local time.
    return d->call(Command::SyncTerminalTime, machine,
                   encodeClock(clockTimeOf(QDateTime::currentDateTime()), false), nullptr);
}

bool TFP_CLOCK::GetTerminalTime(int machine, int& year, int& month, int& day, int& hour,
                                int& minute, int& dayOfWeek) {
    QByteArray payload;
    if (!d->call(Command::GetTerminalTime, machine, {}, &payload))
        return false;
    ClockTime t;
    if (!decodeClock(payload, t, true))
        return d->badReply();
    year = t.year;
    month = t.month;
    day = t.day;
    hour = t.hour;
    minute = t.minute;
    dayOfWeek = t.dayOfWeek;
    return true;
}

bool TFP_CLOCK::ReadAllUserID(int machine) {
    d->userWalk.reset();
    QByteArray payload;
    if (!d->call(Command::ReadAllUserID, machine, {}, &payload))
        return false;
    quint32 count = 0;
    if (!decodeU32(payload, count))
        return d->badReply();
    d->userWalk.start(count);
    return true;
}

bool TFP_CLOCK::GetNextUserID(int machine, int& enrollNumber, int& eMachine, int& backupNumber,
                              int& privilege, int& enabled) {
    if (d->linkLost() || d->userWalk.broken())
        return d->fail(ERR_NOT_OPEN);
    if (!d->userWalk.active())
        return d->fail(ERR_LOG_END);
    if (d->userWalk.needsFetch() && !d->fetchUserChunk(machine))
        return false;
    UserEntry e;
    if (!d->userWalk.take(e))
        return d->endOfWalk(d->userWalk);
    enrollNumber = e.key.enroll;
    eMachine = e.key.eMachine;
    backupNumber = e.key.backup;
    privilege = e.privilege;
    enabled = e.enabled ? 1 : 0;
    return true;
}

bool TFP_CLOCK::GetEnrollData(int machine, int enrollNumber, int eMachine, int backupNumber,
                              int& privilege, QVector<qint32>& enrollData, int& password) {
    if (!fitsByte(backupNumber))
        return d->fail(ERR_INVALID_PARAM);
    QByteArray payload;
    const EnrollKey key{enrollNumber, eMachine, quint8(backupNumber)};
    // Leaves room for a full template at four bytes per value on a slow line.
    if (!d->call(Command::GetEnrollData, machine, encodeKey(key), &payload, 16 + 4 * kTemplateSize))
        return false;
    EnrollItem item;
    if (!decodeEnrollItem(payload, item))
        return d->badReply();
    privilege = item.privilege;
    // Data of template size means a fingerprint template; otherwise the item's value is the
    // password. The other output is left untouched.
    if (item.data.size() == kTemplateSize)
        enrollData = item.data;
    else
        password = item.value;
    return true;
}

bool TFP_CLOCK::SetEnrollData(int machine, int enrollNumber, int eMachine, int backupNumber,
                              int privilege, QVector<qint32>& enrollData, int password) {
    // Backup numbers 0–9 are templates and need exactly kEnrollDataSize values; every other number
    // carries the password instead.
    const bool isTemplate = backupNumber >= 0 && backupNumber <= 9;
    if (!fitsByte(backupNumber) || !fitsByte(privilege) ||
        (isTemplate && enrollData.size() != kEnrollDataSize))
        return d->fail(ERR_INVALID_PARAM);
    EnrollItem item;
    item.privilege = quint8(privilege);
    if (isTemplate)
        item.data = enrollData;
    else
        item.value = password;
    const EnrollKey key{enrollNumber, eMachine, quint8(backupNumber)};
    return d->call(Command::SetEnrollData, machine, encodeSetEnroll(key, item), nullptr);
}

bool TFP_CLOCK::DeleteEnrollData(int machine, int enrollNumber, int eMachine, int backupNumber) {
    return d->keyed(Command::DeleteEnrollData, machine, enrollNumber, eMachine, backupNumber, {});
}

bool TFP_CLOCK::SetUserPrivilege(int machine, int enrollNumber, int eMachine, int backupNumber,
                                 int privilege) {
    return d->keyed(Command::SetUserPrivilege, machine, enrollNumber, eMachine, backupNumber,
                    privilege);
}

bool TFP_CLOCK::SetUserEnabled(int machine, int enrollNumber, int eMachine, int backupNumber,
                               int flag) {
    // Any nonzero flag is sent as 1.
    return d->keyed(Command::SetUserEnabled, machine, enrollNumber, eMachine, backupNumber,
                    flag != 0 ? 1 : 0);
}

bool TFP_CLOCK::ClearKeeperData(int machine) {
    return d->call(Command::ClearKeeperData, machine, {}, nullptr);
}

bool TFP_CLOCK::ClearEnrollStore(int machine) {
    return d->call(Command::ClearEnrollStore, machine, {}, nullptr);
}

// The first and fourth parameters are ignored.
bool TFP_CLOCK::GetUserName(int, int machine, int enrollNumber, int, QString& name) {
    QByteArray payload;
    if (!d->call(Command::GetUserName, machine, encodeEnroll(enrollNumber), &payload,
                 1 + kMaxNameBytes))
        return false;
    QString received;
    if (!decodeName(payload, received))
        return d->badReply();
    name = received;
    return true;
}

bool TFP_CLOCK::SetUserName(int, int machine, int enrollNumber, int, QString& name) {
    // Names that nameFits rejects fail with ERR_INVALID_PARAM before anything is sent.
    if (!nameFits(name))
        return d->fail(ERR_INVALID_PARAM);
    return d->call(Command::SetUserName, machine, encodeSetName(enrollNumber, name), nullptr);
}

quint32 TFP_CLOCK::LastLogSequence() const {
    return d->lastSequence;
}

quint32 TFP_CLOCK::LogRecordCount() const {
    return d->announcedRecords;
}

int TFP_CLOCK::PasswordLockoutSeconds() const {
    return d->lockoutSeconds;
}

bool TFP_CLOCK::AcknowledgeLogRecords(int machine, quint32 sequence) {
    return d->call(Command::AcknowledgeLog, machine, encodeU32(sequence), nullptr);
}

bool TFP_CLOCK::ClearLogData(int machine) {
    return d->call(Command::ClearLogData, machine, {}, nullptr);
}

QString TFP_CLOCK::TerminalSerial() const {
    // The serial of the session the caller opened, empty while none is wanted.
    return d->sessionWanted ? d->sessionIdentity.serial : QString();
}

quint32 TFP_CLOCK::LogGeneration() const {
    return d->sessionWanted ? d->sessionIdentity.logGeneration : 0;
}

int TFP_CLOCK::timeoutMs() const {
    return d->timeoutMs;
}

void TFP_CLOCK::setTimeoutMs(int ms) {
    // A value of zero or below restores the 3000 ms default.
    d->timeoutMs = ms > 0 ? ms : kDefaultTimeoutMs;
}

bool TFP_CLOCK::isOpen() const {
    return d->link && d->link->isOpen();
}

void TFP_CLOCK::setPassword(int password) {
    d->password = password;
}

void TFP_CLOCK::setWaitingHook(std::function<void()> hook) {
    d->waitingHook.set(std::move(hook));
}

std::function<void()> TFP_CLOCK::waitingHook() const {
    return d->waitingHook.callback();
}

quint64 TFP_CLOCK::bytesSent() const {
    // The total includes links already dropped.
    return d->sentBefore + (d->link ? d->link->bytesSent() : 0);
}

quint64 TFP_CLOCK::bytesReceived() const {
    return d->receivedBefore + (d->link ? d->link->bytesReceived() : 0);
}

} // namespace selvenor
