#pragma once

#include <QString>

namespace selvenor {

class ConnectionView;
class OperatorInterface;
class TerminalHold;
class TerminalSession;
struct TerminalRecord;

// The connect button: "BAGLAN" connects to the current terminal of the list, "BAGLANTI_KES"
// disconnects; any other caption does nothing. A failed connection says
// "Hata..Bağlantı Kurulamadı...." with the cause and its code on a second line
// (connectFailureText).
class ConnectCommand {
public:
    static QString connectCaption();    // "BAGLAN"
    static QString disconnectCaption(); // "BAGLANTI_KES"

    // `hold`, when given, records which terminal the window holds while it is connected.
    ConnectCommand(TerminalSession& session, ConnectionView& view, OperatorInterface& ui,
                   TerminalHold* hold = nullptr);

    // `currentRow` is the list's current terminal (an empty record when the list is empty).
    // A conversion error of the row's numbers propagates with the terminal commands disabled
    // and the caption "BAGLAN".
    void click(const TerminalRecord& currentRow);

private:
    void connect(const TerminalRecord& row);
    void disconnect();

    TerminalSession& m_session;
    ConnectionView& m_view;
    OperatorInterface& m_ui;
    TerminalHold* m_hold;
};

} // namespace selvenor
