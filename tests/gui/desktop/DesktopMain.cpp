#include "DesktopSession.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// "Another program": a window of its own process that takes the focus when it opens.
int anotherProgram(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QString::fromLocal8Bit(argv[2]));
    window.resize(420, 300);
    window.show();
    window.raise();
    window.activateWindow();
    return app.exec();
}

} // namespace

// The window tests that need a window manager: a display with openbox of their own (started
// here, before the application object, and stopped at the end), or every test skipped with the
// reason. Run as "--another-program TITLE" it is the other program that takes the focus.
int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--another-program") == 0)
        return anotherProgram(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    DesktopSession desktop;
    const bool started = !GTEST_FLAG_GET(list_tests) && desktop.start();
    qputenv("QT_QPA_PLATFORM", started ? "xcb" : "offscreen");
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    desktop.stop();
    return status;
}
