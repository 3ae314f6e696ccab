/*
 * Turns section [Web] of Settings.ini into WebSettings. Each value is checked as it is read, and a
 * bad one throws Error naming the key and the text given. allowedHosts derives the Host header
 * values a request may carry from the address, the extra names and the bound port.
 */
#include "WebSettings.h"

#include "common/Errors.h"
#include "common/IniFile.h"
#include "data/DataFolder.h"
#include "data/Settings.h"

#include <QDir>

namespace selvenor::web {

namespace {

const QString kSection = QStringLiteral("Web");

// The message quotes the key and the offending text, followed by `why`.
[[noreturn]] void wrongValue(const QString& key, const QString& text, const QString& why) {
    throw Error(QStringLiteral("Settings.ini [Web] %1: '%2' %3").arg(key, text, why));
}

// An empty name stays empty, so https() stays false, and an absolute path is used as given; any
// other name is taken inside the data folder.
QString fileIn(const DataFolder& folder, const QString& name) {
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    return folder.file(name);
}

} // namespace

QStringList WebSettings::allowedHosts(quint16 boundPort) const {
    QStringList names = {QStringLiteral("localhost"), QStringLiteral("127.0.0.1"),
                         QStringLiteral("[::1]")};
    // Loopback and wildcard addresses add nothing beyond the three fixed names; any other address
    // is added, IPv6 in brackets as it appears in a Host header.
    if (!address.isLoopback() && address != QHostAddress::Any && address != QHostAddress::AnyIPv4 &&
        address != QHostAddress::AnyIPv6)
        names << (address.protocol() == QAbstractSocket::IPv6Protocol
                      ? QStringLiteral("[%1]").arg(address.toString())
                      : address.toString());
    names << hosts;
    QStringList all;
    // Each name yields two lower-cased entries: "Box" with port 8480 gives "box" and "box:8480".
    for (const QString& name : names) {
        all << name.toLower();
        all << QStringLiteral("%1:%2").arg(name.toLower()).arg(boundPort);
    }
    return all;
}

WebSettings webSettingsOf(const DataFolder& folder) {
    const IniFile ini = Settings(folder).load();
    WebSettings s;
    const QString address = ini.value(kSection, QStringLiteral("Address")).trimmed();
    if (!address.isEmpty() && !s.address.setAddress(address))
        wrongValue(QStringLiteral("Address"), address, QStringLiteral("bir IP adresi değil"));
    const QString port = ini.value(kSection, QStringLiteral("Port")).trimmed();
    // "off" in any case turns the page off and leaves the port at its default. An empty value
    // keeps 8480, and 0 passes the range check.
    if (port.compare(QStringLiteral("off"), Qt::CaseInsensitive) == 0) {
        s.enabled = false;
    } else if (!port.isEmpty()) {
        bool ok = false;
        const int value = port.toInt(&ok);
        if (!ok || value < 0 || value > 65535)
            wrongValue(QStringLiteral("Port"), port,
                       QStringLiteral("0 ile 65535 arasında bir sayı ya da off değil"));
        s.port = quint16(value);
    }
    // Splitting a missing or empty value yields one empty item, and stray commas yield more; all
    // are skipped.
    for (const QString& host : ini.value(kSection, QStringLiteral("Hosts")).split(u',')) {
        const QString name = host.trimmed();
        if (name.isEmpty())
            continue;
        // isLetterOrNumber also accepts non-ASCII letters, so the code-point test limits names to
        // ASCII letters, digits and ".-:[]".
        for (const QChar c : name)
            if (!(c.isLetterOrNumber() || QStringLiteral(".-:[]").contains(c)) || c.unicode() > 127)
                wrongValue(QStringLiteral("Hosts"), name, QStringLiteral("bir makine adı değil"));
        s.hosts << name;
    }
    const QString everywhere = ini.value(kSection, QStringLiteral("LoginEverywhere")).trimmed();
    if (!everywhere.isEmpty() && everywhere != QStringLiteral("0") &&
        everywhere != QStringLiteral("1"))
        wrongValue(QStringLiteral("LoginEverywhere"), everywhere,
                   QStringLiteral("0 ya da 1 değil"));
    // An empty value counts as 0.
    s.loginEverywhere = everywhere == QStringLiteral("1");
    s.certificate = fileIn(folder, ini.value(kSection, QStringLiteral("Certificate")).trimmed());
    s.key = fileIn(folder, ini.value(kSection, QStringLiteral("Key")).trimmed());
    // HTTPS needs both files, so naming only one is an error.
    if (s.certificate.isEmpty() != s.key.isEmpty())
        throw Error(QStringLiteral("Settings.ini [Web]: Certificate ile Key birlikte verilmeli"));
    return s;
}

} // namespace selvenor::web
