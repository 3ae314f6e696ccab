/*
 * Drives selvenor-cli against simulated terminals and checks what each terminal command prints,
 * what it stores in the Terminal and ENROLLINFO tables, and what reaches the simulator. Each test
 * starts simulators from a JSON state, sometimes with injected faults, and registers them through
 * add-terminal or addTcpTerminal. Then it runs the CLI with arguments and optional standard input,
 * and compares exit status, stdout, stderr, database rows and the simulator's state or log.
 * Terminals must be registered before any command names them. The simulator's log being empty is
 * how several tests prove that a refusal never opened a connection.
 */
#include "CliRunner.h"

#include "support/SimulatorProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace {

using U = SimulatorFixture;

// Builds a simulator state from the given keys and attaches the fault description under "faults".
// Because insert replaces an existing key, a "faults" entry passed among the keys is overwritten.
QJsonObject withFaults(std::initializer_list<std::pair<QString, QJsonValue>> keys,
                       const QJsonObject& faults) {
    QJsonObject state = SimulatorFixture::state(keys);
    state.insert("faults", faults);
    return state;
}

} // namespace

// Adds nothing to CliRunner; the tests use its run, query, startSimulator, addTcpTerminal,
// environment and temp directly.
class TerminalCommands : public CliRunner {};

TEST_F(TerminalCommands, AddTerminalStoresEachLinkKindAndTerminalsListsThem) {
    // On a fresh data folder, listing must print this one line rather than nothing, so the empty
    // case is checked before any add.
    EXPECT_EQ(run({"terminals"}).out, QStringLiteral("Kayıtlı terminal yok\n"));
    // --password takes its value from standard input, here "1234\n", and the row below shows it
    // stored as 1234 in Sifre.
    EXPECT_EQ(
        run({"add-terminal", "Şube", "--number", "2", "--tcp", "192.0.2.7:5005", "--password"},
            "1234\n")
            .status,
        0);
    // A COM terminal may name its baud; the next one omits it and is stored with 9600.
    EXPECT_EQ(
        run({"add-terminal", "Atölye", "--number", "3", "--com", "4", "--baud", "19200"}).status,
        0);
    EXPECT_EQ(run({"add-terminal", "Kapı", "--number", "5", "--com", "1"}).status, 0);
    EXPECT_EQ(run({"add-terminal", "Depo", "--number", "6", "--usb"}).status, 0);
    // Rows are read in id order to show insertion order. The USB row stores Sifre 0, while the COM
    // rows leave it empty.
    EXPECT_EQ(query("select Terminal, TerminalNo, Tip, ComPort, ComBaud, Ip, NetPort, Sifre "
                    "from Terminal order by id"),
              QStringList({"Şube|2|ethernet|||192.0.2.7|5005|1234", "Atölye|3|com|4|19200|||",
                           "Kapı|5|com|1|9600|||", "Depo|6|usb|||||0"}));
    const Result list = run({"terminals"});
    EXPECT_EQ(list.status, 0);
    // The listing is ordered by name, not by id (Atölye id 2 comes first, Şube id 1 last), and
    // each line ends with the id.
    EXPECT_EQ(list.out, QStringLiteral("Atölye\t3\tcom\tport 4, 19200 baud\tid:2\n"
                                       "Depo\t6\tusb\t\tid:4\n"
                                       "Kapı\t5\tcom\tport 1, 9600 baud\tid:3\n"
                                       "Şube\t2\tethernet\t192.0.2.7:5005\tid:1\n"));
}

TEST_F(TerminalCommands, BadAddTerminalOptionsAddNothing) {
    // Each list breaks one parsing rule, named in its trailing comment; all of them must fail with
    // the usage line.
    const QList<QStringList> bad = {
        {"add-terminal", "A", "--tcp", "127.0.0.1:4370"},                   // no number
        {"add-terminal", "A", "--number", "1"},                             // no link
        {"add-terminal", "A", "--number", "1", "--usb", "--com", "1"},      // two links
        {"add-terminal", "A", "--number", "1", "--tcp", "127.0.0.1"},       // no port
        {"add-terminal", "A", "--number", "1", "--com", "1", "--password"}, // mixed
        {"add-terminal", "A", "--number", "1", "--usb", "--hizli"},         // unknown
        {"add-terminal", "--number", "1", "--usb"},                         // no name
        {"add-terminal", "A", "--number"},                                  // no value
    };
    for (const QStringList& arguments : bad) {
        const Result r = run(arguments);
        EXPECT_NE(r.status, 0) << arguments.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("Kullanım: selvenor-cli")) << r.err.toStdString();
    }
    // A non-integer number gets its own message quoting the value, rather than only the usage
    // line.
    const Result number = run({"add-terminal", "A", "--number", "bir", "--usb"});
    EXPECT_NE(number.status, 0);
    EXPECT_TRUE(number.err.contains("'bir' bir tam sayı değil")) << number.err.toStdString();
    // None of the refused commands may have left a row behind.
    EXPECT_TRUE(query("select * from Terminal").isEmpty());

    EXPECT_EQ(run({"add-terminal", "A", "--number", "1", "--usb"}).status, 0);
    // A second terminal with an existing name is refused even with a different number, and the
    // first row keeps number 1.
    const Result twice = run({"add-terminal", "A", "--number", "2", "--usb"});
    EXPECT_NE(twice.status, 0);
    EXPECT_TRUE(twice.err.contains("'A' adlı terminal zaten kayıtlı"));
    EXPECT_EQ(query("select TerminalNo from Terminal"), QStringList{"1"});
}

TEST_F(TerminalCommands, TimeGetPrintsTheClockOnTwoLines) {
    SimulatorFixture& sim = startSimulator(
        U::state({{"machine", 7}, {"password", 99}, {"clock", "2012-03-07T09:05:00"}}));
    addTcpTerminal("Demo", sim, 7, 99);
    const Result r = run({"time-get", "Demo"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // The clock 2012-03-07T09:05:00 prints as day/month/year and hours:minutes, without seconds.
    EXPECT_EQ(r.out, QStringLiteral("Tarih = 07/03/2012\nSaat = 09:05\n"));
}

TEST_F(TerminalCommands, TimeSetSetsTheTerminalsClock) {
    SimulatorFixture& sim = startSimulator(U::state({{"clock", "2001-01-01T00:00:00"}}));
    addTcpTerminal("Demo", sim);
    const Result r = run({"time-set", "Demo"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("cihaz tarih saati ayarlandı..\n"));
    // Only checks that the clock moved away from 2001, not which time it was set to.
    EXPECT_FALSE(sim.state()["clock"].toString().startsWith("2001"));
}

// Port p + 65536 must never reach the terminal listening on port p.
TEST_F(TerminalCommands, APortOutsideOneTo65535IsRefusedWhereTypedAndWhereStored) {
    SimulatorFixture& sim = startSimulator(U::state({}));
    // Adding 65536 gives a number whose low 16 bits equal the simulator's port; for example, 4370
    // becomes 69906, which wraps back to 4370.
    const QString wrapped = QString::number(sim.port() + 65536);
    // The wrapped value, zero and a negative number are each refused at add-terminal, and the
    // message quotes the port as typed.
    for (const QString& port : {wrapped, QStringLiteral("0"), QStringLiteral("-5")}) {
        const Result typed =
            run({"add-terminal", "Taşan", "--number", "1", "--tcp", "127.0.0.1:" + port});
        EXPECT_NE(typed.status, 0) << port.toStdString();
        EXPECT_TRUE(typed.err.contains("tcp port: " + port)) << typed.err.toStdString();
    }
    EXPECT_TRUE(query("select * from Terminal").isEmpty());

    addTcpTerminal("Taşan", sim);
    // Writing the wrapped port straight into the table bypasses add-terminal's check, so time-get
    // must check the stored value as well.
    query("update Terminal set NetPort = " + wrapped + " where Terminal = 'Taşan'");
    const Result stored = run({"time-get", "Taşan"});
    EXPECT_NE(stored.status, 0);
    EXPECT_TRUE(stored.err.contains("tcp port: " + wrapped)) << stored.err.toStdString();
    // An empty simulator log shows that the refused port never produced a connection.
    EXPECT_TRUE(sim.logLines().isEmpty()) << sim.logLines().join('\n').toStdString();
}

// The goodbye goes to the terminal of the session, so the terminal ends the session at once
// rather than refusing it and keeping the session until its idle time.
TEST_F(TerminalCommands, ASessionEndsWithAByeTheTerminalAccepts) {
    const QString statePath = temp.file(QStringLiteral("terminal7.json"));
    // This test uses a standalone SimulatorProcess rather than startSimulator, because it reads
    // the process's own output log afterwards.
    ASSERT_TRUE(SimulatorProcess::writeState(
        statePath, U::state({{"machine", 7}, {"clock", "2012-03-07T09:05:00"}})));
    SimulatorProcess sim;
    ASSERT_TRUE(sim.start(statePath)) << sim.output().toStdString();
    const QString address = QStringLiteral("127.0.0.1:%1").arg(sim.port());
    ASSERT_EQ(run({"add-terminal", "Yedi", "--number", "7", "--tcp", address}).status, 0);
    const Result r = run({"time-get", "Yedi"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();

    // The control does not wait for the reply to its goodbye: wait for the line in the log.
    const QDeadlineTimer patience(10000);
    // Spins without sleeping until the goodbye appears or ten seconds pass. On timeout it falls
    // through, and the expectations below report the whole log.
    while (!sim.settledOutput().contains("CloseConnection") && !patience.hasExpired()) {
    }
    const QString log = sim.output();
    EXPECT_TRUE(log.contains("CloseConnection machine=7 -> SUCCESS")) << log.toStdString();
    // ERR_WRONG_MACHINE in the log would mean the goodbye carried a machine number other than 7.
    EXPECT_FALSE(log.contains("ERR_WRONG_MACHINE")) << log.toStdString();
}

TEST_F(TerminalCommands, FailuresExitNonZeroWithTheResultCodeName) {
    // This simulator refuses to be disabled, so time-get fails at the locking step before reading
    // the clock and prints nothing to stdout.
    SimulatorFixture& locked =
        startSimulator(withFaults({{"clock", "2012-03-07T09:05:00"}}, {{"refuseDisable", true}}));
    // Every SyncTerminalTime call fails with code 4, which the expectation below reports under the
    // name ERR_INVALID_PARAM.
    SimulatorFixture& failing = startSimulator(withFaults(
        {}, {{"fail", QJsonArray{QJsonObject{
                          {"op", "SyncTerminalTime"}, {"code", 4}, {"when", "always"}}}}}));
    SimulatorFixture& secret = startSimulator(U::state({{"password", 1234}}));
    addTcpTerminal("Kilitli", locked);
    addTcpTerminal("Bozuk", failing);
    // Both entries point at the same simulator, whose password is 1234. Şifreli stores 4321 and
    // must fail authentication; Numara has the right password but number 2, and must fail with
    // ERR_WRONG_MACHINE.
    addTcpTerminal("Şifreli", secret, 1, 4321);
    addTcpTerminal("Numara", secret, 2, 1234);

    Result r = run({"time-get", "Kilitli"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("terminal kilitlenemedi (SetTerminalEnabled): ERR_NON_CARRYOUT"))
        << r.err.toStdString();

    r = run({"time-set", "Bozuk"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, QStringLiteral("HATA...tarih saat ayarlanamadı..\n"));
    EXPECT_TRUE(r.err.contains("SyncTerminalTime başarısız: ERR_INVALID_PARAM"));

    r = run({"time-get", "Şifreli"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, QStringLiteral("Hata..Bağlantı Kurulamadı....\n"));
    EXPECT_TRUE(r.err.contains("'Şifreli' terminaline bağlanılamadı: Şifre yanlış: terminal bu "
                               "kaydın şifresini kabul etmedi (ERR_AUTH_FAILED)"))
        << r.err.toStdString();

    r = run({"time-get", "Numara"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("ERR_WRONG_MACHINE"));
}

TEST_F(TerminalCommands, UnknownTerminalOrArgumentsGiveTheUsageLine) {
    // Each case is either an unknown terminal or a wrong argument shape, and the usage line must
    // name the command given in arguments[0].
    for (const QStringList& arguments : QList<QStringList>{{"time-get", "Yok"},
                                                           {"time-set"},
                                                           {"remove-admins", "A", "B"},
                                                           {"wipe-fingerprints", "Yok", "--yes"},
                                                           {"time-get", "A", "--yes"}}) {
        const Result r = run(arguments);
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(r.err.contains(QStringLiteral("Kullanım: selvenor-cli [--data-dir KLASÖR] ") +
                                   arguments[0]))
            << r.err.toStdString();
    }
    EXPECT_TRUE(run({"time-get", "Yok"}).err.contains("Bilinmeyen terminal: 'Yok'"));
}

TEST_F(TerminalCommands, ATipThatNamesNoLinkKindIsReported) {
    EXPECT_EQ(run({"add-terminal", "Eski", "--number", "1", "--com", "1"}).status, 0);
    // The stored Tip differs from the accepted 'com' only in case, and it is reported as an
    // unknown link kind rather than accepted.
    query("update Terminal set Tip = 'Com'");
    const Result r = run({"time-get", "Eski"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, QStringLiteral("Hata..Bağlantı Kurulamadı....\n"));
    EXPECT_TRUE(r.err.contains("Bağlantı türü 'Com' tanınmıyor")) << r.err.toStdString();
}

TEST_F(TerminalCommands, SerialTerminalThroughAPseudoTerminal) {
    SimulatorFixture& sim =
        startSimulator(U::state({{"clock", "2012-03-07T09:05:00"}}), {.serial = true});
    // SELVENOR_COM4 routes COM port 4 to the simulator's pseudo-terminal, so the serial path is
    // exercised without hardware.
    environment.insert("SELVENOR_COM4", sim.serialPath());
    EXPECT_EQ(run({"add-terminal", "Seri", "--number", "1", "--com", "4", "--baud", "9600"}).status,
              0);
    const Result r = run({"time-get", "Seri"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Tarih = 07/03/2012\nSaat = 09:05\n"));
}

TEST_F(TerminalCommands, RemoveAdminsReportsAFailedDeletion) {
    // Three of the four users have a non-zero privilege, and the fault makes the second
    // DeleteEnrollData call fail. That gives the counts 4 listed, 3 administrator records, 2
    // deleted and 1 failed checked below.
    SimulatorFixture& sim = startSimulator(
        withFaults({{"users", QJsonArray{U::user(5, 0, 2), U::user(5, 1, 2), U::user(6, 0, 0),
                                         U::user(7, 11, 1, 445566)}}},
                   {{"fail", QJsonArray{QJsonObject{{"op", "DeleteEnrollData"}, {"when", 2}}}}}));
    addTcpTerminal("Demo", sim);
    const Result r = run({"remove-admins", "Demo", "--yes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, QStringLiteral("Tüm Yöneticiler İptal Edildi....\n"
                                    "4 kayıt listelendi (ENROLLINFO), 3 yönetici kaydı, 2 "
                                    "silindi, 1 silinemedi\n"));
    EXPECT_TRUE(r.err.contains("Yönetici silme başarısız: ERR_NON_CARRYOUT"));
    // All four listed users are written to ENROLLINFO, whatever happened to their deletion.
    EXPECT_EQ(query("select No, EnNo, EMNo, Fp, Priv, Enable from ENROLLINFO order by No"),
              QStringList({"000|00005|001|00|2|1", "001|00005|001|01|2|1", "002|00006|001|00|0|1",
                           "003|00007|001|11|1|1"}));
    QStringList left;
    for (const QJsonValue& u : sim.state()["users"].toArray())
        left << QStringLiteral("%1/%2:%3")
                    .arg(u["enroll"].toInt())
                    .arg(u["backup"].toInt())
                    .arg(u["privilege"].toInt());
    EXPECT_EQ(left, QStringList({"5/1:0", "6/0:0"}));

    // A second run, confirmed by "e" on stdin, finds two entries and no administrators, so it
    // deletes nothing and exits 0.
    const Result again = run({"remove-admins", "Demo"}, "e\n");
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(again.out.endsWith("2 kayıt listelendi (ENROLLINFO), 0 yönetici kaydı, 0 "
                                   "silindi, 0 silinemedi\n"))
        << again.out.toStdString();
}

TEST_F(TerminalCommands, RemoveAdminsAsksFirstAndWithoutAYesTouchesNothing) {
    SimulatorFixture& sim =
        startSimulator(U::state({{"users", QJsonArray{U::user(5, 0, 2), U::user(6, 0, 0)}}}));
    addTcpTerminal("Demo", sim);
    // Empty input, "h" and any other answer all count as a refusal; only "e" or --yes goes ahead.
    for (const char* input : {"", "h\n", "x\n"}) {
        const Result no = run({"remove-admins", "Demo"}, QString::fromUtf8(input));
        EXPECT_EQ(no.status, 1) << input;
        EXPECT_TRUE(
            no.out.startsWith("UYARI: Seçili Terminaldeki Tüm Yöneticileri Silmek İstiyor musunuz"))
            << no.out.toStdString();
        EXPECT_TRUE(no.err.contains("Yönetici silme: vazgeçildi")) << no.err.toStdString();
    }
    EXPECT_TRUE(sim.logLines().isEmpty()) << "a refusal never connects";
    // A refused run also writes nothing to ENROLLINFO, because it never reads the user list.
    EXPECT_TRUE(query("select * from ENROLLINFO").isEmpty());

    const Result yes = run({"remove-admins", "Demo"}, "e\n");
    EXPECT_EQ(yes.status, 0) << yes.err.toStdString();
    EXPECT_TRUE(yes.out.contains("Tüm Yöneticiler İptal Edildi....")) << yes.out.toStdString();
    EXPECT_EQ(sim.state()["users"].toArray().size(), 1);
}

// 3,000 entries: the list comes in chunks of 1,024; administrators in the first and the third.
TEST_F(TerminalCommands, RemoveAdminsWhoseListBrokeOffRemovesNothing) {
    QJsonArray users;
    // Administrators sit at i = 5 and i = 2900, so the checks below read indexes 4 and 2899.
    for (int i = 1; i <= 3000; ++i)
        users.append(U::user(i, 11, i == 5 || i == 2900 ? 2 : 0, 100000 + i));
    // The first fault closes the link after four frames and is expected to be reported as
    // ERR_READ_FAIL. The second fails the first GetNextUserID call with code 5, which is reported
    // as ERR_NON_CARRYOUT.
    const QList<QJsonObject> faults = {
        {{"dropAfterFrames", 4}}, // Hello, disable, ReadAllUserID, first chunk
        {{"fail", QJsonArray{QJsonObject{{"op", "GetNextUserID"}, {"code", 5}, {"when", 1}}}}}};
    const QStringList codes = {"ERR_READ_FAIL", "ERR_NON_CARRYOUT"};
    for (int i = 0; i < faults.size(); ++i) {
        SimulatorFixture& sim = startSimulator(withFaults({{"users", users}}, faults[i]));
        const QString name = QStringLiteral("Kesik%1").arg(i);
        addTcpTerminal(name, sim);
        const Result r = run({"remove-admins", name, "--yes"});
        EXPECT_EQ(r.status, 1) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("Kullanıcı listesi yarıda kesildi "
                                                  "(GetNextUserID: %1); hiçbir yönetici "
                                                  "silinmedi....")
                                       .arg(codes[i])))
            << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("GetNextUserID) başarısız: %1").arg(codes[i])))
            << r.err.toStdString();
        // With a broken list no summary line is printed, so no partial count can be read as a
        // result.
        EXPECT_FALSE(r.out.contains("yönetici kaydı")) << r.out.toStdString();
        sim.stop();
        const QJsonArray after = sim.state()["users"].toArray();
        ASSERT_EQ(after.size(), 3000);
        // Both administrators keep privilege 2, and the terminal is enabled again, after the
        // interrupted listing.
        EXPECT_EQ(after[4]["privilege"].toInt(), 2);
        EXPECT_EQ(after[2899]["privilege"].toInt(), 2);
        EXPECT_TRUE(sim.state()["enabled"].toBool(false));
        EXPECT_TRUE(query("select * from ENROLLINFO").isEmpty());
    }
}

TEST_F(TerminalCommands, WipeAsksFirstAndANoNeverReachesTheTerminal) {
    SimulatorFixture& sim =
        startSimulator(U::state({{"users", QJsonArray{U::user(42, 0), U::user(42, 11, 0, 9)}}}));
    addTcpTerminal("Demo", sim);
    // A refused wipe must leave the simulator's log empty, so no frame was sent at all.
    const Result no = run({"wipe-fingerprints", "Demo"}, "h\n");
    EXPECT_EQ(no.status, 1);
    EXPECT_TRUE(no.out.startsWith(
        "UYARI: Seçili Terminaldeki Tüm Parmakizlerini Silmek İstiyor musunuz...?"));
    EXPECT_TRUE(no.err.contains("vazgeçildi"));
    EXPECT_TRUE(sim.logLines().isEmpty()) << sim.logLines().join('\n').toStdString();

    const Result yes = run({"wipe-fingerprints", "Demo", "--yes"});
    EXPECT_EQ(yes.status, 0) << yes.err.toStdString();
    EXPECT_EQ(yes.out, QStringLiteral("tamamlandı\n"));
    // Both entries under enroll number 42 are gone after the confirmed wipe.
    EXPECT_TRUE(sim.state()["users"].toArray().isEmpty());
}

// The state that scripts/run.sh gives the terminal "Demo".
TEST_F(TerminalCommands, BundledDemoStateServesTheCommands) {
    QFile file(QStringLiteral(SELVENOR_DEMO_STATE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject demo = QJsonDocument::fromJson(file.readAll()).object();
    ASSERT_FALSE(demo.isEmpty());
    QSet<int> backups;
    for (const QJsonValue& u : demo["users"].toArray())
        backups.insert(u["backup"].toInt());
    // The demo state must contain users with backup values 0, 10 and 11, a name with Turkish
    // letters, and at least 200 logs, so that the commands run against it have data of each kind.
    EXPECT_TRUE(backups.contains(0) && backups.contains(10) && backups.contains(11));
    EXPECT_EQ(demo["names"].toObject()["1003"].toString(), QStringLiteral("Şükrü Çelik"));
    EXPECT_GE(demo["logs"].toArray().size(), 200);

    SimulatorFixture& sim = startSimulator(demo);
    addTcpTerminal("Demo", sim);
    const Result r = run({"remove-admins", "Demo", "--yes"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Against the demo state, remove-admins must list eight entries and delete both administrator
    // records.
    EXPECT_TRUE(r.out.contains("8 kayıt listelendi (ENROLLINFO), 2 yönetici kaydı, 2 silindi"))
        << r.out.toStdString();
}
