/*
 * Reads and writes the DownloadMemory table of Data.mdb through the SQLite C interface. open only
 * opens a file that already exists and sets a busy timeout. all first checks that the table
 * exists, then maps each row to a TerminalMemory. putAll writes the given rows with INSERT OR
 * REPLACE inside one BEGIN IMMEDIATE transaction, creating the table first and rolling back when
 * any step throws. Every failure goes through fail, which throws DatabaseError carrying SQLite's
 * last message.
 */
#include "DownloadMemoryStore.h"

#include "common/Errors.h"
#include "common/ScopeGuard.h"

#include <QFile>

#include <sqlite3.h>

namespace selvenor {

namespace {

// The primary key on (Serial, LogGeneration) makes the INSERT OR REPLACE in putOne overwrite a
// unit's earlier row instead of adding a second one.
constexpr char kCreate[] =
    "CREATE TABLE IF NOT EXISTS DownloadMemory (Serial TEXT NOT NULL, LogGeneration INTEGER NOT "
    "NULL, LastWritten INTEGER NOT NULL, Acknowledged INTEGER NOT NULL, FlightFirst INTEGER, "
    "FlightLast INTEGER, FlightBackup TEXT, FlightBackupLength INTEGER, FlightLength INTEGER, "
    "FlightCrc INTEGER, Changed TEXT, PRIMARY KEY (Serial, LogGeneration))";

// One prepared statement, finalised when it goes.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        m_ok = sqlite3_prepare_v2(db, sql, -1, &m_s, nullptr) == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(m_s); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return m_ok; }
    sqlite3_stmt* get() const { return m_s; }
    // m_ok is chained, so once a bind fails the later ones are skipped and a single ok() check
    // before stepping catches it.
    void bind(int i, qint64 v) { m_ok = m_ok && sqlite3_bind_int64(m_s, i, v) == SQLITE_OK; }
    void bind(int i, const QString& v) {
        const QByteArray utf8 = v.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because utf8 goes away when
        // bind returns.
        m_ok = m_ok && sqlite3_bind_text(m_s, i, utf8.constData(), int(utf8.size()),
                                         SQLITE_TRANSIENT) == SQLITE_OK;
    }
    void bindNull(int i) { m_ok = m_ok && sqlite3_bind_null(m_s, i) == SQLITE_OK; }
    qint64 integer(int column) const { return sqlite3_column_int64(m_s, column); }
    QString text(int column) const {
        // A NULL column gives a null pointer and zero length, so it reads as an empty string.
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_s, column)),
                                 sqlite3_column_bytes(m_s, column));
    }

private:
    sqlite3_stmt* m_s = nullptr;
    bool m_ok = false;
};

} // namespace

QString DownloadMemoryStore::fileName() {
    return QStringLiteral("Data.mdb");
}

std::unique_ptr<DownloadMemoryStore> DownloadMemoryStore::open(const FolderFiles& files) {
    if (!files.statusOf(fileName()))
        return nullptr;
    const QString path = files.path(fileName());
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(
        QFile::encodeName(path).constData(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX, nullptr);
    // The store is built even when opening failed, so that fail can report the handle's message
    // and the unique_ptr closes the handle as fail throws.
    std::unique_ptr<DownloadMemoryStore> store(new DownloadMemoryStore(db, path));
    if (opened != SQLITE_OK)
        store->fail(QStringLiteral("açılamadı"));
    sqlite3_busy_timeout(db, kBusyMs);
    return store;
}

DownloadMemoryStore::DownloadMemoryStore(sqlite3* db, QString path)
    : m_db(db)
    , m_path(std::move(path)) {}

DownloadMemoryStore::~DownloadMemoryStore() {
    sqlite3_close_v2(m_db);
}

void DownloadMemoryStore::fail(const QString& what) const {
    throw DatabaseError(QStringLiteral("%1: aktarım belleği (DownloadMemory) %2: %3")
                            .arg(m_path, what, QString::fromUtf8(sqlite3_errmsg(m_db))));
}

void DownloadMemoryStore::exec(const char* statement) {
    if (sqlite3_exec(m_db, statement, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QStringLiteral("yazılamadı"));
}

QMap<TerminalIdentity, TerminalMemory> DownloadMemoryStore::all() {
    QMap<TerminalIdentity, TerminalMemory> rows;
    Statement exists(m_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = "
                           "'DownloadMemory'");
    if (!exists.ok())
        fail(QStringLiteral("okunamadı"));
    // No row means the table is missing, so an empty map is returned and Data.mdb is left
    // untouched until the first put creates the table.
    const int found = sqlite3_step(exists.get());
    if (found == SQLITE_DONE)
        return rows;
    if (found != SQLITE_ROW)
        fail(QStringLiteral("okunamadı"));
    Statement select(m_db, "SELECT Serial, LogGeneration, LastWritten, Acknowledged, FlightFirst, "
                           "FlightLast, FlightBackup, FlightBackupLength, FlightLength, FlightCrc "
                           "FROM DownloadMemory");
    if (!select.ok())
        fail(QStringLiteral("okunamadı"));
    int step;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
        TerminalMemory m;
        m.lastWritten = quint32(select.integer(2));
        m.acknowledged = quint32(select.integer(3));
        // Only a FlightLast above zero marks a batch in flight. A NULL reads as 0, so a row
        // written without a batch leaves uncertain empty.
        if (select.integer(5) > 0)
            m.uncertain = {
                quint32(select.integer(4)), quint32(select.integer(5)), select.text(6),
                select.integer(7),          quint32(select.integer(8)), quint32(select.integer(9))};
        rows.insert({select.text(0), quint32(select.integer(1))}, m);
    }
    if (step != SQLITE_DONE)
        fail(QStringLiteral("okunamadı"));
    return rows;
}

void DownloadMemoryStore::putOne(const TerminalIdentity& terminal, const TerminalMemory& m) {
    Statement put(m_db, "INSERT OR REPLACE INTO DownloadMemory (Serial, LogGeneration, "
                        "LastWritten, Acknowledged, FlightFirst, FlightLast, FlightBackup, "
                        "FlightBackupLength, FlightLength, FlightCrc, Changed) VALUES (?, ?, ?, "
                        "?, ?, ?, ?, ?, ?, ?, datetime('now', 'localtime'))");
    put.bind(1, terminal.serial);
    put.bind(2, qint64(terminal.generation));
    put.bind(3, qint64(m.lastWritten));
    put.bind(4, qint64(m.acknowledged));
    const BatchInFlight& b = m.uncertain;
    // All six flight columns are first bound to NULL, so a memory with no batch in flight stores
    // NULLs, which all() reads back as no batch.
    for (int i = 5; i <= 10; ++i)
        put.bindNull(i);
    if (!b.isEmpty()) {
        put.bind(5, qint64(b.first));
        put.bind(6, qint64(b.last));
        put.bind(7, b.backup);
        put.bind(8, b.backupLength);
        put.bind(9, qint64(b.linesLength));
        put.bind(10, qint64(b.linesCrc));
    }
    if (!put.ok() || sqlite3_step(put.get()) != SQLITE_DONE)
        fail(QStringLiteral("yazılamadı"));
}

void DownloadMemoryStore::put(const TerminalIdentity& terminal, const TerminalMemory& memory) {
    putAll({{terminal, memory}});
}

void DownloadMemoryStore::putAll(const QMap<TerminalIdentity, TerminalMemory>& memories) {
    if (memories.isEmpty())
        return;
    // BEGIN IMMEDIATE takes the write lock at once, so waiting for another program's transaction
    // happens here, under the busy timeout, before any row is written.
    exec("BEGIN IMMEDIATE");
    // When any exec or putOne throws, the guard rolls back, so either all the rows are committed
    // or none are. dismiss after COMMIT keeps the guard from running then.
    ScopeGuard rollBack([this] { sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); });
    exec(kCreate);
    for (auto it = memories.cbegin(); it != memories.cend(); ++it)
        putOne(it.key(), it.value());
    exec("COMMIT");
    rollBack.dismiss();
}

} // namespace selvenor
