/*
 * Counts acknowledgement times in one bucket per millisecond and reads percentiles by walking the
 * buckets.
 */
#include "LatencyLog.h"

namespace selvenor::sim {

void LatencyLog::add(qint64 ms) {
    // Negative times go to bucket 0 and times over 60 000 ms to the last bucket. m_longest keeps
    // the real value.
    const qint64 bucket = qBound(qint64(0), ms, qint64(kBuckets - 1));
    ++m_buckets[size_t(bucket)];
    ++m_count;
    m_longest = qMax(m_longest, ms);
}

qint64 LatencyLog::percentile(double share) const {
    const qint64 wanted = qint64(share * double(m_count));
    qint64 seen = 0;
    for (size_t i = 0; i < m_buckets.size(); ++i) {
        seen += m_buckets[i];
        // With 10 punches, share 0.5 gives wanted 5, so the sixth-fastest bucket is returned. With
        // share 1, the bucket that completes the count is returned.
        if (seen > wanted || (seen == m_count && seen > 0))
            return qint64(i);
    }
    return 0;
}

QString LatencyLog::summary() const {
    return QStringLiteral("punch to acknowledgement: %1 punches, median %2 ms, 99th percentile %3 "
                          "ms, longest %4 ms")
        .arg(m_count)
        .arg(percentile(0.5))
        .arg(percentile(0.99))
        .arg(m_longest);
}

} // namespace selvenor::sim
