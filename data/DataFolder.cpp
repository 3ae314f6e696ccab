/*
 * Finds the data folder. A folder named by --data-dir comes first; otherwise the site folder is
 * used when the program runs from its installed bin folder, and the executable's own folder in
 * every other case. Each path is made absolute and cleaned, and gets a trailing slash.
 */
#include "DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace selvenor {

namespace {

bool sameFolder(const QString& a, const QString& b) {
    // Canonical paths follow links. A folder that does not exist has an empty canonical path and
    // never matches.
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

} // namespace

DataFolder::DataFolder(const QString& path)
    : m_path(QDir::cleanPath(QDir(path).absolutePath()) + QLatin1Char('/')) {}

DataFolder DataFolder::executableFolder() {
    return DataFolder(QCoreApplication::applicationDirPath());
}

DataFolder DataFolder::defaultFolder() {
    return defaultFor(QCoreApplication::applicationDirPath(),
                      QStringLiteral(SELVENOR_INSTALLED_BIN_DIR), siteFolder());
}

QString DataFolder::siteFolder() {
    return QStringLiteral(SELVENOR_SITE_DATA_DIR);
}

DataFolder DataFolder::defaultFor(const QString& executableFolder,
                                  const QString& installedBinFolder, const QString& siteFolder) {
    // An empty site folder always means the executable's folder.
    if (!siteFolder.isEmpty() && sameFolder(executableFolder, installedBinFolder))
        return DataFolder(siteFolder);
    return DataFolder(executableFolder);
}

DataFolder DataFolder::fromArguments(const QStringList& arguments) {
    const QString option = QStringLiteral("--data-dir");
    // The first --data-dir wins, and "--data-dir=/x" gives "/x". A bare --data-dir as the last
    // word is passed over and the search goes on.
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == option && i + 1 < arguments.size())
            return DataFolder(arguments[i + 1]);
        if (arguments[i].startsWith(option + QLatin1Char('=')))
            return DataFolder(arguments[i].mid(option.size() + 1));
    }
    return defaultFolder();
}

QString DataFolder::argumentError(const QStringList& arguments) {
    const QString option = QStringLiteral("--data-dir");
    for (int i = 1; i < arguments.size(); ++i) {
        // A bare --data-dir with nothing or an empty word after it, and "--data-dir=" with no
        // value, are errors.
        const bool bare =
            arguments[i] == option && (i + 1 >= arguments.size() || arguments[i + 1].isEmpty());
        if (bare || arguments[i] == option + QLatin1Char('='))
            return QStringLiteral("--data-dir bir klasör adı ister");
        // Skips the value, so a value that itself reads "--data-dir" is not taken for the option.
        if (arguments[i] == option)
            ++i;
    }
    return QString();
}

} // namespace selvenor
