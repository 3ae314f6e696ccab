#pragma once

#include "CliCommand.h"

namespace selvenor::cli {

class CommandArguments;

// A password never travels on the command line, where every account's `ps` shows it. A command
// reads it from the file named by --password-file (its first line; "-" is standard input), or
// from standard input, asked without echo when that is a terminal.
class PasswordInput {
public:
    // The option that names the file.
    static QString fileOption() { return QStringLiteral("--password-file"); }

    // Refuses, as a usage error of `command`, a password given as an argument: the value of
    // `option` ("--password 1234", "--password=1234"). Call before the arguments are parsed.
    static void refuseValueOf(const QString& command, const QStringList& arguments,
                              const QString& option);
    // The same refusal for a password that stands among the command's words.
    [[noreturn]] static void refuseWord(const QString& command);

    // The password: from --password-file when it is given, else from standard input after
    // `prompt` (on standard error). Throws Error when the file cannot be read, is longer than a
    // password can be or the input ends before a line.
    static QString read(CommandContext& context, const CommandArguments& arguments,
                        const QString& prompt);

private:
    static QString fromFile(const QString& fileName);
    static QString fromInput(CommandContext& context, const QString& prompt);
};

} // namespace selvenor::cli
