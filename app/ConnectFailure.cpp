#include "ConnectFailure.h"

#include "TerminalSession.h"

#include "registry/TerminalRecord.h"
#include "terminal/ResultCode.h"

namespace selvenor {

namespace {

QString cause(const TerminalRecord& t, int code, int lockoutSeconds) {
    const QString address = terminalAddress(t);
    switch (code) {
    case ERR_COMPORT_ERROR:
        return QStringLiteral("%1 adresinde terminal cevap vermiyor: bağlantı açılamadı")
            .arg(address);
    case ERR_WRITE_FAIL:
    case ERR_READ_FAIL:
        return QStringLiteral("%1 adresinde terminal cevap vermiyor").arg(address);
    case ERR_BAD_REPLY:
        return QStringLiteral("%1 adresinden bozuk cevaplar geliyor").arg(address);
    case ERR_WRONG_MACHINE:
        return QStringLiteral("%1 adresindeki terminalin makine numarası %2 değil: Cihaz No "
                              "yanlış")
            .arg(address, t.TerminalNo.trimmed());
    case ERR_AUTH_FAILED:
        if (lockoutSeconds > 0)
            return QStringLiteral("Terminal, art arda girilen yanlış şifreler yüzünden %1 sn "
                                  "daha hiçbir şifreyi kabul etmiyor")
                .arg(lockoutSeconds);
        return QStringLiteral("Şifre yanlış: terminal bu kaydın şifresini kabul etmedi");
    case ERR_MULTIUSER:
        return QStringLiteral("Terminal şu an başka bir istemciyle çalışıyor (örneğin "
                              "zamanlanmış aktarım); biraz sonra yeniden deneyin");
    case ERR_NOSUPPORT:
        return QStringLiteral("%1 adresindeki cihaz bu programın dilini konuşmuyor").arg(address);
    default:
        return QString();
    }
}

} // namespace

QString terminalAddress(const TerminalRecord& t) {
    if (t.Tip == QLatin1String("ethernet"))
        return QStringLiteral("%1:%2").arg(t.Ip.trimmed(), t.NetPort.trimmed());
    if (t.Tip == QLatin1String("com")) {
        if (t.ComPort.isEmpty() || t.ComBaud.isEmpty())
            return QStringLiteral("COM hattı");
        return QStringLiteral("COM%1 (%2 baud)").arg(t.ComPort.trimmed(), t.ComBaud.trimmed());
    }
    return QStringLiteral("USB");
}

QString connectFailureText(const TerminalRecord& terminal, int code, int lockoutSeconds) {
    QString text = QStringLiteral("Hata..Bağlantı Kurulamadı....\n");
    if (code == TerminalSession::kNoResultCode)
        return text + QStringLiteral("Bağlantı türü '%1' tanınmıyor: com, ethernet ya da usb "
                                     "olmalı")
                          .arg(terminal.Tip);
    const QString why = cause(terminal, code, lockoutSeconds);
    const QString name = ResultCodeText(code);
    return text + (why.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(why, name));
}

} // namespace selvenor
