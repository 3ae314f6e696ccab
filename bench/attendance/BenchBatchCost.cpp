// What one batch costs the writer, on the disk the data folder lives on, and what the journal's
// re-reading costs (docs/reliability.md, "Storage faults"):
//   1. BATCHES batches of 100 lines into veri.txt and the month's backup, each journaled and
//      synced, the data folder's lock taken and the journal's stamp checked for each: without
//      Data.mdb, and with Data.mdb, which notes each batch in flight and its end (two commits);
//   2. reading a journal of about 8 MB again (what a writer does when another writer changed
//      it) against the check of its stamp (what it does when none did).
//   bench_batch_cost [BATCHES]
#include "app/transfer/AttendanceWriter.h"
#include "app/transfer/TransferJournal.h"
#include "bench/BenchMachine.h"
#include "data/StoreSchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace selvenor;

namespace {

QByteArray linesOf(int first, int count) {
    QByteArray lines;
    for (int i = first; i < first + count; ++i)
        lines += QByteArray::number(10000 + i % 90000) + " 01/03/2012 08:07:00 01 01\r\n";
    return lines;
}

QList<quint32> sequences(int first, int count) {
    QList<quint32> s;
    for (int i = first; i < first + count; ++i)
        s << quint32(i);
    return s;
}

// Milliseconds per batch, median of the batches.
double perBatchMs(const DataFolder& folder, int batches) {
    AttendanceWriter writer(folder);
    writer.open({QStringLiteral("veri.txt"), QStringLiteral("yedek_Q720/032012.txt")});
    const TerminalIdentity unit{QStringLiteral("SIM-BENCH"), 1};
    QList<double> times;
    for (int b = 0; b < batches; ++b) {
        QElapsedTimer t;
        t.start();
        writer.writeBatch(linesOf(b * 100 + 1, 100), {unit, true, sequences(b * 100 + 1, 100)});
        writer.acknowledged(unit, quint32(b * 100 + 100));
        times << t.nsecsElapsed() / 1e6;
    }
    writer.close();
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int batches = argc > 1 ? std::max(10, atoi(argv[1])) : 200;
    std::printf("Machine: %s\n", qPrintable(cpuModel()));
    for (const bool withDataMdb : {false, true}) {
        QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-batch-XXXXXX"));
        if (withDataMdb)
            createMissingStores(DataFolder(dir.path()));
        std::printf("| %d batches of 100 lines, veri.txt and the backup, %s | %.2f ms per batch "
                    "(median) |\n",
                    batches, withDataMdb ? "with Data.mdb's memory" : "journal alone",
                    perBatchMs(DataFolder(dir.path()), batches));
    }
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-journal-XXXXXX"));
    const DataFolder folder(dir.path());
    {
        AttendanceWriter writer(folder);
        writer.open({QStringLiteral("veri.txt")});
        // Without close(): the journal keeps every batch's lines, up to about 7.6 MB (compacted
        // past 8 MB).
        for (int b = 0; b < 2000; ++b)
            writer.writeBatch(
                linesOf(b * 100 + 1, 100),
                {{QStringLiteral("SIM-BENCH"), 1}, true, sequences(b * 100 + 1, 100)});
    }
    const FolderFiles files(folder);
    TransferJournal journal(files);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 10; ++i)
        journal.read();
    const double readMs = t.nsecsElapsed() / 1e6 / 10;
    t.restart();
    for (int i = 0; i < 1000; ++i)
        journal.refresh();
    const double checkMs = t.nsecsElapsed() / 1e6 / 1000;
    std::printf("| reading the journal again (%lld bytes) | %.2f ms |\n", journal.size(), readMs);
    std::printf("| checking the journal's stamp | %.4f ms |\n", checkMs);
    return 0;
}
