/*
 * Resolves command-line names to rows of the terminal list: an "id:N" key matches the row id and
 * ignores names, any other text matches names compared trimmed. chooseEntry turns zero matches, or
 * several, into usage errors and lists the keys of the several; nameTaken checks for a clash, and
 * entryKey and entryLabel write keys back for output.
 */
#include "TerminalChoice.h"

#include "CommandArguments.h"
#include "RegistryTerminal.h"

#include "common/TextFunctions.h"
#include "registry/TerminalList.h"

#include <algorithm>

namespace selvenor::cli {

namespace {

const QLatin1String kKeyPrefix("id:");

bool sameName(const QString& a, const QString& b) {
    return TrimText(a) == TrimText(b);
}

// The key that `name` gives in the form "id:N"; 0 for any other text.
qint64 keyOf(const QString& name) {
    // "id:12" gives 12, while "id:0", "id:-3" or "id:x" give 0 and are then compared as names.
    if (!name.startsWith(kKeyPrefix))
        return 0;
    bool ok = false;
    const qint64 id = name.mid(kKeyPrefix.size()).toLongLong(&ok);
    return ok && id > 0 ? id : 0;
}

} // namespace

int chooseEntry(const TerminalList& list, const QString& command, const QString& name) {
    const qint64 key = keyOf(name);
    QList<int> rows;
    for (int row = 0; row < list.count(); ++row) {
        const TerminalRecord& r = list.at(row);
        // With a key, an entry's name plays no part.
        if (key ? r.id == key : sameName(r.Terminal, name))
            rows << row;
    }
    if (rows.isEmpty())
        unknownTerminal(command, name);
    // Two matches give a message listing "id:3, id:7", for example.
    if (rows.size() > 1) {
        QStringList keys;
        for (const int row : rows)
            keys << entryKey(list.at(row).id);
        usageError(command, QStringLiteral("'%1' adı %2 terminalde var: %3; birini anahtarıyla "
                                           "seçin (selvenor-cli terminals gösterir)")
                                .arg(PrintableText(name))
                                .arg(rows.size())
                                .arg(keys.join(QStringLiteral(", "))));
    }
    return rows.first();
}

// With exceptId 0, a row is skipped only when its own id is 0.
bool nameTaken(const TerminalList& list, const QString& name, qint64 exceptId) {
    for (int row = 0; row < list.count(); ++row) {
        if (list.at(row).id != exceptId && sameName(list.at(row).Terminal, name))
            return true;
    }
    return false;
}

QString entryKey(qint64 id) {
    return kKeyPrefix + QString::number(id);
}

QString entryLabel(const TerminalRecord& entry, const QList<TerminalRecord>& entries) {
    const QString name = PrintableText(entry.Terminal);
    // The entry itself never counts, since only other ids are compared.
    const bool shared = std::any_of(entries.begin(), entries.end(), [&](const TerminalRecord& e) {
        return e.id != entry.id && sameName(e.Terminal, entry.Terminal);
    });
    return shared ? QStringLiteral("%1 (%2)").arg(name, entryKey(entry.id)) : name;
}

} // namespace selvenor::cli
