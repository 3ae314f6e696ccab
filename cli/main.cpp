/*
 * Entry point of the command-line program. It splits the words into a command and its arguments,
 * answers --version and --help, refuses a malformed --data-dir, and runs the chosen command inside
 * runCommand with a console operator. The exit status is 0 for version and help, and 2 for usage
 * problems: a bad --data-dir, an unknown or missing command, or a UsageError thrown by the
 * command. Otherwise it is the command's own status, or 1 when runCommand reports a failure.
 */
#include "CliCommand.h"
#include "CommandArguments.h"
#include "ConsoleOperator.h"

#include "common/CommandBoundary.h"
#include "common/Version.h"

#include <QCoreApplication>

#include <cstdio>

using namespace selvenor;

namespace {

struct CommandLine {
    QString name;
    QStringList arguments;
};

// Everything but the program name and --data-dir (which DataFolder reads): the first word is
// the command, the rest its arguments.
CommandLine parse(const QStringList& all) {
    // For example, ["prog", "--data-dir", "/d", "terminals", "-x"] gives the name "terminals" and
    // the arguments ["-x"]. An option placed first, such as --help, becomes the name.
    CommandLine line;
    for (int i = 1; i < all.size(); ++i) {
        if (all[i] == QLatin1String("--data-dir")) {
            ++i;
        } else if (!all[i].startsWith(QLatin1String("--data-dir="))) {
            if (line.name.isEmpty())
                line.name = all[i];
            else
                line.arguments << all[i];
        }
    }
    return line;
}

// Shared by the program's usage and by each command's usage, so both begin alike.
const char kUsagePrefix[] = "Kullanım: selvenor-cli [--data-dir KLASÖR] ";

// The command's name and its arguments, as the help lists them.
QString commandLine(const cli::Command& c) {
    // An empty usage gives the bare name, with no trailing blank.
    return QString::fromUtf8(c.name) +
           (*c.usage ? QStringLiteral(" ") + QString::fromUtf8(c.usage) : QString());
}

// "  name usage  summary"; a long usage gets the summary on a line of its own.
void printCommandRow(QTextStream& stream, const cli::Command& c) {
    // A line of up to 28 characters is padded to 29, so every summary starts at column 31; a
    // 10-character line gets 19 blanks. A longer line breaks and indents 31 blanks, which reaches
    // the same column.
    constexpr int kColumn = 28;
    const QString line = commandLine(c);
    stream << "  " << line;
    if (line.size() > kColumn)
        stream << '\n' << QString(kColumn + 3, QLatin1Char(' '));
    else
        stream << QString(kColumn + 1 - line.size(), QLatin1Char(' '));
    stream << QString::fromUtf8(c.summary) << '\n';
}

void printUsage(QTextStream& stream) {
    stream << kUsagePrefix << "KOMUT [ARGÜMANLAR]\n"
           << "       selvenor-cli [KOMUT] --help | -h | --version\n";
    // Groups print in kCommandGroups order and commands in commands() order within each group; a
    // command whose group is not in kCommandGroups is not listed.
    for (const cli::CommandGroup group : cli::kCommandGroups) {
        stream << '\n' << cli::groupTitle(group) << ":\n";
        for (const cli::Command& c : cli::commands()) {
            if (c.group == group)
                printCommandRow(stream, c);
        }
    }
}

// What `selvenor-cli COMMAND --help` prints: the command's own row of the table.
void printCommandUsage(QTextStream& stream, const cli::Command& c) {
    stream << kUsagePrefix << commandLine(c) << "\n\n" << QString::fromUtf8(c.summary) << '\n';
}

const cli::Command* find(const QString& name) {
    for (const cli::Command& c : cli::commands()) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);

    const CommandLine line = parse(app.arguments());
    // Version is answered before --data-dir or the command is checked.
    const InfoRequest info = infoRequestOf(app.arguments());
    if (info == InfoRequest::Version) {
        out << VersionLine(QStringLiteral("selvenor-cli")) << '\n';
        return 0;
    }
    // Help with no command before it (only options) is the program's own usage.
    const bool helpAlone = info == InfoRequest::Help && line.name.startsWith(QLatin1Char('-'));
    if (helpAlone) {
        printUsage(out);
        return 0;
    }
    if (const QString wrong = DataFolder::argumentError(app.arguments()); !wrong.isEmpty()) {
        err << wrong << "\n\n";
        printUsage(err);
        return 2;
    }
    const cli::Command* command = find(line.name);
    // With no name at all, only the usage is printed; an unknown name gets its message first.
    if (!command) {
        if (!line.name.isEmpty())
            err << "Bilinmeyen komut: " << line.name << "\n\n";
        printUsage(err);
        return 2;
    }
    if (info == InfoRequest::Help) {
        printCommandUsage(out, *command);
        return 0;
    }

    cli::ConsoleOperator ui(out, err, in);
    cli::CommandContext context{DataFolder::fromArguments(app.arguments()), line.arguments, out, ui,
                                in};
    int status = 1;
    bool usage = false;
    // The lambda notes a UsageError and rethrows it, so runCommand still handles the error; when
    // runCommand reports failure, the note decides between 2 and 1.
    const bool ran = runCommand(ui, [&] {
        try {
            status = command->run(context);
        } catch (const cli::UsageError&) {
            usage = true;
            throw;
        }
    });
    if (!ran)
        status = usage ? 2 : 1;
    // Flushes out before returning, so buffered output is written before the process exits.
    out.flush();
    return status;
}
