/*
 * Connects one TFP_CLOCK control to a registry terminal and keeps the connection state. open
 * configures the control through openLink from the row's Tip, then records the machine number,
 * name and id. connect adds the failure message. connectWhenFree repeats connect while the
 * terminal answers ERR_MULTIUSER, holding messages in HeldMessages so only the last attempt's
 * reach the operator.
 */
#include "TerminalSession.h"

#include "common/ForwardingOperator.h"
#include "common/TextFunctions.h"
#include "registry/NetPort.h"
#include "registry/TerminalRecord.h"
#include "terminal/ResultCode.h"
#include "terminal/TFP_CLOCK.h"

#include <QDeadlineTimer>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <utility>

namespace selvenor {

namespace {

// The operator of a connection attempt that may be repeated: its plain messages wait until
// the attempt counts (replay) or is repeated (forget); everything else goes through.
class HeldMessages : public ForwardingOperator {
public:
    using ForwardingOperator::ForwardingOperator;
    void showMessage(const QString& text) override { m_held << text; }

    void replay() {
        // The held texts are moved out before they are shown, so a later replay never shows them
        // twice.
        for (const QString& text : std::exchange(m_held, {}))
            inner().showMessage(text);
    }
    void forget() { m_held.clear(); }

private:
    QStringList m_held;
};

} // namespace

TerminalSession::TerminalSession(TFP_CLOCK& clock)
    : m_clock(clock) {}

bool TerminalSession::connect(const TerminalRecord& terminal, OperatorInterface& ui) {
    if (open(terminal))
        return true;
    ui.showMessage(QStringLiteral("Hata..Bağlantı Kurulamadı...."));
    return false;
}

bool TerminalSession::open(const TerminalRecord& terminal) {
    if (m_connected)
        disconnect();
    // Reset first, so an unknown Tip, or a control that reports no error code, leaves
    // kNoResultCode.
    m_lastConnectResult = kNoResultCode;
    // Set before the link opens, so the machine number stays even when the attempt fails. A
    // TerminalNo that is no integer throws here, before any control call.
    m_machineNumber = StrToInt(terminal.TerminalNo);
    if (!openLink(terminal))
        return false;
    m_connected = true;
    m_connectedTerminalName = terminal.Terminal;
    m_connectedTerminalId = terminal.id;
    return true;
}

bool TerminalSession::connectWhenFree(const TerminalRecord& terminal, OperatorInterface& ui,
                                      int waitMs) {
    const QDeadlineTimer deadline(waitMs);
    HeldMessages held(ui);
    while (!connect(terminal, held)) {
        const qint64 left = deadline.remainingTime();
        // Any failure other than busy, or an expired deadline, ends the loop with this attempt's
        // messages. E.g. with waitMs 5000 and instant attempts, tries come at about 0, 2, 4 and 5
        // s.
        if (m_lastConnectResult != ERR_MULTIUSER || left == 0) {
            held.replay();
            return false;
        }
        held.forget();
        // Sleeping the smaller of the time left and kBusyRetryMs keeps the last wait from going
        // past the deadline.
        QThread::msleep(quint64(std::min<qint64>(left, kBusyRetryMs)));
    }
    held.replay();
    return true;
}

bool TerminalSession::openLink(const TerminalRecord& terminal) {
    if (terminal.Tip == QLatin1String("ethernet")) {
        QString address = terminal.Ip;
        const int port = StrToInt(terminal.NetPort);
        const int password = StrToInt(terminal.Sifre);
        requireNetPort(port);
        m_clock.ConfigureNetwork(address, port, password);
    } else if (terminal.Tip == QLatin1String("com")) {
        if (!terminal.ComPort.isEmpty() && !terminal.ComBaud.isEmpty()) {
            const int port = StrToInt(terminal.ComPort);
            const int baud = StrToInt(terminal.ComBaud);
            m_clock.setCommPort(port);
            m_clock.setBaudrate(baud);
        }
        m_clock.selectComPort();
    } else if (terminal.Tip == QLatin1String("usb")) {
        m_clock.setIsUSB(true);
    } else {
        return false;
    }
    if (m_clock.OpenConnection(m_machineNumber))
        return true;
    int code = kNoResultCode;
    // When the control reports no code, m_lastConnectResult keeps the kNoResultCode that open set.
    if (m_clock.GetLastErrorCode(code))
        m_lastConnectResult = code;
    return false;
}

void TerminalSession::disconnect() {
    m_connected = false;
    m_clock.CloseConnection();
}

} // namespace selvenor
