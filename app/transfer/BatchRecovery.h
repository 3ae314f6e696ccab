#pragma once

#include "JournalContents.h"

#include "data/FolderFiles.h"

#include <vector>

namespace selvenor {

// Completes, in the attendance files, the batch a run left in the journal when it was killed,
// lost power or hit a full disk in the middle of writing it.
//
// The files were written one after the other in the journal's order, each synced before the
// next was touched, and the journal notes each file that holds the whole batch: such a file is
// left as it is (the attendance program may have taken the lines since), and so is every
// earlier one. A later file holding any of the batch also proves that every earlier file held
// all of it. A file the attendance program took away, emptied or replaced since then is not
// given the batch again when a later file proves it had it. When no later file does, the cut
// line the attendance program leaves behind (it takes complete lines only) tells how far the
// batch had come, and the file gets the rest; when nothing is left to tell (the run stopped
// between two of the file's lines, or after its last before the journal noted it), it gets the
// whole batch (a line the program took may then stand twice; none is lost). Every other file is
// brought to hold the batch once, a cut last line completed, foreign bytes (a power loss leaves
// zeros) ended as a line of their own.
//
// No failed sync is trusted: what a file that has not been noted whole shows of the batch may
// stand only in the page cache (a sync that failed leaves it there, unwritten), so it is written
// again at the same place and synced before the batch counts as written.
//
// Only lines whose bytes are proven are written: a 4 KiB block of the journal's lines that
// passes its CRC, or the same block in a file that passes it, or bytes on which the journal and
// a file agree. When the journal's entry was damaged, the batch may end early; the records
// after that are not acknowledged, so the terminal hands them out again.
class BatchRecovery {
public:
    BatchRecovery(const FolderFiles& files, const JournalBatch& batch);

    // Brings every file up to date; returns the number of the batch's lines that now stand in
    // every file. Throws FileError.
    qsizetype complete();

private:
    // How much of the batch a file holds now; `replaced` when the name no longer stands for the
    // file the batch began on (moved, deleted, emptied or replaced).
    struct FileState {
        QString name;
        bool replaced = true;
        QByteArray held; // the file's bytes from where the batch began, at most the batch's length
    };

    void readFiles();
    QByteArray provenLines() const;
    bool laterFileHoldsSome(size_t index) const;
    void completeFile(size_t index, const QByteArray& lines);
    void rewriteInPlace(size_t index, QByteArrayView held) const;
    void endForeignBytes(const QString& name, const QByteArray& lines, qsizetype same) const;
    bool endsWithLineEnd(const QString& name) const;
    QByteArray read(const QString& name, qint64 offset, qint64 length) const;
    void append(const QString& name, QByteArrayView bytes) const;
    static qsizetype resumeAfter(QByteArrayView cut, const QByteArray& lines);

    FolderFiles m_files;
    const JournalBatch& m_batch;
    std::vector<FileState> m_states;
};

} // namespace selvenor
