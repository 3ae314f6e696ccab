/*
 * Turns result codes into text. Names cover the terminal's codes 0–9, symbols add this system's
 * codes 10–15, and the text form is never empty because it falls back to "kod N".
 */
#include "ResultCode.h"

#include <array>

namespace selvenor {

QString ResultCodeName(int code) {
    static constexpr std::array<const char*, 10> names = {
        "SUCCESS",           "ERR_COMPORT_ERROR", "ERR_WRITE_FAIL", "ERR_READ_FAIL",
        "ERR_INVALID_PARAM", "ERR_NON_CARRYOUT",  "ERR_LOG_END",    "ERR_MEMORY",
        "ERR_MULTIUSER",     "ERR_NOSUPPORT"};
    // Negative codes and codes of 10 and above give an empty string here.
    if (code < 0 || code >= static_cast<int>(names.size()))
        return QString();
    return QString::fromLatin1(names[code]);
}

QString ResultCodeSymbol(int code) {
    static constexpr std::array<const char*, 6> own = {"ERR_NOT_OPEN",      "ERR_AUTH_FAILED",
                                                       "ERR_WRONG_MACHINE", "ERR_BAD_REPLY",
                                                       "ERR_NOT_DISABLED",  "ERR_UNKNOWN_UNIT"};
    // This system's codes index their table from ERR_NOT_OPEN: code 13 gives own[3],
    // "ERR_BAD_REPLY".
    if (code >= ERR_NOT_OPEN && code < ERR_NOT_OPEN + static_cast<int>(own.size()))
        return QString::fromLatin1(own[code - ERR_NOT_OPEN]);
    return ResultCodeName(code);
}

QString ResultCodeText(int code) {
    const QString symbol = ResultCodeSymbol(code);
    return symbol.isEmpty() ? QStringLiteral("kod %1").arg(code) : symbol;
}

} // namespace selvenor
