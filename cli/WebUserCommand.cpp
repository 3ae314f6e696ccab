#include "CliCommand.h"
#include "CommandArguments.h"

#include "web/WebUsers.h"

#include <QTextStream>

#include <cstdio>

#include <termios.h>
#include <unistd.h>

namespace selvenor::cli {

namespace {

// One line of standard input, without echo when it is a terminal; never from the arguments,
// where every user's `ps` would show it.
QByteArray readPassword() {
    const bool terminal = ::isatty(STDIN_FILENO);
    struct termios saved {};
    if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        struct termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        std::fputs("Parola: ", stderr);
    }
    QByteArray line;
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
        if (line.size() > web::WebUsers::kMaximumPasswordLength)
            break;
        line += char(c);
    }
    if (line.endsWith('\r'))
        line.chop(1);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    return line;
}

} // namespace

// Adds a user of the web interface or changes its password, read from standard input.
int webUser(CommandContext& context) {
    const CommandArguments args("web-user", context.arguments, {}, {});
    const QString name = args.words(1).value(0);
    const QByteArray password = readPassword();
    web::WebUsers(context.folder).setPassword(name, password);
    context.out << QStringLiteral("web kullanıcısı %1 kaydedildi (%2)")
                       .arg(name, context.folder.file(web::WebUsers::fileName()))
                << '\n';
    return 0;
}

} // namespace selvenor::cli
