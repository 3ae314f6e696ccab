/*
 * Reads a password without taking it from the command line: refuseValueOf and refuseWord turn a
 * password given as an argument into a usage error whose text says how to give it, and read takes
 * the file named by fileOption() unless that value is empty or "-", else standard input. Both
 * readers ask for one character or byte more than kLongestLine, so an over-long line shows up as
 * too long instead of being cut short, and both strip trailing line ends. HiddenInput turns echo
 * off around the standard-input read and restores the saved settings when it goes out of scope.
 */
#include "PasswordInput.h"

#include "CommandArguments.h"

#include "common/Errors.h"

#include <QFile>

#include <termios.h>
#include <unistd.h>

namespace selvenor::cli {

namespace {

// A password is a number of a few digits; a line longer than this is no password.
constexpr qint64 kLongestLine = 256;

// With an empty option, as refuseWord passes, the first placeholder stays empty; with an option
// name it adds a clause about that option before naming fileOption().
QString howToGive(const QString& option) {
    return QStringLiteral("Şifre komut satırında verilmez (her kullanıcı ps ile görür): %1%2 "
                          "DOSYA ile dosyadan (ilk satırı; '-' standart giriş) ya da standart "
                          "girişten verin")
        .arg(option.isEmpty() ? QString()
                              : option + QStringLiteral(" yalnız başına yazılırsa "
                                                        "standart girişten okunur; "),
             PasswordInput::fileOption());
}

// Strips every trailing \n and \r, so "1234\r\n" becomes "1234"; blanks and inner characters are
// kept.
QString withoutLineEnd(QByteArray line) {
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// Echo off on the terminal of standard input while the password is typed; back on when it goes.
class HiddenInput {
public:
    // Echo is touched only when standard input is a terminal whose settings could be read, and
    // m_hidden records whether the change took, so the destructor restores only what was changed;
    // TCSAFLUSH also discards input typed but not yet read.
    HiddenInput() {
        m_hidden = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &m_saved) == 0;
        if (!m_hidden)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        m_hidden = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~HiddenInput() {
        if (m_hidden)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;
    bool hidden() const { return m_hidden; }

private:
    termios m_saved{};
    bool m_hidden = false;
};

} // namespace

void PasswordInput::refuseValueOf(const QString& command, const QStringList& arguments,
                                  const QString& option) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // A bare option counts only when a next argument exists that does not start with "--"; the
        // "option=" form is refused even with nothing after the sign.
        const bool valueFollows = arguments[i] == option && i + 1 < arguments.size() &&
                                  !arguments[i + 1].startsWith(QLatin1String("--"));
        if (valueFollows || arguments[i].startsWith(option + QLatin1Char('=')))
            usageError(command, howToGive(option));
    }
}

void PasswordInput::refuseWord(const QString& command) {
    usageError(command, howToGive(QString()));
}

QString PasswordInput::read(CommandContext& context, const CommandArguments& arguments,
                            const QString& prompt) {
    const QString file = arguments.value(fileOption());
    if (!file.isEmpty() && file != QLatin1String("-"))
        return fromFile(file);
    return fromInput(context, prompt);
}

QString PasswordInput::fromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(
            QStringLiteral("Şifre dosyası %1 okunamadı: %2").arg(fileName, file.errorString()));
    // An empty file gives an empty line, returned as an empty password rather than an error.
    const QByteArray line = file.readLine(kLongestLine + 1);
    if (line.size() > kLongestLine)
        throw Error(QStringLiteral("Şifre dosyası %1: ilk satırı %2 karakterden uzun, şifre "
                                   "olamaz")
                        .arg(fileName)
                        .arg(kLongestLine));
    return withoutLineEnd(line);
}

QString PasswordInput::fromInput(CommandContext& context, const QString& prompt) {
    QTextStream err(stderr);
    // The guard lives until the function returns, so echo comes back on the throwing paths too.
    const HiddenInput hidden;
    // The prompt goes to standard error only when echo was hidden, so piped input prints none; the
    // newline afterwards stands in for the unechoed Enter.
    if (hidden.hidden()) {
        err << prompt << ": ";
        err.flush();
    }
    const QString line = context.in.readLine(kLongestLine + 1);
    if (hidden.hidden())
        err << '\n';
    // A null line means the stream ended before any line was read.
    if (line.isNull())
        throw Error(QStringLiteral("%1: standart girişte şifre yok (%2 DOSYA ile de verilebilir)")
                        .arg(prompt, fileOption()));
    if (line.size() > kLongestLine)
        throw Error(
            QStringLiteral("%1: %2 karakterden uzun, şifre olamaz").arg(prompt).arg(kLongestLine));
    return withoutLineEnd(line.toUtf8());
}

} // namespace selvenor::cli
