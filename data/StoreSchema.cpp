/*
 * Creates the program's store files where they are missing: two SQLite databases with their
 * tables, and the settings file. createMissingStores checks each name in turn and hands a missing
 * database to createDatabase. createDatabase has the file layer make the empty file, lets
 * runStatements fill it with the schema in one transaction on a connection of its own, and then
 * checks that the name still leads to that file. The schema lists come from dataStoreSchema and
 * logStoreSchema, whose numeric columns are built by int32Column.
 */
#include "StoreSchema.h"

#include "DataFolder.h"
#include "FolderFiles.h"
#include "Settings.h"
#include "Sql.h"

#include "common/Errors.h"

#include <QSqlDatabase>
#include <QUuid>

namespace selvenor {

namespace {

// The checks keep a text that is no integer out of the numeric columns: SQLite would take it.
const char* const kInt32 = "CHECK (%1 IS NULL OR (typeof(%1) = 'integer' AND %1 BETWEEN "
                           "-2147483648 AND 2147483647))";

// For example, int32Column("NetPort") gives NetPort INTEGER followed by the check with every %1
// replaced by NetPort, so a text or a value past 2147483647 is refused.
QString int32Column(const QString& name) {
    return name + QStringLiteral(" INTEGER ") + QString::fromLatin1(kInt32).arg(name);
}

void runStatements(const QString& file, const QStringList& statements) {
    // A fresh name for each call keeps this connection apart from every other registered one, so
    // it can be added and removed without touching theirs.
    const QString connection = QStringLiteral("schema-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        waitWhenBusy(db);
        db.setDatabaseName(file);
        if (!db.open())
            throw DatabaseError(QStringLiteral("%1 oluşturulamadı").arg(file));
        // All statements run in one transaction, so a failing one leaves no half-made schema
        // behind.
        inTransaction(db, [&] {
            for (const QString& statement : statements)
                execSql(db, statement);
        });
        db.close();
    }
    // The QSqlDatabase object went out of scope just before this line, because removeDatabase
    // expects no handle to the connection to still be alive.
    QSqlDatabase::removeDatabase(connection);
}

// The file is made by the file layer, not by SQLite: without following a link, and with the
// data folder's mode (0660 in a folder shared by a group, 0600 elsewhere) whatever the umask;
// SQLite's journals take the store's mode. SQLite then fills the file the layer made, and the
// layer checks that the tables went into that very file.
void createDatabase(const FolderFiles& files, const QString& name, const QStringList& statements) {
    const FolderFile made =
        files.open(name, FolderFiles::Access::ReadWrite, FolderFiles::Creation::New);
    files.syncFolderOf(name);
    runStatements(files.path(name), statements);
    const std::optional<struct stat> now = files.statusOf(name);
    const struct stat mine = made.status();
    // The check fails when the name is gone, when it now leads to a different device or inode than
    // the handle that was opened, or when the opened file is still empty, in which case the tables
    // did not go into it.
    if (!now || now->st_dev != mine.st_dev || now->st_ino != mine.st_ino || mine.st_size == 0)
        throw DatabaseError(QStringLiteral("%1 oluşturulurken yerine başka bir şey kondu; "
                                           "tablolar yazılmamış olabilir")
                                .arg(files.path(name)));
}

} // namespace

QStringList dataStoreSchema() {
    return {
        QStringLiteral("CREATE TABLE Terminal (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "Terminal TEXT, %1, Tip TEXT, ComPort TEXT, ComBaud TEXT, Ip TEXT, %2, %3)")
            .arg(int32Column("TerminalNo"), int32Column("NetPort"), int32Column("Sifre")),
        QStringLiteral("CREATE TABLE tblEnroll (id INTEGER PRIMARY KEY AUTOINCREMENT, %1, %2, %3, "
                       "%4, %5, FPdata TEXT)")
            .arg(int32Column("EnrollNumber"), int32Column("EMachineNumber"),
                 int32Column("FingerNumber"), int32Column("Privilige"), int32Column("Password")),
        QStringLiteral("CREATE UNIQUE INDEX tblEnroll_item ON tblEnroll "
                       "(EnrollNumber, EMachineNumber, FingerNumber)"),
        QStringLiteral("CREATE TABLE ENROLLINFO (No TEXT, EnNo TEXT, EMNo TEXT, Fp TEXT, "
                       "Priv TEXT, Enable TEXT)"),
    };
}

QStringList logStoreSchema() {
    return {
        QStringLiteral("CREATE TABLE temp (id INTEGER PRIMARY KEY AUTOINCREMENT, kartno TEXT, "
                       "isim TEXT)"),
        QStringLiteral("CREATE INDEX temp_kartno ON temp (kartno)"),
    };
}

QStringList createMissingStores(const DataFolder& folder) {
    const FolderFiles files(folder);
    QStringList created;
    const auto createIfMissing = [&](const QString& name, auto create) {
        // An existing entry of any kind counts as present. A regular file is left alone and not
        // listed; anything else stops the run with a FileError naming its kind.
        if (const std::optional<struct stat> there = files.statusOf(name)) {
            if (!S_ISREG(there->st_mode))
                throw FileError(QStringLiteral("%1 %2: izlenmez, dokunulmadı")
                                    .arg(files.path(name), FolderFiles::kindOf(there->st_mode)));
            return;
        }
        create(name);
        created << name;
    };
    // The files are handled in this order. A throw for a later file leaves the earlier ones
    // created, and the list of created names is then not returned.
    createIfMissing(QStringLiteral("Data.mdb"),
                    [&](const QString& n) { createDatabase(files, n, dataStoreSchema()); });
    createIfMissing(QStringLiteral("Log.mdb"),
                    [&](const QString& n) { createDatabase(files, n, logStoreSchema()); });
    createIfMissing(QStringLiteral("Settings.ini"),
                    [&](const QString&) { Settings(folder).create(); });
    return created;
}

} // namespace selvenor
