#pragma once

#include <QString>

namespace selvenor {

struct TerminalRecord;

// Why BAGLAN could not connect, for the operator: the message "Hata..Bağlantı Kurulamadı...."
// and, on a second line, the cause in words with the result code, e.g.
// "10.1.1.5:4370 adresinde terminal cevap vermiyor (ERR_READ_FAIL)". `code` is the result of
// the attempt (TerminalSession::kNoResultCode when no link was tried: a Tip of no known kind);
// `lockoutSeconds` is how long the terminal still refuses every password, when it said so.
QString connectFailureText(const TerminalRecord& terminal, int code, int lockoutSeconds = 0);

// Where the row's terminal is reached: "IP:PORT", "COM2 (19200 baud)" or "USB".
QString terminalAddress(const TerminalRecord& terminal);

} // namespace selvenor
