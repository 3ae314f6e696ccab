#pragma once

// What the two push targets share: the nonces of the session they open themselves, and the
// byte stream cut into frames in uneven slices, as a socket delivers them.
#include "terminal/FrameDecoder.h"
#include "terminal/PushMessages.h"

#include <QByteArray>

inline const QByteArray kTerminalNonce(selvenor::protocol::kNonceSize, 't');
inline const QByteArray kServiceNonce(selvenor::protocol::kNonceSize, 's');

// An input whose first byte is odd has the target open the session properly first.
inline bool opensFirst(const QByteArray& bytes) {
    return !bytes.isEmpty() && (bytes[0] & 1);
}

template <typename OnFrame> void forEachFrame(const QByteArray& bytes, OnFrame&& onFrame) {
    using selvenor::protocol::FrameDecoder;
    FrameDecoder decoder;
    qsizetype at = 0;
    selvenor::protocol::Frame frame;
    while (at < bytes.size()) {
        const qsizetype slice = qMin<qsizetype>(decoder.room(), 1 + (at * 7919) % 977);
        at += decoder.feed(QByteArrayView(bytes.constData() + at, qMin(slice, bytes.size() - at)));
        while (decoder.take(frame) != FrameDecoder::Status::NeedMore)
            onFrame(frame);
    }
}
