/*
 * Owns the program's three named database connections: two SQLite stores and a MySQL or MariaDB
 * server. The constructor registers all three without opening any. openStore later points a
 * store's connection at a file and opens it, and MySqlConnectionSetup replaces the server's
 * settings. The destructor closes and unregisters all three, and the accessors fetch a connection
 * by name without opening it.
 */
#include "TfrmDM.h"

#include "Sql.h"

#include "common/Errors.h"
#include "common/OperatorInterface.h"
#include "common/TextFunctions.h"

#include <QFileInfo>
#include <QSqlError>

namespace selvenor {

namespace {

QString name(const char* connection) {
    return QString::fromLatin1(connection);
}

} // namespace

TfrmDM::TfrmDM() {
    addConnections();
}

TfrmDM::~TfrmDM() {
    for (const char* connection : {kDataConnection, kLogConnection, kMySqlConnection}) {
        // The temporary handle is gone by the end of this statement, so removeDatabase finds no
        // copy of the connection still in use.
        QSqlDatabase::database(name(connection), false).close();
        QSqlDatabase::removeDatabase(name(connection));
    }
}

void TfrmDM::addConnections() {
    for (const char* connection : {kDataConnection, kLogConnection}) {
        QSqlDatabase store = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name(connection));
        // The busy wait is set now, before any file is given, so it holds at every later open.
        waitWhenBusy(store);
    }
    // Placeholders until the first set-up: the local server's administrator account.
    QSqlDatabase my = QSqlDatabase::addDatabase(mySqlDriverName(), name(kMySqlConnection));
    my.setHostName(QStringLiteral("localhost"));
    my.setDatabaseName(QStringLiteral("mysql"));
    my.setUserName(QStringLiteral("root"));
    my.setPassword(QStringLiteral("vqmt"));
    my.setPort(3306);
}

QSqlDatabase TfrmDM::ADOConnection1() const {
    return QSqlDatabase::database(name(kDataConnection), false);
}

QSqlDatabase TfrmDM::ADOConnection2() const {
    return QSqlDatabase::database(name(kLogConnection), false);
}

QSqlDatabase TfrmDM::MyConnection1() const {
    return QSqlDatabase::database(name(kMySqlConnection), false);
}

bool TfrmDM::openStore(QSqlDatabase db, const QString& file) {
    // The connection is closed first, so the previous file is released even when the new one is
    // missing.
    db.close();
    const QFileInfo info(file);
    // A group member may plant a link under a store's name: it is not followed.
    if (info.isSymLink())
        throw DatabaseError(
            QStringLiteral("%1 bir bağlantı (symlink): izlenmez, açılmadı").arg(file));
    // A missing file, or one that is not a regular file, is not an error: returning false leaves
    // the decision to the caller.
    if (!info.isFile())
        return false;
    db.setDatabaseName(file);
    if (!db.open())
        throwDatabaseError(db, db.lastError());
    return true;
}

void TfrmDM::MySqlConnectionSetup(OperatorInterface& ui, const MySqlSettings& settings) {
    QSqlDatabase my = MyConnection1();
    // The connection is closed so that the next open uses the new settings.
    my.close();
    my.setHostName(settings.server);
    my.setDatabaseName(settings.database);
    my.setUserName(settings.user);
    my.setPassword(settings.password);
    try {
        // When the port is not a number, the port keeps its earlier value and the operator is told
        // which setting failed.
        my.setPort(StrToInt(settings.port));
    } catch (const ConversionError& e) {
        // The Part's text, and the setting at fault on a line of its own.
        ui.messageBox(QStringLiteral("Veritabanına bağlanamadı....\nSettings.ini: [MySql] Port: ") +
                          e.text(),
                      QStringLiteral("UYARI"), OperatorInterface::Icon::None,
                      static_cast<int>(OperatorInterface::Button::Ok));
    }
}

QString TfrmDM::mySqlDriverName() {
    // MariaDB's driver is used where the Qt build has it, and MySQL's otherwise.
    return QSqlDatabase::isDriverAvailable(QStringLiteral("QMARIADB")) ? QStringLiteral("QMARIADB")
                                                                       : QStringLiteral("QMYSQL");
}

} // namespace selvenor
