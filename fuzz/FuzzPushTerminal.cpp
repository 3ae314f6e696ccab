// The terminal's side of a push session (the simulator's): the byte stream from a service, cut
// into frames, into the terminal's session and the payload decoders of what a service sends.
// An input whose first byte is odd first opens the session properly (the fuzzer cannot guess the
// service's proof), so that acknowledgements and heartbeats behind it reach an open session, and
// the records it would send answer them.
#include "PushFuzzing.h"
#include "sim/PushSession.h"

#include <cstddef>
#include <cstdint>

using namespace selvenor::protocol;
using namespace selvenor::protocol::push;
using selvenor::sim::PushSession;
using selvenor::sim::StoredRecord;

namespace {

void decodeEveryServicePayload(const QByteArray& p) {
    QByteArray nonce;
    decodeNonce(p, nonce);
    Welcome welcome;
    decodeWelcome(p, welcome);
    quint32 sequence = 0;
    decodeAck(p, sequence);
    decodeHeartbeat(p);
}

QList<StoredRecord> logs() {
    QList<StoredRecord> records;
    for (quint32 s = 1; s <= 3000; ++s)
        records.append({LogRecord{s, qint32(s % 97), 1, 2026, 3, 5, 8, 7}, s % 5 == 0});
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QList<StoredRecord> records = logs();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    decodeEveryServicePayload(bytes);

    PushSession session({"SIM-1", 7, 1, 1234}, kTerminalNonce);
    session.hello(0, 3000);
    if (opensFirst(bytes)) {
        session.onFrame(frame(PushCommand::Challenge, false, 1, encodeNonce(kServiceNonce)), 3000);
        const auto step = session.onFrame(
            frame(PushCommand::Welcome, false, 1,
                  encodeWelcome({proof(1234, Role::Service, kTerminalNonce, kServiceNonce, "SIM-1"),
                                 quint16(1 + quint8(bytes.size() > 1 ? bytes[1] : 0))})),
            3000);
        if (!step.opened)
            __builtin_trap();
    }
    forEachFrame(bytes, [&](const Frame& f) {
        decodeEveryServicePayload(f.payload);
        session.onFrame(f, 3000);
        while (const std::optional<Frame> sent = session.nextRecords(records)) {
            Records r;
            if (!decodeRecords(sent->payload, r) || session.outstanding() > session.window())
                __builtin_trap(); // what it sends must parse and stay in its window
        }
    });
    return 0;
}
