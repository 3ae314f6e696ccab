/*
 * Makes punches on simulated terminals, either from a periodic tick that turns elapsed time into
 * whole punches per unit, or once per unit on command. Each batch becomes log records stamped with
 * the terminal's clock and written in one punch call. The unit's push client, when there is one,
 * is then told the first sequence and the count.
 */
#include "PunchSource.h"

#include "PushClient.h"
#include "SimulatedTerminal.h"

#include <QRandomGenerator>

namespace selvenor::sim {

namespace {

qint32 drawnEnroll(const TerminalState& state) {
    QRandomGenerator* random = QRandomGenerator::global();
    // An empty user table gives an enroll number from 1 to 1000. Otherwise the number comes from
    // one of the first 1000 entries in the map's order.
    if (state.entries.empty())
        return qint32(random->bounded(1, 1001));
    auto it = state.entries.begin();
    std::advance(it, random->bounded(int(qMin<size_t>(state.entries.size(), 1000))));
    return it->first.enroll;
}

} // namespace

PunchSource::PunchSource(std::vector<Unit> units, double ratePerUnit, QObject* parent)
    : QObject(parent)
    , m_units(std::move(units))
    , m_rate(ratePerUnit) {
    m_clock.start();
    for (Unit& unit : m_units)
        unit.owed = QRandomGenerator::global()->generateDouble();
    connect(&m_timer, &QTimer::timeout, this, &PunchSource::tick);
    // A rate of 0 or less leaves the timer stopped, so only punchEach makes punches.
    if (m_rate > 0)
        m_timer.start(kTickMs);
}

void PunchSource::tick() {
    const qint64 now = m_clock.elapsed();
    // Uses the real time since the last tick, so late ticks still give the right total: 50 a
    // second over 40 ms owes 2 punches.
    const double due = m_rate * double(now - m_lastTickMs) / 1000.0;
    m_lastTickMs = now;
    for (Unit& unit : m_units) {
        unit.owed += due;
        // Only whole punches are made and the fraction carries over: 0.6 plus 0.8 makes 1 punch
        // and keeps 0.4.
        const int count = int(unit.owed);
        if (count == 0)
            continue;
        unit.owed -= count;
        punch(unit, count, 0);
    }
}

void PunchSource::punchEach(qint32 enroll) {
    for (Unit& unit : m_units)
        punch(unit, 1, enroll);
}

void PunchSource::punch(Unit& unit, int count, qint32 enroll) {
    const TerminalState& state = unit.terminal->state();
    const protocol::ClockTime now = protocol::clockTimeOf(state.clockNow());
    QList<protocol::LogRecord> records;
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        protocol::LogRecord r;
        r.enroll = enroll ? enroll : drawnEnroll(state);
        r.verify = 1;
        r.year = now.year;
        r.month = now.month;
        r.day = now.day;
        r.hour = now.hour;
        r.minute = now.minute;
        records.append(r);
    }
    const quint32 first = unit.terminal->punch(records);
    if (unit.client)
        unit.client->punched(first, count);
}

} // namespace selvenor::sim
