/*
 * Tests InFlightComparison, which counts how many handed-out records the backup already holds
 * exactly where the recorded batch began. The batch is described by its first and last sequence,
 * the backup's path, the offset where it was to start, and its byte size and CRC-32. Each case
 * rebuilds a temp folder with a different backup and compares it against the same batch.
 */
#include "app/transfer/InFlightComparison.h"
#include "support/TempFolder.h"
#include "terminal/Crc32.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace selvenor;

namespace {

// The one 33-byte line that stands before the batch, so the batch is to start at offset 33.
const QByteArray kBefore = "00009 01/03/2012 08:00:00 01 01\r\n";
// Records 7 to 9; 8 and 9 are a double punch (the same person, the same minute).
const QByteArray kBatch = "00001 05/03/2012 08:07:00 01 01\r\n"
                          "00002 05/03/2012 08:09:00 01 01\r\n"
                          "00002 05/03/2012 08:09:00 01 01\r\n";
const QList<quint32> kSequences{7, 8, 9};

} // namespace

TEST(InFlightComparison, OnlyWhatTheBackupProvesAtTheBatchsPlaceIsTakenAsWritten) {
    struct Case {
        const char* what;
        QByteArray backup; // what the backup holds now
        QList<quint32> handedOut;
        qsizetype standing;
    };
    // 2 * 33 + 10 = 76 bytes: two whole lines and ten bytes of the third, so two records stand.
    const QByteArray cut = kBatch.left(2 * 33 + 10);
    // In "other lines at the batch's place" the batch starts 33 bytes late, so nothing is counted
    // even though its bytes are all in the file.
    const QList<Case> cases{
        {"the whole batch at its place", kBefore + kBatch + kBefore, kSequences, 3},
        {"the file ends inside the batch, one line cut", kBefore + cut, kSequences, 2},
        {"the file ends where the batch was to begin", kBefore, kSequences, 0},
        {"other lines at the batch's place", kBefore + kBefore + kBatch, kSequences, 0},
        {"no backup", QByteArray(), kSequences, 0},
        {"a record beyond the batch first", kBefore + kBatch, {10, 11, 12}, 0},
        {"the batch's records, then a new punch with the same line",
         kBefore + kBatch,
         {7, 8, 9, 10},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder data;
        QDir(data.path()).mkdir("yedek_Q720");
        // A null backup means no file at all, which is not the same as an empty file.
        if (!c.backup.isNull()) {
            QFile f(data.file("yedek_Q720/122012.txt"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.backup);
        }
        const BatchInFlight batch{7,
                                  9,
                                  "yedek_Q720/122012.txt",
                                  kBefore.size(),
                                  quint32(kBatch.size()),
                                  protocol::crc32(kBatch)};
        const InFlightComparison comparison(FolderFiles(DataFolder(data.path())), batch);
        QByteArray lines = kBatch;
        // The fourth case adds a copy of the batch's last line as record 10; only the three lines
        // at the batch's place count, so the answer stays 3.
        if (c.handedOut.size() > 3)
            lines += kBatch.right(33);
        EXPECT_EQ(comparison.alreadyWritten(lines, c.handedOut), c.standing);
    }
}
