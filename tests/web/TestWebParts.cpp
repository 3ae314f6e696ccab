/*
 * Unit tests of the web interface's parts on their own: the metrics text, the login throttle, the
 * sessions, the tail of veri.txt, the [Web] settings and the users file. Time is given to the
 * throttle and the sessions as a lambda over a local counter, so lockouts and session ages move by
 * adding milliseconds instead of waiting. Files are written into a TempFolder before the part
 * under test reads them.
 */
#include "web/LoginThrottle.h"
#include "web/MetricsWriter.h"
#include "web/PunchTail.h"
#include "web/WebSessions.h"
#include "web/WebSettings.h"
#include "web/WebUsers.h"

#include "support/TempFolder.h"

#include "common/Errors.h"
#include "data/DataFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace selvenor;
using namespace selvenor::web;

TEST(WebParts, MetricsTextEscapesLabelsAndWritesEachFamilyOnce) {
    MetricsWriter w;
    w.counter("a_total", "A", 3, {{"t", "Kapı \"1\"\\\n"}});
    w.counter("a_total", "A", 4, {{"t", "b"}});
    // The last argument, 3, becomes both the +Inf bucket and _count; the 0.1 bound is printed with
    // 17 significant digits, as 0.10000000000000001.
    w.histogram("d_seconds", "D", {0.01, 0.1}, {1, 2}, 0.25, 3);
    // Both a_total samples share one HELP and TYPE pair; in the label value the quote, the
    // backslash and the newline are each escaped with a backslash, the newline as \n.
    EXPECT_EQ(w.text(), QByteArray("# HELP a_total A\n# TYPE a_total counter\n"
                                   "a_total{t=\"Kapı \\\"1\\\"\\\\\\n\"} 3\n"
                                   "a_total{t=\"b\"} 4\n"
                                   "# HELP d_seconds D\n# TYPE d_seconds histogram\n"
                                   "d_seconds_bucket{le=\"0.01\"} 1\n"
                                   "d_seconds_bucket{le=\"0.10000000000000001\"} 2\n"
                                   "d_seconds_bucket{le=\"+Inf\"} 3\n"
                                   "d_seconds_sum 0.25\nd_seconds_count 3\n"));
}

TEST(WebParts, LoginThrottleLocksAfterFiveFailuresUntilTheTimeRunsOut) {
    qint64 now = 1'000'000;
    // Five failures lock an address for 60 seconds; now counts milliseconds.
    LoginThrottle throttle({5, 60, 2}, [&] { return now; });
    const QHostAddress a("10.0.0.1"), mapped("::ffff:10.0.0.1"), b("10.0.0.2");
    // Four failures leave the address unlocked; the fifth below locks it, whichever form is asked
    // about.
    for (int i = 0; i < 4; ++i)
        throttle.failed(i % 2 ? a : mapped); // one address however it comes
    EXPECT_EQ(throttle.lockedFor(a), 0);
    throttle.failed(a);
    EXPECT_EQ(throttle.lockedFor(mapped), 60);
    EXPECT_EQ(throttle.lockedFor(b), 0);
    now += 59'500;
    // 59.5 s into the 60 s lock, the remaining half second is rounded up to 1.
    EXPECT_EQ(throttle.lockedFor(a), 1);
    now += 600;
    EXPECT_EQ(throttle.lockedFor(a), 0);
    throttle.failed(a); // a new count
    EXPECT_EQ(throttle.lockedFor(a), 0);
}

TEST(WebParts, SessionsEndWhenIdleOrOldAndTokensCompareWhole) {
    qint64 now = 0;
    // Sessions end after 30 idle minutes or 12 hours in all, and at most 2 are held.
    WebSessions sessions({30, 12, 2}, [&] { return now; });
    const WebSessions::Session s = sessions.open("a");
    EXPECT_NE(s.id, s.token);
    EXPECT_TRUE(WebSessions::tokenMatches(s, s.token));
    // Only the whole token matches; its first 10 characters do not.
    EXPECT_FALSE(WebSessions::tokenMatches(s, s.token.left(10)));
    now += 29 * 60'000;
    EXPECT_TRUE(sessions.use(s.id));
    now += 31 * 60'000;
    EXPECT_FALSE(sessions.use(s.id)) << "idle too long";
    const WebSessions::Session old = sessions.open("b");
    // 25 uses 29 minutes apart keep the session from idling out but bring its age to 725 minutes,
    // past the 720 of 12 hours.
    for (int i = 0; i < 25; ++i) {
        now += 29 * 60'000;
        sessions.use(old.id);
    }
    EXPECT_FALSE(sessions.use(old.id)) << "older than 12 hours";
    const WebSessions::Session c = sessions.open("c");
    now += 1000;
    const WebSessions::Session d = sessions.open("d");
    now += 1000;
    sessions.open("e"); // beyond the capacity of 2: the one used longest ago goes
    EXPECT_FALSE(sessions.use(c.id));
    EXPECT_TRUE(sessions.use(d.id));
}

TEST(WebParts, PunchTailReadsOnlyWholeLinesFromTheEndOfVeriTxt) {
    TempFolder temp;
    QFile veri(temp.file("veri.txt"));
    ASSERT_TRUE(veri.open(QIODevice::WriteOnly));
    QByteArray bytes;
    // Each line is 32 bytes; 12000 of them, enroll numbers 10000 to 21999, make 384000 bytes.
    for (int i = 0; i < 12000; ++i) // more than the window
        bytes +=
            QByteArray::number(10000 + i).rightJustified(5, '0') + " 05/03/2024 08:01:00 07 1\r\n";
    veri.write(bytes + "99999 05/03/2024 08:"); // a line being written
    veri.close();
    const PunchTail tail{DataFolder(temp.path() + "/")};
    // An empty cursor starts at the end: the 3 newest whole lines, the last being 21999, with
    // machine 7 named through the map.
    const PunchPage page = tail.since(QString(), 3, {{7, "Kapı"}});
    ASSERT_EQ(page.punches.size(), 3);
    EXPECT_EQ(page.punches.last().enrollNumber, 21999);
    EXPECT_EQ(page.punches.last().terminal, QStringLiteral("Kapı"));
    EXPECT_EQ(page.punches.last().time, QDateTime(QDate(2024, 3, 5), QTime(8, 1)));
    const auto today = tail.perMachine(QDate(2024, 3, 5));
    EXPECT_GT(today.value(7).count, 1000);
    // perMachine counts only the lines inside the read window, so fewer than the 12000 written.
    EXPECT_LT(today.value(7).count, 12000) << "only the window is read";
    ASSERT_TRUE(veri.open(QIODevice::Append));
    veri.write("30 05/03/2024 08:02:00 07 1\r\n");
    veri.close();
    const PunchPage next = tail.since(page.next, 10, {});
    ASSERT_EQ(next.punches.size(), 1);
    // The appended text completes the unfinished line, which now comes back as one line without
    // its CRLF.
    EXPECT_EQ(next.punches[0].line, "99999 05/03/2024 08:30 05/03/2024 08:02:00 07 1");
    EXPECT_FALSE(next.restarted);
    // The cursor "0:0" is answered with restarted set, unlike page.next above.
    EXPECT_TRUE(tail.since("0:0", 10, {}).restarted);
}

TEST(WebParts, WebSettingsNameTheKeyOfAWrongValue) {
    TempFolder temp;
    const DataFolder folder(temp.path() + "/");
    const auto settingsWith = [&](const QByteArray& lines) {
        QFile ini(temp.file("Settings.ini"));
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Web]\r\n" + lines);
    };
    // The lambda's QFile closes when it returns, so the settings are on disk before webSettingsOf
    // reads them.
    settingsWith("");
    const WebSettings defaults = webSettingsOf(folder);
    EXPECT_EQ(defaults.address, QHostAddress::LocalHost);
    EXPECT_EQ(defaults.port, 8480);
    EXPECT_FALSE(defaults.loginEverywhere);
    for (const char* bad : {"Port=abc\r\n", "Address=bir.yer\r\n", "LoginEverywhere=evet\r\n",
                            "Hosts=a b\r\n", "Certificate=c.pem\r\n"}) {
        settingsWith(bad);
        // The key is the text before '=', for example Port from "Port=abc"; the thrown Error's
        // text must name it.
        const QString key = QString::fromLatin1(bad).section(u'=', 0, 0);
        try {
            webSettingsOf(folder);
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            EXPECT_TRUE(e.text().contains(key)) << e.text().toStdString();
        }
    }
}

TEST(WebParts, WebUsersKeepOnlyASlowHashInAFileOnlyItsOwnerReads) {
    TempFolder temp;
    const DataFolder folder(temp.path() + "/");
    // With umask 0 the 0600 checked below comes from WebUsers itself, not from the process mask;
    // the mask is restored right after the writes, before any ASSERT can return early.
    const mode_t old = ::umask(0);
    WebUsers users(folder);
    users.setPassword("ayse", "birinci-parola");
    users.setPassword("mehmet", "ikinci-parola");
    users.setPassword("ayse", "yeni-parola-1");
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(temp.file(WebUsers::fileName())).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    QFile file(temp.file(WebUsers::fileName()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Every password used holds "parola", so its absence shows that none is stored as plain text.
    EXPECT_FALSE(text.contains("parola"));
    EXPECT_TRUE(text.contains("$argon2id$"));
    EXPECT_TRUE(users.verify("ayse", "yeni-parola-1"));
    EXPECT_FALSE(users.verify("ayse", "birinci-parola"));
    EXPECT_TRUE(users.verify("mehmet", "ikinci-parola"));
    EXPECT_FALSE(users.verify("kimse", "ikinci-parola"));
    // A password as short as "kisa" and a name holding ':' are refused.
    EXPECT_THROW(users.setPassword("ayse", "kisa"), Error);
    EXPECT_THROW(users.setPassword("a:b", "uzun-parola-1"), Error);
    // A link planted under the file's name is refused, and nothing is written through it.
    ASSERT_TRUE(QFile::remove(temp.file(WebUsers::fileName())));
    // The link's target, hedef, does not exist, so the check below can see whether the refused
    // write created it.
    ASSERT_TRUE(QFile::link(temp.file("hedef"), temp.file(WebUsers::fileName())));
    EXPECT_THROW(users.setPassword("ayse", "yeni-parola-2"), FileError);
    EXPECT_FALSE(QFile::exists(temp.file("hedef")));
}
