/*
 * Parses the add-terminal arguments into a TerminalEntry, refuses a missing --number or a name
 * already in the registry's list, then inserts the entry and prints the id it was given.
 */
#include "CommandArguments.h"
#include "RegistryTerminal.h"
#include "TerminalChoice.h"
#include "TerminalOptions.h"

#include "common/Errors.h"
#include "common/TextFunctions.h"
#include "registry/TerminalList.h"
#include "registry/TerminalStore.h"

namespace selvenor::cli {

// Registers a terminal; a name already in the registry is refused.
int addTerminal(CommandContext& context) {
    const QString command = QStringLiteral("add-terminal");
    const CommandArguments a = terminalArguments(command, context.arguments);
    TerminalEntry entry;
    // words(1) throws a usage error unless exactly one word was given, so index 0 always exists
    // here.
    entry.Terminal = a.words(1)[0];
    if (!a.has("--number"))
        usageError(command, QStringLiteral("--number N gerekli"));
    applyTerminalOptions(context, command, a, entry, true);

    TfrmDM dm;
    openDataStore(context.folder, dm);
    TerminalList list(dm.ADOConnection1());
    list.open();
    // The name check runs on the opened list before insert, so a refused name never reaches
    // TerminalStore.
    if (nameTaken(list, entry.Terminal))
        throw Error(QStringLiteral("'%1' adlı terminal zaten kayıtlı")
                        .arg(PrintableText(TrimText(entry.Terminal))));
    const qint64 id = TerminalStore(dm.ADOConnection1()).insert(entry);
    context.out << QStringLiteral("Terminal eklendi: %1 (id %2)")
                       .arg(PrintableText(TrimText(entry.Terminal)))
                       .arg(id)
                << '\n';
    return 0;
}

} // namespace selvenor::cli
