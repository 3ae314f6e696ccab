/*
 * Opens the data store, resolves a terminal name through chooseEntry, and connects through a
 * TerminalSession bound to the owned clock. Connection failures and command outcomes are turned
 * into messages shown through the operator interface with the error icon. The destructor
 * disconnects a session that is still connected.
 */
#include "RegistryTerminal.h"

#include "CommandArguments.h"
#include "TerminalChoice.h"

#include "app/ConnectFailure.h"
#include "common/Errors.h"
#include "common/OperatorInterface.h"
#include "common/TextFunctions.h"
#include "data/FolderFiles.h"
#include "registry/TerminalList.h"
#include "terminal/ResultCode.h"

namespace selvenor::cli {

void unknownTerminal(const QString& command, const QString& name) {
    usageError(command,
               QStringLiteral("Bilinmeyen terminal: '%1' (kayıtlı terminaller: selvenor-cli "
                              "terminals)")
                   .arg(name));
}

void openDataStore(const DataFolder& folder, TfrmDM& dm) {
    FolderFiles{folder}; // a folder this account may not enter is said so, not "not found"
    const QString file = folder.file(QStringLiteral("Data.mdb"));
    if (!TfrmDM::openStore(dm.ADOConnection1(), file))
        throw FileError(
            QStringLiteral("Data dosyası bulunamadı: %1 (önce: selvenor-cli init)").arg(file));
}

RegistryTerminal::RegistryTerminal(CommandContext& context, const QString& command)
    : m_context(context)
    , m_command(command) {
    openDataStore(context.folder, m_dm);
}

RegistryTerminal::~RegistryTerminal() {
    // Disconnects only an open session, so an object whose connect failed closes nothing.
    if (m_session.isConnected())
        m_session.disconnect();
}

TerminalRecord RegistryTerminal::find(const QString& name) const {
    // Each call opens a fresh list, so it reads the rows as they are now; an unknown or shared
    // name never returns, because chooseEntry ends in a usage error.
    TerminalList list(data());
    list.open();
    return list.at(chooseEntry(list, m_command, name));
}

bool RegistryTerminal::connectWhenFree(const TerminalRecord& terminal, int waitMs) {
    if (m_session.connectWhenFree(terminal, m_context.ui, waitMs))
        return true;
    // The cause is built from the session's last connect result and the clock's last link failure
    // and lockout time, so it has to be reported right after the failed attempt.
    reportConnectFailure(terminal);
    return false;
}

void RegistryTerminal::reportConnectFailure(const TerminalRecord& terminal) const {
    reportError(
        QStringLiteral("'%1' terminaline bağlanılamadı: %2")
            .arg(PrintableText(terminal.Terminal),
                 connectFailureCause(terminal, m_session.lastConnectResult(),
                                     m_clock.LastLinkFailure(), m_clock.PasswordLockoutSeconds())));
}

bool RegistryTerminal::connectToNamedTerminal() {
    return connect(CommandArguments(m_command, m_context.arguments).words(1)[0]);
}

int RegistryTerminal::exitStatus(const CommandOutcome& outcome, const QString& what) const {
    // Each status other than Succeeded falls through to return 1; a value outside these four cases
    // returns 1 with nothing reported.
    switch (outcome.status) {
    case CommandOutcome::Succeeded:
        return 0;
    case CommandOutcome::Declined:
        reportError(QStringLiteral("%1: vazgeçildi, terminale dokunulmadı").arg(what));
        break;
    case CommandOutcome::TerminalNotDisabled:
        reportError(QStringLiteral("%1: terminal kilitlenemedi (SetTerminalEnabled): %2")
                        .arg(what, ResultCodeText(outcome.resultCode)));
        break;
    case CommandOutcome::Failed:
        reportError(
            QStringLiteral("%1 başarısız: %2").arg(what, ResultCodeText(outcome.resultCode)));
        break;
    }
    return 1;
}

void RegistryTerminal::reportError(const QString& text) const {
    m_context.ui.messageBox(text, QString(), OperatorInterface::Icon::Error,
                            static_cast<int>(OperatorInterface::Button::Ok));
}

} // namespace selvenor::cli
