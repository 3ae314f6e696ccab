/*
 * Gives the window tests a private X display with a window manager. start() spawns Xvfb, reads the
 * display number Xvfb writes to a pipe and sets DISPLAY. It then spawns openbox and polls for a
 * marker file that openbox's start-up command creates. Each child is run through fork and execv,
 * with its output appended to desktop.log in a temporary folder. fail() keeps the tail of that log
 * in the reason and tears down what had started; stop(), also run by the destructor, ends openbox
 * before Xvfb and removes the folder.
 */
#include "DesktopSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

DesktopSession* g_current = nullptr;
constexpr int kStartMs = 15000;

// Runs `program` with `args` in a new process whose standard output and error go to `log`;
// `keepFd` stays open in the child (Xvfb writes its display number to it).
pid_t spawn(const QString& program, const QStringList& args, const QString& log, int keepFd = -1) {
    // storage owns the encoded strings that argv points into, so it must stay alive until execv;
    // argv ends with the null pointer execv requires.
    QList<QByteArray> storage{QFile::encodeName(program)};
    for (const QString& a : args)
        storage << a.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const QByteArray logName = QFile::encodeName(log);
    // The parent gets the child's pid (or -1) back at once; only the child goes on below.
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // In the child, standard output and error go to the log when it opens; otherwise the inherited
    // ones stay.
    const int out = open(logName.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    // Descriptors 3 to 255 are closed so the child holds none of the parent's files or pipe ends;
    // only keepFd, Xvfb's write end, survives.
    for (int fd = 3; fd < 256; ++fd) {
        if (fd != keepFd)
            close(fd);
    }
    // execv returns only on failure; _exit(127) then ends the child without running the parent's
    // exit handlers.
    execv(argv[0], argv.data());
    _exit(127);
}

// SIGTERM, then up to 100 polls 20 ms apart (about 2 s), then SIGKILL and a blocking wait; pid
// becomes -1, so a second call does nothing.
void end(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        QThread::msleep(20);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

bool exited(pid_t pid) {
    return waitpid(pid, nullptr, WNOHANG) == pid;
}

} // namespace

DesktopSession::~DesktopSession() {
    stop();
}

DesktopSession* DesktopSession::current() {
    return g_current;
}

// The reason gets the last 400 bytes of desktop.log appended, so a skipped test shows why Xvfb or
// openbox failed; returns false so start() can return fail(...).
bool DesktopSession::fail(const QString& reason) {
    QFile log(m_folder + QStringLiteral("/desktop.log"));
    m_reason = reason;
    if (log.open(QIODevice::ReadOnly))
        m_reason += QStringLiteral(": ") + QString::fromLocal8Bit(log.readAll().right(400));
    stop();
    return false;
}

bool DesktopSession::start() {
    // Registered before any check, so SKIP_WITHOUT_DESKTOP can report reason() even when start
    // fails.
    g_current = this;
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (xvfb.isEmpty() || openbox.isEmpty())
        return fail(QStringLiteral("Xvfb or openbox is not installed (scripts/deps.sh installs "
                                   "xvfb and openbox)"));
    char folderTemplate[] = "/tmp/selvenor-desktop.XXXXXX";
    if (!mkdtemp(folderTemplate))
        return fail(QStringLiteral("no temporary folder"));
    m_folder = QString::fromLocal8Bit(folderTemplate);
    const QString log = m_folder + QStringLiteral("/desktop.log");

    int fds[2];
    if (pipe(fds) != 0)
        return fail(QStringLiteral("no pipe"));
    // -displayfd makes Xvfb pick a free display and write its number, ending in a newline, to
    // fds[1]; reading "1\n" gives the display ":1".
    m_xvfb = spawn(xvfb,
                   {QStringLiteral("-displayfd"), QString::number(fds[1]),
                    QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x900x24"),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp")},
                   log, fds[1]);
    // The parent's copy of the write end is closed so the read sees end of file, and an empty
    // number, if Xvfb exits without writing.
    close(fds[1]);
    QByteArray number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.isEmpty())
        return fail(QStringLiteral("Xvfb did not start"));
    m_display = QStringLiteral(":") + QString::fromLatin1(number);

    // openbox runs its start-up command once it manages the screen.
    const QString ready = m_folder + QStringLiteral("/wm-ready");
    // openbox inherits DISPLAY, and the application object created later connects to the same
    // display.
    qputenv("DISPLAY", m_display.toLocal8Bit());
    m_wm =
        spawn(openbox,
              {QStringLiteral("--startup"), QStringLiteral("/usr/bin/touch %1").arg(ready)}, log);
    QElapsedTimer waited;
    waited.start();
    // Polled every 20 ms until the marker exists; openbox exiting first, or more than kStartMs (15
    // s) passing, fails the start.
    while (!QFile::exists(ready)) {
        if (exited(m_wm)) {
            m_wm = -1;
            return fail(QStringLiteral("openbox ended at start"));
        }
        if (waited.elapsed() > kStartMs)
            return fail(QStringLiteral("openbox did not start within %1 ms").arg(kStartMs));
        QThread::msleep(20);
    }
    return true;
}

void DesktopSession::stop() {
    // openbox is ended before Xvfb, whose display it runs on.
    end(m_wm);
    end(m_xvfb);
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
    m_folder.clear();
}
