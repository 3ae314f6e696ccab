/*
 * Tests TerminalRegistry against the database that RegistryFixture provides. Each test adds,
 * changes, looks up or deletes terminals through the registry, then checks three things: the
 * Terminal table read directly, the shared TerminalList `list` the registry was given, and the
 * messages recorded by `ui`. The fixture opens `list` before each test body, so the registry
 * always starts from a list that matches the table. Rows made with `addRow` bypass the registry,
 * so a test that uses them reopens `list` before calling it.
 */
#include "RegistryFixture.h"

#include "common/Errors.h"
#include "registry/TerminalRegistry.h"

#include <QSqlRecord>

using namespace selvenor;
using Button = OperatorInterface::Button;

namespace {

// Fills every field with a valid value so that each test changes only the field it is about. The
// machine number defaults to "1".
TerminalEntry entry(const QString& name, const QString& terminalNo = QStringLiteral("1")) {
    TerminalEntry e;
    e.Terminal = name;
    e.TerminalNo = terminalNo;
    e.Tip = QStringLiteral("ethernet");
    e.ComPort = QStringLiteral("1");
    e.ComBaud = QStringLiteral("9600");
    e.Ip = QStringLiteral("192.168.0.100");
    e.NetPort = QStringLiteral("5005");
    e.Sifre = QStringLiteral("0");
    return e;
}

} // namespace

class TerminalRegistryTest : public RegistryFixture {
protected:
    // The registry is built with the fixture, before this runs, so opening `list` here is what
    // gives it a current list of rows to work on.
    void SetUp() override {
        RegistryFixture::SetUp();
        list.open();
    }

    // Reads the row by id straight from the table, not through `list`, so tests see the stored
    // types. EXPECT_TRUE is used because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    QSqlRecord storedRow(qint64 id) {
        QSqlQuery q = execSql(db(), "select * from Terminal where id = ?", {id});
        EXPECT_TRUE(q.next());
        return q.record();
    }

    // Built from the same `ui` and `list` the tests inspect, so its messages and list moves are
    // visible to them.
    TerminalRegistry registry{ui, dm.ADOConnection1(), list};
};

// The tab, the spaces and the "\r\n" are all trimmed away. The number fields are stored as
// integers, not text (TerminalNo has type LongLong), and no message is shown.
TEST_F(TerminalRegistryTest, ANewTerminalIsStoredTrimmedWithItsNumbersAsIntegers) {
    TerminalEntry e = entry(QStringLiteral(" Kapı\t"), QStringLiteral(" 12 "));
    e.Sifre = QStringLiteral("583927\r\n");
    ASSERT_TRUE(registry.saveNew(e));
    ASSERT_EQ(list.count(), 1);
    const QSqlRecord row = storedRow(list.current().id);
    EXPECT_EQ(row.value("Terminal").toString(), QStringLiteral("Kapı"));
    EXPECT_EQ(row.value("TerminalNo").typeId(), QMetaType::LongLong);
    EXPECT_EQ(row.value("TerminalNo").toInt(), 12);
    EXPECT_EQ(row.value("Tip").toString(), QStringLiteral("ethernet"));
    EXPECT_EQ(row.value("ComBaud").toString(), QStringLiteral("9600"));
    EXPECT_EQ(row.value("NetPort").toInt(), 5005);
    EXPECT_EQ(row.value("Sifre").toInt(), 583927);
    EXPECT_TRUE(ui.shown.isEmpty());
}

// Quotes, a semicolon, "--" and Turkish letters must come back unchanged from a freshly opened
// list, with one row stored.
TEST_F(TerminalRegistryTest, ANameWithQuotesAndTurkishLettersSurvivesSaveAndReload) {
    const QString name = QStringLiteral("Şube 'Güney' \"İç\" Kapı; ğüşıöç --");
    ASSERT_TRUE(registry.saveNew(entry(name)));
    TerminalList reloaded(dm.ADOConnection1());
    reloaded.open();
    ASSERT_EQ(reloaded.count(), 1);
    EXPECT_EQ(reloaded.current().Terminal, name);
    EXPECT_EQ(rowCount(), 1);
}

// Letters in the machine number or the port are refused. So is "99999999999", which has eleven
// digits and is more than a 32-bit int can hold.
TEST_F(TerminalRegistryTest, ANonNumericMachineNumberIsAClearErrorAndStoresNothing) {
    try {
        registry.saveNew(entry("A", "1a"));
        FAIL() << "no error";
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Cihaz No: '1a' bir tam sayı değil"));
    }
    TerminalEntry badPort = entry("A");
    badPort.NetPort = QStringLiteral("50o5");
    EXPECT_THROW(registry.saveNew(badPort), ConversionError);
    TerminalEntry badPassword = entry("A");
    badPassword.Sifre = QStringLiteral("99999999999");
    EXPECT_THROW(registry.saveNew(badPassword), ConversionError);
    EXPECT_EQ(rowCount(), 0);
}

// A number of blanks trims to nothing and is stored as NULL, which the list shows as a null
// QString.
TEST_F(TerminalRegistryTest, AnEmptyNumberIsStoredAsEmpty) {
    ASSERT_TRUE(registry.saveNew(entry("A", "  ")));
    EXPECT_TRUE(storedRow(list.current().id).value("TerminalNo").isNull());
    EXPECT_EQ(list.current().TerminalNo, QString());
}

// An empty name is refused before anything is written: saveNew returns false and shows one warning
// with only an OK button.
TEST_F(TerminalRegistryTest, AnEmptyNameWarnsAndStoresNothing) {
    EXPECT_FALSE(registry.saveNew(entry("")));
    ASSERT_EQ(ui.shown.size(), 1);
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("Terminal Adını Giriniz."));
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("UYARI"));
    EXPECT_EQ(ui.shown[0].buttons, static_cast<int>(Button::Ok));
    EXPECT_EQ(rowCount(), 0);
}

// Blanks pass the empty-name check, yet trimming then stores the name as empty.
TEST_F(TerminalRegistryTest, ANameOfBlanksPassesAndIsStoredEmpty) {
    ASSERT_TRUE(registry.saveNew(entry("   ")));
    EXPECT_EQ(list.current().Terminal, QString());
    EXPECT_EQ(rowCount(), 1);
}

// The list is sorted by name. After every addition the current row is row 0, even when row 1 was
// current before the save.
TEST_F(TerminalRegistryTest, AfterAnAdditionTheFirstTerminalIsCurrent) {
    registry.saveNew(entry("M"));
    registry.saveNew(entry("Z"));
    EXPECT_EQ(list.current().Terminal, QStringLiteral("M"));
    list.setCurrentRow(1);
    registry.saveNew(entry("T"));
    EXPECT_EQ(names(), QStringList({"M", "T", "Z"}));
    EXPECT_EQ(list.currentRow(), 0);
}

// D is current at row 2. Renaming it to A sorts it first, and the current row follows it to row 0
// without adding a row.
TEST_F(TerminalRegistryTest, AChangeKeepsTheChangedTerminalCurrentWhereverItMoves) {
    addRow("B");
    addRow("C");
    const qint64 d = addRow("D");
    list.open();
    list.setCurrentRow(2);
    ASSERT_TRUE(registry.saveChanged(entry("A")));
    EXPECT_EQ(names(), QStringList({"A", "B", "C"}));
    EXPECT_EQ(list.current().id, d);
    EXPECT_EQ(list.currentRow(), 0);
    EXPECT_EQ(rowCount(), 3);
}

// Tip is optional: a reset Tip leaves the stored "Com" in place while the name still changes.
TEST_F(TerminalRegistryTest, AChangeWithoutATipKeepsTheStoredTip) {
    addRow("A", "Com");
    list.open();
    TerminalEntry e = entry("A2");
    e.Tip.reset();
    ASSERT_TRUE(registry.saveChanged(e));
    EXPECT_EQ(list.current().Tip, QStringLiteral("Com"));
    EXPECT_EQ(list.current().Terminal, QStringLiteral("A2"));
}

// The row is deleted behind the list's back. The change then throws DatabaseError and is not
// stored as a new row.
TEST_F(TerminalRegistryTest, AChangeOfATerminalDeletedMeanwhileFailsAndAddsNothing) {
    const qint64 a = addRow("A");
    list.open();
    execSql(db(), "delete from Terminal where id = ?", {a});
    EXPECT_THROW(registry.saveChanged(entry("A")), DatabaseError);
    EXPECT_EQ(rowCount(), 0);
}

// The conversion fails before the row is written, so reopening the list still shows A with number
// 4.
TEST_F(TerminalRegistryTest, AChangeWithABadNumberLeavesTheRowAsItWas) {
    addRow("A", "com", 4);
    list.open();
    EXPECT_THROW(registry.saveChanged(entry("B", "dört")), ConversionError);
    list.open();
    EXPECT_EQ(list.current().Terminal, QStringLiteral("A"));
    EXPECT_EQ(list.current().TerminalNo, QStringLiteral("4"));
}

// With no rows, lookUpCurrent throws. With a row it returns that row, and once the row is deleted
// from the table it returns an empty optional.
TEST_F(TerminalRegistryTest, LookUpFindsTheCurrentRowOnlyWhileTheTableHasIt) {
    EXPECT_THROW(registry.lookUpCurrent(), DatabaseError);
    const qint64 a = addRow("A");
    list.open();
    ASSERT_TRUE(registry.lookUpCurrent().has_value());
    EXPECT_EQ(registry.lookUpCurrent()->id, a);
    execSql(db(), "delete from Terminal where id = ?", {a});
    EXPECT_FALSE(registry.lookUpCurrent().has_value());
}

// Answering No gives Declined. One Yes/No question was shown, and the rows and current row are
// untouched.
TEST_F(TerminalRegistryTest, DeleteAsksAndNoChangesNothing) {
    addRow("A");
    addRow("B");
    list.open();
    list.setCurrentRow(1);
    ui.answers = {Button::No};
    EXPECT_EQ(registry.deleteCurrent(), TerminalRegistry::Deletion::Declined);
    ASSERT_EQ(ui.shown.size(), 1);
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("Seçili kaydı Silmek İstiyor musunuz...?"));
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("UYARI"));
    EXPECT_EQ(ui.shown[0].buttons, Button::Yes | Button::No);
    EXPECT_EQ(rowCount(), 2);
    EXPECT_EQ(list.currentRow(), 1);
}

// On Yes the current row B is removed and the first row becomes current.
TEST_F(TerminalRegistryTest, DeleteOnYesRemovesTheCurrentTerminalAndGoesToTheFirst) {
    addRow("A");
    addRow("B");
    addRow("C");
    list.open();
    list.setCurrentRow(1);
    ui.answers = {Button::Yes};
    EXPECT_EQ(registry.deleteCurrent(), TerminalRegistry::Deletion::Deleted);
    EXPECT_EQ(names(), QStringList({"A", "C"}));
    EXPECT_EQ(list.currentRow(), 0);
}

TEST_F(TerminalRegistryTest, DeleteOnAnEmptyListAsksNothing) {
    EXPECT_EQ(registry.deleteCurrent(), TerminalRegistry::Deletion::EmptyList);
    EXPECT_TRUE(ui.shown.isEmpty());
}

// A, the first row, is current after open and is deleted from the table. The Yes answer then gives
// AlreadyGone, and the list is read again, leaving only B.
TEST_F(TerminalRegistryTest, DeleteOfATerminalGoneMeanwhileReReadsTheList) {
    const qint64 a = addRow("A");
    addRow("B");
    list.open();
    execSql(db(), "delete from Terminal where id = ?", {a});
    ui.answers = {Button::Yes};
    EXPECT_EQ(registry.deleteCurrent(), TerminalRegistry::Deletion::AlreadyGone);
    EXPECT_EQ(names(), QStringList({"B"}));
}

// Neither name nor machine number is unique, so both saves store a row.
TEST_F(TerminalRegistryTest, TwoTerminalsMayShareNameAndMachineNumber) {
    registry.saveNew(entry("A", "3"));
    registry.saveNew(entry("A", "3"));
    EXPECT_EQ(rowCount(), 2);
}
