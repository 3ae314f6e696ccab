#include "ServiceWeb.h"
#include "WebDriver.h"

#include <QFile>
#include <QJsonArray>
#include <QProcessEnvironment>
#include <QRegularExpression>

// The page in Debian's headless Chromium, against the real site service, real pushing and
// polled simulators and a real data folder.
class WebBrowser : public ServiceWeb {
protected:
    void SetUp() override {
        QString why;
        if (!WebDriver::available(&why))
            GTEST_SKIP() << why.toStdString();
    }

    // A row's text of the terminal table, by the terminal's name.
    QString rowText(const QString& name) {
        return browser
            .run("for (const r of document.querySelectorAll('#terminals tbody tr'))"
                 "  if (r.querySelector('.name').textContent === arguments[0])"
                 "    return r.textContent;"
                 "return '';",
                 {name})
            .toString();
    }
    // Waits until the terminal's row holds `text`.
    bool rowShows(const QString& name, const QString& text, int timeoutMs) {
        return browser.waitFor(
                   QStringLiteral("[...document.querySelectorAll('#terminals tbody tr')].some(r =>"
                                  " r.querySelector('.name').textContent === '%1' &&"
                                  " r.textContent.includes('%2'))")
                       .arg(name, text),
                   timeoutMs) >= 0;
    }
    void clickInRow(const QString& name, const QString& button) {
        browser.run("for (const r of document.querySelectorAll('#terminals tbody tr'))"
                    "  if (r.querySelector('.name').textContent === arguments[0])"
                    "    for (const b of r.querySelectorAll('button'))"
                    "      if (b.textContent === arguments[1]) b.click();",
                    {name, button});
    }
    void loginThroughThePage(const QString& user, const QString& password) {
        browser.run("document.getElementById('login-open').click();"
                    "document.getElementById('login-user').value = arguments[0];"
                    "document.getElementById('login-password').value = arguments[1];"
                    "document.getElementById('login-submit').click();",
                    {user, password});
    }
    // Types into the waiting unit's form and presses "Kabul et".
    void acceptThroughThePage(const QString& name, const QString& password) {
        browser.run("const r = document.querySelector('#waiting tbody tr');"
                    "r.querySelector('input.name').value = arguments[0];"
                    "r.querySelector('input.password').value = arguments[1];"
                    "for (const b of r.querySelectorAll('button'))"
                    "  if (b.textContent === 'Kabul et') b.click();",
                    {name, password});
    }
    // The status of a POST made by the page's own script (same origin, the session's cookie).
    int postFromThePage(const QString& path) {
        return browser
            .run("const x = new XMLHttpRequest(); x.open('POST', arguments[0], false);"
                 "x.setRequestHeader('Content-Type', 'application/json');"
                 "x.send('{\"name\":\"Sahte\",\"password\":\"1\"}'); return x.status;",
                 {path})
            .toInt();
    }
    QString notice() {
        return browser.run("return document.getElementById('notice').textContent").toString();
    }
    void keepScreenshot(const char* name) {
        const QString folder =
            QProcessEnvironment::systemEnvironment().value("SELVENOR_WEB_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(browser.screenshot());
    }

    WebDriver browser;
};

TEST_F(WebBrowser, ThePageFollowsTheServiceAndActsOnlyAfterALogin) {
    addPushers(2, 0);
    addPolled(QStringLiteral("Yemekhane"), 3, 3);
    addSilent(QStringLiteral("Depo"), 4);
    addWebUser("yonetici", "gizli-parola-1");
    startService();
    // A serial may hold a slash: the page's address for it is still one unit's.
    const QString stranger = startStranger(9, 5678, QStringLiteral("SUBE/7-ARKA"));
    ASSERT_TRUE(browser.start(1280, 1000)) << browser.error().toStdString();
    browser.open(url().toString());

    // Every terminal: the pushing units online, the polled one collected, the silent one
    // offline with the error and its code's name; the stranger waits; nothing to act on yet.
    ASSERT_GE(
        browser.waitFor("document.querySelectorAll('#terminals tbody tr').length === 4", 5000), 0);
    for (const char* name : {"Kapi1", "Kapi2"})
        EXPECT_TRUE(rowShows(name, QStringLiteral("Kendisi gönderirÇevrimiçi"), 10000))
            << rowText(name).toStdString();
    EXPECT_TRUE(
        rowShows(QStringLiteral("Yemekhane"), QStringLiteral("Servis sorgularÇevrimiçi"), 10000));
    EXPECT_EQ(browser
                  .run("return document.querySelector('#terminals tr[data-entry=\"3\"] .today')"
                       ".textContent")
                  .toString(),
              "3");
    EXPECT_TRUE(rowShows(QStringLiteral("Depo"), QStringLiteral("Çevrimdışı"), 10000));
    EXPECT_TRUE(rowShows(QStringLiteral("Depo"), QStringLiteral("(ERR_"), 3000))
        << rowText(QStringLiteral("Depo")).toStdString();
    ASSERT_GE(browser.waitFor("document.querySelectorAll('#waiting tbody tr').length === 1", 10000),
              0);
    EXPECT_EQ(
        browser.run("return document.querySelectorAll('#terminals button, #waiting button').length")
            .toInt(),
        0);

    // A punch on the pushing units stands on the open page within 2 s, with its terminal.
    rig->pusher(0).write("4242\n");
    const qint64 shown =
        browser.waitFor("[...document.querySelectorAll('#punches li')].filter(p => "
                        "p.textContent.includes('Sicil 4242')).length === 2",
                        2000);
    EXPECT_GE(shown, 0) << "the punch did not appear within 2 s";
    std::printf("a pushed punch stood on the page %lld ms after the unit was told to punch\n",
                shown);
    EXPECT_TRUE(browser.run("return document.querySelector('#punches li').textContent")
                    .toString()
                    .contains(QRegularExpression("^Kapi[12]Sicil 4242")));

    // Refused without a login, from a page of another origin, and from the page itself.
    const QString accept = QStringLiteral("/api/waiting/%1/accept")
                               .arg(QString::fromLatin1(QUrl::toPercentEncoding(stranger)));
    EXPECT_EQ(postFromThePage(accept), 401);
    browser.open(QStringLiteral("data:text/html,<form id=f method=POST action='%1' "
                                "enctype=text/plain><input name=a value=b></form>")
                     // the page is itself an address: its own escapes are undone once
                     .arg(url(accept).toString(QUrl::FullyEncoded).replace("%", "%25")));
    browser.run("document.getElementById('f').submit()");
    EXPECT_GE(browser.waitFor("document.body.textContent.includes('giriş yapın')", 5000), 0)
        << browser.run("return document.body.textContent").toString().toStdString();
    browser.open(url().toString());
    ASSERT_GE(browser.waitFor("document.querySelectorAll('#waiting tbody tr').length === 1", 5000),
              0);

    // After a login: the actions, and the pictures of the page with every kind of row.
    loginThroughThePage("yonetici", "gizli-parola-1");
    ASSERT_GE(browser.waitFor("!document.getElementById('logout').hidden", 10000), 0);
    ASSERT_GE(browser.waitFor("document.querySelectorAll('#terminals button').length === 6 && "
                              "document.querySelectorAll('#waiting input').length === 2",
                              3000),
              0);
    browser.resize(1280, 1500); // the whole page in the picture
    keepScreenshot("web-desktop.png");
    browser.resize(390, 844);
    EXPECT_GE(browser.waitFor("document.documentElement.scrollWidth <= window.innerWidth", 3000),
              0);
    keepScreenshot("web-phone.png");
    browser.resize(1280, 1000);

    // The waiting unit accepted through the page: a password that is no terminal's is refused
    // in words; with its own the entry is added and the unit gets in at its next attempt.
    acceptThroughThePage(QStringLiteral("Arka Kapı"), QStringLiteral("12ab"));
    EXPECT_GE(browser.waitFor("document.getElementById('notice').className === 'failed' && "
                              "document.getElementById('notice').textContent.includes("
                              "'0 ile 999999 arasında bir sayı')",
                              5000),
              0)
        << notice().toStdString();
    acceptThroughThePage(QStringLiteral("Arka Kapı"), QStringLiteral("5678"));
    EXPECT_GE(browser.waitFor("document.getElementById('notice').textContent.startsWith("
                              "'Terminal eklendi: Arka Kapı')",
                              5000),
              0)
        << notice().toStdString();
    EXPECT_GE(browser.waitFor("document.querySelectorAll('#waiting tbody tr').length === 0", 3000),
              0);
    EXPECT_TRUE(
        rowShows(QStringLiteral("Arka Kapı"), QStringLiteral("Kendisi gönderirÇevrimiçi"), 40000))
        << rowText(QStringLiteral("Arka Kapı")).toStdString();

    // The polled terminal collected and its clock read on request.
    clickInRow(QStringLiteral("Yemekhane"), QStringLiteral("Şimdi topla"));
    EXPECT_GE(browser.waitFor("document.getElementById('notice').textContent.startsWith("
                              "'Yemekhane: 0 kayıt yazıldı')",
                              15000),
              0)
        << notice().toStdString();
    clickInRow(QStringLiteral("Yemekhane"), QStringLiteral("Saati oku"));
    EXPECT_GE(browser.waitFor(
                  "document.getElementById('notice').textContent.startsWith('Tarih = ')", 15000),
              0)
        << notice().toStdString();

    // The pushing units' simulator killed: both offline within the heartbeat's 30 s.
    rig->pusher(0).kill();
    const qint64 offline = browser.waitFor(
        "['Kapi1', 'Kapi2'].every(n => [...document.querySelectorAll('#terminals tbody tr')]"
        ".some(r => r.querySelector('.name').textContent === n && r.querySelector('.offline')))",
        30000);
    EXPECT_GE(offline, 0) << rowText(QStringLiteral("Kapi1")).toStdString();
    std::printf("the killed units stood offline on the page after %lld ms\n", offline);

    // Five wrong passwords lock the address out, also for the right one; no action gets in.
    browser.run("document.getElementById('logout').click()");
    ASSERT_GE(browser.waitFor("document.getElementById('logout').hidden", 5000), 0);
    for (int i = 0; i < 5; ++i) {
        browser.run("document.getElementById('login-error').textContent = ''");
        loginThroughThePage("yonetici", "yanlis-parola");
        ASSERT_GE(
            browser.waitFor("document.getElementById('login-error').textContent !== ''", 10000), 0);
    }
    browser.run("document.getElementById('login-error').textContent = ''");
    loginThroughThePage("yonetici", "gizli-parola-1");
    EXPECT_GE(browser.waitFor("document.getElementById('login-error').textContent.includes("
                              "'çok fazla hatalı')",
                              10000),
              0);
    EXPECT_TRUE(browser.run("return document.getElementById('logout').hidden").toBool());
    EXPECT_EQ(postFromThePage(QStringLiteral("/api/terminals/3/collect")), 401);

    // The service gone: the page says so plainly.
    rig->stopService();
    EXPECT_GE(browser.waitFor("!document.getElementById('lost').hidden && document.getElementById("
                              "'lost').textContent.includes('Servisle bağlantı kesildi')",
                              5000),
              0);
    keepScreenshot("web-lost.png");
}
