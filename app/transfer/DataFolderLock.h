#pragma once

#include "data/DataFolder.h"
#include "data/FolderFile.h"

namespace selvenor {

// Keeps two writers of the same data folder's attendance files (a scheduled download and one by
// hand, or two windows) from interleaving their lines: an exclusive flock on "aktarim.lock" in
// the data folder. The kernel frees it when its holder ends, however it ends, so it never goes
// stale. The holder writes its process number and program into the file, for the message a
// waiting writer shows; a living holder is waited for `waitMs`, then the writer is refused with
// a FileError that says who holds it.
//
// The lock is not fair by itself: a writer that takes it again the moment it let it go (the site
// service, group after group) could keep one that polls for it (an operator's download) out for
// as long as it writes. So a writer that waits says so, with a shared record lock on the file's
// first byte (an open file description's lock, apart from the flock, gone when its holder ends),
// and a writer that takes the lock over and over first lets such waiters go (Turn::AfterWaiters).
class DataFolderLock {
public:
    static constexpr int kDefaultWaitMs = 5000;
    // The longest a writer that yields lets waiters go first; then it waits its turn as they do.
    static constexpr int kLongestYieldMs = 2000;
    static QString fileName(); // "aktarim.lock"

    enum class Turn { AsItComes, AfterWaiters };

    // Throws FileError.
    explicit DataFolderLock(const DataFolder& folder, int waitMs = kDefaultWaitMs,
                            Turn turn = Turn::AsItComes);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

private:
    // "işlem 1234, selvenor-cli", from what the holder wrote.
    QString holder() const;
    // Marks (or unmarks) this writer as waiting. False where the system cannot.
    bool markWaiting(bool waiting);
    bool othersWaiting() const;

    FolderFile m_file;
};

} // namespace selvenor
