#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace selvenor::site {

// Accepts a unit the site service refused as unknown: binds its serial number to the entry of
// the terminal list named `name`, or, when the list has none, adds an entry for it with the
// machine number and address it pushed from and the password `password` gives (asked only then;
// a terminal's password is a number from 0 to 999999). Its next attempt gets in.
struct UnitAcceptance {
    qint64 entry = 0;
    bool added = false; // a new entry; otherwise an existing one was bound
    QString text;       // what happened, for the person who asked

    // Throws Error: no name, the unit neither named by an entry nor waiting, a wrong password,
    // Data.mdb (DatabaseError).
    static UnitAcceptance accept(const QSqlDatabase& data, const QString& serial,
                                 const QString& name, const std::function<QString()>& password);
};

} // namespace selvenor::site
