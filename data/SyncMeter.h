#pragma once

#include <QList>

namespace selvenor {

// How many syncs (fsync of a file or a folder, through FolderFile) this process made and how
// long they took, for a long-running program's metrics. Counted without a lock from any thread.
class SyncMeter {
public:
    struct Reading {
        QList<double> bounds;   // seconds, ascending
        QList<quint64> buckets; // cumulative: syncs that took at most each bound
        quint64 count = 0;
        double seconds = 0; // all of them together
    };

    static void record(double seconds);
    static Reading read();
};

} // namespace selvenor
