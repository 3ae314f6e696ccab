#include "ProgramFixture.h"

#include "app/transfer/JournalCheck.h"
#include "data/Sql.h"
#include "support/SimulatorFixture.h"
#include "support/SimulatorProcess.h"
#include "terminal/TFP_CLOCK.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

using namespace selvenor;

// The operator's ordinary day: BAGLAN in the morning, "Verileri Aktar" now and then, against the
// real simulator program, whose sessions end after one idle second.
class WindowSession : public ProgramFixture {
protected:
    void SetUp() override {
        prepareStores();
        start();
    }

    // A terminal with `count` new records, enroll numbers 1 to count, each reply `delayMs` late.
    void startTerminal(int count, int delayMs = 0) {
        QJsonArray logs;
        for (int i = 1; i <= count; ++i)
            logs.append(SimulatorFixture::record(i, 1, 2012, 3, 5, 8, i % 60));
        ASSERT_TRUE(SimulatorProcess::writeState(
            statePath,
            SimulatorFixture::state(
                {{"serial", kSerial}, {"logGeneration", 7}, {"idleTimeoutS", 1}, {"logs", logs}})));
        if (delayMs > 0)
            options = {"--delay-ms", QString::number(delayMs)};
        startAgain();
    }
    // The same terminal, on the same address, from the state it kept.
    void startAgain() {
        QStringList arguments = options;
        if (port != 0)
            arguments << "--listen" << QStringLiteral("127.0.0.1:%1").arg(port);
        ASSERT_TRUE(sim.start(statePath, arguments)) << sim.output().toStdString();
        port = sim.port();
    }
    // BAGLAN on the terminal's row.
    void connectToTerminal() {
        execSql(program->frmDM.ADOConnection1(),
                "insert into Terminal (Terminal, TerminalNo, Tip, Ip, NetPort, Sifre) "
                "values ('Ana Giriş', 1, 'ethernet', '127.0.0.1', ?, 0)",
                {port});
        main().qrycihaz.open();
        main().qrycihaz.setCurrentRow(0);
        main().BitBtn4->click();
        ASSERT_EQ(main().BitBtn4->text(), QStringLiteral("BAGLANTI_KES"))
            << ui.texts().join("|").toStdString();
    }
    QStringList lines(const QString& name) const {
        QFile f(folder.file(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList l = QString::fromLatin1(f.readAll()).split("\r\n");
        l.removeAll(QString());
        return l;
    }
    static QString backupName() {
        return "yedek_Q720/" + QDate::currentDate().toString("MMyyyy") + ".txt";
    }
    // Every record of 1 to `count` exactly once, in order.
    static void expectEachRecordOnce(const QStringList& lines, int count) {
        ASSERT_EQ(lines.size(), count);
        EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()).size(), count);
        for (int i = 1; i <= count; ++i)
            ASSERT_TRUE(lines[i - 1].startsWith(QStringLiteral("%1 ").arg(i, 5, 10, QChar('0'))))
                << i << ": " << lines[i - 1].toStdString();
    }

    static constexpr const char* kSerial = "SIM-WINDOW-1";
    TempFolder stateFolder;
    QString statePath = stateFolder.file("terminal.json");
    QStringList options;
    SimulatorProcess sim;
    quint16 port = 0;
};

TEST_F(WindowSession, ADownloadAfterTheSessionSatIdleIsJournaledUnderItsUnit) {
    startTerminal(50);
    connectToTerminal();
    // The terminal ends the silent session and closes the connection; the window notices.
    const QDeadlineTimer bound(10000);
    while (main().FP_CLOCK1->isOpen() && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(main().FP_CLOCK1->isOpen());

    main().BitBtn5->click();
    EXPECT_EQ(ui.texts(), QStringList{"Bilgiler Dosyaya Aktarıldı...."});
    expectEachRecordOnce(lines("veri.txt"), 50);
    const QString journal = JournalCheck(folder).describe().join('\n');
    EXPECT_TRUE(journal.contains(QRegularExpression(
        QStringLiteral("Terminal %1 / \\d+: son yazılan kayıt 50").arg(kSerial))))
        << journal.toStdString();
}

TEST_F(WindowSession, ALinkLostInTheMiddleFailsTheDownloadAndThePressAfterWritesTheRestOnce) {
    startTerminal(20000, 20);
    connectToTerminal();
    // The terminal stops (and starts again later on the same state) once 5,000 records came.
    ui.runsEvents = true;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (main().FP_CLOCK1->LastLogSequence() >= 5000) {
            watch.stop();
            sim.stop();
        }
    });
    watch.start(0);
    main().BitBtn5->click();
    const int written = int(lines("veri.txt").size());
    ASSERT_GT(written, 0);
    ASSERT_LT(written, 20000);
    ASSERT_FALSE(ui.shown.isEmpty());
    EXPECT_EQ(ui.shown.size(), 1) << ui.texts().join('|').toStdString();
    const QString message = ui.shown[0].text;
    EXPECT_TRUE(message.contains(QStringLiteral("%1 kayıt").arg(written))) << message.toStdString();
    EXPECT_TRUE(message.contains("ERR_")) << message.toStdString();
    EXPECT_NE(message, "Bilgiler Dosyaya Aktarıldı....");

    // "Verileri Aktar" again, without BAGLANTI_KES and BAGLAN.
    startAgain();
    ui.shown.clear();
    main().BitBtn5->click();
    EXPECT_EQ(ui.texts(), QStringList{"Bilgiler Dosyaya Aktarıldı...."})
        << sim.output().toStdString();
    expectEachRecordOnce(lines("veri.txt"), 20000);
    expectEachRecordOnce(lines(backupName()), 20000);
}
