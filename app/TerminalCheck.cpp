/*
 * Checks terminals without touching the window's connection. Each ask builds its own control and
 * session, connects with a silent operator, and takes the serial. It then disconnects at once.
 * checkTerminals runs the asks through runSideBySide and stores each answer at its row's index.
 */
#include "TerminalCheck.h"

#include "TerminalSession.h"

#include "common/Errors.h"
#include "common/SerialisedOperator.h"
#include "common/SideBySide.h"
#include "terminal/ResultCode.h"
#include "terminal/TFP_CLOCK.h"

namespace selvenor {

namespace {

TerminalAnswer ask(const TerminalRecord& terminal, int timeoutMs) {
    TFP_CLOCK clock;
    clock.setTimeoutMs(timeoutMs);
    TerminalSession session(clock);
    SilentOperator silent;
    TerminalAnswer answer;
    try {
        answer.answered = session.connect(terminal, silent);
    } catch (const ConversionError&) {
        answer.resultCode = TerminalSession::kNoResultCode;
        return answer;
    }
    if (!answer.answered) {
        answer.resultCode = session.lastConnectResult();
        answer.link = clock.LastLinkFailure();
        return answer;
    }
    answer.serial = clock.TerminalSerial();
    session.disconnect();
    return answer;
}

} // namespace

bool TerminalAnswer::busy() const {
    return resultCode == ERR_MULTIUSER;
}

QList<TerminalAnswer> checkTerminals(const QList<TerminalRecord>& terminals, int timeoutMs,
                                     int jobs) {
    // The list is sized up front, so each job writes only its own slot and the order follows the
    // input.
    QList<TerminalAnswer> answers(terminals.size());
    runSideBySide(int(terminals.size()), jobs,
                  [&](int i) { answers[i] = ask(terminals[i], timeoutMs); });
    return answers;
}

} // namespace selvenor
