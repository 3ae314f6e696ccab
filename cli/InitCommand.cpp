#include "CliCommand.h"
#include "CommandArguments.h"

#include "common/Errors.h"
#include "data/StoreSchema.h"

namespace selvenor::cli {

// Creates whatever of the data folder's stores is missing and says what it created.
int init(CommandContext& context) {
    CommandArguments(QStringLiteral("init"), context.arguments).words(0);
    const QStringList created = createMissingStores(context.folder);
    for (const QString& name : created)
        context.out << QStringLiteral("Oluşturuldu: %1").arg(context.folder.file(name)) << '\n';
    if (created.isEmpty())
        context.out << QStringLiteral("Eksik dosya yok: %1").arg(context.folder.path()) << '\n';
    return 0;
}

} // namespace selvenor::cli
