#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <vector>

namespace selvenor::sim {

class SimulatedTerminal;
class PushClient;

// Punches on the units of a pushing simulator: at a steady rate per unit (records a second,
// spread over ticks of kTickMs, each tick's punches of a unit saved in one write; the units start
// at random points of their first interval, so they do not all punch in the same tick), and one at
// a time on command. The enroll numbers are drawn from each unit's enrolled users (1 to 1000 on a
// unit without any).
class PunchSource : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 20;

    struct Unit {
        SimulatedTerminal* terminal;
        PushClient* client;
        double owed = 0; // punches not yet made, fractions included
    };
    PunchSource(std::vector<Unit> units, double ratePerUnit, QObject* parent = nullptr);

    // One punch on every unit, by `enroll` (0: drawn).
    void punchEach(qint32 enroll = 0);

private:
    void tick();
    void punch(Unit& unit, int count, qint32 enroll);

    std::vector<Unit> m_units;
    double m_rate;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTickMs = 0;
};

} // namespace selvenor::sim
