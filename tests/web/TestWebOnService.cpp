#include "ServiceWeb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

namespace {

QJsonObject jsonOf(const QByteArray& body) {
    return QJsonDocument::fromJson(body).object();
}

// The value of the sample that starts with `series` ("selvenor_syncs_total",
// "selvenor_terminal_online{terminal=\"Kapi1\""); -1 when there is none.
double sample(const QByteArray& metrics, const QByteArray& series) {
    for (const QByteArray& line : metrics.split('\n'))
        if (line.startsWith(series) && (line[series.size()] == ' ' || series.endsWith('"')))
            return line.mid(line.lastIndexOf(' ') + 1).toDouble();
    return -1;
}

QJsonObject terminalNamed(const QByteArray& body, const QString& name) {
    for (const QJsonValue& t : jsonOf(body)["terminals"].toArray())
        if (t.toObject()["name"].toString() == name)
            return t.toObject();
    return {};
}

} // namespace

// The web interface of the running site service: what it shows and counts of the pushes, the
// polls and the units waiting, and what hostile clients cost it while terminals push.
class WebOnService : public ServiceWeb {};

TEST_F(WebOnService, TheInterfaceAndTheMetricsShowWhatTheServiceWrote) {
    addPushers(2, 25);
    addPolled(QStringLiteral("Yemekhane"), 3, 4);
    addSilent(QStringLiteral("Depo"), 4);
    startService();
    ASSERT_TRUE(SiteRig::waitFor([&] { return rig->lines("veri.txt").size() >= 100; }, 30000));

    // Each terminal as the service keeps it once the first poll ended: how it is collected,
    // online or not, the silent one's error with its code's name.
    QByteArray terminals;
    ASSERT_TRUE(SiteRig::waitFor(
        [&] {
            terminals = get("/api/terminals").body;
            return !terminalNamed(terminals, "Yemekhane")["online"].isNull() &&
                   !terminalNamed(terminals, "Depo")["online"].isNull();
        },
        30000));
    EXPECT_EQ(terminalNamed(terminals, "Kapi1")["mode"].toString(), "push");
    EXPECT_TRUE(terminalNamed(terminals, "Kapi1")["online"].toBool());
    EXPECT_EQ(terminalNamed(terminals, "Yemekhane")["mode"].toString(), "poll");
    EXPECT_TRUE(terminalNamed(terminals, "Yemekhane")["online"].toBool());
    EXPECT_EQ(terminalNamed(terminals, "Yemekhane")["punchesToday"].toInt(), 4);
    const QJsonObject silent = terminalNamed(terminals, "Depo");
    EXPECT_FALSE(silent["online"].toBool());
    EXPECT_TRUE(silent["lastErrorCode"].toString().startsWith("ERR_")) << terminals.data();
    EXPECT_FALSE(silent["lastError"].toString().isEmpty());

    // The counters against the files, once the units have nothing left to send.
    ASSERT_EQ(rig->drain(2, kPassword, 0), QString());
    QByteArray metrics;
    const auto settled = [&] {
        metrics = get("/metrics").body;
        return sample(metrics, "selvenor_punches_written_total") == rig->lines("veri.txt").size();
    };
    ASSERT_TRUE(SiteRig::waitFor(settled, 10000)) << metrics.data();
    const QStringList veri = rig->lines("veri.txt");
    for (int machine = 1; machine <= 3; ++machine) {
        const QString name =
            machine == 3 ? QStringLiteral("Yemekhane") : QStringLiteral("Kapi%1").arg(machine);
        const qsizetype lines = std::count_if(veri.begin(), veri.end(), [&](const QString& l) {
            return l.mid(25, 4) == QStringLiteral(" %1 ").arg(machine, 2, 10, QLatin1Char('0'));
        });
        EXPECT_EQ(sample(metrics, "selvenor_terminal_punches_written_total{terminal=\"" +
                                      name.toUtf8() + "\""),
                  double(lines))
            << name.toStdString();
    }
    // Every pushed punch once (the polled terminal's 4 lines besides them).
    EXPECT_EQ(rig->exactlyOnce(2),
              QStringLiteral("%1 lines for %2 records").arg(veri.size()).arg(veri.size() - 4));
    const double batches = sample(metrics, "selvenor_batches_total");
    EXPECT_GE(batches, 1);
    EXPECT_LE(batches, veri.size() - 4) << "a group without a line counted";
    const double syncs = sample(metrics, "selvenor_syncs_total");
    EXPECT_GE(syncs, batches * 2) << "a journal entry and a file synced per batch at least";
    EXPECT_EQ(sample(metrics, "selvenor_sync_duration_seconds_count"), syncs);
    EXPECT_EQ(sample(metrics, "selvenor_sync_duration_seconds_bucket{le=\"+Inf\""), syncs);
    EXPECT_GE(sample(metrics, "selvenor_collections_failed_total"), 1);
    EXPECT_GE(sample(metrics, "selvenor_terminal_collections_failed_total{terminal=\"Depo\""), 1);
    EXPECT_EQ(sample(metrics, "selvenor_terminal_collections_failed_total{terminal=\"Yemekhane\""),
              0);
    EXPECT_EQ(sample(metrics, "selvenor_terminals_online"), 1) << metrics.data();
    EXPECT_EQ(sample(metrics, "selvenor_terminals_offline"), 3);
    EXPECT_EQ(sample(metrics, "selvenor_terminal_online{terminal=\"Yemekhane\""), 1);

    // A unit the list does not know waits; accepted with the command line meanwhile, it leaves
    // the list once it gets in.
    const QString stranger = startStranger(9, 5678);
    ASSERT_TRUE(SiteRig::waitFor(
        [&] { return !jsonOf(get("/api/waiting").body)["waiting"].toArray().isEmpty(); }, 10000));
    const QJsonObject waiting = jsonOf(get("/api/waiting").body)["waiting"].toArray()[0].toObject();
    EXPECT_EQ(waiting["serial"].toString(), stranger);
    EXPECT_EQ(waiting["machine"].toInt(), 9);
    EXPECT_EQ(sample(get("/metrics").body, "selvenor_waiting_units"), 1);
    ASSERT_TRUE(SiteRig::waitFor(
        [&] { return !rig->query("SELECT Serial FROM PushRefusal").isEmpty(); }, 10000));
    // Accepted with a password that is not the unit's: it is refused, and its entry says why.
    QString out;
    ASSERT_EQ(rig->cli({"accept", stranger, "--name", "Arka", "--password"}, "5679\n", &out), 0)
        << out.toStdString();
    EXPECT_TRUE(SiteRig::waitFor(
        [&] {
            return terminalNamed(get("/api/terminals").body, "Arka")["lastErrorCode"] ==
                   "ERR_AUTH_FAILED";
        },
        40000))
        << get("/api/terminals").body.data();
    ASSERT_EQ(rig->cli({"change-terminal", "Arka", "--password"}, "5678\n", &out), 0)
        << out.toStdString();
    EXPECT_TRUE(SiteRig::waitFor(
        [&] { return terminalNamed(get("/api/terminals").body, "Arka")["online"].toBool(); },
        40000));
    EXPECT_TRUE(jsonOf(get("/api/waiting").body)["waiting"].toArray().isEmpty());
    EXPECT_TRUE(terminalNamed(get("/api/terminals").body, "Arka")["lastError"].isNull());
}

// "Şimdi topla" on the page: the terminal's state and counts as after a poll, at once; a unit
// that pushes is not collected.
TEST_F(WebOnService, ACollectionAskedForOnThePageCountsAsAPoll) {
    rig = std::make_unique<SiteRig>(3600);
    addPushers(1, 0);
    addSilent(QStringLiteral("Yemekhane"), 3); // entry 2
    addWebUser("yonetici", "gizli-parola-1");
    startService();
    ASSERT_TRUE(SiteRig::waitFor(
        [&] { return terminalNamed(get("/api/terminals").body, "Yemekhane")["online"] == false; },
        10000));
    // The terminal comes back at another address; the next poll would be in an hour.
    QJsonArray logs;
    for (int i = 1; i <= 2; ++i)
        logs.append(SimulatorFixture::record(300 + i, 1, 2024, 3, 5, 8, i));
    SimulatorFixture canteen(SimulatorFixture::state({{"logs", logs}, {"machine", 3}}));
    QString out;
    ASSERT_EQ(rig->cli({"change-terminal", "Yemekhane", "--tcp",
                        QStringLiteral("127.0.0.1:%1").arg(canteen.port())},
                       {}, &out),
              0)
        << out.toStdString();
    const Login l = login("yonetici", "gizli-parola-1");
    const QJsonObject collected =
        jsonOf(post("/api/terminals/2/collect", "{}", actionHeaders(l)).body);
    EXPECT_EQ(collected["text"].toString(), QStringLiteral("Yemekhane: 2 kayıt yazıldı"));
    const QJsonObject canteenRow = terminalNamed(get("/api/terminals").body, "Yemekhane");
    EXPECT_TRUE(canteenRow["online"].toBool());
    EXPECT_EQ(canteenRow["punchesToday"].toInt(), 2);
    EXPECT_TRUE(canteenRow["lastError"].isNull());
    const QByteArray metrics = get("/metrics").body;
    EXPECT_EQ(sample(metrics, "selvenor_terminal_punches_written_total{terminal=\"Yemekhane\""), 2);
    EXPECT_EQ(sample(metrics, "selvenor_punches_written_total"), 2);
    EXPECT_EQ(sample(metrics, "selvenor_terminal_collections_failed_total{terminal=\"Yemekhane\""),
              1)
        << "the first poll's failure";

    const QJsonObject pushing =
        jsonOf(post("/api/terminals/1/collect", "{}", actionHeaders(l)).body);
    EXPECT_FALSE(pushing["ok"].toBool());
    EXPECT_TRUE(pushing["text"].toString().contains("kendisi gönderiyor"))
        << pushing["text"].toString().toStdString();
}

TEST_F(WebOnService, HostileClientsLeaveTheTerminalsAndThePageServedAndTheMemoryFlat) {
    addPushers(5, 20);
    startService();
    ASSERT_TRUE(SiteRig::waitFor([&] { return rig->lines("veri.txt").size() >= 50; }, 30000));
    const auto written = [&] { return rig->lines("veri.txt").size(); };

    // A client sending its header a byte at a time is cut off before it is whole, while the
    // page answers and the punches go on being written.
    const qsizetype beforeSlow = written();
    int pageAnswers = 0;
    bool sentWhole = true;
    const QByteArray slow =
        slowClient([&] { pageAnswers += get("/api/state").status == 200; }, &sentWhole);
    EXPECT_TRUE(slow.startsWith("HTTP/1.1 408")) << slow.data();
    EXPECT_FALSE(sentWhole) << "the slow client was not cut off";
    EXPECT_GT(pageAnswers, 2);
    EXPECT_GT(written(), beforeSlow) << "no punch written while the slow client hung on";

    struct Case {
        const char* what;
        QByteArray request;
        const char* status;
    };
    const Case cases[] = {
        {"oversized header",
         "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + QByteArray(40000, 'a') + "\r\n\r\n",
         "HTTP/1.1 431"},
        {"oversized body",
         "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "Content-Length: 200000\r\n\r\n" +
             QByteArray(100000, '{'),
         "HTTP/1.1 413"},
        // Qt HttpServer closes a connection whose request it cannot parse, without an answer.
        {"malformed request line", "BOZUK\x01\x02 istek\r\n\r\n", ""},
        {"a header without its colon", "GET / HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n", "HTTP/1.1 421"},
    };
    for (const Case& c : cases) {
        const QByteArray answer = raw(c.request, 4000);
        EXPECT_TRUE(answer.startsWith(c.status)) << c.what << ": " << answer.left(200).data();
        EXPECT_EQ(get("/api/state").status, 200) << "after " << c.what;
    }

    // Connections held open from one address: beyond its share they are refused, and the page
    // still answers others.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 40; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->bind(QHostAddress("127.0.0.2"));
        held.back()->connectToHost(QHostAddress::LocalHost, port);
        held.back()->waitForConnected(2000);
    }
    int refused = 0;
    for (auto& s : held) {
        s->waitForReadyRead(300);
        refused += s->readAll().startsWith("HTTP/1.1 503");
    }
    EXPECT_EQ(refused, 8) << "32 connections an address";
    EXPECT_EQ(get("/api/state").status, 200);
    held.clear();

    // 10,000 requests in a row and 200 malformed ones: the memory stays where 1,000 left it.
    ASSERT_EQ(requestsInARow("/api/terminals", 1000), 1000);
    malformedRequests(25);
    const qint64 before = serverRssKb();
    const qsizetype beforeBurst = written();
    ASSERT_EQ(requestsInARow("/api/terminals", 10000), 10000);
    for (int i = 0; i < 8; ++i)
        malformedRequests(25);
    const qint64 after = serverRssKb();
    std::printf("service RSS with 5 units pushing: %lld KiB after 1,000 requests, %lld KiB after "
                "10,000 more and 200 malformed\n",
                before, after);
    EXPECT_LT(after - before, 4096) << "memory grew with the requests";
    EXPECT_GT(written(), beforeBurst) << "no punch written during the requests";

    // Every punch once, in order, in veri.txt and the backup.
    ASSERT_EQ(rig->drain(5, kPassword, 0), QString());
    EXPECT_EQ(rig->exactlyOnce(5), QString());
}
