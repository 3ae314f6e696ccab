/*
 * Checks the feedback the main window gives besides its message boxes. This covers the cause and
 * code of a failed connection, the progress bar and status line during an attendance download, the
 * reason a click is refused while a command runs, and the terminal list following changes made by
 * the command-line tool. Terminals are simulated, and slowLog builds a simulator state with a
 * chosen number of records and a delay on every reply. The fixture shows the main window in SetUp.
 * TearDown hides the window and removes the batch-size variable that smallBatches sets, so one
 * test's batch size never reaches the next.
 */
#include "ProgramFixture.h"

#include "data/Sql.h"
#include "terminal/TFP_CLOCK.h"

#include <QJsonArray>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace selvenor;

namespace {

// A terminal with `records` new attendance records whose every reply comes `delayMs` late.
QJsonObject slowLog(int records, int delayMs) {
    QJsonArray logs;
    for (int i = 0; i < records; ++i)
        logs << SimulatorFixture::record(100 + i, 1, 2012, 3, 5, 8, i % 60);
    QJsonObject state = SimulatorFixture::state({{"logs", logs}});
    // The reply delay is put under a faults object beside the records in the simulator state.
    state.insert("faults", QJsonObject{{"delayMs", delayMs}});
    return state;
}

} // namespace

// What the main window tells the operator besides its message boxes: why a connection failed,
// how far a download is, why a click does nothing while a command runs.
class MainWindowFeedback : public ProgramFixture {
protected:
    void SetUp() override {
        prepareStores();
        start();
        main().show();
    }
    void TearDown() override {
        main().hide();
        qunsetenv("SELVENOR_ATTENDANCE_BATCH");
    }

    // Batches of 20 records, so a download of 100 shows its way.
    void smallBatches() { qputenv("SELVENOR_ATTENDANCE_BATCH", "20"); }
    // Registers the simulator as 'Ana Giriş', selects it and clicks BAGLAN. The button reading
    // BAGLANTI_KES is the sign that the connection holds; if it does not, the assertion leaves
    // this helper and reports what the operator was shown.
    void connectTo(const SimulatorFixture& sim) {
        registerAndSelect("Ana Giriş", sim);
        main().BitBtn4->click();
        ASSERT_EQ(main().BitBtn4->text(), QStringLiteral("BAGLANTI_KES"))
            << ui.texts().join('|').toStdString();
    }
    // The status can hold several lines; callers that want the latest reason take the last line.
    QString status() const { return program->frmgiris->lblMessage->text(); }
};

TEST_F(MainWindowFeedback, AFailedConnectionSaysTheCauseAndItsCode) {
    // The simulator takes password 5, so a record made with 5 connects and one made with 6 is
    // refused.
    SimulatorFixture sim(SimulatorFixture::state({{"password", 5}}));
    ASSERT_TRUE(sim.isRunning());
    // This second simulator only provides a port; the first case stops it, so that port then
    // refuses connections.
    SimulatorFixture off;
    const QString offAddress = QStringLiteral("127.0.0.1:%1").arg(off.port());
    const QString address = QStringLiteral("127.0.0.1:%1").arg(sim.port());
    // A second client that holds the connection open in the busy case and releases it in the next.
    TFP_CLOCK holder; // another client
    QString host = sim.host();
    holder.ConfigureNetwork(host, sim.port(), 5);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString cause;
    };
    // The cases run in order and share state: busy leaves holder connected, kind closes it, and
    // locked reuses the Meşgul row registered in busy.
    const std::vector<Case> cases = {
        {"off",
         [&] {
             off.stop();
             registerAndSelect("Kapalı", off, 1, 5);
         },
         offAddress + " adresi bağlantıyı reddetti: orada terminal dinlemiyor (port kapalı ya da "
                      "yanlış) (ERR_COMPORT_ERROR)"},
        {"machine", [&] { registerAndSelect("Numara", sim, 9, 5); },
         address + " adresindeki terminalin makine numarası 9 değil: Cihaz No yanlış "
                   "(ERR_WRONG_MACHINE)"},
        {"password", [&] { registerAndSelect("Şifre", sim, 1, 6); },
         "Şifre yanlış: terminal bu kaydın şifresini kabul etmedi (ERR_AUTH_FAILED)"},
        {"busy",
         [&] {
             ASSERT_TRUE(holder.OpenConnection(1));
             registerAndSelect("Meşgul", sim, 1, 5);
         },
         "Terminal şu an başka bir istemciyle çalışıyor (örneğin zamanlanmış aktarım); biraz "
         "sonra yeniden deneyin (ERR_MULTIUSER)"},
        {"kind",
         [&] {
             holder.CloseConnection();
             addRow("Seri", "seri");
             select("Seri");
         },
         "Bağlantı türü 'seri' tanınmıyor: com, ethernet ya da usb olmalı"},
        {"locked",
         [&] {
             TFP_CLOCK guesser;
             guesser.ConfigureNetwork(host, sim.port(), 4);
             // Five wrong guesses with password 4 from another client make the terminal refuse
             // every password for a while, even the right one on the Meşgul row.
             for (int i = 0; i < 5; ++i)
                 EXPECT_FALSE(guesser.OpenConnection(1));
             select("Meşgul"); // the right password
         },
         "Terminal, art arda girilen yanlış şifreler yüzünden # sn daha hiçbir şifreyi kabul "
         "etmiyor (ERR_AUTH_FAILED)"},
    };
    // Clearing the shown messages for each case means every click must produce exactly one
    // message.
    for (const Case& c : cases) {
        ui.shown.clear();
        c.arrange();
        main().BitBtn4->click();
        // "#" stands for a number of seconds.
        const QString expected = "Hata..Bağlantı Kurulamadı....\n" + c.cause;
        // Escaping turns # into \#, which is then replaced by a number without a leading zero. For
        // example, '12 sn' matches but '0 sn' does not.
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(
            QRegularExpression::escape(expected).replace("\\#", "[1-9][0-9]*")));
        ASSERT_EQ(ui.texts().size(), 1) << c.name;
        EXPECT_TRUE(pattern.match(ui.texts()[0]).hasMatch())
            << c.name << ": " << ui.texts()[0].toStdString();
        // After every failure the button reads BAGLAN again, ready for the next case.
        EXPECT_EQ(main().BitBtn4->text(), QStringLiteral("BAGLAN")) << c.name;
    }
}

// The bar counts the records written against the count the terminal announced, and the status
// says how many were written so far.
TEST_F(MainWindowFeedback, VerileriAktarShowsTheRecordsWrittenAgainstTheAnnouncedCount) {
    // With batches of 20, the 100 records are written in five steps, so the bar passes through 20
    // of 100 along the way.
    smallBatches();
    SimulatorFixture sim(slowLog(100, 40));
    connectTo(sim);
    QProgressBar* bar = main().ProgressBar1;
    QStringList seen; // "value/maximum: status" whenever the bar moves
    // Each move of the bar records its value, its maximum and the status at that moment. The check
    // below therefore shows the status was updated no later than the bar.
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        seen << QStringLiteral("%1/%2: %3").arg(value).arg(bar->maximum()).arg(status());
    });
    QString statusAtMessage;
    // The status is read when the completion message appears, and by then it no longer names the
    // announced count.
    ui.onShown = [&](const RecordingOperator::Shown&) { statusAtMessage = status(); };
    main().BitBtn5->click();

    EXPECT_EQ(ui.texts(), QStringList{"Bilgiler Dosyaya Aktarıldı...."});
    EXPECT_TRUE(seen.contains("20/100: 20 / 100 kayıt yazıldı")) << seen.join('\n').toStdString();
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(statusAtMessage, "100 kayıt yazıldı");
    ui.shown.clear();
    // A second download finds no new records, so the bar has nothing to count and the status says
    // zero were written.
    main().BitBtn5->click();
    EXPECT_EQ(ui.texts(), QStringList{"Cihazdan Alınacak Veri Yok..."});
    EXPECT_EQ(status(), "0 kayıt yazıldı (yeni kayıt yok)");
}

// While "Verileri Aktar" runs, closing the window, a locked button and the popup menu are
// refused with the reason in the status; the reason goes when the download ends.
TEST_F(MainWindowFeedback, ClicksRefusedDuringADownloadSayWhy) {
    smallBatches();
    SimulatorFixture sim(slowLog(100, 40));
    connectTo(sim);
    // With events running during the download, the single-shot timer fires while the command is
    // still in progress.
    ui.runsEvents = true;
    QStringList notes;
    bool closedMeanwhile = false;
    QObject::connect(&main(), &Tfrmgiris::closed, [&] { closedMeanwhile = true; });
    // Each refusal reason is read from the last line of the status, since earlier lines may carry
    // the download's progress.
    QTimer::singleShot(0, [&] {
        main().close();
        notes << status().section('\n', -1);
        // A simulated mouse press and release on Sil, as the operator would make it.
        QTest::mouseClick(main().BitBtn3, Qt::LeftButton);
        notes << status().section('\n', -1);
        // Emitting the grid's context-menu request is the same signal a right click on it would
        // raise.
        emit main().DBGrid1->customContextMenuRequested(QPoint(5, 5));
        notes << status().section('\n', -1);
    });
    main().BitBtn5->click();

    EXPECT_EQ(notes, QStringList({"'Verileri Aktar' sürüyor: pencere, komut bitince kapanabilir.",
                                  "'Verileri Aktar' sürüyor: 'Sil' komut bitince kullanılabilir.",
                                  "'Verileri Aktar' sürüyor: 'sağ tık menüsü' komut bitince "
                                  "kullanılabilir."}));
    // The refused close never emitted closed; only the close after the download does.
    EXPECT_FALSE(closedMeanwhile);
    EXPECT_TRUE(main().isVisible());
    // The status is the final count alone, so the refusal reasons were removed when the download
    // ended.
    EXPECT_EQ(status(), "100 kayıt yazıldı");
    main().close();
    EXPECT_TRUE(closedMeanwhile);
}

// The list shows a terminal that the command line added meanwhile, keeping the operator's row.
TEST_F(MainWindowFeedback, TheListFollowsTheCommandLine) {
    addRow("Ana Giriş", "ethernet");
    addRow("Depo", "ethernet");
    select("Depo");
    // The command-line tool runs as a separate process on the same data folder, adding a name that
    // sorts between the two existing rows.
    const int status =
        QProcess::execute(SELVENOR_CLI, {"--data-dir", folder.path(), "add-terminal", "Arka Kapı",
                                         "--number", "2", "--tcp", "10.1.1.2:4370"});
    ASSERT_EQ(status, 0);
    // The test does not refresh the window; the window must notice the new row by itself within 10
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return gridNames().size() == 3; }, 10000));
    EXPECT_EQ(gridNames(), QStringList({"Ana Giriş", "Arka Kapı", "Depo"}));
    // The selection stays on Depo, which moved from row 1 to row 2 when Arka Kapı sorted in before
    // it.
    EXPECT_EQ(main().qrycihaz.current().Terminal, QStringLiteral("Depo"));
    EXPECT_EQ(main().DBGrid1->currentIndex().row(), 2);
}
