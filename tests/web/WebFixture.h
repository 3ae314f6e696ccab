#pragma once

#include "WebClient.h"

#include "../cli/CliRunner.h"

#include <QProcess>

// The web interface as a program of its own (web-test-server) on a fresh data folder made by
// selvenor-cli init, with real simulators registered as its terminals.
class WebFixture : public CliRunner, public WebClient {
protected:
    void TearDown() override;
    // Writes [Web] keys into Settings.ini (Port=0 unless given) and starts the server.
    void startServer(const QStringList& settings = {}, const QStringList& arguments = {});
    void stopServer();
    void addWebUser(const QString& name, const QString& password);

    QProcess server;
};
