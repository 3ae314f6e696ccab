/*
 * Drives the web interface end to end over HTTP. Each test sets up terminals, web users and server
 * options, then starts the server and checks the replies it gets from get, post and login. The
 * tests cover security headers and host checks, the terminal and punch listings with their paging
 * point, the metrics text, what an action's request must carry, the login lockout, a setting that
 * puts viewing behind a login, and serving over HTTPS. Punches reach the service from the
 * simulators through the data file in the temporary folder, so some checks look at or remove that
 * file directly.
 */
#include "WebFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

namespace {

// Parses a body as a JSON object. A body that is not a JSON object yields an empty object, so a
// missing field reads as undefined and its toBool or toString give false or empty instead of
// failing.
QJsonObject jsonOf(const QByteArray& body) {
    return QJsonDocument::fromJson(body).object();
}

} // namespace

// The web interface against the real program, a real data folder and real simulators.
class WebService : public WebFixture {
protected:
    // Starts a simulator holding `records` punches with enroll numbers 101, 102, and so on, and
    // registers it as a TCP terminal under `name`; every test calls it before startServer. For
    // records = 3 the log holds enroll numbers 101 to 103 with last arguments 1 to 3, and the
    // first is read back below as 2024-03-05T08:01:00.
    SimulatorFixture& terminal(const QString& name, int records) {
        QJsonArray logs;
        for (int i = 1; i <= records; ++i)
            logs.append(SimulatorFixture::record(100 + i, 1, 2024, 3, 5, 8, i));
        SimulatorFixture& sim = startSimulator(SimulatorFixture::state({{"logs", logs}}));
        addTcpTerminal(name, sim);
        return sim;
    }
};

TEST_F(WebService, EveryAnswerCarriesTheSecurityHeadersAndOnlyItsOwnHostIsServed) {
    startServer();
    // Each path is paired with the status and content-type prefix it must answer with. The unknown
    // path checks that a 404 carries the same security headers as a page does.
    struct Case {
        const char* path;
        int status;
        const char* type;
    };
    for (const Case& c :
         {Case{"/", 200, "text/html"}, Case{"/site.js", 200, "text/javascript"},
          Case{"/site.css", 200, "text/css"}, Case{"/api/terminals", 200, "application/json"},
          Case{"/metrics", 200, "text/plain; version=0.0.4"},
          Case{"/yok", 404, "application/json"}}) {
        const Reply r = get(c.path);
        SCOPED_TRACE(c.path);
        EXPECT_EQ(r.status, c.status);
        // startsWith lets a parameter such as a charset follow the type and still pass.
        EXPECT_TRUE(r.header("content-type").startsWith(c.type)) << r.header("content-type").data();
        const QByteArray csp = r.header("content-security-policy");
        EXPECT_TRUE(csp.contains("frame-ancestors 'none'")) << csp.data();
        EXPECT_TRUE(csp.contains("script-src 'self'"));
        EXPECT_FALSE(csp.contains("unsafe-inline"));
        EXPECT_EQ(r.header("x-frame-options"), "DENY");
        EXPECT_EQ(r.header("x-content-type-options"), "nosniff");
        EXPECT_EQ(r.header("referrer-policy"), "same-origin");
    }
    // The page names nothing outside this machine.
    const QByteArray page = get("/").body + get("/site.js").body + get("/site.css").body;
    EXPECT_FALSE(page.contains("http://")) << "an address outside the service";
    EXPECT_FALSE(page.contains("https://"));
    EXPECT_FALSE(page.contains("innerHTML"));
    // A name the page is not reached by (a rebinding attack's) is refused, whatever the path.
    for (const char* host : {"evil.example", "evil.example:80", "127.0.0.1.evil.example"}) {
        const Reply r = get("/api/terminals", {{"Host", host}});
        EXPECT_EQ(r.status, 421) << host;
        // The 421 refusal itself still carries the frame header.
        EXPECT_EQ(r.header("x-frame-options"), "DENY");
    }
    EXPECT_EQ(get("/api/state", {{"Host", "localhost:" + QByteArray::number(port)}}).status, 200);
}

TEST_F(WebService, TheInterfaceShowsTheTerminalsAndThePunchesAsVeriTxtHoldsThem) {
    terminal(QStringLiteral("Kapı"), 3);
    startServer();
    QJsonArray terminals = jsonOf(get("/api/terminals").body)["terminals"].toArray();
    ASSERT_EQ(terminals.size(), 1);
    EXPECT_EQ(terminals[0].toObject()["name"].toString(), QStringLiteral("Kapı"));
    EXPECT_EQ(terminals[0].toObject()["machine"].toInt(), 1);
    EXPECT_EQ(terminals[0].toObject()["mode"].toString(), "poll");
    EXPECT_TRUE(terminals[0].toObject()["online"].isNull()); // never tried yet
    QJsonObject page = jsonOf(get("/api/punches").body);
    EXPECT_TRUE(page["punches"].toArray().isEmpty());
    // The `next` point of the empty listing marks where later punches begin; asking since it
    // returns only what was written afterwards.
    const QString point = page["next"].toString();

    // Runs the program's download command for the terminal, which should write its three records;
    // exit status 0 is required before reading them.
    ASSERT_EQ(run({"download", QStringLiteral("Kapı")}).status, 0);
    page = jsonOf(get("/api/punches?since=" + point).body);
    const QJsonArray punches = page["punches"].toArray();
    ASSERT_EQ(punches.size(), 3);
    EXPECT_EQ(punches[0].toObject()["enrollNumber"].toInt(), 101);
    EXPECT_EQ(punches[0].toObject()["terminal"].toString(), QStringLiteral("Kapı"));
    EXPECT_EQ(punches[0].toObject()["time"].toString(), "2024-03-05T08:01:00");
    // The `line` field is the record's text as written, with the enroll number padded to five
    // digits and the date day first.
    EXPECT_EQ(punches[0].toObject()["line"].toString(), "00101 05/03/2024 08:01:00 01 01");
    // From the point it gave, nothing new; veri.txt taken away by the attendance program: the
    // next page starts again.
    EXPECT_TRUE(jsonOf(get("/api/punches?since=" + page["next"].toString()).body)["punches"]
                    .toArray()
                    .isEmpty());
    // Removing the data file behind the paging point makes the next page report restarted instead
    // of silently returning nothing.
    ASSERT_TRUE(QFile::remove(temp.file("veri.txt")));
    const QJsonObject after = jsonOf(get("/api/punches?since=" + page["next"].toString()).body);
    EXPECT_TRUE(after["restarted"].toBool());

    // The download reached the terminal once, so it now reads online and has a lastSuccess time
    // instead of null.
    terminals = jsonOf(get("/api/terminals").body)["terminals"].toArray();
    EXPECT_TRUE(terminals[0].toObject()["online"].toBool());
    EXPECT_FALSE(terminals[0].toObject()["lastSuccess"].isNull());
    const QJsonObject state = jsonOf(get("/api/state").body);
    EXPECT_EQ(state["terminals"].toInt(), 1);
    EXPECT_TRUE(state["folder"].toObject()["journalSound"].toBool());
    EXPECT_GT(state["folder"].toObject()["freeBytes"].toDouble(), 0);
    EXPECT_TRUE(jsonOf(get("/api/waiting").body)["waiting"].toArray().isEmpty());
}

TEST_F(WebService, TheMetricsScrapeInThePrometheusTextFormat) {
    // The quotes in the name test label escaping; the expected sample below carries each quote as
    // backslash-quote.
    terminal(QStringLiteral("Kapı \"A\""), 2);
    addWebUser("yonetici", "gizli-parola-1");
    startServer();
    const Login l = login("yonetici", "gizli-parola-1");
    // A collect through the web writes the two records, so the total and per-terminal punch
    // counters read 2.
    const Reply collected = post("/api/terminals/1/collect", "{}", actionHeaders(l));
    ASSERT_EQ(collected.status, 200) << collected.body.data();
    const QByteArray text = get("/metrics").body;
    QStringList families;
    // Each non-empty line is a TYPE line, a HELP line or a sample. A TYPE line's third word is the
    // family name, and a sample's last word is checked as its value, with +Inf allowed for the top
    // histogram bucket.
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        if (line.startsWith("# TYPE "))
            families << QString::fromLatin1(line.split(' ').value(2));
        else if (!line.startsWith("# HELP ")) {
            // name{labels} value: the value is the last word and a number
            EXPECT_TRUE(line.mid(line.lastIndexOf(' ') + 1) == "+Inf" ||
                        !std::isnan(line.mid(line.lastIndexOf(' ') + 1).toDouble()))
                << line.data();
        }
    }
    // Comparing the list's size with the size of its set catches a family declared twice.
    EXPECT_EQ(families.size(), QSet<QString>(families.begin(), families.end()).size())
        << "a family's TYPE twice";
    // Entries ending in a newline must match the value exactly; those ending in a space only
    // require the sample to be present and leave its value open.
    for (const char* expected :
         {"selvenor_punches_written_total 2\n", "selvenor_terminals_online 1\n",
          "selvenor_terminals_offline 0\n", "selvenor_collections_failed_total 0\n",
          "selvenor_terminal_punches_written_total{terminal=\"Kapı \\\"A\\\"\",machine=\"1\"} 2\n",
          "# TYPE selvenor_sync_duration_seconds histogram\n",
          "selvenor_sync_duration_seconds_bucket{le=\"+Inf\"} ", "selvenor_batches_total ",
          "selvenor_syncs_total ", "selvenor_journal_sound 1\n", "selvenor_web_requests_total "})
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.data();
}

TEST_F(WebService, AnActionNeedsALoginTheSessionsTokenAndThePagesOwnOrigin) {
    SimulatorFixture& sim = terminal(QStringLiteral("Kapı"), 2);
    Q_UNUSED(sim);
    addWebUser("yonetici", "gizli-parola-1");
    startServer();
    Reply loginReply;
    const Login l = login("yonetici", "gizli-parola-1", &loginReply);
    ASSERT_EQ(loginReply.status, 200) << loginReply.body.data();
    // The raw Set-Cookie header is checked for its flags; l.cookie holds only the name=value part.
    const QByteArray cookie = loginReply.header("set-cookie");
    EXPECT_TRUE(cookie.contains("HttpOnly")) << cookie.data();
    EXPECT_TRUE(cookie.contains("SameSite=Strict"));
    EXPECT_GE(l.cookie.size(), 40);
    EXPECT_GE(l.token.size(), 40);

    const QByteArray json = "application/json";
    struct Case {
        const char* what;
        Headers headers;
        int status;
    };
    // Without a valid session the answer is 401. With a session but a missing or wrong token, an
    // Origin or Referer of another site, neither of them, or Sec-Fetch-Site cross-site, it is 403.
    // The wrong token changes only its first character, to x or y, so it differs from the real one
    // by a single byte.
    const Case refused[] = {
        {"no login", {{"Origin", origin()}, {"Content-Type", json}}, 401},
        {"another session's cookie",
         {{"Cookie", "selvenor_oturum=uydurma"},
          {"X-Selvenor-Token", l.token},
          {"Origin", origin()}},
         401},
        {"no token", {{"Cookie", l.cookie}, {"Origin", origin()}}, 403},
        {"a wrong token",
         {{"Cookie", l.cookie},
          {"X-Selvenor-Token", (l.token.startsWith('x') ? "y" : "x") + l.token.mid(1)},
          {"Origin", origin()}},
         403},
        {"a page of another site",
         {{"Cookie", l.cookie}, {"X-Selvenor-Token", l.token}, {"Origin", "http://evil.example"}},
         403},
        {"another site's referer",
         {{"Cookie", l.cookie}, {"X-Selvenor-Token", l.token}, {"Referer", "http://evil.example/"}},
         403},
        {"no origin nor referer", {{"Cookie", l.cookie}, {"X-Selvenor-Token", l.token}}, 403},
        {"a cross-site fetch",
         {{"Cookie", l.cookie},
          {"X-Selvenor-Token", l.token},
          {"Origin", origin()},
          {"Sec-Fetch-Site", "cross-site"}},
         403},
    };
    for (const Case& c : refused) {
        const Reply r = post("/api/terminals/1/collect", "{}", c.headers);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.data();
        // Every refusal also carries a non-empty error text in its JSON body.
        EXPECT_FALSE(jsonOf(r.body)["error"].toString().isEmpty()) << c.what;
    }
    // The data file still being absent shows that no refused post reached the terminal.
    EXPECT_FALSE(QFile::exists(temp.file("veri.txt"))) << "a refused action collected";

    const Reply collected = post("/api/terminals/1/collect", "{}", actionHeaders(l));
    EXPECT_EQ(collected.status, 200);
    EXPECT_TRUE(jsonOf(collected.body)["ok"].toBool()) << collected.body.data();
    EXPECT_EQ(jsonOf(collected.body)["text"].toString(), QStringLiteral("Kapı: 2 kayıt yazıldı"));
    const Reply clock = post("/api/terminals/1/clock", "{}", actionHeaders(l));
    EXPECT_TRUE(jsonOf(clock.body)["text"].toString().startsWith("Tarih = ")) << clock.body.data();
    // Accepting an unknown waiting entry is checked only through the ok field of its answer, not
    // its HTTP status.
    const Reply unknown =
        post("/api/waiting/ABC123/accept", R"({"name":"Yeni"})", actionHeaders(l));
    EXPECT_FALSE(jsonOf(unknown.body)["ok"].toBool());

    // After logging out the cookie opens nothing.
    EXPECT_EQ(post("/api/logout", "{}", actionHeaders(l)).status, 200);
    // The same cookie and token now get 401, the same as having no login at all.
    EXPECT_EQ(post("/api/terminals/1/collect", "{}", actionHeaders(l)).status, 401);
}

TEST_F(WebService, FiveFailedLoginsLockTheAddressOutEvenForTheRightPassword) {
    addWebUser("yonetici", "gizli-parola-1");
    // The lock is shortened to 3 seconds so the test can wait it out.
    startServer({}, {"--lock-seconds", "3"});
    Reply r;
    for (int i = 0; i < 5; ++i) {
        login("yonetici", "yanlis-parola", &r);
        EXPECT_EQ(r.status, 401) << i;
    }
    // The sixth try is refused with 429 even under another user name, so the count is kept per
    // address rather than per user.
    login("baskasi", "gizli-parola-1", &r);
    EXPECT_EQ(r.status, 429) << r.body.data();
    const Login locked = login("yonetici", "gizli-parola-1", &r);
    EXPECT_EQ(r.status, 429);
    EXPECT_TRUE(locked.cookie.isEmpty());
    EXPECT_TRUE(jsonOf(r.body)["error"].toString().contains(QStringLiteral("çok fazla hatalı")));
    EXPECT_FALSE(r.header("retry-after").isEmpty());
    // 3.2 seconds is just past the 3-second lock.
    QThread::msleep(3200);
    const Login open = login("yonetici", "gizli-parola-1", &r);
    EXPECT_EQ(r.status, 200) << r.body.data();
    EXPECT_FALSE(open.cookie.isEmpty());
}

TEST_F(WebService, ASettingMakesViewingNeedALoginHereToo) {
    addWebUser("izleyici", "gizli-parola-2");
    // LoginEverywhere=1 is the setting that moves the read-only paths behind a login.
    startServer({"LoginEverywhere=1"});
    for (const char* path : {"/api/terminals", "/api/punches", "/api/state", "/metrics"}) {
        const Reply r = get(path);
        EXPECT_EQ(r.status, 401) << path;
        EXPECT_TRUE(jsonOf(r.body)["loginRequired"].toBool()) << path;
    }
    EXPECT_EQ(get("/").status, 200) << "the page itself holds no data and shows the login";
    const Login l = login("izleyici", "gizli-parola-2");
    // Viewing needs only the cookie; unlike an action, no token or Origin is sent.
    EXPECT_EQ(get("/api/terminals", {{"Cookie", l.cookie}}).status, 200);
}

TEST_F(WebService, WithACertificateOnlyHttpsIsServedAndTheCookieIsSecure) {
    QProcess openssl;
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                   "/CN=127.0.0.1", "-keyout", temp.file("web.key"), "-out", temp.file("web.crt")});
    ASSERT_TRUE(openssl.waitForFinished(60000) && openssl.exitCode() == 0)
        << "openssl (scripts/deps.sh installs it): " << openssl.readAllStandardError().data();
    addWebUser("yonetici", "gizli-parola-1");
    startServer({"Certificate=web.crt", "Key=web.key"});
    https = true;
    const Reply state = get("/api/state");
    EXPECT_EQ(state.status, 200);
    EXPECT_TRUE(state.header("strict-transport-security").startsWith("max-age="));
    Reply r;
    login("yonetici", "gizli-parola-1", &r);
    EXPECT_EQ(r.status, 200) << r.body.data();
    EXPECT_TRUE(r.header("set-cookie").contains("; Secure")) << r.header("set-cookie").data();
    // Plain HTTP on the same port gets no page.
    const QByteArray plain = raw("GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 2000);
    EXPECT_FALSE(plain.startsWith("HTTP/1.1 200")) << plain.left(200).data();
}
