#include "CliCommand.h"
#include "CommandArguments.h"
#include "PasswordInput.h"
#include "RegistryTerminal.h"

#include "common/TextFunctions.h"
#include "data/TfrmDM.h"
#include "site/UnitAcceptance.h"

namespace selvenor::cli {

// Accepts a unit the site service refused as unknown (UnitAcceptance), the new entry's password
// from --password-file or standard input, never from the arguments.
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
    const site::UnitAcceptance accepted =
        site::UnitAcceptance::accept(dm.ADOConnection1(), serial, name, [&] {
            return PasswordInput::read(context, args,
                                       QStringLiteral("Terminalin iletişim şifresi"));
        });
    context.out << accepted.text << '\n';
    return 0;
}

} // namespace selvenor::cli
