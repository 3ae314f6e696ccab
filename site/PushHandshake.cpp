/*
 * Runs the service's side of a push handshake one frame at a time and does no socket work, since
 * the caller sends each Step's frame. A Hello from the terminal is answered with a Challenge
 * carrying the service's nonce. A Prove frame is then checked against the password of each
 * candidate entry, and the first match gets a Welcome with the service's own proof and the window.
 * Every failure goes through refuse, which ends the handshake for good.
 */
#include "PushHandshake.h"

#include "terminal/ResultCode.h"

namespace selvenor::site {

using namespace protocol;
using namespace protocol::push;

PushHandshake::PushHandshake(Candidates candidates, QByteArray nonce, quint16 window)
    : m_candidates(std::move(candidates))
    , m_nonce(std::move(nonce))
    , m_window(window) {}

// Setting m_over makes onFrame refuse every later frame. Before any Hello, the refusal goes out
// with machine number 0.
PushHandshake::Step PushHandshake::refuse(PushCommand command, int result, const QString& reason) {
    m_over = true;
    Step step;
    step.refused = true;
    step.result = result;
    step.reason = reason;
    step.send = frame(command, false, m_machine, {}, quint8(result));
    return step;
}

PushHandshake::Step PushHandshake::onFrame(const Frame& f) {
    // Once the session is open or refused, any further frame is refused rather than taken.
    if (m_over || m_open)
        return refuse(PushCommand::Welcome, ERR_INVALID_PARAM,
                      QStringLiteral("a handshake frame after the handshake"));
    if (!f.reply || f.version != kProtocolVersion)
        return refuse(PushCommand::Challenge, ERR_INVALID_PARAM,
                      QStringLiteral("a frame that is not a terminal's"));
    // The order is fixed: one Hello first, then one Prove, and every other frame is refused.
    if (!m_helloSeen && f.command == quint8(PushCommand::Hello))
        return onHello(f);
    if (m_helloSeen && f.command == quint8(PushCommand::Prove))
        return onProve(f);
    return refuse(m_helloSeen ? PushCommand::Welcome : PushCommand::Challenge, ERR_INVALID_PARAM,
                  QStringLiteral("an unexpected frame (command %1)").arg(f.command, 2, 16));
}

PushHandshake::Step PushHandshake::onHello(const Frame& f) {
    m_helloSeen = true;
    // The machine number is kept before decoding so that even a refusal of a malformed Hello is
    // addressed to the unit.
    m_machine = f.machine;
    if (!decodeHello(f.payload, m_hello))
        return refuse(PushCommand::Challenge, ERR_INVALID_PARAM,
                      QStringLiteral("a malformed Hello"));
    m_possible = m_candidates(m_hello.serial, m_machine);
    if (m_possible.isEmpty())
        return refuse(PushCommand::Challenge, ERR_UNKNOWN_UNIT,
                      QStringLiteral("a unit the terminal list does not know"));
    Step step;
    step.send = frame(PushCommand::Challenge, false, m_machine, encodeNonce(m_nonce));
    return step;
}

PushHandshake::Step PushHandshake::onProve(const Frame& f) {
    QByteArray received;
    if (!decodeProof(f.payload, received))
        return refuse(PushCommand::Welcome, ERR_INVALID_PARAM, QStringLiteral("a malformed proof"));
    // Candidates are tried in list order, so if two share a password the first one is taken.
    for (const PushCandidate& candidate : m_possible) {
        const QByteArray expected =
            proof(candidate.password, Role::Terminal, m_hello.nonce, m_nonce, m_hello.serial);
        if (!sameProof(received, expected))
            continue;
        m_unit = candidate;
        m_open = true;
        Step step;
        step.opened = true;
        // The service's proof uses Role::Service with the same nonces and serial, so the unit can
        // tell the service knows the password too.
        step.send = frame(PushCommand::Welcome, false, m_machine,
                          encodeWelcome({proof(candidate.password, Role::Service, m_hello.nonce,
                                               m_nonce, m_hello.serial),
                                         m_window}));
        return step;
    }
    return refuse(PushCommand::Welcome, ERR_AUTH_FAILED, QStringLiteral("a wrong password"));
}

} // namespace selvenor::site
