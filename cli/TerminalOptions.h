#pragma once

#include "CliCommand.h"
#include "CommandArguments.h"

#include "registry/TerminalEntry.h"

namespace selvenor::cli {

// The value options and flags of a terminal's fields on the command line: --number N,
// --tcp HOST:PORT with --password (read from standard input) or --password-file FILE,
// --com PORT with --baud B, --usb.
QStringList terminalValueOptions();
QStringList terminalFlags();

// The arguments of a command that takes a terminal's fields, with `extraValueOptions` of its own.
// A password written on the command line ("--password 1234") is a usage error that says how to
// give it instead.
CommandArguments terminalArguments(const QString& command, const QStringList& arguments,
                                   const QStringList& extraValueOptions = {});

// Puts the options into `entry` as the editor's fields would take them. --tcp, --com and --usb
// choose the connection type as the editor's selector does: TCP/IP and USB start with the
// password "0" unless --password is given. --password needs a TCP/IP terminal, --baud a serial
// one. With `linkRequired` exactly one of --tcp, --com and --usb must be given, else at most
// one. Wrong use is a usage error of `command`. The password is read only once the options
// passed their checks.
void applyTerminalOptions(CommandContext& context, const QString& command,
                          const CommandArguments& a, TerminalEntry& entry, bool linkRequired);

} // namespace selvenor::cli
