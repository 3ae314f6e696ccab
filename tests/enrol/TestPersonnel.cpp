/*
 * Runs the personnel-name import, the upload that drops passive cards and the member list against
 * a live MariaDB personel table, and skips every test when no server is reachable. Each test fills
 * the table through the fixture and downloads the terminal's entries into the local store. It then
 * calls the code under test and compares the store's temporary rows, the dialogs the harness
 * recorded and the state of the MySQL connection. The fixture's terminal holds users 42, 7 and 15
 * with two entries each, so one download gives six rows; upload tests attach a second simulated
 * terminal.
 */
#include "EnrolHarness.h"
#include "MariaDbFixture.h"

#include "enrol/EnrollDownload.h"
#include "enrol/EnrollUpload.h"
#include "enrol/MemberList.h"
#include "enrol/NameList.h"

#include <gtest/gtest.h>

#include <functional>

using namespace selvenor;
using B = OperatorInterface::Button;

namespace {

// Gives each enrol number two entries, user(e, 0) and user(e, 11, 0, 100 + e), and a terminal name
// of "T" followed by the number; {42, 7, 15} yields six entries and the names T42, T7 and T15.
QJsonObject terminalWith(const QList<int>& enrolls) {
    QJsonArray users;
    QJsonObject names;
    for (int e : enrolls) {
        users << SimulatorFixture::user(e, 0) << SimulatorFixture::user(e, 11, 0, 100 + e);
        names.insert(QString::number(e), QStringLiteral("T%1").arg(e));
    }
    return SimulatorFixture::state({{"users", users}, {"names", names}});
}

// QMap keeps one value per key, so the two rows of a card collapse to whichever row came last;
// that is why the Turkish test also checks each row on its own.
QMap<QString, QString> namesByCard(const EnrolHarness& h) {
    QMap<QString, QString> names;
    for (const auto& row : h.tempRows())
        names.insert(row["kartno"].toString(), row["isim"].toString());
    return names;
}

// The harness is built from a three-user terminal; SetUp must run before any context is taken,
// because it creates the personel table and copies the server settings into the harness.
class Personnel : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp also stops the test body, so no test here runs without a server.
        if (!db.available())
            GTEST_SKIP() << MariaDbFixture::skipMessage();
        db.createPersonel();
        h.mySql = db.settings();
    }
    // ASSERT_TRUE in a void helper only returns from the helper, so a failed download still lets
    // the calling test go on; the refresh with no search opens the name list, which import needs,
    // as the refusal test shows.
    void download() {
        EnrolContext ctx = h.context();
        ASSERT_TRUE(downloadEnrollData(ctx).ok);
        list.refresh(h.dm->ADOConnection2(), QString());
    }
    MariaDbFixture db;
    EnrolHarness h{terminalWith({42, 7, 15})};
    NameList list;
};

} // namespace

// The table holds code page 1254 bytes, and the import must give back the same letters as first
// name, space, surname for both rows of each card, then close the MySQL connection and show no
// dialog.
TEST_F(Personnel, TurkishNamesInLatin5ComeThroughLetterForLetter) {
    db.add(QStringLiteral("00042"), QStringLiteral("Şükrü"), QStringLiteral("Çağlar"));
    db.add(QStringLiteral("00007"), QStringLiteral("İsmail"), QStringLiteral("Işık"));
    db.add(QStringLiteral("00015"), QStringLiteral("Gülşen"), QStringLiteral("Öztürk"));
    // The table really holds code page 1254 bytes: Ş is DE, Ç is C7.
    EXPECT_EQ(db.column(QStringLiteral("SELECT HEX(ad) FROM personel WHERE kartno='00042'")),
              QStringList{QStringLiteral("DEFC6B72FC")});
    download();
    EnrolContext ctx = h.context();
    ASSERT_TRUE(list.importNames(ctx));
    const auto names = namesByCard(h);
    EXPECT_EQ(names[QStringLiteral("00042")], QStringLiteral("Şükrü Çağlar"));
    EXPECT_EQ(names[QStringLiteral("00007")], QStringLiteral("İsmail Işık"));
    EXPECT_EQ(names[QStringLiteral("00015")], QStringLiteral("Gülşen Öztürk"));
    EXPECT_EQ(h.tempRows().size(), 6) << "both rows of each card number";
    for (const auto& row : h.tempRows())
        EXPECT_EQ(row["isim"].toString(), names[row["kartno"].toString()]);
    EXPECT_EQ(list.rowCount(), 6);
    EXPECT_FALSE(h.dm->MyConnection1().isOpen()) << "closed after the import";
    EXPECT_TRUE(h.ui.shown.isEmpty());
}

TEST_F(Personnel, CardWithoutPersonKeepsItsNameEmptySurnameAndFirstOfSeveral) {
    db.add(QStringLiteral("00042"), QStringLiteral("Ayşe"), QString());
    db.add(QStringLiteral("00007"), QStringLiteral("Birinci"), QStringLiteral("Kişi"));
    db.add(QStringLiteral("00007"), QStringLiteral("İkinci"), QStringLiteral("Kişi"));
    // This card number differs from 00042 only by leading zeros, and the expectation for 00042
    // below shows that the match is on the exact text.
    db.add(QStringLiteral("42"), QStringLiteral("Yanlış"), QStringLiteral("Eşleşme"));
    download();
    EnrolContext ctx = h.context();
    ASSERT_TRUE(list.importNames(ctx));
    const auto names = namesByCard(h);
    // An empty surname still gets the joining space, so the name ends in a blank; of the two
    // people on 00007 the first one added wins.
    EXPECT_EQ(names[QStringLiteral("00042")], QStringLiteral("Ayşe "));
    EXPECT_EQ(names[QStringLiteral("00007")], QStringLiteral("Birinci Kişi"));
    // No personel row has card 00015, so it keeps the name T15 that the download took from the
    // terminal.
    EXPECT_EQ(names[QStringLiteral("00015")], QStringLiteral("T15"));
}

// With no download and no search the list is closed, so the import returns false rather than
// throwing and shows exactly one warning with only an OK button.
TEST_F(Personnel, ImportBeforeAnyDownloadOrSearchRefuses) {
    EnrolContext ctx = h.context();
    EXPECT_FALSE(list.importNames(ctx));
    ASSERT_EQ(h.ui.shown.size(), 1);
    EXPECT_EQ(h.ui.shown[0].caption, QStringLiteral("UYARI"));
    EXPECT_EQ(h.ui.shown[0].text,
              QStringLiteral("Önce \"Terminalden Parmakizi Datası Al\" butonuna bas..."));
    EXPECT_EQ(h.ui.shown[0].buttons, static_cast<int>(B::Ok));
}

// Each failure names the setting of Settings.ini at fault, in Turkish, and changes nothing.
TEST_F(Personnel, EachSetUpFailureNamesItsSettingAndChangesNothing) {
    db.add(QStringLiteral("00042"), QStringLiteral("Şükrü"), QStringLiteral("Çağlar"));
    download();
    // Snapshot after the download; every case below must leave the temporary rows equal to it.
    const auto before = h.tempRows();
    // Each case first restores these settings, so one case's change never carries into the next.
    const MySqlSettings good = h.mySql;
    struct Case {
        const char* name;
        std::function<void(MySqlSettings&)> change;
        QString named;
    };
    // Each case breaks one setting or the table and gives text the error must contain; the
    // unknown-database case checks only the setting's name. The missing-table case drops the table
    // itself, and the loop restores only settings, so a case placed after it would also find no
    // table.
    const std::vector<Case> cases = {
        {"empty server", [](MySqlSettings& s) { s.server.clear(); },
         "Settings.ini: [Login] Server boş; personel veritabanının sunucusu yazılmalı"},
        {"unreachable", [](MySqlSettings& s) { s.port = QStringLiteral("1"); },
         QStringLiteral("Settings.ini: [Login] Server '%1', [MySql] Port 1: sunucu cevap vermiyor")
             .arg(good.server)},
        {"wrong password", [](MySqlSettings& s) { s.password = QStringLiteral("yanlış"); },
         QStringLiteral("Settings.ini: sunucu [MySql] User '%1' ve [MySql] Password ayarını "
                        "kabul etmedi")
             .arg(good.user)},
        {"empty database", [](MySqlSettings& s) { s.database.clear(); },
         "Settings.ini: [Login] Database boş; personel veritabanının adı yazılmalı"},
        {"unknown database", [](MySqlSettings& s) { s.database = QStringLiteral("yok_boyle"); },
         "[Login] Database 'yok_boyle'"},
        {"missing table", [&](MySqlSettings&) { db.dropPersonel(); },
         "Settings.ini: [Login] Database '" + good.database +
             "' veritabanında personel tablosu "
             "yok (MySQL hata 1146)"},
    };
    for (const Case& c : cases) {
        h.mySql = good;
        c.change(h.mySql);
        EnrolContext ctx = h.context();
        try {
            // A case that returns instead of throwing counts as a failure whatever it returns.
            list.importNames(ctx);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("Personel veritabanı okunamadı")))
                << c.name << ": " << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(c.named)) << c.name << ": " << e.text().toStdString();
        }
        // Checked whether or not an error was thrown, so no case may alter the rows.
        EXPECT_EQ(h.tempRows(), before) << c.name;
    }
}

// After one import has connected with the good port, a non-numeric port only warns: the next
// import shows the port error once yet succeeds, and the new surname proves that the data was read
// again.
TEST_F(Personnel, PortThatIsNoNumberIsReportedAndThePreviousPortKept) {
    db.add(QStringLiteral("00042"), QStringLiteral("Gülşen"), QStringLiteral("Öztürk"));
    download();
    EnrolContext ctx = h.context();
    ASSERT_TRUE(list.importNames(ctx)); // sets the good port
    h.mySql.port = QStringLiteral("abc");
    // The changed surname lets the second import's result be told apart from the first.
    db.exec(QStringLiteral("UPDATE personel SET soyad = ?"), {QStringLiteral("Işık")});
    EnrolContext again = h.context();
    ASSERT_TRUE(list.importNames(again));
    ASSERT_EQ(h.ui.shown.size(), 1);
    EXPECT_EQ(
        h.ui.shown[0].text,
        QStringLiteral(
            "Veritabanına bağlanamadı....\nSettings.ini: [MySql] Port: 'abc' bir tam sayı değil"));
    EXPECT_EQ(h.ui.shown[0].caption, QStringLiteral("UYARI"));
    EXPECT_EQ(namesByCard(h)[QStringLiteral("00042")], QStringLiteral("Gülşen Işık"));
}

// Without an earlier successful import there is no working port to fall back on; port 1 is set on
// the connection itself, so the same warning is shown, DatabaseError follows, and the rows stay as
// downloaded.
TEST_F(Personnel, PortThatIsNoNumberOnAFreshConnectionFailsClearly) {
    download();
    const auto before = h.tempRows();
    h.mySql.port = QStringLiteral("abc");
    h.dm->MyConnection1().setPort(1);
    EnrolContext ctx = h.context();
    EXPECT_THROW(list.importNames(ctx), DatabaseError);
    EXPECT_EQ(
        h.ui.texts(),
        QStringList{QStringLiteral(
            "Veritabanına bağlanamadı....\nSettings.ini: [MySql] Port: 'abc' bir tam sayı değil")});
    EXPECT_EQ(h.tempRows(), before);
}

// With the flag true, the upload drops cards whose status is exactly 'Pasif' and whose card number
// is numeric: 00042 goes, 00007 with lowercase pasif stays, and '15x' matches no enrol number, so
// 15 stays too.
TEST_F(Personnel, UploadWithoutLeftDropsPasifExactlyAndNumericCardsOnly) {
    db.add(QStringLiteral("00042"), QStringLiteral("Çıkan"), QStringLiteral("Kişi"),
           QStringLiteral("Pasif"));
    db.add(QStringLiteral("00007"), QStringLiteral("Küçük"), QStringLiteral("Harf"),
           QStringLiteral("pasif"));
    db.add(QStringLiteral("15x"), QStringLiteral("Sayı"), QStringLiteral("Değil"),
           QStringLiteral("Pasif"));
    download();
    // b starts from the simulator's default state; after connectTo the upload sends to it instead
    // of to h's own terminal.
    SimulatorFixture b;
    h.connectTo(b);
    h.view.memo << QStringLiteral("old line");
    // Yes is queued as the operator's answer to the question the upload asks.
    h.ui.answers = {B::Yes};
    EnrolContext ctx = h.context();
    const UploadResult r = uploadEnrollData(ctx, true);
    // Both stored entries of card 42 count, which makes two.
    EXPECT_EQ(r.leftRemoved, 2);
    QList<int> onB;
    for (const TerminalEntry& e : EnrolHarness::entries(b))
        onB << e.enroll;
    // Order follows the store: the two entries of 7, then the two of 15.
    EXPECT_EQ(onB, (QList<int>{7, 7, 15, 15}));
    EXPECT_EQ(h.enrollRows().size(), 4) << "the store lost the rows of 42 for good";
    EXPECT_EQ(h.view.memo.size(), 4) << "the memo was cleared first";
    EXPECT_FALSE(h.dm->MyConnection1().isOpen());
}

// When the personel table cannot be read, the upload throws before changing anything: the store
// keeps its six rows, and b, preloaded with user 900, keeps its entries.
TEST_F(Personnel, UploadWithoutLeftWithUnreadableServerTouchesNothing) {
    db.add(QStringLiteral("00042"), QStringLiteral("A"), QStringLiteral("B"),
           QStringLiteral("Pasif"));
    download();
    SimulatorFixture b(terminalWith({900}));
    h.connectTo(b);
    const auto beforeB = EnrolHarness::entries(b);
    db.dropPersonel();
    h.ui.answers = {B::Yes};
    EnrolContext ctx = h.context();
    EXPECT_THROW(uploadEnrollData(ctx, true), DatabaseError);
    EXPECT_EQ(h.enrollRows().size(), 6);
    EXPECT_EQ(EnrolHarness::entries(b), beforeB);
}

// Five people are added, but row 13 is typed personel, so only the four uye rows are ever listed.
// The search is a prefix of the first name alone, trimmed, with quote and % taken as plain
// letters.
TEST_F(Personnel, MemberListFiltersByStatusAndFirstNameWithQuotes) {
    const QString uye = QStringLiteral("uye");
    db.add("10", "Ayşe", "Kaya", "Aktif", uye, "2026-01-01", "2026-12-31");
    db.add("11", "Ayhan", "Demir", "pasif", uye, "2025-01-01", "2025-06-30");
    db.add("12", "O'Brien", "Çelik", "Aktif", uye, "", "");
    db.add("13", "Ayla", "Personel", "Aktif", QStringLiteral("personel"), "", "");
    db.add("14", "A%b", "Yüzde", "Aktif", uye, "", "");
    MemberList members;
    EnrolContext ctx = h.context();
    members.connectAndRefresh(ctx, MemberList::Status::All, QString());
    ASSERT_EQ(members.rowCount(), 4);
    EXPECT_EQ(members.value(0, QStringLiteral("isim")).toString(), QStringLiteral("Ayşe Kaya"));
    EXPECT_EQ(members.value(0, QStringLiteral("uyebitistarihi")).toDate(), QDate(2026, 12, 31));
    members.refresh(ctx, MemberList::Status::Active, QString());
    // Three uye rows are 'Aktif': cards 10, 12 and 14.
    EXPECT_EQ(members.rowCount(), 3);
    // ' Ay ' is trimmed to 'Ay', and Passive matches Ayhan's lowercase 'pasif', so only card 11 is
    // found.
    members.refresh(ctx, MemberList::Status::Passive, QStringLiteral(" Ay "));
    ASSERT_EQ(members.rowCount(), 1);
    EXPECT_EQ(members.value(0, QStringLiteral("kartno")).toString(), QStringLiteral("11"));
    members.refresh(ctx, MemberList::Status::All, QStringLiteral("O'B"));
    ASSERT_EQ(members.rowCount(), 1);
    EXPECT_EQ(members.value(0, QStringLiteral("isim")).toString(), QStringLiteral("O'Brien Çelik"));
    members.refresh(ctx, MemberList::Status::All, QStringLiteral("A%"));
    ASSERT_EQ(members.rowCount(), 1) << "% is a letter of the search, not a wildcard";
    members.refresh(ctx, MemberList::Status::All, QStringLiteral("Kaya"));
    EXPECT_EQ(members.rowCount(), 0) << "the surname is not searched";
}

// Once the list is open, a refresh that fails throws DatabaseError and leaves the list closed, not
// still holding its old rows.
TEST_F(Personnel, MemberListFailureClosesTheList) {
    MemberList members;
    EnrolContext ctx = h.context();
    members.connectAndRefresh(ctx, MemberList::Status::All, QString());
    EXPECT_TRUE(members.isOpen());
    db.dropPersonel();
    EXPECT_THROW(members.refresh(ctx, MemberList::Status::All, QString()), DatabaseError);
    EXPECT_FALSE(members.isOpen());
}
