#include "AttendanceCli.h"

#include "terminal/TFP_CLOCK.h"

#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>

#include <algorithm>
#include <functional>

using selvenor::TFP_CLOCK;

// Several terminals downloaded side by side into one data folder (`download --jobs N`), and the
// downloads' status that every download records.
class SiteDownloads : public AttendanceCli {
protected:
    // Terminal k punches with enroll numbers k*1000 + 1 ...: every terminal's lines differ, also
    // between terminals that share a machine number.
    static QJsonArray punches(int k, int count) {
        QJsonArray logs;
        for (int i = 1; i <= count; ++i)
            logs.append(
                SimulatorFixture::record(k * 1000 + i, 1, 2012, 3, 1 + i % 28, i % 24, i % 60));
        return logs;
    }
    static QStringList expectedPunches(int k, int count, int machine) {
        QStringList out;
        for (int i = 1; i <= count; ++i)
            out << expectedLine(k * 1000 + i, 1 + i % 28, 3, 2012, i % 24, i % 60, machine, 1);
        return out;
    }
    static int terminalOf(const QString& line) {
        return line.left(line.indexOf(' ')).toInt() / 1000;
    }
    static QStringList ofTerminal(const QStringList& lines, int k) {
        QStringList out;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
                     [k](const QString& l) { return terminalOf(l) == k; });
        return out;
    }
    SimulatorFixture& site(int k, int count, int machine, const QJsonObject& faults = {}) {
        QJsonObject state =
            SimulatorFixture::state({{"logs", punches(k, count)}, {"machine", machine}});
        if (!faults.isEmpty())
            state["faults"] = faults;
        SimulatorFixture& sim = startSimulator(state);
        addTcpTerminal(QStringLiteral("T%1").arg(k), sim, machine);
        return sim;
    }
    // Every terminal's records once, in its own order, and nothing else.
    void expectEachOnce(const QStringList& lines, const QList<std::pair<int, int>>& terminals,
                        const QList<int>& machines) {
        qsizetype total = 0;
        for (int i = 0; i < terminals.size(); ++i) {
            const auto [k, count] = terminals[i];
            EXPECT_EQ(ofTerminal(lines, k), expectedPunches(k, count, machines[i])) << "T" << k;
            total += count;
        }
        EXPECT_EQ(lines.size(), total);
    }
    // The status as scripts read it (--tsv), one list of cells per line.
    QStringList statusLines(const QStringList& options = {}) {
        const Result r = run(QStringList{"status", "--tsv"} + options);
        QStringList l = r.out.split('\n', Qt::SkipEmptyParts);
        lastStatusExit = r.status;
        return l;
    }
    int lastStatusExit = -1;
    // A side-by-side run of every terminal, killed at `point`; it must not end well.
    void killedAt(const char* point) {
        environment.insert("SELVENOR_ATTENDANCE_BATCH", "100");
        environment.insert("SELVENOR_TEST_CRASH_AT", QString::fromLatin1(point));
        const Result killed = run({"download", "--all", "--jobs", "3"});
        environment.remove("SELVENOR_TEST_CRASH_AT");
        EXPECT_NE(killed.status, 0) << killed.out.toStdString();
    }
};

TEST_F(SiteDownloads, EachTerminalsBatchesStandWholeAndEveryRecordOnce) {
    environment.insert("SELVENOR_ATTENDANCE_BATCH", "7");
    const QList<std::pair<int, int>> terminals{{1, 60}, {2, 45}, {3, 80}, {4, 33}};
    const QList<int> machines{1, 1, 2, 1}; // three of them share machine number 1
    // Replies a little late, so the terminals' batches really arrive in turns.
    for (int i = 0; i < terminals.size(); ++i)
        site(terminals[i].first, terminals[i].second, machines[i], {{"delayMs", 5}});
    const Result r = run({"download", "--all", "--jobs", "4", "--second-file"});
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(r.out,
              "T1: 60 kayıt yazıldı\nT2: 45 kayıt yazıldı\nT3: 80 kayıt yazıldı\n"
              "T4: 33 kayıt yazıldı\n"
              "Özet: 4 terminal; 4 tamam, 0 başarısız, 0 pencerede açık; yazılan kayıt: 218\n");
    const QStringList veri = lines("veri.txt");
    expectEachOnce(veri, terminals, machines);
    EXPECT_EQ(lines("veri2.txt"), veri);
    EXPECT_EQ(lines(backupName()), veri);

    // A terminal's lines come in runs of whole batches of 7; only its last batch may be short.
    QMap<int, int> left;
    int runs = 0;
    for (const auto& [k, count] : terminals)
        left[k] = count;
    for (qsizetype at = 0; at < veri.size();) {
        const int k = terminalOf(veri[at]);
        qsizetype end = at;
        while (end < veri.size() && terminalOf(veri[end]) == k)
            ++end;
        const int run = int(end - at);
        left[k] -= run;
        EXPECT_TRUE(run % 7 == 0 || left[k] == 0) << "a batch of T" << k << " was split";
        at = end;
        ++runs;
    }
    EXPECT_GT(runs, 4) << "the terminals' batches came in turns";
    const Result again = run({"download", "--all"});
    EXPECT_EQ(again.out.count("0 kayıt yazıldı (yeni kayıt yok)"), 4) << again.out.toStdString();
    EXPECT_EQ(lines("veri.txt"), veri);
}

TEST_F(SiteDownloads, KilledSideBySideRunsWriteEveryRecordOncePerTerminal) {
    // A side-by-side run killed at each moment of a batch (inside a line of veri.txt, between
    // veri.txt and the backup, half way into the backup...), the attendance program importing
    // between runs; then a run to the end. Batches of 100, so each terminal needs several.
    const QList<std::pair<int, int>> terminals{{1, 450}, {2, 300}, {3, 520}};
    const QList<int> machines{1, 1, 3};
    for (const char* point :
         {"begun:2", "cut0:3", "done0:4", "file1:2", "cut1:5", "written:4", "acknowledged:3"}) {
        SCOPED_TRACE(point);
        freshDataFolder();
        QList<SimulatorFixture*> sims;
        for (int i = 0; i < terminals.size(); ++i)
            sims << &site(terminals[i].first, terminals[i].second, machines[i]);
        QStringList imported;
        killedAt(point);
        imported += importVeri();
        killedAt(point);
        const Result last = run({"download", "--all", "--jobs", "3"});
        EXPECT_EQ(last.status, 0) << last.out.toStdString() << last.err.toStdString();
        imported += lines("veri.txt");
        expectEachOnce(imported, terminals, machines);
        expectEachOnce(lines(backupName()), terminals, machines);
        for (int i = 0; i < terminals.size(); ++i)
            EXPECT_EQ(readFlags(*sims[i]), terminals[i].second);
    }
}

TEST_F(SiteDownloads, FailingAndSilentTerminalsDoNotStopTheOthers) {
    site(1, 40, 1, {{"fail", QJsonArray{QJsonObject{{"op", "ReadLogBuffer"}, {"code", 5}}}}});
    site(2, 25, 1);
    // A terminal that takes the connection and never answers, and one nobody listens for.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    ASSERT_EQ(run({"add-terminal", "T3", "--number", "1", "--tcp",
                   QStringLiteral("127.0.0.1:%1").arg(silent.serverPort())})
                  .status,
              0);
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    ASSERT_EQ(run({"add-terminal", "T4", "--number", "1", "--tcp",
                   QStringLiteral("127.0.0.1:%1").arg(closedPort)})
                  .status,
              0);
    site(5, 30, 2);

    const Result r = run({"download", "--all", "--jobs", "2"});
    EXPECT_EQ(r.status, 1);
    const QStringList out = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(out.size(), 6) << r.out.toStdString();
    EXPECT_EQ(out[0], "T1: HATA kayıtlar yüklenemedi (ReadLogBuffer: ERR_NON_CARRYOUT)");
    EXPECT_EQ(out[1], "T2: 25 kayıt yazıldı");
    // Each line names the address and, in words, why it failed.
    EXPECT_EQ(out[2], QStringLiteral("T3: HATA bağlanılamadı: 127.0.0.1:%1 adresinde terminal "
                                     "cevap vermiyor (ERR_READ_FAIL)")
                          .arg(silent.serverPort()));
    EXPECT_EQ(out[3], QStringLiteral("T4: HATA bağlanılamadı: 127.0.0.1:%1 adresi bağlantıyı "
                                     "reddetti: orada terminal dinlemiyor (port kapalı ya da "
                                     "yanlış) (ERR_COMPORT_ERROR)")
                          .arg(closedPort));
    EXPECT_EQ(out[4], "T5: 30 kayıt yazıldı");
    EXPECT_EQ(out[5],
              "Özet: 5 terminal; 2 tamam, 3 başarısız, 0 pencerede açık; yazılan kayıt: 55");
    expectEachOnce(lines("veri.txt"), {{2, 25}, {5, 30}}, {1, 2});
}

TEST_F(SiteDownloads, StatusTellsTheLastAttemptSuccessAndErrorOfEachTerminal) {
    const QStringList never = statusLines();
    EXPECT_EQ(never, QStringList{"Kayıtlı terminal yok"});

    SimulatorFixture& good = site(1, 12, 1);
    site(2, 5, 1, {{"fail", QJsonArray{QJsonObject{{"op", "ReadLogBuffer"}, {"code", 5}}}}});
    QStringList s = statusLines();
    EXPECT_EQ(lastStatusExit, 0) << "no download has failed yet";
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(s[0], "Terminal\tSon deneme\tDurum\tSon başarı\tKayıt\tAçıklama");
    EXPECT_EQ(s[1], "T1\t-\thiç denenmedi\t-\t-\t-");

    EXPECT_EQ(run({"download", "--all"}).status, 1);
    s = statusLines();
    EXPECT_EQ(lastStatusExit, 1);
    ASSERT_EQ(s.size(), 3);
    QStringList t1 = s[1].split('\t');
    QStringList t2 = s[2].split('\t');
    ASSERT_EQ(t1.size(), 6);
    ASSERT_EQ(t2.size(), 6);
    EXPECT_EQ(t1[1], t1[3]) << "T1 succeeded at its attempt";
    EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$")
                    .match(t1[1])
                    .hasMatch())
        << t1[1].toStdString();
    EXPECT_EQ(t1.mid(2), QStringList({"tamam", t1[1], "12", "-"}));
    EXPECT_EQ(t2.mid(2), QStringList({"başarısız", "-", "0",
                                      "HATA kayıtlar yüklenemedi (ReadLogBuffer: "
                                      "ERR_NON_CARRYOUT)"}))
        << "T2 never succeeded";

    // T2 repaired: its next download succeeds and the status says so.
    query("update Terminal set NetPort = " + QString::number(good.port()) +
          " where Terminal = 'T2'");
    EXPECT_EQ(run({"download", "T2"}).status, 0);
    s = statusLines();
    EXPECT_EQ(lastStatusExit, 0);
    t2 = s[2].split('\t');
    EXPECT_EQ(t2[1], t2[3]);
    EXPECT_EQ(t2.mid(4), QStringList({"0", "-"}));

    // The history keeps both of T2's downloads, the newest first.
    const QStringList h = statusLines({"--history", "5"});
    ASSERT_EQ(h.size(), 4) << h.join('\n').toStdString();
    EXPECT_EQ(h[0], "Terminal\tBaşladı\tBitti\tDurum\tKayıt\tAçıklama");
    EXPECT_TRUE(h[1].startsWith("T1\t")) << h[1].toStdString();
    EXPECT_EQ(h[2].split('\t').mid(3), QStringList({"tamam", "0", "-"}));
    EXPECT_EQ(h[3].split('\t').mid(3),
              QStringList({"başarısız", "0",
                           "HATA kayıtlar yüklenemedi (ReadLogBuffer: ERR_NON_CARRYOUT)"}));

    // --check: who answers now.
    good.stop();
    const QStringList c = statusLines({"--check"});
    EXPECT_EQ(lastStatusExit, 1);
    ASSERT_EQ(c.size(), 3);
    EXPECT_TRUE(c[0].endsWith("\tŞimdi"));
    EXPECT_TRUE(c[1].endsWith(QStringLiteral("\tcevap vermiyor: 127.0.0.1:%1 adresi bağlantıyı "
                                             "reddetti: orada terminal dinlemiyor (port kapalı ya "
                                             "da yanlış) (ERR_COMPORT_ERROR)")
                                  .arg(good.port())))
        << c[1].toStdString();
}

TEST_F(SiteDownloads, StatusLinesUpItsColumnsForAPerson) {
    site(1, 2, 1);
    ASSERT_EQ(run({"add-terminal", "Uzun adlı terminal", "--number", "1", "--usb"}).status, 0);
    run({"download", "T1"});
    const QStringList s = run({"status"}).out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(s.size(), 3);
    // Every column starts at the same place on every line.
    for (const char* title : {"Son deneme", "Durum", "Son başarı", "Kayıt", "Açıklama"}) {
        const qsizetype at = s[0].indexOf(QString::fromUtf8(title));
        ASSERT_GT(at, 0) << title;
        for (const QString& line : s.mid(1)) {
            ASSERT_GT(line.size(), at) << line.toStdString();
            EXPECT_NE(line[at], QChar(' ')) << title << ": " << line.toStdString();
            EXPECT_EQ(line[at - 1], QChar(' ')) << title << ": " << line.toStdString();
        }
    }
}

// A download that never recorded its end (killed outright, stopped by systemd, a power cut) is
// no success: the status says it was interrupted, shows nothing of an earlier run as its own,
// and fails.
TEST_F(SiteDownloads, ADownloadThatNeverEndedShowsAsInterrupted) {
    SimulatorFixture& sim = site(1, 12, 1);
    ASSERT_EQ(run({"download", "T1"}).status, 0);
    const QString success = statusLines()[1].split('\t')[1];
    sim.stop();
    SimulatorFixture& next = site(2, 300, 1);
    query(
        QStringLiteral("update Terminal set NetPort = %1 where Terminal = 'T1'").arg(next.port()));
    query("delete from Terminal where Terminal = 'T2'");

    const struct {
        const char* how;
        std::function<void()> stop;
    } cases[] = {
        {"SIGKILL in the middle of writing", [&] { killedAt("written:1"); }},
        {"SIGTERM while it waits for the terminal",
         [&] {
             // Another client holds the terminal: the download waits for it, and is stopped.
             TFP_CLOCK holder;
             QString host = next.host();
             holder.ConfigureNetwork(host, next.port(), 0);
             ASSERT_TRUE(holder.OpenConnection(1));
             QProcess waiting;
             start(waiting, {"download", "--all", "--wait", "120"});
             while (!statusLines().value(1).contains("sürüyor"))
                 QThread::msleep(50);
             EXPECT_EQ(lastStatusExit, 0) << "a download that runs is no failure";
             waiting.terminate();
             EXPECT_TRUE(waiting.waitForFinished(10000));
             holder.CloseConnection();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        c.stop();
        const QStringList t1 = statusLines()[1].split('\t');
        EXPECT_EQ(lastStatusExit, 1);
        ASSERT_EQ(t1.size(), 6);
        EXPECT_EQ(t1[2], "yarıda kaldı");
        EXPECT_EQ(t1[3], success) << "the last success stays";
        EXPECT_EQ(t1[4], "-") << "no count of another run";
        EXPECT_TRUE(t1[5].startsWith("bitişi hiç kaydedilmedi: işlem ")) << t1[5].toStdString();
    }
    ASSERT_EQ(run({"download", "T1"}).status, 0);
    EXPECT_EQ(statusLines()[1].split('\t')[2], "tamam");
    EXPECT_EQ(lastStatusExit, 0);
}

// A terminal busy with a download (or the window) is there: the check says busy and passes.
TEST_F(SiteDownloads, StatusCheckDuringARunCallsTheTerminalBusyNotSilent) {
    environment.insert("SELVENOR_ATTENDANCE_BATCH", "500");
    SimulatorFixture& sim = site(1, 6000, 1, {{"delayMs", 200}});
    QProcess download;
    start(download, {"download", "--all"});
    while (sim.logLines().filter("ReadLogBuffer").isEmpty() &&
           download.state() != QProcess::NotRunning)
        QThread::msleep(20);
    const QStringList c = statusLines({"--check"});
    const Result ended = finish(download);
    EXPECT_EQ(ended.status, 0) << ended.out.toStdString();
    EXPECT_EQ(lastStatusExit, 0) << c.join('\n').toStdString();
    ASSERT_EQ(c.size(), 2);
    const QStringList t1 = c[1].split('\t');
    EXPECT_EQ(t1[2], "sürüyor");
    EXPECT_EQ(t1[6], "meşgul: Terminal şu an başka bir istemciyle çalışıyor (örneğin zamanlanmış "
                     "aktarım); biraz sonra yeniden deneyin (ERR_MULTIUSER)");
}

TEST_F(SiteDownloads, StatusCheckAsksEveryTerminalSideBySide) {
    SimulatorFixture& a = site(1, 1, 1);
    site(2, 1, 4);
    const QStringList c = statusLines({"--check"});
    EXPECT_EQ(lastStatusExit, 0);
    ASSERT_EQ(c.size(), 3);
    EXPECT_TRUE(c[1].endsWith(
        QStringLiteral("\tcevap veriyor (seri no %1)").arg(a.state()["serial"].toString())))
        << c[1].toStdString();
    EXPECT_EQ(readFlags(a), 0) << "the check changes nothing";
}

// The waits themselves are ScheduledDownload's; here, that a refused run is recorded.
TEST_F(SiteDownloads, ARunRefusedByABusyDataFolderIsRecordedForEveryTerminal) {
    site(1, 10, 1);
    QLockFile held(temp.file("aktarim.lock"));
    ASSERT_TRUE(held.tryLock(0));
    const Result refused = run({"download", "--all", "--wait", "0"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.out.startsWith("T1: HATA Bu veri klasörüne başka bir aktarım yazıyor"))
        << refused.out.toStdString();
    EXPECT_TRUE(lines("veri.txt").isEmpty());
    EXPECT_TRUE(statusLines()[1].contains("başka bir aktarım yazıyor"));
}

TEST_F(SiteDownloads, BadJobsAndWaitValuesAreRefusedBeforeAnything) {
    site(1, 3, 1);
    for (const QStringList& args :
         {QStringList{"--jobs", "0"}, QStringList{"--jobs", "x"}, QStringList{"--wait", "-1"}}) {
        const Result r = run(QStringList{"download", "--all"} + args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(args[0])) << r.err.toStdString();
    }
    EXPECT_TRUE(lines("veri.txt").isEmpty());
    EXPECT_EQ(statusLines()[1], "T1\t-\thiç denenmedi\t-\t-\t-");
}

// An entry is itself by its key, whatever its name: two entries of one name (the window allows
// them) are both downloaded and both shown; the command line compares names trimmed.
TEST_F(SiteDownloads, TwoEntriesOfOneNameAreBothDownloadedAndShown) {
    site(1, 10, 1);
    SimulatorFixture& second =
        startSimulator(SimulatorFixture::state({{"logs", punches(2, 5)}, {"machine", 1}}));
    const Result trimmed = run({"add-terminal", "T1 ", "--number", "1", "--usb"});
    EXPECT_NE(trimmed.status, 0);
    EXPECT_TRUE(trimmed.err.contains("'T1' adlı terminal zaten kayıtlı"))
        << trimmed.err.toStdString();
    // As the window's editor stores a second entry of the same name.
    query(QStringLiteral("insert into Terminal (Terminal, TerminalNo, Tip, Ip, NetPort, Sifre) "
                         "values ('T1', 1, 'ethernet', '127.0.0.1', %1, 0)")
              .arg(second.port()));

    const Result r = run({"download", "--all"});
    EXPECT_EQ(r.status, 0) << r.out.toStdString();
    EXPECT_EQ(r.out,
              "T1 (id:1): 10 kayıt yazıldı\nT1 (id:2): 5 kayıt yazıldı\n"
              "Özet: 2 terminal; 2 tamam, 0 başarısız, 0 pencerede açık; yazılan kayıt: 15\n");
    expectEachOnce(lines("veri.txt"), {{1, 10}, {2, 5}}, {1, 1});
    const QStringList s = statusLines();
    EXPECT_EQ(lastStatusExit, 0);
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(s[1].split('\t').mid(0, 1) + s[1].split('\t').mid(2, 1) + s[1].split('\t').mid(4, 1),
              QStringList({"T1 (id:1)", "tamam", "10"}));
    EXPECT_EQ(s[2].split('\t').mid(0, 1) + s[2].split('\t').mid(2, 1) + s[2].split('\t').mid(4, 1),
              QStringList({"T1 (id:2)", "tamam", "5"}));

    // One entry is chosen by its key; the shared name alone is refused, naming both keys.
    const Result ambiguous = run({"download", "T1"});
    EXPECT_EQ(ambiguous.status, 2);
    EXPECT_TRUE(ambiguous.err.contains("'T1' adı 2 terminalde var: id:1, id:2"))
        << ambiguous.err.toStdString();
    EXPECT_EQ(run({"download", "id:2"}).out.split('\n').first(),
              "T1 (id:2): 0 kayıt yazıldı (yeni kayıt yok)");
}

// Names come from the store (the window takes any text) and from terminals: printed, their
// control characters are replaced, so a name can neither break a line nor forge one.
TEST_F(SiteDownloads, ANameCannotForgeALineOfOutput) {
    site(1, 3, 1);
    const QString forged = QStringLiteral("Kapı\nT9: 500 kayıt yazıldı\t\x1b[2J\r");
    query(QStringLiteral("update Terminal set Terminal = '%1'").arg(forged));
    const struct {
        QStringList command;
        int lines;
    } cases[] = {{{"terminals"}, 1},
                 {{"download", "--all"}, 2},
                 {{"status"}, 2},
                 {{"status", "--tsv"}, 2},
                 {{"status", "--history"}, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.join(' ').toStdString());
        const Result r = run(c.command);
        EXPECT_EQ(r.out.count('\n'), c.lines) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(QRegularExpression("[\\x00-\\x08\\x0b-\\x1f\\x7f]")))
            << r.out.toStdString();
        EXPECT_FALSE(r.out.contains("\nT9")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("Kapı?T9: 500 kayıt yazıldı??[2J?")) << r.out.toStdString();
    }
}
