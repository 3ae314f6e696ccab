#include "CliCommand.h"
#include "CommandArguments.h"
#include "PasswordInput.h"
#include "RegistryTerminal.h"

#include "common/Errors.h"
#include "common/TextFunctions.h"
#include "data/TfrmDM.h"
#include "registry/TerminalStore.h"
#include "site/SiteTables.h"

namespace selvenor::cli {

namespace {

// The new entry's password, as a terminal keeps it: 0 to 999999.
QString entryPassword(CommandContext& context, const CommandArguments& args,
                      const QString& serial) {
    const QString text =
        PasswordInput::read(context, args, QStringLiteral("Terminalin iletişim şifresi")).trimmed();
    bool ok = false;
    const int password = text.toInt(&ok);
    if (!ok || password < 0 || password > 999999)
        throw Error(QStringLiteral("%1 için yeni kaydın şifresi 0 ile 999999 arasında bir sayı "
                                   "olmalı")
                        .arg(serial));
    return QString::number(password);
}

} // namespace

// Accepts a unit the site service refused as unknown: binds its serial number to the entry
// named NAME, or, without one, adds an entry for it (its machine number and address as it
// pushed, the password from --password-file or standard input, never from the arguments).
int accept(CommandContext& context) {
    const QString command = QStringLiteral("accept");
    PasswordInput::refuseValueOf(command, context.arguments, QStringLiteral("--password"));
    const CommandArguments args(command, context.arguments,
                                {QStringLiteral("--name"), PasswordInput::fileOption()},
                                {QStringLiteral("--password")});
    const QString serial = args.words(1)[0];
    const QString name = TrimText(args.value(QStringLiteral("--name")));
    if (name.isEmpty())
        usageError(command, QStringLiteral("--name AD gerekli"));
    TfrmDM dm;
    openDataStore(context.folder, dm);
    site::SiteTables tables(dm.ADOConnection1());
    for (const site::ListedTerminal& t : tables.listed()) {
        if (TrimText(t.state.name) != name)
            continue;
        tables.bind(serial, t.state.entry);
        context.out << QStringLiteral("%1, '%2' kaydına bağlandı (id %3)")
                           .arg(serial, PrintableText(name))
                           .arg(t.state.entry)
                    << '\n';
        return 0;
    }
    const QList<site::WaitingUnit> waiting = tables.waiting();
    const auto unit = std::find_if(waiting.begin(), waiting.end(),
                                   [&](const site::WaitingUnit& w) { return w.serial == serial; });
    if (unit == waiting.end())
        throw Error(QStringLiteral("'%1' adlı kayıt yok ve %2 kabul bekleyen birimler arasında "
                                   "değil (selvenor-cli status ya da web arayüzü listeler)")
                        .arg(name, serial));
    TerminalEntry entry;
    entry.Terminal = name;
    entry.TerminalNo = QString::number(unit->machine);
    entry.Tip = QStringLiteral("ethernet");
    entry.Ip = unit->address;
    entry.NetPort = QStringLiteral("4370");
    entry.Sifre = entryPassword(context, args, serial);
    const qint64 id = TerminalStore(dm.ADOConnection1()).insert(entry);
    tables.bind(serial, id);
    context.out << QStringLiteral("Terminal eklendi: %1 (id %2), %3 ona bağlandı")
                       .arg(name)
                       .arg(id)
                       .arg(serial)
                << '\n';
    return 0;
}

} // namespace selvenor::cli
