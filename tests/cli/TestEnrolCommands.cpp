/*
 * Runs the command-line tool against simulated terminals and, where a MariaDB server is at hand, a
 * personnel table. Each test then checks the exit status, the printed text, the terminals' state
 * and the rows in tblEnroll. Every upload test first runs enrol-download, which fills the store
 * that enrol-upload, names-upload, user-upload and the list commands later read; names-import also
 * needs the personnel table. A download that breaks off leaves a mark that makes a later
 * enrol-upload refuse without --yes, and only a whole download clears it. UserSheets downloads
 * terminal A before each of its tests and keeps it as the source to compare against.
 */
#include "CliRunner.h"

#include "../enrol/EnrolHarness.h"
#include "../enrol/MariaDbFixture.h"

#include <QFile>
#include <QJsonArray>

namespace {

// Gives names and faults empty defaults, so most tests pass only the user list to terminalState.
QJsonObject terminal(const QJsonArray& users, const QJsonObject& names = {},
                     const QJsonObject& faults = {}) {
    return terminalState(users, names, faults);
}

// `count` card entries, enroll numbers 1 to count: the user list comes in chunks of 1,024 over
// TCP.
QJsonArray cardUsers(int count) {
    // Enroll number i gets card number 500000 + i, so cardUsers(3) yields cards 500001 to 500003.
    // Every entry uses 11 as its second field, the value record-list later prints for user 15's
    // card entry.
    QJsonArray users;
    for (int i = 1; i <= count; ++i)
        users.append(SimulatorFixture::user(i, 11, 0, 500000 + i));
    return users;
}

// Takes the list by value, so the caller's copy stays intact. Entries of any other length pass
// through unchanged, so card and password entries still compare byte for byte.
QList<TerminalEntry> templateBodies(QList<TerminalEntry> entries) {
    for (TerminalEntry& e : entries) {
        if (e.data.size() == 355)
            e.data.removeLast(); // element 354 is not part of the stored template
    }
    return entries;
}

} // namespace

class EnrolCommands : public CliRunner {
protected:
    // Writes the personnel database connection settings into the runner's temp folder, with CRLF
    // line ends. An ASSERT failure here returns from this helper only, so the calling test keeps
    // running.
    void writeSettings(const selvenor::MySqlSettings& s) {
        QFile file(temp.file(QStringLiteral("Settings.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Login]\r\nServer=%1\r\nDatabase=%2\r\n[MySql]\r\nUser=%3\r\n"
                                  "Password=%4\r\nPort=%5\r\n")
                       .arg(s.server, s.database, s.user, s.password, s.port)
                       .toUtf8());
    }
    // Terminal A: user 42 (two fingers, card, password, administrator), user 7 who left and
    // user 15 with a card only.
    QJsonArray usersOfA() {
        // Four entries for user 42, four for user 7 and one for user 15 make the nine entries the
        // download tests count.
        QJsonArray users = fourEntryUser(42, 2);
        for (const QJsonValue& v : fourEntryUser(7, 0, 500))
            users << v;
        users << SimulatorFixture::user(15, 11, 0, 99887766);
        return users;
    }
};

TEST_F(EnrolCommands, CopiesUsersWithoutThePeopleWhoLeftAndWithTheirNames) {
    MariaDbFixture db;
    // Skips the test when no MariaDB server is available, since only the personnel table says who
    // left.
    SKIP_WITHOUT_MARIADB(db);
    db.createPersonel();
    db.add("00042", "Şükrü", "Çağlar");
    // Card numbers are stored zero-padded, as "00042", while terminal enroll numbers are plain.
    // The "Pasif" status is what marks user 7 as one who left.
    db.add("00007", "İsmail", "Işık", "Pasif");
    db.add("00015", "Gülşen", "Öztürk");
    writeSettings(db.settings());

    // A starts with the placeholder names X and Y, which names-import must overwrite from the
    // personnel table; B starts with an unrelated user 900.
    SimulatorFixture& a = startSimulator(terminal(usersOfA(), {{"42", "X"}, {"7", "Y"}}));
    SimulatorFixture& b = startSimulator(terminal({SimulatorFixture::user(900, 0)}));
    addTcpTerminal("A", a);
    addTcpTerminal("B", b);

    const Result down = run({"enrol-download", "A"});
    ASSERT_EQ(down.status, 0) << down.err.toStdString();
    // Nine entries read and nine rows stored is 4 + 4 + 1 from usersOfA.
    EXPECT_EQ(down.out, QStringLiteral("enrol-download: 9 giriş, 9 kayıt saklandı, 0 Double ID, "
                                       "0 atlandı (GetEnrollData OK)\n"));
    const Result names = run({"names-import"});
    ASSERT_EQ(names.status, 0) << names.err.toStdString();
    // All nine name rows change, one per stored entry, user 7's included.
    EXPECT_EQ(names.out, QStringLiteral("names-import: 9 satır, 9 isim değişti\n"));
    // --without-left drops user 7's four rows, leaving 4 + 1 = 5 written; --yes answers the
    // confirmation prompt.
    const Result up = run({"enrol-upload", "B", "--without-left", "--yes"});
    ASSERT_EQ(up.status, 0) << up.err.toStdString();
    EXPECT_TRUE(up.out.startsWith(
        QStringLiteral("enrol-upload: 5 satır, 5 yazıldı, 0 yazılamadı, 4 ayrılan kişi satırı")))
        << up.out.toStdString();
    const Result named = run({"names-upload", "B"});
    ASSERT_EQ(named.status, 0) << named.err.toStdString();

    // B must end up with exactly A's entries minus user 7, so user 900 does not survive the
    // upload.
    QList<TerminalEntry> expected;
    for (const TerminalEntry& e : EnrolHarness::entries(a)) {
        if (e.enroll != 7)
            expected << e;
    }
    EXPECT_EQ(templateBodies(EnrolHarness::entries(b)), templateBodies(expected));
    // Names reach the terminal folded to ASCII, with Ş to S, ç to c and ı to i. User 7's name
    // still arrives although its entries were left out.
    const QJsonObject onB = b.state()["names"].toObject();
    EXPECT_EQ(onB["42"].toString(), QStringLiteral("Sukru Caglar"));
    EXPECT_EQ(onB["15"].toString(), QStringLiteral("Gulsen Ozturk"));
    EXPECT_EQ(onB["7"].toString(), QStringLiteral("Ismail Isik")) << "a name row stays in temp";
}

TEST_F(EnrolCommands, PlainUploadKeepsEveryoneAndUnreachableMySqlFailsClearly) {
    // This half writes no MySQL settings: a plain enrol-upload, with the prompt answered "e",
    // copies all nine entries, user 7 included.
    SimulatorFixture& a = startSimulator(terminal(usersOfA()));
    SimulatorFixture& b = startSimulator(terminal({}));
    addTcpTerminal("A", a);
    addTcpTerminal("B", b);
    ASSERT_EQ(run({"enrol-download", "A"}).status, 0);
    const Result up = run({"enrol-upload", "B"}, "e\n");
    ASSERT_EQ(up.status, 0) << up.err.toStdString();
    EXPECT_EQ(templateBodies(EnrolHarness::entries(b)), templateBodies(EnrolHarness::entries(a)));

    // Port 1 on the loopback address gives a server that cannot be reached, so --without-left and
    // names-import both lack the database they need.
    selvenor::MySqlSettings nowhere;
    nowhere.server = QStringLiteral("127.0.0.1");
    nowhere.port = QStringLiteral("1");
    writeSettings(nowhere);
    const auto before = EnrolHarness::entries(b);
    // B must keep exactly its entries, so the failed database read stops the upload before
    // anything is written.
    const Result left = run({"enrol-upload", "B", "--without-left", "--yes"});
    EXPECT_NE(left.status, 0);
    EXPECT_TRUE(left.err.contains(QStringLiteral("Personel veritabanı okunamadı")))
        << left.err.toStdString();
    EXPECT_EQ(EnrolHarness::entries(b), before);
    const Result names = run({"names-import"});
    EXPECT_NE(names.status, 0);
    // The store still holds the nine rows from the download; neither failed command changed it.
    EXPECT_EQ(query("select count(*) from tblEnroll"), QStringList{"9"});
}

TEST_F(EnrolCommands, FailedReadsFollowTheOnErrorOption) {
    // The fault fails only the simulator's second GetEnrollData call, which is reported as
    // ERR_NON_CARRYOUT. Without --on-error the command stops.
    SimulatorFixture& a = startSimulator(
        terminal(fourEntryUser(42), {}, EnrolHarness::failing("GetEnrollData", 5, 2)));
    addTcpTerminal("A", a);
    const Result stop = run({"enrol-download", "A"});
    EXPECT_EQ(stop.status, 1);
    EXPECT_TRUE(
        stop.err.contains(QStringLiteral("GetEnrollData: ERR_NON_CARRYOUT: Continue ? -> stop")))
        << stop.err.toStdString();
    EXPECT_TRUE(stop.out.contains(QStringLiteral("durduruldu"))) << stop.out.toStdString();
    // Only the entry read before the failing call was stored.
    EXPECT_EQ(query("select count(*) from tblEnroll"), QStringList{"1"});

    // The fault hit the second call of the simulator's life: this run reads everything.
    const Result retry = run({"enrol-download", "A", "--on-error", "retry"});
    EXPECT_EQ(retry.status, 0) << retry.out.toStdString();
    // Four rows, not five: a new download replaces the store rather than adding to it.
    EXPECT_EQ(query("select count(*) from tblEnroll"), QStringList{"4"});
}

TEST_F(EnrolCommands, RetryGivesUpAndSkipReportsTheSkippedEntries) {
    SimulatorFixture& a = startSimulator(
        terminal(fourEntryUser(42), {}, EnrolHarness::failing("GetEnrollData", 7, "always")));
    addTcpTerminal("A", a);
    const Result retry = run({"enrol-download", "A", "--on-error", "retry"});
    EXPECT_EQ(retry.status, 1);
    // Three retries of the same entry are each logged, then the command stops with status 1 and
    // names the attempt count.
    EXPECT_EQ(retry.err.count(QStringLiteral("-> retry")), 3);
    EXPECT_TRUE(retry.err.contains(QStringLiteral("-> stop (3 deneme sonrası)")));
    const Result skip = run({"enrol-download", "A", "--on-error", "skip"});
    EXPECT_EQ(skip.status, 1);
    // Skip carries on past each failing call, so all four entries are skipped and nothing is
    // stored, yet the run still ends with status 1.
    EXPECT_TRUE(skip.out.contains(QStringLiteral("4 atlandı"))) << skip.out.toStdString();
    EXPECT_EQ(query("select count(*) from tblEnroll"), QStringList{"0"});
    // An --on-error value other than the ones used here is refused with a message naming the
    // option.
    const Result bad = run({"enrol-download", "A", "--on-error", "maybe"});
    EXPECT_NE(bad.status, 0);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("--on-error"))) << bad.err.toStdString();
}

TEST_F(EnrolCommands, FailedMiddleWriteSkippedEndsNonZero) {
    SimulatorFixture& a = startSimulator(terminal(fourEntryUser(42)));
    // B's second SetEnrollData call fails, so with skip one of A's four entries is not written.
    // The status is 1 although the other three land.
    SimulatorFixture& b =
        startSimulator(terminal({}, {}, EnrolHarness::failing("SetEnrollData", 7, 2)));
    addTcpTerminal("A", a);
    addTcpTerminal("B", b);
    ASSERT_EQ(run({"enrol-download", "A"}).status, 0);
    const Result up = run({"enrol-upload", "B", "--on-error", "skip", "--yes"});
    EXPECT_EQ(up.status, 1);
    EXPECT_TRUE(up.out.contains(QStringLiteral("4 satır, 3 yazıldı, 1 yazılamadı")))
        << up.out.toStdString();
    EXPECT_EQ(EnrolHarness::entries(b).size(), 3);
}

TEST_F(EnrolCommands, NamesUploadFollowsTheSearch) {
    // Only A carries names. The search runs over the names downloaded into the store, so B
    // receives names just for the matches.
    SimulatorFixture& a = startSimulator(terminal(
        {SimulatorFixture::user(1, 0), SimulatorFixture::user(2, 0), SimulatorFixture::user(3, 0)},
        {{"1", "Ayşe"}, {"2", "Ayhan"}, {"3", "Veli"}}));
    SimulatorFixture& b =
        startSimulator(terminal({SimulatorFixture::user(1, 0), SimulatorFixture::user(2, 0),
                                 SimulatorFixture::user(3, 0)}));
    addTcpTerminal("A", a);
    addTcpTerminal("B", b);
    ASSERT_EQ(run({"enrol-download", "A"}).status, 0);
    const Result r = run({"names-upload", "B", "--search", "Ay"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // "Ay" matches Ayşe and Ayhan but not Veli, giving two rows and no empty names.
    EXPECT_EQ(r.out, QStringLiteral("names-upload: 2 satır, 2 isim yazıldı, 0 yazılamadı, 0 boş "
                                    "isim (SetUserName OK)\n"));
    const QJsonObject names = b.state()["names"].toObject();
    // Only the two matching users get a name on B.
    EXPECT_EQ(names.keys(), (QStringList{"1", "2"}));
    EXPECT_EQ(names["1"].toString(), QStringLiteral("Ayse"));
}

TEST_F(EnrolCommands, NamesUploadSearchIgnoresTurkishCase) {
    const QJsonArray users{SimulatorFixture::user(1, 0), SimulatorFixture::user(2, 0),
                           SimulatorFixture::user(3, 0)};
    SimulatorFixture& a =
        startSimulator(terminal(users, {{"1", "Şükrü"}, {"2", "Gülşen"}, {"3", "İsmail"}}));
    SimulatorFixture& b = startSimulator(terminal(users));
    addTcpTerminal("A", a);
    addTcpTerminal("B", b);
    ASSERT_EQ(run({"enrol-download", "A"}).status, 0);
    // Each search differs from its name in case or in Turkish letters. "GÜL" is upper case, and
    // "ism" must match "İsmail", whose dotted capital İ lowers to i only under Turkish rules. The
    // expected names are sent without their Turkish letters.
    for (const auto& [search, card, sent] :
         {std::tuple{"şük", "1", "Sukru"}, {"GÜL", "2", "Gulsen"}, {"ism", "3", "Ismail"}}) {
        const Result r = run({"names-upload", "B", "--search", QString::fromUtf8(search)});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("names-upload: 1 satır, 1 isim yazıldı")))
            << search << ": " << r.out.toStdString();
        EXPECT_EQ(b.state()["names"].toObject()[card].toString(), QString::fromUtf8(sent));
    }
}

TEST_F(EnrolCommands, UploadAsksFirstAndWithoutAYesTouchesNothing) {
    SimulatorFixture& a = startSimulator(terminal(fourEntryUser(42)));
    SimulatorFixture& b = startSimulator(terminal({SimulatorFixture::user(900, 0)}));
    addTcpTerminal("A", a);
    addTcpTerminal("B", b);
    ASSERT_EQ(run({"enrol-download", "A"}).status, 0);
    const auto before = EnrolHarness::entries(b);
    // Each of these replies, from no input at all to an empty line or a misspelt "evt", counts as
    // a refusal ending in status 1.
    for (const char* input : {"", "h\n", "hayır\n", "\n", "evt\n"}) {
        const Result no = run({"enrol-upload", "B"}, QString::fromUtf8(input));
        EXPECT_EQ(no.status, 1) << input;
        EXPECT_TRUE(
            no.out.startsWith("UYARI: Seçili terminale parmakizi datası yüklensin mi...? [e/h]"))
            << no.out.toStdString();
        EXPECT_TRUE(no.err.contains("vazgeçildi, terminale dokunulmadı")) << no.err.toStdString();
    }
    // The terminal log stays empty, showing that the prompt comes before any connection.
    EXPECT_TRUE(b.logLines().isEmpty()) << "a refusal never connects";
    EXPECT_EQ(EnrolHarness::entries(b), before);

    // "e" lets the upload go ahead, and B then matches A apart from the ignored last template
    // byte.
    const Result yes = run({"enrol-upload", "B"}, "e\n");
    ASSERT_EQ(yes.status, 0) << yes.err.toStdString();
    EXPECT_EQ(templateBodies(EnrolHarness::entries(b)), templateBodies(EnrolHarness::entries(a)));

    SimulatorFixture& c = startSimulator(terminal({SimulatorFixture::user(900, 0)}));
    addTcpTerminal("C", c);
    const Result script = run({"enrol-upload", "C", "--yes"});
    ASSERT_EQ(script.status, 0) << script.err.toStdString();
    EXPECT_FALSE(script.out.contains("[e/h]")) << "--yes answers for scripts";
    // C ends with the four entries of A's user 42, so its own user 900 is gone here too.
    EXPECT_EQ(EnrolHarness::entries(c).size(), 4);
}

// Hello, SetTerminalEnabled, ReadAllUserID and the first chunk, then GetEnrollData and
// GetUserName for each of its 1,024 entries are answered; the second chunk never is.
TEST_F(EnrolCommands, DownloadWhoseListBrokeOffFailsAndItsStoreIsNotUploaded) {
    // 4 + 2 × 1024 = 2052 frames are answered. With 3000 users the list needs three chunks of
    // 1024, 1024 and 952.
    SimulatorFixture& a =
        startSimulator(terminal(cardUsers(3000), {}, {{"dropAfterFrames", 4 + 2 * 1024}}));
    SimulatorFixture& b = startSimulator(terminal(cardUsers(3)));
    addTcpTerminal("A", a);
    addTcpTerminal("B", b);
    const Result down = run({"enrol-download", "A"});
    EXPECT_EQ(down.status, 1) << down.out.toStdString();
    // All 1024 entries of the first chunk are read and stored before the list breaks, and the run
    // still ends with status 1.
    EXPECT_TRUE(down.out.contains("1024 kayıt saklandı")) << down.out.toStdString();
    EXPECT_TRUE(down.out.contains("(GetNextUserID :ERR_READ_FAIL)")) << down.out.toStdString();
    EXPECT_TRUE(down.err.contains("GetNextUserID: ERR_READ_FAIL")) << down.err.toStdString();
    EXPECT_EQ(query("select count(*) from tblEnroll"), QStringList{"1024"});

    // The broken list blocks the upload whether or not the prompt gets "e", and the message points
    // to --yes as the way past it.
    for (const char* input : {"", "e\n"}) {
        const Result up = run({"enrol-upload", "B"}, QString::fromUtf8(input));
        EXPECT_EQ(up.status, 1) << input;
        EXPECT_TRUE(up.err.contains("Parmakizi datası eksik: kullanıcı listesi yarıda kesildi"))
            << up.err.toStdString();
        EXPECT_TRUE(up.err.contains("--yes")) << up.err.toStdString();
    }
    EXPECT_TRUE(b.logLines().isEmpty()) << "the refusal never connects";
    EXPECT_EQ(EnrolHarness::entries(b).size(), 3);
}

TEST_F(EnrolCommands, AUserListThatStartsAgainForEveryChunkFailsAfterItsEntries) {
    // The terminal ignores where the list stands and hands out its first two entries again,
    // with "more", for every chunk asked for.
    SimulatorFixture& a =
        startSimulator(terminal(cardUsers(2), {}, {{"userListIgnoresAfter", true}}));
    addTcpTerminal("A", a);
    const Result down = run({"enrol-download", "A"});
    EXPECT_EQ(down.status, 1) << down.out.toStdString();
    EXPECT_TRUE(down.out.startsWith("enrol-download: 2 giriş, 2 kayıt saklandı"))
        << down.out.toStdString();
    EXPECT_TRUE(down.out.contains("(GetNextUserID :ERR_BAD_REPLY)")) << down.out.toStdString();
    EXPECT_EQ(query("select count(*) from tblEnroll"), QStringList{"2"});
    // Two entries are stored from the first chunk. The repeated second chunk is answered as
    // ERR_BAD_REPLY, and only two GetNextUserID calls are logged, so the repeats are not followed.
    EXPECT_EQ(a.logLines().filter("GetNextUserID").size(), 2) << "the second chunk ends the walk";
}

TEST_F(EnrolCommands, RefusedFirstChunkStoresNothingUntilAWholeDownloadClearsTheMark) {
    SimulatorFixture& a =
        startSimulator(terminal(cardUsers(30), {}, EnrolHarness::failing("GetNextUserID", 5, 1)));
    SimulatorFixture& b = startSimulator(terminal(cardUsers(3)));
    addTcpTerminal("A", a);
    addTcpTerminal("B", b);
    const Result down = run({"enrol-download", "A"});
    EXPECT_EQ(down.status, 1);
    EXPECT_TRUE(down.out.startsWith("enrol-download: 0 giriş, 0 kayıt saklandı"))
        << down.out.toStdString();
    EXPECT_TRUE(down.out.contains("(GetNextUserID :ERR_NON_CARRYOUT)")) << down.out.toStdString();
    // Without --yes the refusal cites the failure recorded by the download. B keeps its three
    // entries and is never contacted.
    const Result refused = run({"enrol-upload", "B"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains("GetNextUserID: ERR_NON_CARRYOUT"))
        << refused.err.toStdString();
    EXPECT_EQ(EnrolHarness::entries(b).size(), 3);
    EXPECT_TRUE(b.logLines().isEmpty());

    // The fault was the first call of the simulator's life: this download is whole.
    const Result again = run({"enrol-download", "A"});
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_EQ(query("select count(*) from tblEnroll"), QStringList{"30"});
    const Result up = run({"enrol-upload", "B"}, "e\n");
    ASSERT_EQ(up.status, 0) << up.err.toStdString();
    // After a whole download B equals A's thirty entries exactly. Its own three card users,
    // identical to A's first three, are replaced along with the rest.
    EXPECT_EQ(EnrolHarness::entries(b), EnrolHarness::entries(a));
}

TEST_F(EnrolCommands, YesUploadsAnIncompleteStoreAndSaysSo) {
    SimulatorFixture& a =
        startSimulator(terminal(cardUsers(5), {}, EnrolHarness::failing("GetEnrollData", 5, 3)));
    SimulatorFixture& b = startSimulator(terminal(cardUsers(5)));
    addTcpTerminal("A", a);
    addTcpTerminal("B", b);
    const Result down = run({"enrol-download", "A", "--on-error", "skip"});
    EXPECT_EQ(down.status, 1);
    EXPECT_TRUE(down.err.contains("1 giriş okunamadı ve atlandı")) << down.err.toStdString();
    // --yes overrides the incomplete mark but repeats the reason as a warning on stderr. B, which
    // held five users, ends with the four that were read.
    const Result up = run({"enrol-upload", "B", "--yes"});
    ASSERT_EQ(up.status, 0) << up.err.toStdString();
    EXPECT_TRUE(up.err.contains("UYARI: Parmakizi datası eksik: 1 giriş okunamadı ve atlandı"))
        << up.err.toStdString();
    EXPECT_EQ(EnrolHarness::entries(b).size(), 4);
}

// --- the sheets of single users, the single delete and the member list ---

namespace {

// The rows of a store query as the command line prints them: columns joined by tabs.
QString tabbed(const QString& header, const QStringList& rows) {
    QString text = header + '\n';
    for (const QString& row : rows)
        text += QString(row).replace('|', '\t') + '\n';
    return text;
}

// Keeps one enroll number and trims the template bodies, so a user's entries on two terminals
// compare equal.
QList<TerminalEntry> entriesOf(const SimulatorFixture& sim, int enroll) {
    QList<TerminalEntry> entries;
    for (const TerminalEntry& e : EnrolHarness::entries(sim)) {
        if (e.enroll == enroll)
            entries << e;
    }
    return templateBodies(entries);
}

} // namespace

class UserSheets : public EnrolCommands {
protected:
    // Every UserSheets test starts with A's nine entries in the store. A failed download is a
    // fatal failure in SetUp, so the test body does not run.
    void SetUp() override {
        EnrolCommands::SetUp();
        SimulatorFixture& a = startSimulator(terminal(usersOfA()));
        addTcpTerminal("A", a);
        const Result down = run({"enrol-download", "A"});
        ASSERT_EQ(down.status, 0) << down.err.toStdString();
        source = &a;
    }
    // A terminal registered under `name` holding `users`, with `faults`.
    SimulatorFixture& target(const QString& name, const QJsonArray& users = {},
                             const QJsonObject& faults = {}) {
        SimulatorFixture& sim = startSimulator(terminal(users, {}, faults));
        addTcpTerminal(name, sim);
        return sim;
    }
    // Points at terminal A from SetUp, so a target's entries can be compared with the source.
    SimulatorFixture* source = nullptr;
};

TEST_F(UserSheets, ListsPrintTheStoreAsTheSheetsShowIt) {
    const QString header = QStringLiteral("KullanıcıNo(Kartno)\tTür\tKartID/Şifre");
    // The header plus the nine stored rows gives ten lines, ordered by enroll number and then by
    // id.
    Result r = run({"record-list"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, tabbed(header, query("select EnrollNumber, FingerNumber, Password from "
                                          "tblEnroll order by EnrollNumber, id")));
    EXPECT_EQ(r.out.count('\n'), 10);
    // A search of "4" finds only user 42's rows, and "1" finds only user 15's card row.
    r = run({"record-list", "--search", "4"});
    EXPECT_EQ(r.out, tabbed(header, query("select EnrollNumber, FingerNumber, Password from "
                                          "tblEnroll where EnrollNumber = 42 order by id")));
    r = run({"record-list", "--search", "1"});
    EXPECT_EQ(r.out, header + "\n15\t11\t99887766\n");

    // 0x432 is the password 1 2 3.
    EXPECT_EQ(run({"password-list"}).out, "KullanıcıNo(Kartno)\tTür\tEski Şifresi\n42\t15\t123\n");
    EXPECT_EQ(run({"password-list", "--users"}).out,
              "KullanıcıNo(Kartno)\tTür\tEski Şifresi\n7\t15\t123\n");
    // Without an option activation-list shows the rows with Privilige 2, user 42's. With --users
    // the other five rows follow the header: four of user 7 and one of user 15.
    EXPECT_EQ(run({"activation-list"}).out,
              tabbed("KullanıcıNo(Kartno)\tTür",
                     query("select EnrollNumber, FingerNumber from tblEnroll where Privilige = 2 "
                           "order by id")));
    r = run({"activation-list", "--users"});
    EXPECT_EQ(r.out.count('\n'), 6) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("\n15\t11\n"));

    // A surplus argument, two contradictory options or an unknown option each print the usage and
    // fail.
    for (const QStringList& bad : QList<QStringList>{{"record-list", "fazla"},
                                                     {"password-list", "--users", "--admins"},
                                                     {"activation-list", "--kim"}}) {
        r = run(bad);
        EXPECT_NE(r.status, 0) << bad.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("Kullanım: selvenor-cli")) << r.err.toStdString();
    }
}

TEST_F(UserSheets, UserUploadWritesEveryEntryOfTheSelectedUser) {
    SimulatorFixture& b = target("B");
    const Result r = run({"user-upload", "B", "42"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The summary pads the device number to three digits and the user number to four, 42 becoming
    // 0042, and counts the four entries written.
    EXPECT_TRUE(r.out.startsWith("user-upload: 4 giriş, 4 yazıldı, 0 yazılamadı (EMachine = 001, "
                                 "ID = 0042, "))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith(", Count = 4)\n")) << r.out.toStdString();
    // B started empty, so it now holds user 42's four entries and nothing else.
    EXPECT_EQ(entriesOf(b, 42), entriesOf(*source, 42));
    EXPECT_EQ(EnrolHarness::entries(b).size(), 4);
}

TEST_F(UserSheets, AUserNotInTheListOrNoNumberNeverReachesTheTerminal) {
    SimulatorFixture& b = target("B");
    // Each case fails on the store, the arguments or the terminal name, and B's empty log confirms
    // that none connected.
    Result r = run({"user-upload", "B", "99"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("user-upload: Kullanıcı 99 kayıt listesinde yok"))
        << r.err.toStdString();
    r = run({"user-upload", "B", "on"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("user-upload: 'on' bir tam sayı değil")) << r.err.toStdString();
    // User 7 is only in the user password list, user 15 in neither password list, and user 42 only
    // among administrators, so each chosen list misses.
    r = run({"password-change", "B", "7", "--admins"}, "111\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("Kullanıcı 7 şifre listesinde (admin(yönetici)) yok"))
        << r.err.toStdString();
    r = run({"password-change", "B", "15"}, "111\n");
    EXPECT_TRUE(r.err.contains("Kullanıcı 15 şifre listesinde (admin(yönetici)) ve şifre "
                               "listesinde (kullanıcı) yok"))
        << r.err.toStdString();
    r = run({"user-disable", "B", "42", "--users"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("Kullanıcı 42 aktif/pasif listesinde (kullanıcı) yok"))
        << r.err.toStdString();
    r = run({"user-upload", "Yok", "42"});
    EXPECT_TRUE(r.err.contains("Bilinmeyen terminal: 'Yok'")) << r.err.toStdString();
    EXPECT_TRUE(b.logLines().isEmpty()) << b.logLines().join('\n').toStdString();
}

TEST_F(UserSheets, PasswordChangeSendsTheNewPasswordAndKeepsTheStoredOne) {
    SimulatorFixture& b = target("B");
    // A password of spaces counts as empty and "12x" is not a number. Both are refused after the
    // "Şifre gir" prompt and before any connection.
    Result r = run({"password-change", "B", "42"}, "   \n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, QStringLiteral("Şifre gir\n"));
    EXPECT_TRUE(r.err.contains("password-change: yeni şifre boş")) << r.err.toStdString();
    r = run({"password-change", "B", "42"}, "12x\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("password-change: ") && r.err.contains("bir tam sayı değil"))
        << r.err.toStdString();
    EXPECT_TRUE(b.logLines().isEmpty()) << "bad passwords never reach the terminal";

    // 65432198 keeps its first six digits, 6 5 4 3 2 1, which become 7 6 5 4 3 2 with the 7
    // lowest, giving 0x234567. Only user 42's backup 10 entry changes; the other three are written
    // as they were.
    r = run({"password-change", "B", "42"}, "65432198\n");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("password-change: 4 giriş, 4 yazıldı, 0 yazılamadı"))
        << r.out.toStdString();
    QList<TerminalEntry> expected = entriesOf(*source, 42);
    for (TerminalEntry& e : expected) {
        if (e.backup == 10)
            e.value = 0x234567; // the first six digits, each plus one, the first lowest
    }
    EXPECT_EQ(entriesOf(b, 42), expected);
    // The stored password stays 0x432; the command changes the terminal, not the store.
    EXPECT_EQ(query("select Password from tblEnroll where EnrollNumber = 42 and FingerNumber = 15"),
              QStringList{QString::number(0x432)});
    // --users selects user 7, whose four entries are all written, so B holds 4 + 4 = 8.
    r = run({"password-change", "B", "7", "--users"}, "5\n");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(EnrolHarness::entries(b).size(), 8);
}

TEST_F(UserSheets, DisableAndEnableEveryEntryOfTheUser) {
    SimulatorFixture& b = target("B", fourEntryUser(42, 2));
    // All four of user 42's entries are switched off. For the enable, --admins finds user 42 in
    // the administrator list.
    Result r = run({"user-disable", "B", "42"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("user-disable: 4 giriş, 4 tamam, 0 başarısız (Success!)\n"));
    for (const TerminalEntry& e : EnrolHarness::entries(b))
        EXPECT_FALSE(e.enabled);
    r = run({"user-enable", "B", "42", "--admins"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    for (const TerminalEntry& e : EnrolHarness::entries(b))
        EXPECT_TRUE(e.enabled);
    // The terminal's own enabled flag is set again once the user's entries are done.
    EXPECT_TRUE(b.state()["enabled"].toBool(false));
}

TEST_F(UserSheets, FailuresOfTheTerminalExitNonZeroWithTheResultCodeName) {
    // Only the second SetUserEnabled call fails, so three of four entries succeed. The printed
    // code still reads Success!, while stderr names ERR_NON_CARRYOUT and the status is 1.
    target("Bozuk", fourEntryUser(42, 2), EnrolHarness::failing("SetUserEnabled", 5, 2));
    Result r = run({"user-disable", "Bozuk", "42"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, QStringLiteral("user-disable: 4 giriş, 3 tamam, 1 başarısız (Success!)\n"));
    EXPECT_TRUE(r.err.contains("user-disable: SetUserEnabled başarısız: ERR_NON_CARRYOUT"))
        << r.err.toStdString();

    // refuseDisable makes SetTerminalEnabled fail, so both commands fail at that step and print No
    // Device.
    target("Kilitli", fourEntryUser(42, 2), QJsonObject{{"refuseDisable", true}});
    for (const char* command : {"user-enable", "user-upload"}) {
        r = run({command, "Kilitli", "42"});
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_TRUE(r.err.contains("terminal kilitlenemedi (SetTerminalEnabled): ERR_NON_CARRYOUT"))
            << command << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("(No Device)")) << r.out.toStdString();
    }

    // The second SetEnrollData call fails with ERR_MEMORY; skip lets the other three entries
    // through, so three reach the terminal.
    SimulatorFixture& full = target("Dolu", {}, EnrolHarness::failing("SetEnrollData", 7, 2));
    r = run({"user-upload", "Dolu", "42", "--on-error", "skip"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.startsWith("user-upload: 4 giriş, 3 yazıldı, 1 yazılamadı"))
        << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("SetEnrollData: ERR_MEMORY: Continue ? -> skip"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("user-upload: SetEnrollData başarısız: ERR_MEMORY"))
        << r.err.toStdString();
    EXPECT_EQ(EnrolHarness::entries(full).size(), 3);
}

TEST_F(UserSheets, DeleteEntryAsksFirstAndDeletesTheOneItem) {
    SimulatorFixture& b = target("B", fourEntryUser(42, 2));
    for (const char* input : {"", "h\n"}) {
        const Result no = run({"delete-entry", "B", "42"}, QString::fromUtf8(input));
        EXPECT_EQ(no.status, 1);
        // The prompt shows device 1 and backup 0 as the defaults when --emachine and --backup are
        // not given.
        EXPECT_TRUE(no.out.startsWith("UYARI: Parmak Id 42, Cihaz No 1, Yedek No 0 kaydı "
                                      "terminalden silinsin mi...? [e/h]"))
            << no.out.toStdString();
        EXPECT_TRUE(no.err.contains("delete-entry: vazgeçildi")) << no.err.toStdString();
    }
    // Numbers are checked before the prompt: the empty --backup case has no --yes and still fails
    // on parsing rather than asking.
    for (const QStringList& bad :
         QList<QStringList>{{"delete-entry", "B", "x", "--yes"},
                            {"delete-entry", "B", "42", "--backup", ""},
                            {"delete-entry", "B", "42", "--emachine", "bir", "--yes"}}) {
        const Result r = run(bad);
        EXPECT_EQ(r.status, 1) << bad.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("delete-entry: '") && r.err.contains("bir tam sayı değil"))
            << r.err.toStdString();
    }
    EXPECT_TRUE(b.logLines().isEmpty()) << "refused and bad input never reach the terminal";
    EXPECT_EQ(EnrolHarness::entries(b).size(), 4);

    Result r = run({"delete-entry", "B", "42"}, "e\n");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith("delete-entry: DeleteEnrollData OK\n")) << r.out.toStdString();
    r = run({"delete-entry", "B", "42", "--backup", "11", "--yes"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QList<int> left;
    for (const TerminalEntry& e : EnrolHarness::entries(b))
        left << e.backup;
    // Deleting backup 0 and then backup 11 leaves backups 1 and 10 of the four user 42 had.
    EXPECT_EQ(left, (QList<int>{1, 10}));
    // The terminal is enabled again after each deletion.
    EXPECT_TRUE(b.state()["enabled"].toBool(false));
}

TEST_F(UserSheets, DeleteEntryFailuresNameTheResultCode) {
    // The first DeleteEnrollData call fails, reported as ERR_INVALID_PARAM.
    target("Bozuk", fourEntryUser(42, 2), EnrolHarness::failing("DeleteEnrollData", 4, 1));
    Result r = run({"delete-entry", "Bozuk", "42", "--yes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("delete-entry: DeleteEnrollData başarısız: ERR_INVALID_PARAM"))
        << r.err.toStdString();
    // A terminal that cannot be locked stops the delete at SetTerminalEnabled, as it does the user
    // commands.
    target("Kilitli", fourEntryUser(42, 2), QJsonObject{{"refuseDisable", true}});
    r = run({"delete-entry", "Kilitli", "42", "--yes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("terminal kilitlenemedi (SetTerminalEnabled): ERR_NON_CARRYOUT"))
        << r.err.toStdString();
}

TEST_F(EnrolCommands, MembersListsThePersonnelTablesMembersWithTheirDates) {
    MariaDbFixture db;
    SKIP_WITHOUT_MARIADB(db);
    db.createPersonel();
    const QString uye = QStringLiteral("uye");
    // Only rows of group "uye" count as members, so Ayla of group "personel" never appears.
    db.add("11", "Ayhan", "Demir", "pasif", uye, "2025-01-01", "2025-06-30");
    db.add("10", "Ayşe", "Kaya", "Aktif", uye, "2026-01-01", "2026-12-31");
    db.add("12", "Şükrü", "Çelik", "Aktif", uye, "", "");
    db.add("13", "Ayla", "Personel", "Aktif", QStringLiteral("personel"), "", "");
    writeSettings(db.settings());
    const QString header = QStringLiteral("KartNo\tİsim\tÜye.Baş.Tarihi\tÜye.Bit.tarihi\n");

    Result r = run({"members"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Rows come sorted by card number, 10, 11, 12, although 11 was added first. Dates turn from
    // 2026-01-01 into 01.01.2026, and missing dates leave empty columns.
    EXPECT_EQ(r.out, header + "10\tAyşe Kaya\t01.01.2026\t31.12.2026\n"
                              "11\tAyhan Demir\t01.01.2025\t30.06.2025\n"
                              "12\tŞükrü Çelik\t\t\n");
    // "aktif" finds "Aktif" and "Pasif" finds "pasif". The name search trims spaces, so " Ay "
    // finds Ayhan, while Ayşe is left out by her status.
    r = run({"members", "--status", "aktif"});
    EXPECT_EQ(r.out, header + "10\tAyşe Kaya\t01.01.2026\t31.12.2026\n12\tŞükrü Çelik\t\t\n");
    r = run({"members", "--status", "Pasif", "--name", " Ay "});
    EXPECT_EQ(r.out, header + "11\tAyhan Demir\t01.01.2025\t30.06.2025\n");
    r = run({"members", "--name", "şük"});
    EXPECT_EQ(r.out, header + "12\tŞükrü Çelik\t\t\n") << "the server's Turkish comparison";

    // An unknown status is refused before anything is printed to stdout.
    r = run({"members", "--status", "hepsi"});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.err.contains("--status")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());

    selvenor::MySqlSettings nowhere;
    nowhere.server = QStringLiteral("127.0.0.1");
    nowhere.port = QStringLiteral("1");
    writeSettings(nowhere);
    // Without a reachable database not even the header is printed.
    r = run({"members"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("Personel veritabanı okunamadı")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << "no header without a list";
}
