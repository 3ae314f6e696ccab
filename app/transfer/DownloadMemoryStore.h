#pragma once

#include "JournalContents.h"
#include "TerminalIdentity.h"

#include "data/FolderFiles.h"

#include <QMap>
#include <QString>

#include <memory>

struct sqlite3;

namespace selvenor {

// The second place that remembers what the downloads wrote: table DownloadMemory of Data.mdb,
// one row per unit (serial and log generation) with its last record written, the last it took
// the acknowledgement for, and the batch in flight (noted before the journal hears of the
// batch, cleared once the batch stands written). Data.mdb and the journal fail apart: one of
// them damaged, cut, zeroed or deleted is seen by the other (MemoryComparison) and rebuilt from
// it.
//
// A connection of its own through SQLite's interface, so the writer may use it from any thread
// of a run (it serialises the calls); another program's transaction is waited for at most
// kBusyMs. Opened without following a link.
class DownloadMemoryStore {
public:
    static constexpr int kBusyMs = 30000;
    static QString fileName(); // "Data.mdb"

    // The store of the data folder; none when Data.mdb is missing (nothing but the journal then
    // remembers). Throws DatabaseError when it cannot be opened.
    static std::unique_ptr<DownloadMemoryStore> open(const FolderFiles& files);
    ~DownloadMemoryStore();
    DownloadMemoryStore(const DownloadMemoryStore&) = delete;
    DownloadMemoryStore& operator=(const DownloadMemoryStore&) = delete;

    QString path() const { return m_path; }
    // Every unit's row; none while the table does not exist. Throws DatabaseError.
    QMap<TerminalIdentity, TerminalMemory> all();
    // Sets the unit's row (the memory's `uncertain` stands for the batch in flight), committed
    // before it returns; makes the table when it is missing. Throws DatabaseError.
    void put(const TerminalIdentity& terminal, const TerminalMemory& memory);
    // Several rows in one transaction.
    void putAll(const QMap<TerminalIdentity, TerminalMemory>& memories);

private:
    DownloadMemoryStore(sqlite3* db, QString path);
    [[noreturn]] void fail(const QString& what) const;
    void exec(const char* statement);
    void putOne(const TerminalIdentity& terminal, const TerminalMemory& memory);

    sqlite3* m_db;
    QString m_path;
};

} // namespace selvenor
