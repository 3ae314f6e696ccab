#pragma once

#include "terminal/TerminalLink.h"

#include <QString>

namespace selvenor {

struct TerminalRecord;

// Where the row's terminal is reached: "IP:PORT", "COM2 (19200 baud)" or "USB".
QString terminalAddress(const TerminalRecord& terminal);

// Why a connection to `terminal` failed, in words with the result code, e.g.
// "10.1.1.5:4370 adresi bağlantıyı reddetti: orada terminal dinlemiyor (port kapalı ya da yanlış)
// (ERR_COMPORT_ERROR)". `code` is the result of the attempt (TerminalSession::kNoResultCode when
// no link was tried: a Tip of no known kind); `link` is why the link did not open, as the
// control tells it (LastLinkFailure); `lockoutSeconds` is how long the terminal still refuses
// every password, when it said so. For the command line's lines and the status.
QString connectFailureCause(const TerminalRecord& terminal, int code,
                            LinkFailure link = LinkFailure::None, int lockoutSeconds = 0);

// The window's message: "Hata..Bağlantı Kurulamadı...." and, on a second line, the cause.
QString connectFailureText(const TerminalRecord& terminal, int code,
                           LinkFailure link = LinkFailure::None, int lockoutSeconds = 0);

} // namespace selvenor
