/*
 * Exercises the main window's attendance download commands and the memory card import against a
 * simulator holding two attendance records. SetUp starts the program, connects the session to the
 * simulator directly rather than through the connect button, and enables the terminal commands by
 * hand. It then shows the window. Tests read the files the commands write in the data folder, the
 * window's memo, edit and progress bar, the messages recorded by `ui` and the download status
 * table on the program's connection.
 */
#include "ProgramFixture.h"

#include "app/transfer/DownloadStatus.h"
#include "support/SimulatorFixture.h"

#include <QCheckBox>
#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

using namespace selvenor;

// The attendance commands started from the main window's controls, against a simulator.
class AttendanceWindow : public ProgramFixture {
protected:
    void SetUp() override {
        prepareStores();
        start();
        // The file lines below trace from these records: enroll 123 at 2012-03-05 08:07 becomes
        // "00123 05/03/2012 08:07:00", with the enroll number padded to five digits and the date
        // written day/month/year.
        QJsonArray logs{SimulatorFixture::record(123, 1, 2012, 3, 5, 8, 7),
                        SimulatorFixture::record(7, 1281, 2012, 3, 5, 9, 0)};
        sim = std::make_unique<SimulatorFixture>(SimulatorFixture::state({{"logs", logs}}));
        // Connecting through the session skips the connect button, so nothing enables the
        // commands; that is done at the end of SetUp.
        connectTo(*sim);
        main().show();
        main().setTerminalCommandsEnabled(true);
    }
    // Connects the row "Ana Giriş" (machine 1) to the unit `unit`.
    void connectTo(const SimulatorFixture& unit) {
        // A failing ASSERT here returns only from this helper, not from the calling test.
        ASSERT_TRUE(unit.isRunning()) << unit.error().toStdString();
        TerminalRecord terminal;
        // Id 1 is the entry that the status test reads back with `table.of(1)`.
        terminal.id = 1;
        terminal.Terminal = QStringLiteral("Ana Giriş");
        terminal.TerminalNo = QStringLiteral("1");
        terminal.Tip = QStringLiteral("ethernet");
        terminal.Ip = unit.host();
        terminal.NetPort = QString::number(unit.port());
        terminal.Sifre = QStringLiteral("0");
        ASSERT_TRUE(main().session.connect(terminal, ui));
    }
    void TearDown() override { main().hide(); }
    // An absent file yields "<missing>" rather than empty bytes, so a comparison fails with a
    // readable value.
    QByteArray bytes(const QString& name) const {
        QFile f(folder.file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    std::unique_ptr<SimulatorFixture> sim;
};

TEST_F(AttendanceWindow, VerileriAktarWritesTheLinesAndASecondPressFindsNothing) {
    // With CheckBox1 checked, the same lines are also expected in veri2.txt and in a backup file
    // under yedek_Q720, named by the current month and year in QDate's MMyyyy format.
    main().CheckBox1->setChecked(true);
    main().BitBtn5->click();
    const QByteArray lines =
        "00123 05/03/2012 08:07:00 01 01\r\n00007 05/03/2012 09:00:00 01 01\r\n";
    EXPECT_EQ(bytes("veri.txt"), lines);
    EXPECT_EQ(bytes("veri2.txt"), lines);
    EXPECT_EQ(bytes("yedek_Q720/" + QDate::currentDate().toString("MMyyyy") + ".txt"), lines);
    EXPECT_EQ(ui.texts(), QStringList{"Bilgiler Dosyaya Aktarıldı...."});
    // The progress bar counts records, 2 of 2.
    EXPECT_EQ(main().ProgressBar1->maximum(), 2);
    EXPECT_EQ(main().ProgressBar1->value(), 2);
    EXPECT_TRUE(main().BitBtn5->isEnabled());
    ui.shown.clear();
    // A second press finds no new records and leaves veri.txt unchanged.
    main().BitBtn5->click();
    EXPECT_EQ(ui.texts(), QStringList{"Cihazdan Alınacak Veri Yok..."});
    EXPECT_EQ(bytes("veri.txt"), lines);
}

TEST_F(AttendanceWindow, AnotherUnitBehindTheRowIsToldOnceAndWrittenFromItsFirstRecord) {
    main().BitBtn5->click();
    SimulatorFixture replacement(SimulatorFixture::state(
        {{"logs", QJsonArray{SimulatorFixture::record(9, 1, 2012, 3, 6, 7, 30)}}}));
    // A different unit now answers behind the same row. The next press shows a warning naming the
    // row and the new unit's serial, then downloads the new unit's records from its first one.
    connectTo(replacement);
    ui.shown.clear();
    main().BitBtn5->click();
    ASSERT_EQ(ui.shown.size(), 2);
    EXPECT_EQ(ui.shown[0].caption, "UYARI");
    EXPECT_EQ(ui.shown[0].icon, OperatorInterface::Icon::Warning);
    EXPECT_TRUE(ui.shown[0].text.contains("'Ana Giriş' kaydında artık başka bir terminal cevap "
                                          "veriyor"))
        << ui.shown[0].text.toStdString();
    EXPECT_TRUE(ui.shown[0].text.contains(replacement.state()["serial"].toString()));
    EXPECT_EQ(ui.shown[1].text, "Bilgiler Dosyaya Aktarıldı....");
    EXPECT_TRUE(bytes("veri.txt").endsWith("00009 06/03/2012 07:30:00 01 01\r\n"));
    ui.shown.clear();
    // The third press only reports that no data is left, so the warning is not repeated.
    main().BitBtn5->click();
    EXPECT_EQ(ui.texts(), QStringList{"Cihazdan Alınacak Veri Yok..."}) << "told once";
}

TEST_F(AttendanceWindow, FullLogCommandsFillMemo1AndReplaceTheSecondFile) {
    main().CheckBox1->setChecked(true);
    // The two full-log commands each contribute two lines, which gives four lines in both files
    // and in Memo1. The second command shows no message and leaves the simulator's log list empty.
    main().mnuTumVerileriAl->trigger();
    EXPECT_EQ(ui.texts(), QStringList{"Bilgiler Dosyaya Aktarıldı...."});
    main().mnuTumVerileriAlSil->trigger();
    const QByteArray lines =
        "00123 05/03/2012 08:07:00 01 01\r\n00007 05/03/2012 09:00:00 01 01\r\n"
        "00123 05/03/2012 08:07:00 01 01\r\n00007 05/03/2012 09:00:00 01 02\r\n";
    EXPECT_EQ(bytes("veri.txt"), lines);
    EXPECT_EQ(bytes("veri2.txt"), lines);
    EXPECT_EQ(main().Memo1->toPlainText().split('\n').size(), 4);
    EXPECT_EQ(ui.texts().size(), 1) << "the second command shows nothing";
    EXPECT_TRUE(sim->state()["logs"].toArray().isEmpty());
}

TEST_F(AttendanceWindow, MemoryCardButtonFillsEdit1AndBothMemos) {
    const QString card = folder.file("kart.txt");
    QFile f(card);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A header line, then one tab-separated row. Only the row reaches the memos and veri.txt.
    f.write("baslik\r\n1\t1\t42\t0\t0\t0\t2012-03-05 08:07:30\r\n");
    f.close();
    // The recording operator answers the file chooser with this path and records the folder it was
    // asked to start in.
    ui.fileToChoose = card;
    main().Button1->click();
    EXPECT_EQ(ui.lastStartFolder, folder.path());
    EXPECT_EQ(main().Edit1->text(), card);
    // Traced: the first six fields are padded to five digits and joined by commas, and the space
    // inside the timestamp is dropped. The attendance line takes enroll 42 from the third field.
    EXPECT_EQ(main().Memo2->toPlainText(),
              "00001,00001,00042,00000,00000,00000,2012-03-0508:07:30");
    EXPECT_EQ(main().Memo1->toPlainText(), "00042 05/03/2012 08:07:30 01");
    EXPECT_EQ(bytes("veri.txt"), "00042 05/03/2012 08:07:30 01\r\n");
    EXPECT_EQ(ui.texts(), QStringList{"Aktarım işlemi tamamlandı.."});
    EXPECT_EQ(main().ProgressBar1->maximum(), 0);
}

TEST_F(AttendanceWindow, VerileriAktarRecordsTheDownloadsStatusOfTheConnectedEntry) {
    main().BitBtn5->click();
    // The table is read on the same connection the program writes to.
    DownloadStatusTable table(main().frmDM.ADOConnection1());
    DownloadStatus s = table.of(1);
    EXPECT_EQ(s.last.terminal, "Ana Giriş");
    EXPECT_TRUE(s.last.started.isValid());
    EXPECT_EQ(s.lastSuccess, s.last.started);
    EXPECT_EQ(s.last.outcome, DownloadRun::Outcome::Succeeded);
    EXPECT_EQ(s.last.records, 2);

    // The terminal goes away: the next press is recorded as a failure with the code's name.
    sim->stop();
    main().BitBtn5->click();
    s = table.of(1);
    EXPECT_EQ(s.last.outcome, DownloadRun::Outcome::Failed);
    EXPECT_NE(s.last.errorCode, 0) << s.last.error.toStdString();
    EXPECT_EQ(s.last.records, 0);
}
