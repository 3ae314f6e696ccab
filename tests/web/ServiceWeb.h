#pragma once

#include "WebClient.h"

#include "../site/SiteRig.h"
#include "support/SimulatorFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The real site service (selvenor-site) with its web interface on a free port, on a fresh data
// folder: terminals that push (simulators run by SiteRig), terminals it collects every second
// (simulators in this process) and entries nothing answers at.
class ServiceWeb : public ::testing::Test, public WebClient {
protected:
    static constexpr int kPassword = 1234;

    // The service and its web interface; `settings` are [Web] keys.
    void startService(const QStringList& settings = {});
    void addWebUser(const QString& name, const QString& password);
    // An entry the service collects, on a simulator holding `records` records of 2024.
    SimulatorFixture& addPolled(const QString& name, int machine, int records);
    // An entry at a port nothing listens on.
    void addSilent(const QString& name, int machine);
    // Entries Kapi1 .. KapiN (machines 1 .. N) and one simulator process pushing for all of
    // them, `rate` punches a second each, each unit bound to its entry before the service starts.
    void addPushers(int units, double rate);
    // A unit the list does not know (state file w-1.json, machine `machine`), pushing with
    // `password`; its serial number (`serial`, or one the simulator draws).
    QString startStranger(int machine, int password, const QString& serial = {});
    // The serial number of a pushing unit as its state file holds it.
    QString serialOf(const QString& stateFile) const;

    std::unique_ptr<SiteRig> rig = std::make_unique<SiteRig>(1);
    std::vector<std::unique_ptr<SimulatorFixture>> simulators;
};
