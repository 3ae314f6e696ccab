// The site service's side of a push session: the byte stream from a unit, cut into frames, into
// the service's handshake and the payload decoders of what a unit sends. An input whose first
// byte is odd first opens the session properly (the fuzzer cannot guess a proof), so that the
// frames behind it reach what an open session does with them.
#include "PushFuzzing.h"
#include "site/PushHandshake.h"

#include <cstddef>
#include <cstdint>

using namespace selvenor::protocol;
using namespace selvenor::protocol::push;
using selvenor::site::PushCandidate;
using selvenor::site::PushHandshake;

namespace {

void decodeEveryUnitPayload(const QByteArray& p) {
    Hello hello;
    decodeHello(p, hello);
    QByteArray proofBytes;
    decodeProof(p, proofBytes);
    Records records;
    decodeRecords(p, records);
    decodeHeartbeat(p);
}

PushHandshake handshake() {
    return PushHandshake(
        [](const QString& serial, qint32 machine) {
            QList<PushCandidate> found;
            if (serial == QLatin1String("SIM-1") || machine == 1)
                found.append({1, 1, 0});
            if (machine == 2) // two entries a unit may be
                found.append({2, 2, 1234});
            return found;
        },
        kServiceNonce, 64);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    decodeEveryUnitPayload(bytes);

    PushHandshake service = handshake();
    if (opensFirst(bytes)) {
        service.onFrame(
            frame(PushCommand::Hello, true, 1, encodeHello({"SIM-1", 7, kTerminalNonce, 0, 10})));
        const auto step = service.onFrame(
            frame(PushCommand::Prove, true, 1,
                  encodeProof(proof(0, Role::Terminal, kTerminalNonce, kServiceNonce, "SIM-1"))));
        if (!step.opened)
            __builtin_trap();
    }
    forEachFrame(bytes, [&](const Frame& f) {
        decodeEveryUnitPayload(f.payload);
        if (!service.isOpen())
            service.onFrame(f);
    });
    return 0;
}
