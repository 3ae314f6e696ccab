#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace selvenor {
class DataFolder;
}

namespace selvenor::web {

// The web interface's settings: section [Web] of Settings.ini.
//   Address          where the page listens (default 127.0.0.1: this machine only)
//   Port             default 8480; 0 takes a free port
//   Hosts            further names the page is reached by (comma-separated), besides
//                    localhost, the loopback addresses and Address itself
//   LoginEverywhere  1: viewing needs a login from this machine too (default 0)
//   Certificate, Key PEM files (names relative to the data folder, or absolute): HTTPS
struct WebSettings {
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 8480;
    QStringList hosts;
    bool loginEverywhere = false;
    QString certificate;
    QString key;
    bool enabled = true; // Port=off turns the page off

    bool https() const { return !certificate.isEmpty(); }
    // The Host header values the page answers: each name and address, with and without the port.
    QStringList allowedHosts(quint16 boundPort) const;
};

// Reads [Web]; a missing key keeps its default, a wrong value is an Error naming the key.
WebSettings webSettingsOf(const DataFolder& folder);

} // namespace selvenor::web
