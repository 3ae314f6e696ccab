/*
 * Declares the function of each command and lists every command once in a fixed table with its
 * name, usage, help summary, function and window group, then maps each group to its heading in the
 * help. commands() hands the table out as a span, which usageError in CommandArguments.cpp
 * searches by name for the usage line and the help walks group by group. Each of the thirty
 * declared functions has exactly one row.
 */
#include "CliCommand.h"

namespace selvenor::cli {

// A command lives in a file of its own; declare its function here and add its row below.
int init(CommandContext& context);
// Each declaration must have the type int(CommandContext&), the type of Command::run, so that its
// name fits the row's function pointer.
int terminals(CommandContext& context);
// addTerminal, changeTerminal, download and accept are defined in AddTerminalCommand.cpp,
// ChangeTerminalCommand.cpp, DownloadCommand.cpp and AcceptCommand.cpp, each in namespace
// selvenor::cli, which is what lets these declarations link to them.
int addTerminal(CommandContext& context);
int changeTerminal(CommandContext& context);
int deleteTerminal(CommandContext& context);
int timeSet(CommandContext& context);
int timeGet(CommandContext& context);
int removeAdmins(CommandContext& context);
int wipeFingerprints(CommandContext& context);
int download(CommandContext& context);
int downloadAll(CommandContext& context);
int convertCard(CommandContext& context);
int journalCheck(CommandContext& context);
int webUser(CommandContext& context);
int status(CommandContext& context);
int enrolDownload(CommandContext& context);
int namesImport(CommandContext& context);
int enrolUpload(CommandContext& context);
int namesUpload(CommandContext& context);
int deleteEntry(CommandContext& context);
int recordList(CommandContext& context);
int userUpload(CommandContext& context);
int passwordList(CommandContext& context);
int passwordChange(CommandContext& context);
int activationList(CommandContext& context);
int userEnable(CommandContext& context);
int userDisable(CommandContext& context);
int members(CommandContext& context);
int timeZones(CommandContext& context);
// accept is declared, and its row listed, after the program's own commands, yet the row carries
// G::TerminalList, so the help shows it with the terminal list group rather than at its place
// here.
int accept(CommandContext& context);

namespace {

using G = CommandGroup;

// Each row fills Command's fields in order: name, usage, summary, run, group; group could be left
// out for G::Program, yet every row sets it. usageError compares the name field exactly and
// appends the usage of every row with that name, so two rows of one name would give a doubled
// usage line. An empty usage string, as for terminals or init, makes usageError append nothing.
// The order of the groups in the help comes from kCommandGroups, not from the order of these rows.
const Command kCommands[] = {
    {"terminals", "", "kayıtlı terminalleri ad sırasıyla listeler", terminals, G::TerminalList},
    {"add-terminal",
     "AD --number N (--tcp HOST:PORT [--password | --password-file DOSYA] | --com PORT "
     "[--baud B] | --usb)",
     "terminal kaydeder (Ekle; --baud varsayılanı 9600); --password şifreyi standart girişten "
     "okur (terminalde gösterilmeden sorar), --password-file dosyanın ilk satırından",
     addTerminal, G::TerminalList},
    {"change-terminal",
     "AD [--name YENİ_AD] [--number N] [--tcp HOST:PORT | --com PORT | --usb] [--password | "
     "--password-file DOSYA] [--baud B]",
     "terminal kaydını değiştirir (Değiştir); --tcp ve --usb şifreyi 0 yapar, --password "
     "verilmedikçe (standart girişten okunur)",
     changeTerminal, G::TerminalList},
    {"delete-terminal", "AD [--yes]", "terminal kaydını siler (Sil); --yes sormadan",
     deleteTerminal, G::TerminalList},
    {"download", "(AD... | --all) [--second-file] [--jobs N] [--wait SANİYE]",
     "yeni kayıtları veri.txt ve aylık yedeğe aktarır (Verileri Aktar); --jobs: aynı anda en çok "
     "N terminal (varsayılan 8); --wait: her toplu yazımdan önce veri klasörüne o an yazan başka "
     "bir aktarımı ve terminali tutan başka bir bağlantıyı her seferinde en çok bu kadar bekler "
     "(varsayılan 5); pencerede açık terminal "
     "atlanır, sonraki aktarımda alınır. AD yerine id:N (terminals) aynı adlı terminalden birini "
     "seçer",
     download, G::Attendance},
    {"status", "[--check] [--history [N]] [--tsv]",
     "her terminalin son aktarımı: son deneme, durum (tamam, başarısız, yarıda kaldı, sürüyor, "
     "pencerede açık), son başarı, yazılan kayıt, açıklama; --check şimdi cevap verip "
     "vermediklerini de sınar (meşgul olan cevap veriyor sayılır); --history her terminalin son "
     "N aktarımı (varsayılan 10); --tsv sekmeyle ayrılmış sütunlar",
     status, G::Attendance},
    {"download-all", "AD [--inout] [--second-file]",
     "terminaldeki tüm kayıtları aktarır; --inout giriş/çıkış kodlarıyla ve sonra terminalden "
     "siler",
     downloadAll, G::Attendance},
    {"convert-card", "DOSYA", "hafıza kartı dosyasını veri.txt dosyasına ekler (sdkart->text)",
     convertCard, G::Attendance},
    {"time-set", "AD", "terminalin saatini bilgisayarın saatine ayarlar", timeSet,
     G::Administration},
    {"time-get", "AD", "terminalin tarih ve saatini gösterir", timeGet, G::Administration},
    {"remove-admins", "AD [--yes]",
     "terminaldeki tüm yöneticileri siler (ENROLLINFO'ya listeler); --yes sormadan", removeAdmins,
     G::Administration},
    {"wipe-fingerprints", "AD [--yes]", "terminaldeki tüm parmakizlerini siler; --yes sormadan",
     wipeFingerprints, G::Administration},
    {"enrol-download", "AD [--on-error retry|skip|stop]",
     "parmakizi/kart/şifre datasını tblEnroll'a, isimleri temp'e alır", enrolDownload,
     G::EnrolAllData},
    {"names-import", "", "temp'teki isimleri PDKS personel tablosundan (mysql) alır", namesImport,
     G::EnrolAllData},
    {"enrol-upload", "AD [--without-left] [--on-error retry|skip|stop] [--yes]",
     "terminali silip tblEnroll'u yükler; --without-left işten çıkanlar olmadan; --yes sormadan "
     "(eksik indirilmiş datayı da)",
     enrolUpload, G::EnrolAllData},
    {"names-upload", "AD [--search METİN]", "temp'teki isimleri terminale yükler", namesUpload,
     G::EnrolAllData},
    {"delete-entry", "AD KULLANICI_NO [--emachine N] [--backup N] [--yes]",
     "terminalden tek kaydı siler (Parmakizi Sil; Cihaz No 1, Yedek No 0 varsayılan); --yes "
     "sormadan",
     deleteEntry, G::EnrolSingleItem},
    {"record-list", "[--search METİN]",
     "tblEnroll kayıt listesi (sekmeyle ayrılmış); --search kullanıcı no başı", recordList,
     G::EnrolRecords},
    {"user-upload", "AD KULLANICI_NO [--on-error retry|skip|stop]",
     "kullanıcının tüm kayıtlarını terminale yükler (Seçili Kullanıcıyı Yükle)", userUpload,
     G::EnrolRecords},
    {"password-list", "[--users | --admins]",
     "şifre listesi, eski şifresiyle (varsayılan admin(yönetici))", passwordList,
     G::EnrolPasswords},
    {"password-change",
     "AD KULLANICI_NO [--password-file DOSYA] [--users | --admins] [--on-error "
     "retry|skip|stop]",
     "kullanıcının kayıtlarını yeni şifreyle terminale yazar (Seçili Kull/Admin Şifre "
     "Değiştir); yeni şifre standart girişten (terminalde gösterilmeden sorulur) ya da "
     "--password-file dosyasının ilk satırından okunur",
     passwordChange, G::EnrolPasswords},
    {"activation-list", "[--users | --admins]", "aktif/pasif listesi (varsayılan admin(yönetici))",
     activationList, G::EnrolActivation},
    {"user-enable", "AD KULLANICI_NO [--users | --admins]",
     "kullanıcının tüm kayıtlarını terminalde aktif yapar (Aktif Yap)", userEnable,
     G::EnrolActivation},
    {"user-disable", "AD KULLANICI_NO [--users | --admins]",
     "kullanıcının tüm kayıtlarını terminalde pasif yapar (Pasif Yap)", userDisable,
     G::EnrolActivation},
    {"members", "[--status tüm|aktif|pasif] [--name METİN]",
     "PDKS personel tablosundaki üyeler, üyelik tarihleriyle (Bağlan)", members, G::EnrolMembers},
    {"time-zones", "", "zaman dilimi tablosunu listeler", timeZones, G::TimeZones},
    {"init", "", "Data.mdb, Log.mdb ve Settings.ini eksikse oluşturur; var olana dokunmaz", init,
     G::Program},
    {"journal-check", "[--repair]",
     "aktarım günlüğünü gösterir; --repair bozuk günlüğü kayıp olmadan onarır", journalCheck,
     G::Program},
    {"accept", "SERİ --name AD [--password | --password-file DOSYA]",
     "site servisinin tanımadığı için reddettiği birimi kabul eder: AD kaydına bağlar, kayıt "
     "yoksa birimin makine numarası ve adresiyle ekler; şifresi --password ile standart girişten "
     "(terminalde gösterilmeden sorar), --password-file ile dosyanın ilk satırından okunur",
     accept, G::TerminalList},
    {"web-user", "AD",
     "web arayüzüne kullanıcı ekler ya da parolasını değiştirir; parola standart girdiden okunur",
     webUser, G::Program},
};

} // namespace

// Each case returns at once, and no case falls through to another group's title.
QString groupTitle(CommandGroup group) {
    // A group added to the enum without a case here reaches the return after the switch and gets
    // the heading of the program's own commands.
    switch (group) {
    case G::TerminalList:
        return QStringLiteral("Ana pencere: terminal listesi (Ekle, Değiştir, Sil)");
    case G::Attendance:
        return QStringLiteral("Ana pencere: veri aktarımı");
    case G::Administration:
        return QStringLiteral("Ana pencere: terminal işlemleri");
    case G::EnrolAllData:
        return QStringLiteral("Parmakizi penceresi: tüm data");
    case G::EnrolSingleItem:
        return QStringLiteral("Parmakizi penceresi: tek data(parmak)");
    case G::EnrolRecords:
        return QStringLiteral("Parmakizi penceresi: Seçili Kayıt Yükleme(Parmak/Kart/Şifre)");
    case G::EnrolPasswords:
        // The title is split over two lines only for length; the adjacent literals join into one
        // string.
        return QStringLiteral("Parmakizi penceresi: Kullanıcı / Admin (Yönetici) Şifre "
                              "Değiştirme");
    case G::EnrolActivation:
        return QStringLiteral("Parmakizi penceresi: Kullanıcı / Admin Aktif/Pasif Yapma");
    case G::EnrolMembers:
        return QStringLiteral("Parmakizi penceresi: Yetkilendir");
    case G::TimeZones:
        return QStringLiteral("Zaman dilimleri (Time Zone)");
    case G::Program:
        // G::Program breaks out instead of returning, so it shares the final return with any value
        // outside the enumerators, such as an integer cast to CommandGroup.
        break;
    }
    return QStringLiteral("Programın kendi komutları");
}

// The span views the static array itself, its length fixed by the initialiser, so it stays valid
// for the whole program and is cheap to return on every call.
std::span<const Command> commands() {
    return kCommands;
}

} // namespace selvenor::cli
