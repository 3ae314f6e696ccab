#include "WebDriver.h"
#include "WebFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QProcessEnvironment>

// The page in Debian's headless Chromium, against the real web interface, a real data folder
// and real simulators.
class WebBrowser : public WebFixture {
protected:
    void SetUp() override {
        QString why;
        if (!WebDriver::available(&why))
            GTEST_SKIP() << why.toStdString();
        WebFixture::SetUp();
    }

    // Every row's text of the terminal table, by the terminal's name.
    QString rowText(const QString& name) {
        return browser
            .run("for (const r of document.querySelectorAll('#terminals tbody tr'))"
                 "  if (r.querySelector('.name').textContent === arguments[0])"
                 "    return r.textContent;"
                 "return '';",
                 {name})
            .toString();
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

TEST_F(WebBrowser, ThePageShowsTheSiteFollowsItAndActsOnlyAfterALogin) {
    QJsonArray logs;
    for (int i = 1; i <= 3; ++i)
        logs.append(SimulatorFixture::record(2000 + i, 1, 2024, 3, 5, 8, i));
    SimulatorFixture& gate = startSimulator(SimulatorFixture::state({{"logs", logs}}));
    addTcpTerminal(QStringLiteral("Giriş Kapısı"), gate, 1);
    SimulatorFixture& canteen =
        startSimulator(SimulatorFixture::state({{"logs", logs}, {"machine", 2}}));
    addTcpTerminal(QStringLiteral("Yemekhane"), canteen, 2);
    addWebUser("yonetici", "gizli-parola-1");
    startServer({}, {"--lock-seconds", "600"});
    ASSERT_TRUE(browser.start(1280, 900)) << browser.error().toStdString();
    browser.open(url().toString());

    // Every terminal of the list, with nothing to act on before a login.
    ASSERT_GE(
        browser.waitFor("document.querySelectorAll('#terminals tbody tr').length === 2", 5000), 0);
    EXPECT_TRUE(rowText(QStringLiteral("Giriş Kapısı")).contains(QStringLiteral("Bilinmiyor")));
    EXPECT_EQ(browser.run("return document.querySelectorAll('#terminals button').length").toInt(),
              0);

    // Punches written by a download appear on the open page within 2 s, with their terminal.
    ASSERT_EQ(run({"download", QStringLiteral("Giriş Kapısı")}).status, 0);
    const qint64 shown =
        browser.waitFor("document.querySelectorAll('#punches li').length === 3", 2000);
    EXPECT_GE(shown, 0) << "the punches did not appear within 2 s";
    std::printf("punches shown %lld ms after the download ended\n", shown);
    EXPECT_TRUE(browser.run("return document.querySelector('#punches li').textContent")
                    .toString()
                    .contains(QStringLiteral("Giriş KapısıSicil 200305.03.2024 08:03")));
    EXPECT_GE(
        browser.waitFor("document.querySelector('#terminals tbody tr .online') !== null", 2000), 0);

    // A forged request from a page of another origin: no cookie goes with it and it is refused.
    browser.open(QStringLiteral("data:text/html,<form id=f method=POST action='%1' "
                                "enctype=text/plain><input name=a value=b></form>")
                     .arg(url("/api/terminals/2/collect").toString()));
    browser.run("document.getElementById('f').submit()");
    EXPECT_GE(browser.waitFor("document.body.textContent.includes('giriş yapın')", 5000), 0)
        << browser.run("return document.body.textContent").toString().toStdString();
    browser.open(url().toString());
    ASSERT_GE(
        browser.waitFor("document.querySelectorAll('#terminals tbody tr').length === 2", 5000), 0);

    // A login through the page; then "Şimdi topla" collects the canteen's punches.
    loginThroughThePage("yonetici", "gizli-parola-1");
    ASSERT_GE(browser.waitFor("!document.getElementById('logout').hidden", 10000), 0);
    ASSERT_GE(browser.waitFor("document.querySelectorAll('#terminals button').length === 4", 3000),
              0);
    keepScreenshot("web-desktop.png");
    clickInRow(QStringLiteral("Yemekhane"), QStringLiteral("Şimdi topla"));
    EXPECT_GE(browser.waitFor("document.getElementById('notice').textContent === "
                              "'Yemekhane: 3 kayıt yazıldı'",
                              15000),
              0)
        << browser.run("return document.getElementById('notice').textContent")
               .toString()
               .toStdString();
    clickInRow(QStringLiteral("Yemekhane"), QStringLiteral("Saati oku"));
    EXPECT_GE(browser.waitFor(
                  "document.getElementById('notice').textContent.startsWith('Tarih = ')", 15000),
              0);

    // A terminal that stopped answering shows offline, with the error in words and its code.
    canteen.stop();
    clickInRow(QStringLiteral("Yemekhane"), QStringLiteral("Şimdi topla"));
    EXPECT_GE(browser.waitFor("document.getElementById('notice').className === 'failed'", 15000),
              0);
    EXPECT_GE(
        browser.waitFor("document.querySelectorAll('#terminals .offline').length === 1", 3000), 0);
    EXPECT_TRUE(rowText(QStringLiteral("Yemekhane")).contains(QStringLiteral("Çevrimdışı")));
    EXPECT_TRUE(rowText(QStringLiteral("Yemekhane")).contains(QStringLiteral("ERR_")))
        << rowText(QStringLiteral("Yemekhane")).toStdString();

    // On a phone's screen every row is a card; nothing is wider than the screen.
    browser.resize(390, 844);
    EXPECT_GE(browser.waitFor("document.documentElement.scrollWidth <= window.innerWidth", 3000),
              0);
    keepScreenshot("web-phone.png");
    browser.resize(1280, 900);

    // Five wrong passwords lock the address out, also for the right one.
    browser.run("document.getElementById('logout').click()");
    ASSERT_GE(browser.waitFor("document.getElementById('logout').hidden", 5000), 0);
    EXPECT_GE(browser.waitFor("document.querySelectorAll('#terminals button').length === 0", 3000),
              0);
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

    // The service gone: the page says so plainly.
    stopServer();
    EXPECT_GE(browser.waitFor("!document.getElementById('lost').hidden && document.getElementById("
                              "'lost').textContent.includes('Servisle bağlantı kesildi')",
                              5000),
              0);
    keepScreenshot("web-lost.png");
}
