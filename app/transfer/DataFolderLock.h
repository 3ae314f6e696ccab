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
class DataFolderLock {
public:
    static constexpr int kDefaultWaitMs = 5000;
    static QString fileName(); // "aktarim.lock"

    // Throws FileError.
    explicit DataFolderLock(const DataFolder& folder, int waitMs = kDefaultWaitMs);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

private:
    // "işlem 1234, selvenor-cli", from what the holder wrote.
    QString holder() const;

    FolderFile m_file;
};

} // namespace selvenor
