/*
 * The connect button's click handler. The caption the view shows decides the action: "BAGLAN"
 * connects the list's current row through the session, and "BAGLANTI_KES" disconnects. A
 * successful connect records the hold and flips the caption. A failed one shows the cause built by
 * connectFailureText from the session's result code and the control's link failure and lockout.
 */
#include "ConnectCommand.h"

#include "ConnectFailure.h"
#include "ConnectionView.h"
#include "TerminalHold.h"
#include "TerminalSession.h"

#include "common/OperatorInterface.h"
#include "registry/TerminalRecord.h"
#include "terminal/TFP_CLOCK.h"

namespace selvenor {

QString ConnectCommand::connectCaption() {
    return QStringLiteral("BAGLAN");
}

QString ConnectCommand::disconnectCaption() {
    return QStringLiteral("BAGLANTI_KES");
}

ConnectCommand::ConnectCommand(TerminalSession& session, ConnectionView& view,
                               OperatorInterface& ui, TerminalHold* hold)
    : m_session(session)
    , m_view(view)
    , m_ui(ui)
    , m_hold(hold) {}

void ConnectCommand::click(const TerminalRecord& currentRow) {
    const QString caption = m_view.connectCaption();
    if (caption == connectCaption())
        connect(currentRow);
    else if (caption == disconnectCaption())
        disconnect();
}

void ConnectCommand::connect(const TerminalRecord& row) {
    // Disabling comes first, so a failed open, or a ConversionError thrown out of open, leaves the
    // terminal commands disabled and the caption unchanged.
    m_view.setTerminalCommandsEnabled(false);
    if (!m_session.open(row)) {
        m_ui.showMessage(connectFailureText(row, m_session.lastConnectResult(),
                                            m_session.clock().LastLinkFailure(),
                                            m_session.clock().PasswordLockoutSeconds()));
        return;
    }
    if (m_hold)
        m_hold->take(row.id);
    m_view.setConnectCaption(disconnectCaption());
    m_view.setTerminalCommandsEnabled(true);
}

void ConnectCommand::disconnect() {
    m_view.setConnectCaption(connectCaption());
    m_session.disconnect();
    if (m_hold)
        m_hold->release();
    m_view.setTerminalCommandsEnabled(false);
}

} // namespace selvenor
