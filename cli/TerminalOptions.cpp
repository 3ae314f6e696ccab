/*
 * Turns a terminal command's options into a TerminalEntry. terminalArguments first refuses a
 * password written on the command line, then parses the arguments with the shared value options
 * and flags. applyTerminalOptions fills the entry in a fixed order: the machine number, then the
 * link and its connection type, then the checks that --password and --baud fit that type, and only
 * then the password. Any wrong use ends in usageError for the command.
 */
#include "TerminalOptions.h"

#include "PasswordInput.h"

namespace selvenor::cli {

namespace {

void takeTcpAddress(const QString& command, const QString& address, TerminalEntry& entry) {
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0 || colon == address.size() - 1)
        usageError(command, QStringLiteral("--tcp HOST:PORT bekler, verilen: '%1'").arg(address));
    entry.Ip = address.left(colon);
    entry.NetPort = address.mid(colon + 1);
}

// The selector's choice: the Tip and the password the editor gives it.
void choose(ConnectionType type, TerminalEntry& entry) {
    entry.Tip = tipForConnectionType(type);
    entry.Sifre = passwordAfterChoosing(type, entry.Sifre);
}

void chooseLink(const QString& command, const CommandArguments& a, TerminalEntry& entry,
                bool linkRequired) {
    // With linkRequired exactly one link option must be given. Otherwise more than one is still
    // refused, and none leaves the entry's link as it was.
    const int kinds = int(a.has("--tcp")) + int(a.has("--com")) + int(a.has("--usb"));
    if (linkRequired && kinds != 1)
        usageError(command, QStringLiteral("--tcp, --com ve --usb seçeneklerinden tam biri "
                                           "gerekli"));
    if (kinds > 1)
        usageError(command, QStringLiteral("--tcp, --com ve --usb seçeneklerinden yalnız biri"));
    if (a.has("--tcp")) {
        takeTcpAddress(command, a.value("--tcp"), entry);
        choose(ConnectionType::Ethernet, entry);
    } else if (a.has("--com")) {
        choose(ConnectionType::Com, entry);
        entry.ComPort = a.value("--com");
        // 9600 is filled in only where the entry had no baud, so an existing entry keeps its own;
        // --baud below overrides both.
        if (entry.ComBaud.isEmpty())
            entry.ComBaud = QStringLiteral("9600");
    } else if (a.has("--usb")) {
        choose(ConnectionType::Usb, entry);
    }
}

} // namespace

QStringList terminalValueOptions() {
    return {"--number", "--tcp", PasswordInput::fileOption(), "--com", "--baud"};
}

QStringList terminalFlags() {
    return {"--usb", "--password"};
}

CommandArguments terminalArguments(const QString& command, const QStringList& arguments,
                                   const QStringList& extraValueOptions) {
    PasswordInput::refuseValueOf(command, arguments, QStringLiteral("--password"));
    return CommandArguments(command, arguments, terminalValueOptions() + extraValueOptions,
                            terminalFlags());
}

void applyTerminalOptions(CommandContext& context, const QString& command,
                          const CommandArguments& a, TerminalEntry& entry, bool linkRequired) {
    if (a.has("--number"))
        entry.TerminalNo = a.value("--number");
    chooseLink(command, a, entry, linkRequired);
    // The type is read back from the entry's Tip, so with no link option the checks use the
    // entry's existing connection; a missing Tip is passed as an empty text.
    const ConnectionType type = connectionTypeForTip(entry.Tip.value_or(QString()));
    const bool password = a.has("--password") || a.has(PasswordInput::fileOption());
    if ((password && type != ConnectionType::Ethernet) ||
        (a.has("--baud") && type != ConnectionType::Com))
        usageError(command, QStringLiteral("--password yalnız tcp/ip (--tcp), --baud yalnız com "
                                           "(--com) bağlantılı terminalde"));
    if (a.has("--password") && a.has(PasswordInput::fileOption()))
        usageError(
            command,
            QStringLiteral("--password ile %1 birlikte verilmez").arg(PasswordInput::fileOption()));
    if (a.has("--baud"))
        entry.ComBaud = a.value("--baud");
    // The password is read last, so a command already refused by the checks above never prompts
    // for it.
    if (password)
        entry.Sifre =
            PasswordInput::read(context, a, QStringLiteral("Terminalin iletişim şifresi"));
}

} // namespace selvenor::cli
