#pragma once

#include <QString>

#include <sys/types.h>

// A display of the test's own with a window manager: Xvfb and openbox, for the window tests
// that need what offscreen windows lack (the focus moving to another program, the window
// manager's close). Started before the application object, stopped at the end of the process.
class DesktopSession {
public:
    ~DesktopSession();

    // Starts Xvfb on a free display and openbox on it, and waits until openbox manages the
    // screen. False, with reason(), when either is not installed or does not start.
    bool start();
    void stop();

    bool running() const { return m_wm > 0; }
    QString display() const { return m_display; }
    QString reason() const { return m_reason; }

    // The session of this process, if start() succeeded.
    static DesktopSession* current();

private:
    bool fail(const QString& reason);

    pid_t m_xvfb = -1;
    pid_t m_wm = -1;
    QString m_display;
    QString m_reason;
    QString m_folder;
};

// Skips a test that needs the desktop when there is none, saying why.
#define SKIP_WITHOUT_DESKTOP()                                                                     \
    if (!DesktopSession::current() || !DesktopSession::current()->running())                       \
    GTEST_SKIP() << "no display with a window manager: "                                           \
                 << (DesktopSession::current() ? DesktopSession::current()->reason()               \
                                               : QStringLiteral("not started"))                    \
                        .toStdString()
