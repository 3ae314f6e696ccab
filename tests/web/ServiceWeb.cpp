/*
 * Sets up a site test around SiteRig and then starts the real service. It adds entries for pushing
 * units, polled simulators and ports nothing answers at, plus web users. startService writes the
 * [Web] settings, starts the service, learns the web port from its output and keeps the service's
 * pid. Pushing units are followed through their JSON state files, whose serial field serialOf
 * reads. The polled simulators stay in the fixture's vector, so they keep serving for the whole
 * test.
 */
#include "ServiceWeb.h"

#include "data/DataFolder.h"
#include "data/Settings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>

void ServiceWeb::startService(const QStringList& settings) {
    const selvenor::Settings ini{selvenor::DataFolder(rig->folder())};
    // Port 0 is written first, so a Port entry among the given settings still overrides it; the
    // port actually used is read back from the output below.
    ini.setValue("Web", "Port", "0");
    for (const QString& s : settings)
        ini.setValue("Web", s.section(u'=', 0, 0), s.section(u'=', 1));
    ASSERT_TRUE(rig->startService()) << rig->serviceOutput().toStdString();
    static const QRegularExpression web(QStringLiteral("web interface on http://[^:]+:(\\d+)/"));
    ASSERT_TRUE(SiteRig::waitFor(
        [&] {
            // Until the line appears the capture is empty and toUInt gives 0, so the wait repeats
            // until a real port shows up or 15 s pass.
            port = quint16(web.match(rig->serviceOutput()).captured(1).toUInt());
            return port != 0;
        },
        15000))
        << rig->serviceOutput().toStdString();
    serverPid = rig->servicePid();
}

void ServiceWeb::addWebUser(const QString& name, const QString& password) {
    QString out;
    ASSERT_EQ(rig->cli({"web-user", name}, password + "\n", &out), 0) << out.toStdString();
}

SimulatorFixture& ServiceWeb::addPolled(const QString& name, int machine, int records) {
    QJsonArray logs;
    for (int i = 1; i <= records; ++i)
        logs.append(SimulatorFixture::record(2000 + i, 1, 2024, 3, 5, 8, i));
    simulators.push_back(std::make_unique<SimulatorFixture>(
        SimulatorFixture::state({{"logs", logs}, {"machine", machine}})));
    EXPECT_TRUE(simulators.back()->isRunning()) << simulators.back()->error().toStdString();
    rig->addEntry(name, machine, simulators.back()->port(), 0);
    return *simulators.back();
}

void ServiceWeb::addSilent(const QString& name, int machine) {
    QTcpServer probe;
    // Port 0 lets the system pick a free port; after close nothing in this process listens there,
    // so the entry gets no answer.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 free = probe.serverPort();
    probe.close();
    rig->addEntry(name, machine, free, 0);
}

void ServiceWeb::addPushers(int units, double rate) {
    rig->addTerminals(units, kPassword);
    rig->startPushers(units, rate, kPassword);
    for (int unit = 1; unit <= units; ++unit) {
        const QString state = rig->file(QStringLiteral("u-%1.json").arg(unit));
        // The simulator writes each unit's serial into u-N.json, and accept needs that serial, so
        // the units are waited for and accepted one at a time.
        ASSERT_TRUE(SiteRig::waitFor([&] { return !serialOf(state).isEmpty(); }, 10000));
        QString out;
        ASSERT_EQ(
            rig->cli({"accept", serialOf(state), "--name", QStringLiteral("Kapi%1").arg(unit)}, {},
                     &out),
            0)
            << out.toStdString();
    }
}

QString ServiceWeb::startStranger(int machine, int password, const QString& serial) {
    const QString state = rig->file(QStringLiteral("w-1.json"));
    if (!serial.isEmpty()) { // the simulator makes the rest of a new unit's state
        QFile f(state);
        if (f.open(QIODevice::WriteOnly))
            f.write(QJsonDocument(QJsonObject{{"serial", serial}}).toJson());
    }
    rig->startPushers(1, 0, password, QStringLiteral("w.json"), machine);
    // The wait's result is not checked: if it times out, serialOf's empty string is returned.
    SiteRig::waitFor([&] { return !serialOf(state).isEmpty(); }, 10000);
    return serialOf(state);
}

QString ServiceWeb::serialOf(const QString& stateFile) const {
    QFile f(stateFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("serial")).toString();
}
