/*
 * Binds a refused unit's serial to an entry of the Terminal list. An entry whose trimmed name
 * equals the given one is bound as it stands. Otherwise the unit must be waiting in PushRefusal,
 * and a new ethernet entry is inserted from its machine number and address. The password callback
 * is called only on that second path, and both paths bind through SiteTables::bind, which also
 * removes the refusal row.
 */
#include "UnitAcceptance.h"

#include "SiteTables.h"

#include "common/Errors.h"
#include "common/TextFunctions.h"
#include "registry/TerminalStore.h"

namespace selvenor::site {

namespace {

// The new entry's password, as a terminal keeps it.
QString entryPassword(const QString& text, const QString& serial) {
    // Parsed and rendered again as a number, so " 0042 " is stored as "42". Anything that is not
    // an integer from 0 to 999999 throws before the entry is inserted.
    bool ok = false;
    const int password = text.trimmed().toInt(&ok);
    if (!ok || password < 0 || password > 999999)
        throw Error(QStringLiteral("%1 için yeni kaydın şifresi 0 ile 999999 arasında bir sayı "
                                   "olmalı")
                        .arg(serial));
    return QString::number(password);
}

} // namespace

UnitAcceptance UnitAcceptance::accept(const QSqlDatabase& data, const QString& serial,
                                      const QString& name,
                                      const std::function<QString()>& password) {
    const QString trimmed = TrimText(name);
    if (trimmed.isEmpty())
        throw Error(QStringLiteral("%1 için bir terminal adı gerekli").arg(serial));
    SiteTables tables(data);
    // The first entry whose TrimText name matches wins, and no password is asked for.
    for (const ListedTerminal& t : tables.listed()) {
        if (TrimText(t.state.name) != trimmed)
            continue;
        tables.bind(serial, t.state.entry);
        return {t.state.entry, false,
                QStringLiteral("%1, '%2' kaydına bağlandı (id %3)")
                    .arg(serial, PrintableText(trimmed))
                    .arg(t.state.entry)};
    }
    const QList<WaitingUnit> waiting = tables.waiting();
    const auto unit = std::find_if(waiting.begin(), waiting.end(),
                                   [&](const WaitingUnit& w) { return w.serial == serial; });
    if (unit == waiting.end())
        throw Error(QStringLiteral("'%1' adlı kayıt yok ve %2 kabul bekleyen birimler arasında "
                                   "değil (selvenor-cli status ya da web arayüzü listeler)")
                        .arg(PrintableText(trimmed), serial));
    TerminalEntry entry;
    entry.Terminal = trimmed;
    entry.TerminalNo = QString::number(unit->machine);
    entry.Tip = QStringLiteral("ethernet");
    entry.Ip = unit->address;
    // The port is written as this fixed text for every new entry, not taken from the unit.
    entry.NetPort = QStringLiteral("4370");
    entry.Sifre = entryPassword(password(), serial);
    const qint64 id = TerminalStore(data).insert(entry);
    tables.bind(serial, id);
    return {id, true,
            QStringLiteral("Terminal eklendi: %1 (id %2), %3 ona bağlandı")
                .arg(PrintableText(trimmed))
                .arg(id)
                .arg(serial)};
}

} // namespace selvenor::site
