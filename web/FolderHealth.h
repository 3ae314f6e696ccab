#pragma once

#include "SiteView.h"

#include "data/DataFolder.h"

#include <sys/stat.h>

namespace selvenor::web {

// The data folder's health as the page shows it: free space, and whether the downloads' journal
// is sound (read again only when the journal changed, so a page that asks every second costs
// little).
class FolderHealth {
public:
    explicit FolderHealth(DataFolder folder);

    // The folder's row; lastWriteError stays for the caller to fill.
    FolderRow row();

private:
    void checkJournal();

    DataFolder m_folder;
    struct timespec m_journalChanged {};
    off_t m_journalSize = -1;
    ino_t m_journalInode = 0;
    bool m_checked = false;
    bool m_sound = true;
    QString m_problem;
};

} // namespace selvenor::web
