/*
 * Turns a failed connection attempt into Turkish text for the operator. terminalAddress names
 * where the terminal is reached. cause picks a sentence by result code, and linkCause refines
 * ERR_COMPORT_ERROR by the link failure. connectFailureCause adds the code's name from
 * ResultCodeText, and connectFailureText puts the fixed heading line above that.
 */
#include "ConnectFailure.h"

#include "TerminalSession.h"

#include "common/TextFunctions.h"
#include "registry/TerminalRecord.h"
#include "terminal/ResultCode.h"

namespace selvenor {

namespace {

// Why the link to `address` did not open (ERR_COMPORT_ERROR).
QString linkCause(const QString& address, LinkFailure link) {
    switch (link) {
    case LinkFailure::Refused:
        return QStringLiteral("%1 adresi bağlantıyı reddetti: orada terminal dinlemiyor (port "
                              "kapalı ya da yanlış)")
            .arg(address);
    case LinkFailure::Unreachable:
        return QStringLiteral("%1 adresine ulaşılamıyor: ağda yol yok").arg(address);
    case LinkFailure::UnknownHost:
        return QStringLiteral("%1 adresi çözülemedi ya da eksik").arg(address);
    case LinkFailure::NoDevice:
        return QStringLiteral("%1 aygıtı yok (kablo ya da port numarası?)").arg(address);
    case LinkFailure::NoPermission:
        return QStringLiteral("%1 aygıtını açma izni yok (kullanıcı dialout grubunda mı?)")
            .arg(address);
    case LinkFailure::DeviceBusy:
        return QStringLiteral("%1 aygıtı başka bir programda açık").arg(address);
    // These three have no sentence of their own and fall through to the generic "terminal cevap
    // vermiyor" sentence after the switch.
    case LinkFailure::None:
    case LinkFailure::NoAnswer:
    case LinkFailure::Other:
        break;
    }
    return QStringLiteral("%1 adresinde terminal cevap vermiyor: bağlantı açılamadı").arg(address);
}

QString cause(const TerminalRecord& t, int code, LinkFailure link, int lockoutSeconds) {
    const QString address = terminalAddress(t);
    switch (code) {
    case ERR_COMPORT_ERROR:
        return linkCause(address, link);
    case ERR_WRITE_FAIL:
    case ERR_READ_FAIL:
        return QStringLiteral("%1 adresinde terminal cevap vermiyor").arg(address);
    case ERR_BAD_REPLY:
        return QStringLiteral("%1 adresinden bozuk cevaplar geliyor").arg(address);
    case ERR_WRONG_MACHINE:
        return QStringLiteral("%1 adresindeki terminalin makine numarası %2 değil: Cihaz No "
                              "yanlış")
            .arg(address, PrintableText(TrimText(t.TerminalNo)));
    case ERR_AUTH_FAILED:
        // Only a positive lockout gets the lockout sentence, e.g. 30 gives "... 30 sn daha ...".
        // Zero, the default, gives the plain wrong-password sentence.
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
    // An unlisted code gives an empty cause, so connectFailureCause shows only the code's name.
    default:
        return QString();
    }
}

} // namespace

QString terminalAddress(const TerminalRecord& t) {
    if (t.Tip == QLatin1String("ethernet"))
        return PrintableText(QStringLiteral("%1:%2").arg(TrimText(t.Ip), TrimText(t.NetPort)));
    if (t.Tip == QLatin1String("com")) {
        // Without both texts only the line is named, matching TerminalSession::openLink, which
        // then leaves the control's port and speed as they were.
        if (t.ComPort.isEmpty() || t.ComBaud.isEmpty())
            return QStringLiteral("COM hattı");
        return PrintableText(
            QStringLiteral("COM%1 (%2 baud)").arg(TrimText(t.ComPort), TrimText(t.ComBaud)));
    }
    return QStringLiteral("USB");
}

QString connectFailureCause(const TerminalRecord& terminal, int code, LinkFailure link,
                            int lockoutSeconds) {
    // This check must come before cause(), because kNoResultCode (-1) would land in its default
    // and yield only a code name. Here no link was tried, so the unknown Tip itself is the cause.
    if (code == TerminalSession::kNoResultCode)
        return QStringLiteral("Bağlantı türü '%1' tanınmıyor: com, ethernet ya da usb olmalı")
            .arg(PrintableText(terminal.Tip));
    const QString why = cause(terminal, code, link, lockoutSeconds);
    const QString name = ResultCodeText(code);
    // The cause comes first with the code's name in brackets, e.g. "... bozuk cevaplar geliyor
    // (ERR_BAD_REPLY)". An empty cause leaves the name alone.
    return why.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(why, name);
}

QString connectFailureText(const TerminalRecord& terminal, int code, LinkFailure link,
                           int lockoutSeconds) {
    return QStringLiteral("Hata..Bağlantı Kurulamadı....\n") +
           connectFailureCause(terminal, code, link, lockoutSeconds);
}

} // namespace selvenor
