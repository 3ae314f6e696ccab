/*
 * Counts sync durations in fixed buckets held in one process-wide set of atomics. record files
 * each duration under the first bound that holds it, and read turns the per-bucket counts into
 * cumulative ones.
 */
#include "SyncMeter.h"

#include <array>
#include <atomic>

namespace selvenor {

namespace {

constexpr std::array<double, 10> kBounds = {0.0005, 0.001, 0.0025, 0.005, 0.01,
                                            0.025,  0.05,  0.1,    0.25,  1.0};

struct Counts {
    std::array<std::atomic<quint64>, kBounds.size()> within{}; // not cumulative
    std::atomic<quint64> count{0};
    std::atomic<quint64> microseconds{0};
};

Counts& counts() {
    static Counts c;
    return c;
}

} // namespace

void SyncMeter::record(double seconds) {
    Counts& c = counts();
    // For example, 0.003 s goes under 0.005, the fourth bound. A duration above 1.0 s goes under
    // no bound and shows up only in count and seconds.
    for (size_t i = 0; i < kBounds.size(); ++i)
        if (seconds <= kBounds[i]) {
            c.within[i].fetch_add(1, std::memory_order_relaxed);
            break;
        }
    // The duration is truncated to whole microseconds, so a sync shorter than one microsecond adds
    // nothing to the total.
    c.microseconds.fetch_add(quint64(seconds * 1e6), std::memory_order_relaxed);
    c.count.fetch_add(1, std::memory_order_relaxed);
}

SyncMeter::Reading SyncMeter::read() {
    const Counts& c = counts();
    Reading r;
    quint64 below = 0;
    for (size_t i = 0; i < kBounds.size(); ++i) {
        below += c.within[i].load(std::memory_order_relaxed);
        r.bounds.append(kBounds[i]);
        r.buckets.append(below);
    }
    r.seconds = double(c.microseconds.load(std::memory_order_relaxed)) / 1e6;
    // At least every sync counted in a bucket (the count may run ahead of a bucket being read).
    r.count = qMax(below, c.count.load(std::memory_order_relaxed));
    return r;
}

} // namespace selvenor
