/*
 * Builds the data folder's row from statvfs and a cached verdict on the downloads' journal.
 * checkJournal runs JournalCheck again only when the journal file's size, inode or modification
 * time differ from the previous check; otherwise the stored verdict and problem text are reused.
 */
#include "FolderHealth.h"

#include "app/transfer/JournalCheck.h"
#include "app/transfer/TransferJournal.h"
#include "common/Errors.h"

#include <QFile>

#include <sys/statvfs.h>

namespace selvenor::web {

FolderHealth::FolderHealth(DataFolder folder)
    : m_folder(std::move(folder)) {}

FolderRow FolderHealth::row() {
    FolderRow row;
    row.path = m_folder.path();
    struct statvfs fs {};
    // When statvfs fails, the sizes keep the row's defaults. f_bavail counts the blocks free to
    // unprivileged users, in units of f_frsize.
    if (::statvfs(QFile::encodeName(m_folder.path()).constData(), &fs) == 0) {
        row.freeBytes = qint64(fs.f_bavail) * qint64(fs.f_frsize);
        row.totalBytes = qint64(fs.f_blocks) * qint64(fs.f_frsize);
    }
    checkJournal();
    row.journalSound = m_sound;
    row.journalProblem = m_problem;
    return row;
}

void FolderHealth::checkJournal() {
    struct stat st {};
    const bool exists =
        ::lstat(QFile::encodeName(m_folder.file(TransferJournal::fileName())).constData(), &st) ==
        0;
    // A missing journal counts as sound and clears the cache, so a journal that reappears is
    // checked afresh.
    if (!exists) {
        m_checked = false;
        m_sound = true;
        m_problem.clear();
        return;
    }
    if (m_checked && st.st_size == m_journalSize && st.st_ino == m_journalInode &&
        st.st_mtim.tv_sec == m_journalChanged.tv_sec &&
        st.st_mtim.tv_nsec == m_journalChanged.tv_nsec)
        return;
    m_checked = true;
    m_journalSize = st.st_size;
    m_journalInode = st.st_ino;
    m_journalChanged = st.st_mtim;
    try {
        JournalCheck check(m_folder);
        const QStringList lines = check.describe();
        m_sound = check.sound();
        // Only the first described line is kept as the problem.
        m_problem = m_sound ? QString() : lines.value(0);
    } catch (const Error& e) {
        // A check that throws counts as unsound, with the error's text as the problem.
        m_sound = false;
        m_problem = e.text();
    }
}

} // namespace selvenor::web
