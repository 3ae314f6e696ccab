/*
 * Queues steps as closures that report whether they are done, and runs them from a 20 ms timer
 * inside the application's event loop. tick() moves through consecutive finished steps. It fails a
 * step still pending kWaitMs after its first try and exits the loop with kDone + 1. When every
 * step is done, it exits the loop with kDone.
 */
#include "Scenario.h"

#include <QCoreApplication>
#include <QDateTime>

void Scenario::act(const QString& what, std::function<void()> work) {
    m_steps.push_back({what, [work] {
                           work();
                           return true;
                       }});
}

// The work is posted to the event loop, so a click that blocks runs outside tick, and the step
// counts as done at once.
void Scenario::begin(const QString& what, std::function<void()> work) {
    m_steps.push_back({what, [work] {
                           QTimer::singleShot(0, work);
                           return true;
                       }});
}

void Scenario::waitFor(const QString& what, std::function<bool()> condition) {
    m_steps.push_back({what, std::move(condition)});
}

// The step's condition never holds, so only the program ending the loop gets past it; m_endStep
// lets run() report no failure then.
void Scenario::expectProgramEnd(const QString& what) {
    m_endStep = m_steps.size();
    waitFor(what, [] { return false; });
}

int Scenario::run() {
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    m_timer.start();
    const int code = QCoreApplication::exec();
    m_timer.stop();
    // Steps left with no failure means the program ended the loop first; the next step is named
    // unless it was the expected end.
    if (m_failure.isEmpty() && m_next < m_steps.size() && m_next != m_endStep)
        m_failure =
            QStringLiteral("the program ended its event loop before: ") + m_steps[m_next].what;
    return code;
}

void Scenario::tick() {
    // A step's work may run the event loop again (and with it this timer): one tick at a time.
    static bool ticking = false;
    if (ticking || !m_failure.isEmpty())
        return;
    ticking = true;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Several finished steps can pass in one tick; a pending step breaks out and is retried next
    // tick. For example, a step first tried at 0 ms and still false at 20020 ms times out.
    while (m_next < m_steps.size()) {
        if (m_stepStartedMs < 0)
            m_stepStartedMs = now;
        if (!m_steps[m_next].run()) {
            if (now - m_stepStartedMs > kWaitMs) {
                m_failure = QStringLiteral("timed out waiting: ") + m_steps[m_next].what;
                QCoreApplication::exit(kDone + 1);
            }
            break;
        }
        ++m_next;
        m_stepStartedMs = -1;
    }
    if (m_next >= m_steps.size() && m_failure.isEmpty()) {
        m_timer.stop();
        QCoreApplication::exit(kDone);
    }
    ticking = false;
}
