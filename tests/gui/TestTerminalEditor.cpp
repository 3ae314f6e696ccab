/*
 * Checks the terminal editor opened by Ekle (BitBtn1) and Degistir (BitBtn2) on the main window,
 * and the Sil button (BitBtn3). It covers the fields the editor opens on, and how the
 * connection-type selector shows the serial or TCP/IP group and sets the password. It also covers
 * what is stored in the Terminal table, which grid row stays current, and the errors that keep the
 * editor open. Tests drive the editor inside clickWithEditor, whose result says whether the editor
 * opened and whether it stayed open after the script. The editor keeps its field values between
 * openings, so several tests check what a later opening shows after an earlier one.
 */
#include "ProgramFixture.h"

#include "data/Sql.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTest>

using namespace selvenor;
using Button = OperatorInterface::Button;

class TerminalEditor : public ProgramFixture {
protected:
    void SetUp() override {
        prepareStores();
        start();
    }

    // Reads a row straight from the database. If no row has that name, the test is marked failed
    // but goes on, and the record is returned anyway.
    QSqlRecord row(const QString& name) {
        QSqlQuery q = execSql(program->frmDM.ADOConnection1(),
                              "select * from Terminal where Terminal = ?", {name});
        EXPECT_TRUE(q.next()) << name.toStdString();
        return q.record();
    }

    // Counts the stored rows directly, independent of what the grid shows.
    int rowCount() {
        QSqlQuery q = execSql(program->frmDM.ADOConnection1(), "select count(*) from Terminal");
        q.next();
        return q.value(0).toInt();
    }

    // The operator picks an item of the connection type selector with the keyboard.
    void choose(ConnectionType type) {
        // Presses Down or Up until the index equals the enum value, as an operator would with the
        // keyboard. The enum's order must therefore match the selector's items.
        QComboBox* box = editor().ComboBox1;
        while (box->currentIndex() < static_cast<int>(type))
            QTest::keyClick(box, Qt::Key_Down);
        while (box->currentIndex() > static_cast<int>(type))
            QTest::keyClick(box, Qt::Key_Up);
    }

    // isVisibleTo asks whether the group would be shown along with the editor, so the answer does
    // not depend on the editor window being on screen.
    bool comShown() const {
        return program->frmyeni->GroupBox1->isVisibleTo(program->frmyeni.get());
    }
    bool tcpShown() const {
        return program->frmyeni->GroupBox2->isVisibleTo(program->frmyeni.get());
    }
};

TEST_F(TerminalEditor, EkleOpensOnTheDefaultsWithTheSerialGroupAndStoresEveryColumn) {
    const ModalResult r = clickWithEditor(main().BitBtn1, [&] {
        EXPECT_EQ(editor().windowTitle(), QStringLiteral("Terminal Ekle-Değiştir"));
        EXPECT_EQ(editor().Edit1->text(), QStringLiteral("Terminal"));
        EXPECT_EQ(editor().ComboBox1->currentText(), QStringLiteral("comport"));
        EXPECT_FALSE(editor().ComboBox1->isEditable());
        EXPECT_TRUE(comShown());
        EXPECT_FALSE(tcpShown());
        // BitBtn1 in the editor saves, while BitBtn2 closes without saving, as later tests rely
        // on.
        editor().BitBtn1->click();
    });
    EXPECT_TRUE(r.opened);
    EXPECT_FALSE(r.stayedOpen);
    // Never touched, the selector leaves the TCP/IP password's default in a serial terminal.
    const QSqlRecord stored = row("Terminal");
    EXPECT_EQ(stored.value("TerminalNo").toInt(), 1);
    EXPECT_EQ(stored.value("Tip").toString(), QStringLiteral("com"));
    EXPECT_EQ(stored.value("ComPort").toString(), QStringLiteral("1"));
    EXPECT_EQ(stored.value("ComBaud").toString(), QStringLiteral("9600"));
    // Every column is written, including the TCP/IP ones a serial terminal does not use.
    EXPECT_EQ(stored.value("Ip").toString(), QStringLiteral("192.168.0.100"));
    EXPECT_EQ(stored.value("NetPort").toInt(), 5005);
    EXPECT_EQ(stored.value("Sifre").toInt(), 583927);
    EXPECT_EQ(gridNames(), QStringList({"Terminal"}));
}

TEST_F(TerminalEditor, ChoosingTcpIpShowsItsGroupAndPutsInPasswordZero) {
    clickWithEditor(main().BitBtn1, [&] {
        choose(ConnectionType::Ethernet);
        EXPECT_FALSE(comShown());
        EXPECT_TRUE(tcpShown());
        // The default password is replaced by 0 as soon as TCP/IP is chosen.
        EXPECT_EQ(editor().Edit7->text(), QStringLiteral("0"));
        typeAndSave("Ağ Kapısı", "2");
    });
    EXPECT_EQ(row("Ağ Kapısı").value("Sifre").toInt(), 0);
    EXPECT_EQ(row("Ağ Kapısı").value("Tip").toString(), QStringLiteral("ethernet"));
}

TEST_F(TerminalEditor, APasswordTypedAfterChoosingTcpIpIsKept) {
    clickWithEditor(main().BitBtn1, [&] {
        choose(ConnectionType::Ethernet);
        editor().Edit7->setText("1234");
        choose(ConnectionType::Com); // going back to the serial line keeps the password
        EXPECT_EQ(editor().Edit7->text(), QStringLiteral("1234"));
        typeAndSave("Seri", "3");
    });
    EXPECT_EQ(row("Seri").value("Sifre").toInt(), 1234);
    EXPECT_EQ(row("Seri").value("Tip").toString(), QStringLiteral("com"));
}

TEST_F(TerminalEditor, AUsbTerminalShowsNoGroupAndReopensOnUsb) {
    clickWithEditor(main().BitBtn1, [&] {
        // USB shows neither group and also puts in password 0.
        choose(ConnectionType::Usb);
        EXPECT_FALSE(comShown());
        EXPECT_FALSE(tcpShown());
        EXPECT_EQ(editor().Edit7->text(), QStringLiteral("0"));
        typeAndSave("USB", "4");
    });
    EXPECT_EQ(row("USB").value("Tip").toString(), QStringLiteral("usb"));
    // Reopening through Degistir on the stored row selects usb from its Tip.
    clickWithEditor(main().BitBtn2, [&] {
        EXPECT_EQ(editor().ComboBox1->currentText(), QStringLiteral("usb"));
        EXPECT_FALSE(comShown());
        EXPECT_FALSE(tcpShown());
    });
}

TEST_F(TerminalEditor, DegistirFillsTheFieldsAndKeepsTheChangedTerminalCurrent) {
    addRow("Bahçe", "ethernet", "7");
    addRow("Depo", "com", "8");
    addRow("Yemekhane", "com", "9");
    // Row 2 is Yemekhane, because the grid sorts by name.
    main().DBGrid1->selectRow(2);
    const ModalResult r = clickWithEditor(main().BitBtn2, [&] {
        EXPECT_EQ(editor().mode, QStringLiteral("guncelle"));
        EXPECT_EQ(editor().Edit1->text(), QStringLiteral("Yemekhane"));
        EXPECT_EQ(editor().Edit2->text(), QStringLiteral("9"));
        // The baud rate, port and password are the values addRow stores besides the ones passed to
        // it.
        EXPECT_EQ(editor().Edit4->text(), QStringLiteral("19200"));
        EXPECT_EQ(editor().Edit6->text(), QStringLiteral("4370"));
        EXPECT_EQ(editor().Edit7->text(), QStringLiteral("77"));
        // Tip com selects the selector's first item.
        EXPECT_EQ(editor().ComboBox1->currentIndex(), 0);
        EXPECT_TRUE(comShown());
        typeAndSave("Arka Kapı", "10");
    });
    EXPECT_FALSE(r.stayedOpen);
    // Renamed to Arka Kapı, the row now sorts first, and the grid follows it to row 0, where it
    // carries the new number 10.
    EXPECT_EQ(gridNames(), QStringList({"Arka Kapı", "Bahçe", "Depo"}));
    EXPECT_EQ(main().DBGrid1->currentIndex().row(), 0);
    EXPECT_EQ(main().qrycihaz.current().TerminalNo, QStringLiteral("10"));
    // A change updates the row in place, so there are still three rows.
    EXPECT_EQ(rowCount(), 3);
}

TEST_F(TerminalEditor, EkleRightAfterDegistirOffersTheChangedTerminalsValues) {
    addRow("Kapı", "ethernet", "5");
    // Degistir is closed without saving, but it has already filled the fields, and Ekle then opens
    // on them.
    clickWithEditor(main().BitBtn2, [&] { editor().BitBtn2->click(); });
    clickWithEditor(main().BitBtn1, [&] {
        EXPECT_EQ(editor().mode, QStringLiteral("yeni"));
        EXPECT_EQ(editor().Edit1->text(), QStringLiteral("Kapı"));
        EXPECT_EQ(editor().Edit2->text(), QStringLiteral("5"));
        EXPECT_EQ(editor().Edit7->text(), QStringLiteral("77"));
        EXPECT_EQ(editor().ComboBox1->currentIndex(), 0); // Ekle starts on comport
        EXPECT_TRUE(comShown());
    });
}

TEST_F(TerminalEditor, FieldsKeepWhatWasTypedWhenClosedWithoutSaving) {
    clickWithEditor(main().BitBtn1, [&] {
        editor().Edit1->setText("Yarım");
        editor().BitBtn2->click();
    });
    EXPECT_EQ(rowCount(), 0);
    clickWithEditor(main().BitBtn1,
                    [&] { EXPECT_EQ(editor().Edit1->text(), QStringLiteral("Yarım")); });
}

TEST_F(TerminalEditor, AnEmptyNameWarnsKeepsTheEditorOpenWithFocusAndStoresNothing) {
    bool focused = false;
    const ModalResult r = clickWithEditor(main().BitBtn1, [&] {
        // The editor is activated so focus can be tested, and focus starts on Edit2 to show that
        // the warning moves it to the name field.
        editor().activateWindow();
        editor().Edit2->setFocus();
        typeAndSave("", "1");
        // Focus is read inside the script because the editor is still open after the refused save.
        focused = editor().focusWidget() == editor().Edit1;
    });
    EXPECT_TRUE(r.stayedOpen);
    EXPECT_TRUE(focused);
    ASSERT_EQ(ui.shown.size(), 1);
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("Terminal Adını Giriniz."));
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("UYARI"));
    EXPECT_EQ(rowCount(), 0);
}

TEST_F(TerminalEditor, ANonNumericMachineNumberIsAClearErrorTheEditorStaysAndNothingIsStored) {
    // The error quotes the typed text.
    const ModalResult r = clickWithEditor(main().BitBtn1, [&] { typeAndSave("Kapı", "bir"); });
    EXPECT_TRUE(r.stayedOpen);
    ASSERT_EQ(ui.shown.size(), 1);
    EXPECT_EQ(ui.shown[0].icon, OperatorInterface::Icon::Error);
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("Cihaz No: 'bir' bir tam sayı değil"));
    EXPECT_EQ(rowCount(), 0);
    EXPECT_TRUE(gridNames().isEmpty());
}

TEST_F(TerminalEditor, APortAbove65535IsAClearErrorTheEditorStaysAndNothingIsStored) {
    const ModalResult r = clickWithEditor(main().BitBtn1, [&] {
        choose(ConnectionType::Ethernet);
        // 70000 is above 65535, the largest port number.
        editor().Edit6->setText(QStringLiteral("70000"));
        typeAndSave("Kapı", "1");
    });
    EXPECT_TRUE(r.stayedOpen);
    ASSERT_EQ(ui.shown.size(), 1);
    EXPECT_EQ(ui.shown[0].icon, OperatorInterface::Icon::Error);
    EXPECT_TRUE(ui.shown[0].text.startsWith(QStringLiteral("tcp port: 70000")))
        << ui.shown[0].text.toStdString();
    EXPECT_EQ(rowCount(), 0);
}

TEST_F(TerminalEditor, ANameWithQuotesAndTurkishLettersSurvivesSaveAndTheNextStart) {
    // The name mixes both quote kinds, a semicolon and dotted and dotless i, so any quoting or
    // encoding error would change it by the next start.
    const QString name = QStringLiteral("Müdür'ün \"Özel\" Kapısı; ĞÜŞİÖÇ ğüşıöç");
    clickWithEditor(main().BitBtn1, [&] { typeAndSave(name, "6"); });
    // After the restart the name must come back from the store, not from the window.
    restart();
    EXPECT_EQ(gridNames(), QStringList({name}));
    clickWithEditor(main().BitBtn2, [&] { EXPECT_EQ(editor().Edit1->text(), name); });
}

TEST_F(TerminalEditor, ANameOfBlanksIsStoredAsAnEmptyName) {
    // Three blanks are not refused: no warning appears, and the stored name is empty.
    clickWithEditor(main().BitBtn1, [&] { typeAndSave("   ", "1"); });
    EXPECT_TRUE(ui.shown.isEmpty());
    EXPECT_EQ(gridNames(), QStringList({""}));
}

TEST_F(TerminalEditor, AnUnknownTipOpensWithNoGroupAndKeepsItWhileTheSelectorHasNoItem) {
    // 'Com' differs in case from the item 'com', so no item is current (-1), and saving leaves the
    // stored Tip as it was.
    addRow("Eski", "Com");
    clickWithEditor(main().BitBtn2, [&] {
        EXPECT_FALSE(comShown());
        EXPECT_FALSE(tcpShown());
        EXPECT_EQ(editor().ComboBox1->currentIndex(), -1);
        typeAndSave("Eski", "1");
    });
    EXPECT_EQ(row("Eski").value("Tip").toString(), QStringLiteral("Com"));
}

TEST_F(TerminalEditor, AnUnknownTipTakesTheSelectorsItemLeftFromEarlier) {
    // An earlier Ekle leaves the selector on usb. Opening Degistir on the unknown 'seri' does not
    // move it, so the save stores usb.
    addRow("Eski", "seri");
    clickWithEditor(main().BitBtn1, [&] {
        choose(ConnectionType::Usb);
        editor().BitBtn2->click();
    });
    clickWithEditor(main().BitBtn2, [&] {
        EXPECT_EQ(editor().ComboBox1->currentText(), QStringLiteral("usb"));
        EXPECT_FALSE(comShown());
        typeAndSave("Eski", "1");
    });
    EXPECT_EQ(row("Eski").value("Tip").toString(), QStringLiteral("usb"));
}

TEST_F(TerminalEditor, AfterEkleTheFirstTerminalIsCurrent) {
    addRow("A", "com");
    addRow("C", "com");
    // Row 1, C, is current before Ekle; after B is saved, the first row is current, not the new
    // one.
    main().DBGrid1->selectRow(1);
    clickWithEditor(main().BitBtn1, [&] { typeAndSave("B", "1"); });
    EXPECT_EQ(gridNames(), QStringList({"A", "B", "C"}));
    EXPECT_EQ(main().qrycihaz.currentRow(), 0);
    EXPECT_EQ(main().DBGrid1->currentIndex().row(), 0);
}

TEST_F(TerminalEditor, DegistirOnAnEmptyListIsAnErrorAndTheEditorDoesNotOpen) {
    // The script is empty: with no rows, the editor must not open and one error is shown.
    const ModalResult r = clickWithEditor(main().BitBtn2, [] {});
    EXPECT_FALSE(r.opened);
    ASSERT_EQ(ui.shown.size(), 1);
    EXPECT_EQ(ui.shown[0].icon, OperatorInterface::Icon::Error);
}

TEST_F(TerminalEditor, DegistirOfATerminalGoneMeanwhileOpensOnThePreviousFields) {
    // The row is deleted behind the grid, so Degistir has no stored row to read and the editor
    // shows the fields left from earlier.
    const qint64 id = addRow("Silinen", "ethernet");
    execSql(program->frmDM.ADOConnection1(), "delete from Terminal where id = ?", {id});
    const ModalResult r = clickWithEditor(main().BitBtn2, [&] {
        EXPECT_EQ(editor().Edit1->text(), QStringLiteral("Terminal"));
        EXPECT_FALSE(comShown());
        EXPECT_FALSE(tcpShown());
    });
    EXPECT_TRUE(r.opened);
}

TEST_F(TerminalEditor, SilAsksAndOnlyYesDeletes) {
    addRow("A", "com");
    addRow("B", "com");
    addRow("C", "com");
    main().DBGrid1->selectRow(2);
    // The question is answered No, so nothing is deleted.
    ui.answers = {Button::No};
    main().BitBtn3->click();
    EXPECT_EQ(gridNames(), QStringList({"A", "B", "C"}));
    EXPECT_EQ(ui.shown.size(), 1);
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("Seçili kaydı Silmek İstiyor musunuz...?"));
    main().DBGrid1->selectRow(1);
    // After B is deleted, the first row becomes current.
    ui.answers = {Button::Yes};
    main().BitBtn3->click();
    EXPECT_EQ(gridNames(), QStringList({"A", "C"}));
    EXPECT_EQ(main().qrycihaz.currentRow(), 0);
}

TEST_F(TerminalEditor, SilOnAnEmptyListAsksNothing) {
    // With no rows, Sil returns without asking anything.
    main().BitBtn3->click();
    EXPECT_TRUE(ui.shown.isEmpty());
}
