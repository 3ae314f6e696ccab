#pragma once

#include "SiteModel.h"

#include <QMap>
#include <QSqlDatabase>

namespace selvenor::site {

// One entry of the terminal list as the service needs it.
struct ListedTerminal {
    TerminalState state; // entry, name, machine, address, pushes
    QString password;    // Sifre as the list holds it
    QString boundSerial; // the unit bound to the entry; empty: none yet
};

// The site service's tables in Data.mdb (created when first needed): which unit is bound to
// which entry of the terminal list (PushUnit), each entry's state (SiteTerminal) and the units
// refused as unknown (PushRefusal), for the operator and `selvenor-cli status`. Every function
// throws DatabaseError.
class SiteTables {
public:
    explicit SiteTables(const QSqlDatabase& data);

    // The terminal list with each entry's bound unit.
    QList<ListedTerminal> listed() const;
    // Binds `serial` to the entry, replacing what was bound to either.
    void bind(const QString& serial, qint64 entry);
    void save(const QList<TerminalState>& terminals);
    void saveWaiting(const QList<WaitingUnit>& units);
    QList<WaitingUnit> waiting() const;
    void removeWaiting(const QString& serial);

private:
    QSqlDatabase m_data;
};

} // namespace selvenor::site
