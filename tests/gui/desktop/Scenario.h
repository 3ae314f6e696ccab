#pragma once

#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

// Steps that operate the windows as the operator does, run from a timer in whatever event loop
// runs at the time: the application's, a modal window's, a message box's, or the one a command
// lets run while it waits for its terminal. So a step can go on while a click it started still
// blocks (a modal window, a download).
//
// act() runs its work and goes on; begin() starts work that may block (a click) from a timer of
// its own and goes on at once; waitFor() holds until its condition is true and fails the
// scenario after kWaitMs. run() runs the application's event loop until the steps are done
// (the scenario then ends the loop itself) or the program ends the loop on its own.
class Scenario {
public:
    static constexpr int kWaitMs = 20000;
    static constexpr int kDone = 73; // the exit code of a scenario that ran every step

    void act(const QString& what, std::function<void()> work);
    void begin(const QString& what, std::function<void()> work);
    void waitFor(const QString& what, std::function<bool()> condition);
    // The last step: the program ends the event loop itself (its main window closed).
    void expectProgramEnd(const QString& what);

    // The event loop's exit code: kDone when every step ran; whatever the program passed to
    // quit/exit when it ended the loop first (failure() then names the step that was next).
    int run();

    // The step that failed or was next when the loop ended; empty when every step ran (or the
    // program ended the loop at the step that expected it).
    QString failure() const { return m_failure; }

private:
    struct Step {
        QString what;
        std::function<bool()> run; // true when the step is done
    };
    void tick();

    std::vector<Step> m_steps;
    size_t m_next = 0;
    size_t m_endStep = size_t(-1);
    QString m_failure;
    QTimer m_timer;
    qint64 m_stepStartedMs = -1;
};
