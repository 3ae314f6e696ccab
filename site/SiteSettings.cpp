/*
 * Reads the data folder's Settings.ini into SiteService::Options, starting from the struct's
 * defaults and replacing each one whose [Site] key holds text, while the second-file choice comes
 * from Settings itself. A malformed address or a number out of its range throws Error naming the
 * key, so the service never starts on a value it had to guess.
 */
#include "SiteSettings.h"

#include "common/Errors.h"
#include "common/IniFile.h"
#include "data/Settings.h"

namespace selvenor::site {

namespace {

// Missing or blank text keeps `fallback`. Text that is not an integer, or lies outside [min, max],
// throws, so Port "70000" fails here instead of wrapping in the quint16 cast.
int number(const IniFile& ini, const QString& key, int fallback, int min, int max) {
    const QString text = ini.value(QStringLiteral("Site"), key).trimmed();
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < min || value > max)
        throw Error(QStringLiteral("Settings.ini [Site] %1: '%2' %3 ile %4 arasında bir sayı "
                                   "değil")
                        .arg(key, text)
                        .arg(min)
                        .arg(max));
    return value;
}

} // namespace

SiteService::Options siteOptionsOf(const DataFolder& folder) {
    const Settings settings(folder);
    const IniFile ini = settings.load();
    SiteService::Options o;
    const QString address = ini.value(QStringLiteral("Site"), QStringLiteral("Address")).trimmed();
    if (!address.isEmpty() && !o.address.setAddress(address))
        throw Error(
            QStringLiteral("Settings.ini [Site] Address: '%1' bir IP adresi değil").arg(address));
    o.port = quint16(number(ini, QStringLiteral("Port"), o.port, 0, 65535)); // 0: a free one
    o.pollSeconds = number(ini, QStringLiteral("PollSeconds"), o.pollSeconds, 0, 86400);
    o.window = quint16(number(ini, QStringLiteral("Window"), o.window, 1, 65535));
    o.secondFile = settings.secondFileWanted();
    return o;
}

} // namespace selvenor::site
