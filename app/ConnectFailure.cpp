#include "ConnectFailure.h"

#include "TerminalSession.h"

#include "common/TextFunctions.h"
#include "terminal/ResultCode.h"

namespace selvenor {

namespace {

// Why the link itself did not open, after the address.
QString linkText(LinkFailure link) {
    switch (link) {
    case LinkFailure::Refused:
        return QStringLiteral("bağlantıyı reddetti: orada terminal dinlemiyor (port kapalı ya da "
                              "yanlış)");
    case LinkFailure::NoAnswer:
        return QStringLiteral("cevap vermedi (zaman aşımı): terminal kapalı ya da ağda değil");
    case LinkFailure::Unreachable:
        return QStringLiteral("adresine ulaşılamıyor: ağda yol yok");
    case LinkFailure::UnknownHost:
        return QStringLiteral("adresi çözülemedi ya da eksik");
    case LinkFailure::NoDevice:
        return QStringLiteral("aygıtı yok (kablo ya da port numarası?)");
    case LinkFailure::NoPermission:
        return QStringLiteral("aygıtını açma izni yok (kullanıcı dialout grubunda mı?)");
    case LinkFailure::DeviceBusy:
        return QStringLiteral("aygıtı başka bir programda açık");
    case LinkFailure::None:
    case LinkFailure::Other:
        break;
    }
    return QStringLiteral("açılamadı");
}

QString causeText(const TerminalRecord& terminal, int code, LinkFailure link) {
    const QString address = terminalAddress(terminal);
    switch (code) {
    case ERR_COMPORT_ERROR:
        return address + QLatin1Char(' ') + linkText(link);
    case ERR_WRITE_FAIL:
    case ERR_READ_FAIL:
        return QStringLiteral("%1 bağlandı ama terminal cevap vermiyor").arg(address);
    case ERR_MULTIUSER:
        return QStringLiteral("terminal meşgul: başka bir bağlantı tutuyor (pencere ya da başka "
                              "bir program)");
    case ERR_AUTH_FAILED:
        return QStringLiteral("terminal iletişim şifresini kabul etmedi");
    case ERR_WRONG_MACHINE:
        return QStringLiteral("%1 adresindeki terminalin makine numarası %2 değil")
            .arg(address, PrintableText(terminal.TerminalNo));
    case ERR_BAD_REPLY:
        return QStringLiteral("%1 bozuk cevap verdi").arg(address);
    default:
        break;
    }
    return QStringLiteral("%1 bağlantı kurulamadı").arg(address);
}

} // namespace

QString terminalAddress(const TerminalRecord& t) {
    if (t.Tip == QLatin1String("ethernet"))
        return PrintableText(QStringLiteral("%1:%2").arg(TrimText(t.Ip), TrimText(t.NetPort)));
    if (t.Tip == QLatin1String("com"))
        return PrintableText(QStringLiteral("COM %1").arg(TrimText(t.ComPort)));
    if (t.Tip == QLatin1String("usb"))
        return QStringLiteral("USB");
    return PrintableText(t.Tip);
}

QString connectFailureText(const TerminalRecord& terminal, int resultCode, LinkFailure link) {
    if (resultCode == TerminalSession::kNoResultCode)
        return QStringLiteral("bağlantı türü tanınmıyor: '%1' (com, ethernet veya usb olmalı)")
            .arg(PrintableText(terminal.Tip));
    return QStringLiteral("%1 (%2)").arg(causeText(terminal, resultCode, link),
                                         ResultCodeText(resultCode));
}

} // namespace selvenor
