/*
 * Tests the enrolment window on its own, built on an EnrolHarness rather than through the whole
 * program. The fixture writes Settings.ini into the harness folder and then creates the window.
 * The window gets the harness's database module, clock and operator, plus a callback that returns
 * the fixture's `machine`. The tests cover the sheets and captions, the download that fills the
 * lists and grids, upload and the per-user commands against a second simulator, an upload cut
 * short, and name import and upload. A separate test checks what the window does while the control
 * waits for a slow terminal.
 */
#include "../enrol/EnrolHarness.h"

#include "enrol/PackedPassword.h"
#include "enrol/TfrmEnrol.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

using namespace selvenor;
using B = OperatorInterface::Button;

namespace {

QJsonObject terminal(const QJsonArray& users, const QJsonObject& names = {}) {
    // Names default to none, so a terminal holds only the given entries.
    return terminalState(users, names);
}

class EnrolWindow : public ::testing::Test {
protected:
    // Six entries in all: the four of `fourEntryUser(42, 2)` plus two for user 7, one with backup
    // 10 and a value, one with backup 0. Hence the download tests below expect 6 rows.
    EnrolWindow()
        : h(terminal(
              [] {
                  QJsonArray users = fourEntryUser(42, 2);
                  users << SimulatorFixture::user(7, 10, 0, 0x402) << SimulatorFixture::user(7, 0);
                  return users;
              }(),
              {{"42", "Şükrü Çağlar"}, {"7", "Ayşe"}})) {
        // Written before the window is created. The first test expects its Database and
        // ProgramTipi values in Label5 and lblProgramTipi.
        QFile settings(h.folder.file(QStringLiteral("Settings.ini")));
        EXPECT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[Login]\r\nDatabase=pdks\r\n[System]\r\nProgramTipi=Tevro\r\n");
        settings.close();
        // The callback reads `machine` at each call, so a test can change the number after the
        // window exists.
        window = std::make_unique<TfrmEnrol>(
            *h.dm, h.clock, [this] { return machine; }, h.folder, nullptr, &h.ui);
    }
    void show() {
        window->show();
        QCoreApplication::processEvents();
    }
    EnrolHarness h;
    int machine = 1;
    std::unique_ptr<TfrmEnrol> window;
};

} // namespace

TEST_F(EnrolWindow, FrameSheetsAndFormShow) {
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Parmakizi Datası Kopyalama / Yükleme / Personel İsimlendirme"));
    const QStringList expected{"tüm data",
                               "tek data(parmak)",
                               "Seçili Kayıt Yükleme(Parmak/Kart/Şifre)",
                               "Kullanıcı / Admin (Yönetici) Şifre Değiştirme",
                               "Kullanıcı / Admin Aktif/Pasif Yapma",
                               "Yetkilendir"};
    QStringList titles;
    for (int i = 0; i < window->PageControl1->count(); ++i)
        titles << window->PageControl1->tabText(i);
    EXPECT_EQ(titles, expected);
    EXPECT_FALSE(window->TabSheet6->isEnabled());
    EXPECT_TRUE(window->Label36->text().isEmpty());
    // Picked before the first show; the check after `show()` expects the sheet unchanged.
    window->PageControl1->setCurrentIndex(3);
    machine = 1;
    show();
    EXPECT_EQ(window->BitBtn6->text(),
              QStringLiteral("Terminale Parmakizi Datası Yükle\r\n(var olanı ve işten çıkanları "
                             "silerek yükler)\r\nmysql"));
    EXPECT_EQ(window->Label5->text(), QStringLiteral("pdks"));
    EXPECT_EQ(window->lblProgramTipi->text(), QStringLiteral("Tevro"));
    EXPECT_EQ(window->PageControl1->currentIndex(), 3) << "the sheet is chosen only at creation";
    EXPECT_EQ(window->machineNumber(), 1);
    EXPECT_EQ(window->txtEnrollNumber->text(), QStringLiteral("1"));
    EXPECT_EQ(window->cmbBackupNumber->currentText(), QStringLiteral("0"));
    EXPECT_EQ(window->BitBtn3->text(), QStringLiteral("Kapat"));
    window->BitBtn3->click();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(EnrolWindow, DownloadFillsTheListsAndTheNameGrid) {
    show();
    // The download fills the name grid and the lists with all six entries. Label32 first shows
    // "123", and after RadioButton1 it shows "1-13", while DBGrid4 keeps its four rows.
    window->BitBtn1->click();
    EXPECT_EQ(window->lblMessage->text(), QStringLiteral("GetEnrollData OK"));
    EXPECT_TRUE(window->BitBtn1->isEnabled());
    EXPECT_EQ(window->Label7->text(), QStringLiteral("6"));
    EXPECT_EQ(window->DBGrid1->model()->rowCount(), 6);
    EXPECT_EQ(window->DBGrid1->model()->headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("isim"));
    EXPECT_EQ(window->DBGrid2->model()->rowCount(), 6);
    EXPECT_EQ(window->DBGrid2->model()->headerData(2, Qt::Horizontal).toString(),
              QStringLiteral("KartID/Şifre"));
    EXPECT_EQ(window->Label32->text(), QStringLiteral("123")) << "administrators first";
    window->RadioButton1->click();
    EXPECT_EQ(window->Label32->text(), QStringLiteral("1-13"));
    EXPECT_EQ(window->DBGrid4->model()->rowCount(), 4) << "the other sheet keeps admin";

    // With the filter "Ay", the count drops to the two entries of user 7, named Ayşe. Adding a
    // quote gives 0 rows, and no message is shown for it (checked at the end).
    window->Edit8->setText(QStringLiteral("Ay"));
    EXPECT_EQ(window->Label7->text(), QStringLiteral("2"));
    window->Edit8->setText(QStringLiteral("Ay'"));
    EXPECT_EQ(window->Label7->text(), QStringLiteral("0"));
    window->Edit2->setText(QStringLiteral("4"));
    EXPECT_EQ(window->DBGrid2->model()->rowCount(), 4);
    EXPECT_TRUE(h.ui.shown.isEmpty());
}

TEST_F(EnrolWindow, UploadUserUploadAndErrorsThroughTheWindow) {
    show();
    window->BitBtn1->click();
    // A second, empty simulator is the upload target. The Yes answers the question the upload asks
    // before sending.
    SimulatorFixture b;
    h.connectTo(b);
    h.ui.answers = {B::Yes};
    window->BitBtn2->click();
    EXPECT_EQ(EnrolHarness::entries(b).size(), 6);
    EXPECT_EQ(window->Memo1->toPlainText().split('\n').size(), 6);
    EXPECT_TRUE(window->lblMessage->text().endsWith(QStringLiteral("Count = 6")));

    window->Edit3->setText(QStringLiteral("555"));
    // Only the entries of user 42 with backup 10 are checked. Their value must equal the packed
    // form of "555".
    window->btnSifreDegistir->click(); // admin list: user 42
    for (const TerminalEntry& e : EnrolHarness::entries(b)) {
        if (e.enroll == 42 && e.backup == 10) {
            EXPECT_EQ(e.value, PackPassword(QStringLiteral("555")));
        }
    }
    // A password of only spaces is refused with a prompt, so it is not sent.
    window->Edit3->setText(QStringLiteral("  "));
    window->btnSifreDegistir->click();
    EXPECT_EQ(h.ui.texts().last(), QStringLiteral("Şifre gir"));

    window->PageControl1->setCurrentIndex(1);
    // The enroll number field is parsed as an integer: "abc" is reported, while "7" deletes and
    // takes the simulator from 6 entries to 5.
    window->txtEnrollNumber->setText(QStringLiteral("abc"));
    window->cmdDeleteEnrollData->click();
    EXPECT_EQ(h.ui.texts().last(), QStringLiteral("'abc' bir tam sayı değil"));
    window->txtEnrollNumber->setText(QStringLiteral("7"));
    window->cmdDeleteEnrollData->click();
    EXPECT_EQ(window->lblMessage->text(), QStringLiteral("DeleteEnrollData OK"));
    EXPECT_EQ(EnrolHarness::entries(b).size(), 5);
    const QString before = window->lblMessage->text();
    // Get and set on this sheet are expected to leave the status text as it was.
    window->cmdGetEnrollData->click();
    window->cmdSetEnrollData->click();
    EXPECT_EQ(window->lblMessage->text(), before);

    window->btnPasifYap->click();
    EXPECT_EQ(window->lblMessage->text(), QStringLiteral("Success!"));
    int disabled = 0;
    for (const TerminalEntry& e : EnrolHarness::entries(b))
        disabled += e.enabled ? 0 : 1;
    // The disable command leaves four entries disabled on `b`.
    EXPECT_EQ(disabled, 4);
}

// The terminal goes away after three rows: one question (try again, or stop) instead of one per
// row, the memo lists only the rows sent, and the status says what the erased terminal holds.
TEST_F(EnrolWindow, AnUploadWhoseTerminalWentAwayAsksOnce) {
    show();
    window->BitBtn1->click();
    SimulatorFixture b;
    h.connectTo(b);
    // A short timeout makes the wait for the stopped simulator end quickly.
    h.clock.setTimeoutMs(500);
    // Once Memo1 holds three lines, the simulator is stopped, so the fourth row cannot be sent.
    QObject::connect(window->Memo1, &QPlainTextEdit::textChanged, [&] {
        if (window->Memo1->toPlainText().split('\n').size() == 3 && b.isRunning())
            b.stop();
    });
    // Yes answers the upload question, and the first No stops the upload at the retry question.
    // The extra No answers mean that a question per row would still be answered, and the size
    // check below would then see more than two messages.
    h.ui.answers = {B::Yes, B::No, B::No, B::No, B::No};
    window->BitBtn2->click();

    ASSERT_EQ(h.ui.shown.size(), 2) << h.ui.texts().join('|').toStdString();
    EXPECT_EQ(h.ui.shown[1].caption, QStringLiteral("SetEnrollData"));
    EXPECT_TRUE(h.ui.shown[1].text.contains(QStringLiteral("Terminal artık cevap vermiyor")))
        << h.ui.shown[1].text.toStdString();
    const QStringList memo = window->Memo1->toPlainText().split('\n');
    EXPECT_EQ(memo.size(), 3) << "the rows sent, no more";
    EXPECT_TRUE(memo.filter(QStringLiteral("gönderilemedi")).isEmpty());
    // Expects the status to state that the terminal was erased before the upload and now holds
    // only the 3 rows sent, out of the 6 in the store.
    EXPECT_TRUE(window->lblMessage->text().endsWith(
        QStringLiteral("Yükleme durdu. Terminal önce silindi; şimdi yalnız bu yüklemenin 3 "
                       "kaydını tutuyor (depoda 6 kayıt var).")))
        << window->lblMessage->text().toStdString();
}

TEST_F(EnrolWindow, ImportBeforeDownloadWarnsAndNameUploadNeedsTheList) {
    show();
    // Before any download, the import warns under "UYARI", and the name upload reports that
    // something is not open while its button stays enabled.
    window->btnIsimAl->click();
    ASSERT_FALSE(h.ui.shown.isEmpty());
    EXPECT_EQ(h.ui.shown.last().caption, QStringLiteral("UYARI"));
    window->btnTumIsimYukle->click();
    EXPECT_TRUE(h.ui.shown.last().text.contains(QStringLiteral("açık değil")));
    EXPECT_TRUE(window->btnTumIsimYukle->isEnabled());
    window->BitBtn1->click();
    window->btnTumIsimYukle->click();
    EXPECT_EQ(window->lblMessage->text(), QStringLiteral("SetUserName OK"));
    // Traced: the stored name "Şükrü Çağlar" reaches the terminal as "Sukru Caglar", with the
    // Turkish letters replaced by plain ones.
    EXPECT_EQ(h.sim->state()["names"].toObject()["42"].toString(), QStringLiteral("Sukru Caglar"));
}

// Every reply of this terminal takes 250 ms. While the control waits for one, the window's events
// run, a second exchange does not start, and afterwards the control has the hook it had before.
TEST(EnrolWindowWhileTheControlWaits, EventsRunDuringEachWaitAndASecondExchangeDoesNotStart) {
    QJsonObject state = terminalState(fourEntryUser(42));
    // Each simulator reply is delayed by 250 ms.
    state.insert(QStringLiteral("faults"), QJsonObject{{"delayMs", 250}});
    EnrolHarness h(state);
    h.ui.runsEvents = true;
    int previousHookCalls = 0;
    // The hook is installed on the clock before the window exists. It must not run while the
    // window uses the clock, and it must run again afterwards.
    h.clock.setWaitingHook([&] { ++previousHookCalls; });
    TfrmEnrol window(
        *h.dm, h.clock, [] { return 1; }, h.folder, nullptr, &h.ui);
    window.show();
    QCoreApplication::processEvents();

    int ticks = 0;
    qint64 longestGapMs = 0;
    QElapsedTimer sinceTick;
    QTimer timer;
    // Every 20 ms during the download, a tick measures the gap since the last tick, tries the
    // upload and a close, and keeps the last line of the status after each.
    timer.setInterval(20);
    QStringList notes;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        longestGapMs = qMax(longestGapMs, sinceTick.restart());
        ++ticks;
        window.BitBtn2->click(); // the operator tries the upload meanwhile
        notes << window.lblMessage->text().section('\n', -1);
        window.close(); // and to close the window
        notes << window.lblMessage->text().section('\n', -1);
    });
    sinceTick.start();
    timer.start();
    window.BitBtn1->click();
    timer.stop();

    EXPECT_EQ(window.lblMessage->text(), QStringLiteral("GetEnrollData OK"));
    EXPECT_GE(ticks, 20);
    // At least 20 ticks means events ran for about 400 ms. A gap below 150 ms, with 250 ms
    // replies, shows the ticks ran during each wait rather than after it.
    EXPECT_LT(longestGapMs, 150) << "a reply takes 250 ms: the window waited with the control";
    EXPECT_TRUE(h.ui.shown.isEmpty()) << "no upload question: one exchange at a time";
    EXPECT_TRUE(window.isVisible()) << "closing waits for the exchange";
    // Each tick adds the same two notes, so removing duplicates leaves them in first-seen order:
    // the refused upload, then the refused close.
    notes.removeDuplicates();
    EXPECT_EQ(notes, QStringList({"'Terminalden Parmakizi Datası Al' sürüyor: 'Terminale "
                                  "Parmakizi Datası Yükle(var olanı silerek yeniden yükler)' "
                                  "komut bitince kullanılabilir.",
                                  "'Terminalden Parmakizi Datası Al' sürüyor: pencere, komut "
                                  "bitince kapanabilir."}));
    // With the exchange finished, closing now succeeds.
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(previousHookCalls, 0);

    int year, month, day, hour, minute, dayOfWeek;
    // A direct clock call after the window is done waits on the terminal, which fires the hook
    // that was there before.
    EXPECT_TRUE(h.clock.GetTerminalTime(1, year, month, day, hour, minute, dayOfWeek));
    EXPECT_GT(previousHookCalls, 0) << "the control has its own hook again";
}
