#pragma once

#include "registry/TerminalRecord.h"
#include "terminal/TerminalLink.h"

#include <QString>

namespace selvenor {

// Where a terminal of the list is reached: "192.168.0.100:5005", "COM 3", "USB".
QString terminalAddress(const TerminalRecord& terminal);

// Why a connection to `terminal` failed, in words the person on call can act on, with the
// result code's symbol behind: "192.168.0.100:5005 bağlantıyı reddetti: orada terminal
// dinlemiyor (ERR_COMPORT_ERROR)", "terminal meşgul: başka bir bağlantı tutuyor
// (ERR_MULTIUSER)". `resultCode` is TerminalSession::lastConnectResult(), `link` the control's
// LastLinkFailure().
QString connectFailureText(const TerminalRecord& terminal, int resultCode, LinkFailure link);

} // namespace selvenor
