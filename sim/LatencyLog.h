#pragma once

#include <QElapsedTimer>
#include <QString>

#include <array>

namespace selvenor::sim {

// Times from a punch to its acknowledgement, in 1 ms steps up to 60 s (longer ones count as
// 60 s), in fixed memory however many punches come.
class LatencyLog {
public:
    LatencyLog() { m_clock.start(); }
    qint64 nowMs() const { return m_clock.elapsed(); }
    void add(qint64 ms);
    qint64 count() const { return m_count; }
    // The time below which `share` (0 to 1) of the punches were acknowledged.
    qint64 percentile(double share) const;
    // "punch to acknowledgement: N punches, median M ms, 99th percentile P ms, longest L ms".
    QString summary() const;

private:
    static constexpr int kBuckets = 60'001;
    QElapsedTimer m_clock;
    std::array<qint64, kBuckets> m_buckets{};
    qint64 m_count = 0;
    qint64 m_longest = 0;
};

} // namespace selvenor::sim
