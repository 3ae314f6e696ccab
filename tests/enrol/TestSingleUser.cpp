/*
 * Tests the single-user commands of the enrol screens against simulated terminals. These cover
 * packing and showing numeric passwords, folding Turkish letters for terminal names, deleting one
 * entry, and the name list's search, edit and upload. They also cover the record lists and the
 * upload, password change, enabling and disabling of one user. Most tests first download a
 * terminal into the local store, then query the store or point the harness at a second simulator.
 * They check what arrived there, the view's statuses and button states, and the recorded dialogs;
 * faults come from the simulator state, which names a call and a result code.
 */
#include "EnrolHarness.h"

#include "enrol/EnrollDownload.h"
#include "enrol/NameFolding.h"
#include "enrol/NameList.h"
#include "enrol/PackedPassword.h"
#include "enrol/RecordLists.h"
#include "enrol/SingleDelete.h"
#include "enrol/UserCommands.h"
#include "terminal/ResultCode.h"

#include <gtest/gtest.h>

using namespace selvenor;
using B = OperatorInterface::Button;

namespace {

// Lets each test give only the users; names and faults default to empty objects.
QJsonObject stateWith(const QJsonArray& users, const QJsonObject& names = {},
                      const QJsonObject& faults = {}) {
    return terminalState(users, names, faults);
}

// Fills the store from the harness's terminal, then points the control at `target`.
void downloadThenConnect(EnrolHarness& h, SimulatorFixture& target) {
    EnrolContext ctx = h.context();
    ASSERT_TRUE(downloadEnrollData(ctx).ok);
    h.connectTo(target);
    // The view is replaced after the download so that later checks of status, memo and buttons see
    // only the command under test.
    h.view = RecordingView();
}

// Keys the simulator's names object by enrol number; a key that is not a number becomes 0 through
// toInt.
QMap<int, QString> terminalNames(const SimulatorFixture& sim) {
    QMap<int, QString> names;
    const QJsonObject o = sim.state().value(QStringLiteral("names")).toObject();
    for (auto it = o.begin(); it != o.end(); ++it)
        names.insert(it.key().toInt(), it.value().toString());
    return names;
}

} // namespace

// --- passwords ---

TEST(PackedPassword, DigitsGoIntoFourBitGroupsPlusOneFirstDigitLowest) {
    // Each digit plus one fills four bits, with the first digit lowest: '123' gives groups 2, 3,
    // 4, read as 0x432, and ' 907 ' is trimmed and gives A, 1, 8, so 0x81A. Only six digits count,
    // so '12345678' packs like '123456', and '999999' fills six groups with A.
    EXPECT_EQ(PackPassword(QStringLiteral("1")), 0x2);
    EXPECT_EQ(PackPassword(QStringLiteral("123")), 0x432);
    EXPECT_EQ(PackPassword(QStringLiteral(" 907 ")), 0x81A);
    EXPECT_EQ(PackPassword(QStringLiteral("12345678")), PackPassword(QStringLiteral("123456")));
    EXPECT_EQ(PackPassword(QStringLiteral("999999")), 0xAAAAAA);
    EXPECT_EQ(PasswordDisplay(PackPassword(QStringLiteral("123456"))), QStringLiteral("123456"));
    // Zero digits still pack as groups of one, so '000' displays as '000', while the value 0
    // displays as empty.
    EXPECT_EQ(PasswordDisplay(PackPassword(QStringLiteral("000"))), QStringLiteral("000"));
}

TEST(PackedPassword, DisplayOfZeroIsEmptyAndZeroGroupShowsMinusOne) {
    // Read lowest first, the groups of 0x402 are 2, 0, 4; each minus one gives 1, -1, 3, hence
    // '1-13'.
    EXPECT_EQ(PasswordDisplay(0), QString());
    EXPECT_EQ(PasswordDisplay(0x402), QStringLiteral("1-13"));
    EXPECT_EQ(PasswordDisplay(-5), QString());
}

TEST(PackedPassword, NonDigitIsConversionError) {
    try {
        // 'a' is the third character, and the message quotes that one character alone.
        PackPassword(QStringLiteral("12a4"));
        FAIL();
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("'a' bir tam sayı değil"));
    }
    EXPECT_NO_THROW(PackPassword(QStringLiteral("123456x"))) << "after the sixth is ignored";
}

TEST(NameFolding, TurkishLettersBecomeLatinAndLengthStays) {
    // Each Turkish letter becomes a single Latin letter, so the length stays the same; all other
    // characters pass through unchanged.
    EXPECT_EQ(FoldName(QStringLiteral("çğıöşüÇĞİÖŞÜ")), QStringLiteral("cgiosuCGIOSU"));
    EXPECT_EQ(FoldName(QStringLiteral("Mary-Ann O'Neil 42")), QStringLiteral("Mary-Ann O'Neil 42"));
    EXPECT_EQ(FoldName(QStringLiteral("Şükrü Çağlar")), QStringLiteral("Sukru Caglar"));
}

// --- single delete ---

TEST(SingleDelete, InitialFieldsDeleteItemZeroOfUserOne) {
    // User 1 has entries 0 and 5 and user 2 has one; the two deletes remove both of user 1's, so
    // only user 2 remains and the terminal ends enabled.
    EnrolHarness h(stateWith({SimulatorFixture::user(1, 0), SimulatorFixture::user(1, 5),
                              SimulatorFixture::user(2, 0)}));
    EnrolContext ctx = h.context();
    EXPECT_TRUE(deleteSingleItem(ctx, {"1", "1", "0"}).deleted);
    EXPECT_EQ(h.view.status(), QStringLiteral("DeleteEnrollData OK"));
    EXPECT_TRUE(deleteSingleItem(ctx, {"1", "1", "5"}).deleted) << "a backup number off the list";
    QList<int> left;
    for (const TerminalEntry& e : EnrolHarness::entries(*h.sim))
        left << e.enroll;
    EXPECT_EQ(left, QList<int>{2});
    // toBool(true) counts a missing 'enabled' key as enabled.
    EXPECT_TRUE(h.sim->state()["enabled"].toBool(true));
}

TEST(SingleDelete, FieldThatIsNoIntegerLeavesTheTerminalEnabled) {
    // The conversion runs after the terminal is disabled (see the refusing case below), so this
    // checks that a throwing conversion still ends with the terminal enabled and its one entry
    // kept.
    EnrolHarness h(stateWith({SimulatorFixture::user(1, 0)}));
    EnrolContext ctx = h.context();
    try {
        deleteSingleItem(ctx, {"", "1", "0"});
        FAIL();
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("'' bir tam sayı değil"));
    }
    EXPECT_EQ(EnrolHarness::entries(*h.sim).size(), 1);
    EXPECT_TRUE(h.sim->state()["enabled"].toBool(true));
}

// One injected failure makes the delete start but not delete, keeping the code and showing its
// name as the status. On a terminal that refuses to be disabled the call stops before converting,
// so 'x' throws nothing and the status is 'No Device'.
TEST(SingleDelete, FailureShowsCodeAndRefusedDisableIsNoDevice) {
    EnrolHarness h(stateWith({SimulatorFixture::user(1, 0)}, {},
                             EnrolHarness::failing("DeleteEnrollData", 4, "once")));
    EnrolContext ctx = h.context();
    const SingleDeleteResult refused = deleteSingleItem(ctx, {"1", "1", "0"});
    EXPECT_TRUE(refused.started);
    EXPECT_FALSE(refused.deleted);
    EXPECT_EQ(refused.resultCode, 4);
    EXPECT_EQ(h.view.status(), QStringLiteral("ERR_INVALID_PARAM"));
    SimulatorFixture refusing(
        stateWith({SimulatorFixture::user(1, 0)}, {}, QJsonObject{{"refuseDisable", true}}));
    h.connectTo(refusing);
    const SingleDeleteResult locked = deleteSingleItem(ctx, {"x", "1", "0"});
    EXPECT_FALSE(locked.started) << "no conversion before the terminal";
    EXPECT_FALSE(locked.deleted);
    EXPECT_EQ(ResultCodeName(locked.resultCode), QStringLiteral("ERR_NON_CARRYOUT"));
    EXPECT_EQ(h.view.status(), QStringLiteral("No Device"));
}

// --- names ---

TEST(NameList, SearchBeginsWithTheTextAndTakesQuotesAndWildcardsLiterally) {
    // Matching is from the start of the name: 'Ay' finds only user 1, whose card shows zero-padded
    // as 00001. Quote, _ and % match as plain characters, so '%' finds nothing.
    EnrolHarness h(
        stateWith({SimulatorFixture::user(1, 11, 0, 1), SimulatorFixture::user(2, 11, 0, 2),
                   SimulatorFixture::user(3, 11, 0, 3), SimulatorFixture::user(4, 11, 0, 4)},
                  {{"1", "Ayşe"}, {"2", "O'Neil"}, {"3", "Ali"}, {"4", "A_b"}}));
    EnrolContext ctx = h.context();
    downloadEnrollData(ctx);
    NameList list;
    EXPECT_FALSE(list.isOpen());
    // A search of only spaces counts as no search and lists all four.
    list.refresh(h.dm->ADOConnection2(), QStringLiteral("  "));
    EXPECT_EQ(list.rowCount(), 4);
    list.refresh(h.dm->ADOConnection2(), QStringLiteral("Ay"));
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.value(0, "kartno").toString(), QStringLiteral("00001"));
    list.refresh(h.dm->ADOConnection2(), QStringLiteral("O'"));
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.value(0, "isim").toString(), QStringLiteral("O'Neil"));
    list.refresh(h.dm->ADOConnection2(), QStringLiteral("A_"));
    EXPECT_EQ(list.rowCount(), 1) << "_ is a letter of the search";
    list.refresh(h.dm->ADOConnection2(), QStringLiteral("%"));
    EXPECT_EQ(list.rowCount(), 0);
}

TEST(NameList, UploadAllSendsFoldedNamesSkipsEmptyOnesAndFollowsTheSearch) {
    // Twenty characters including Turkish letters; folding keeps the length, so all 20 reach the
    // terminal.
    const QString longName = QStringLiteral("Abdurrahmanğüşiöçİ12");
    EnrolHarness h(stateWith({SimulatorFixture::user(1, 0), SimulatorFixture::user(1, 1),
                              SimulatorFixture::user(2, 0), SimulatorFixture::user(3, 0)},
                             {{"1", "çğıöşüÇĞİÖŞÜ"}, {"2", longName}}));
    EnrolContext ctx = h.context();
    downloadEnrollData(ctx);
    SimulatorFixture b(stateWith({SimulatorFixture::user(1, 0), SimulatorFixture::user(2, 0),
                                  SimulatorFixture::user(3, 0)}));
    h.connectTo(b);
    h.view = RecordingView();
    NameList list;
    list.refresh(h.dm->ADOConnection2(), QString());
    // The entry of user 3 is read after user 2's and carries its name: the terminal had none.
    list.setData(list.index(3, 1), QString());
    // sent counts names written and empty counts rows skipped: the two rows of user 1 and the one
    // of user 2 are sent, and the cleared row 3 is skipped.
    const NameList::UploadCount count = list.uploadAllNames(ctx);
    EXPECT_EQ(count.sent, 3);
    EXPECT_EQ(count.empty, 1);
    const auto names = terminalNames(b);
    EXPECT_EQ(names[1], QStringLiteral("cgiosuCGIOSU"));
    EXPECT_EQ(names[2], QStringLiteral("AbdurrahmangusiocI12"));
    EXPECT_EQ(names[2].size(), 20);
    EXPECT_FALSE(names.contains(3));
    // The upload walks the list and leaves the cursor on its last row, 3.
    EXPECT_EQ(list.currentRow(), 3);
    EXPECT_EQ(h.view.status(), QStringLiteral("SetUserName OK"));
    // The view saw the buttons turned off and then on again.
    EXPECT_EQ(h.view.buttonStates, (QList<bool>{false, true}));

    SimulatorFixture c(stateWith({SimulatorFixture::user(1, 0), SimulatorFixture::user(2, 0)}));
    h.connectTo(c);
    // With search 'Abd' only user 2's row is listed, so one name is sent to c, which shows that
    // the upload follows the current search.
    list.refresh(h.dm->ADOConnection2(), QStringLiteral("Abd"));
    EXPECT_EQ(list.uploadAllNames(ctx).sent, 1);
    EXPECT_EQ(terminalNames(c).keys(), QList<int>{2});
}

TEST(NameList, SelectedNameFailureShowsCodeAndClosedListIsAnError) {
    // The injected SetUserName failure comes once, with code 3. An unrefreshed list is closed, so
    // the selected-name upload throws, yet the buttons come back on and no busy state is left.
    // After a refresh, the first upload hits the failure and the second succeeds.
    EnrolHarness h(stateWith({SimulatorFixture::user(5, 0)}, {{"5", "Ali"}},
                             EnrolHarness::failing("SetUserName", 3, "once")));
    EnrolContext ctx = h.context();
    NameList list;
    EXPECT_THROW(list.uploadSelectedName(ctx), DatabaseError);
    EXPECT_EQ(h.view.buttonStates, (QList<bool>{false, true}));
    EXPECT_EQ(h.ui.busyDepth, 0);
    downloadEnrollData(ctx);
    list.refresh(h.dm->ADOConnection2(), QString());
    EXPECT_FALSE(list.uploadSelectedName(ctx));
    EXPECT_EQ(h.view.status(), QStringLiteral("ERR_READ_FAIL"));
    EXPECT_TRUE(list.uploadSelectedName(ctx));
    EXPECT_EQ(h.view.status(), QStringLiteral("SetUserName OK"));
}

TEST(NameList, EditedNameIsStoredInItsRowOnly) {
    // Column 0 is read-only and column 1, the name, is editable; writing a name with a quote into
    // row 1 leaves the other row of the same card with 'Ali'.
    EnrolHarness h(
        stateWith({SimulatorFixture::user(5, 0), SimulatorFixture::user(5, 1)}, {{"5", "Ali"}}));
    EnrolContext ctx = h.context();
    downloadEnrollData(ctx);
    NameList list;
    list.refresh(h.dm->ADOConnection2(), QString());
    EXPECT_FALSE(list.flags(list.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(list.flags(list.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(list.setData(list.index(1, 1), QStringLiteral("Ali'nin ikinci")));
    const auto rows = h.tempRows();
    EXPECT_EQ(rows[0]["isim"].toString(), QStringLiteral("Ali"));
    EXPECT_EQ(rows[1]["isim"].toString(), QStringLiteral("Ali'nin ikinci"));
}

// --- record lists, user upload, password change, activation ---

class SingleUser : public ::testing::Test {
protected:
    // User 42 gets four entries from fourEntryUser, and users 1, 10, 100 and 2 one each, eight in
    // all.
    SingleUser()
        : h(stateWith([] {
            QJsonArray users = fourEntryUser(42, 2);
            users << SimulatorFixture::user(1, 0) << SimulatorFixture::user(10, 0)
                  << SimulatorFixture::user(100, 10, 0, 0x32) << SimulatorFixture::user(2, 0);
            return users;
        }())) {}
    EnrolHarness h;
};

// ' 1 ' is trimmed and matches enrol numbers that begin with 1, that is 1, 10 and 100 in rising
// order, but not 2 or 42; a trailing quote matches nothing.
TEST_F(SingleUser, RecordListSearchBeginsWithTheNumber) {
    EnrolContext ctx = h.context();
    downloadEnrollData(ctx);
    RecordLists lists;
    lists.refresh(h.dm->ADOConnection1(), QString());
    EXPECT_EQ(lists.qryenroll.rowCount(), 8);
    EXPECT_EQ(lists.qryenroll.value(0, "EnrollNumber").toInt(), 1);
    lists.refresh(h.dm->ADOConnection1(), QStringLiteral(" 1 "));
    QList<int> numbers;
    for (int r = 0; r < lists.qryenroll.rowCount(); ++r)
        numbers << lists.qryenroll.value(r, "EnrollNumber").toInt();
    EXPECT_EQ(numbers, (QList<int>{1, 10, 100}));
    lists.refresh(h.dm->ADOConnection1(), QStringLiteral("1'"));
    EXPECT_EQ(lists.qryenroll.rowCount(), 0);
    // Administrators' password entries first, then ordinary users'.
    EXPECT_EQ(lists.qryadmin.rowCount(), 1);
    // 0x432 displays as '123': groups 2, 3, 4, each minus one.
    EXPECT_EQ(lists.oldPasswordText(), QStringLiteral("123"));
    lists.refreshPasswordList(h.dm->ADOConnection1(), false);
    ASSERT_EQ(lists.qryadmin.rowCount(), 1);
    // With false the list shows ordinary users' entries; '12' is how 0x32 displays, groups 2 and 3
    // each minus one.
    EXPECT_EQ(lists.oldPasswordText(), QStringLiteral("12"));
    EXPECT_EQ(lists.qryaktifpasif.rowCount(), 4) << "the other sheet's choice stays";
    lists.refreshActivationList(h.dm->ADOConnection1(), false);
    EXPECT_EQ(lists.qryaktifpasif.rowCount(), 4);
}

// User 42's four entries on h's simulator are compared with what reached b, each with its last
// data element dropped on both sides, so only that element may differ.
TEST_F(SingleUser, UserUploadWritesAllFourEntries) {
    SimulatorFixture b;
    downloadThenConnect(h, b);
    EnrolContext ctx = h.context();
    const UserCommandResult r = uploadUser(ctx, 42);
    EXPECT_EQ(r.send.sent, 4);
    QList<TerminalEntry> expected;
    for (TerminalEntry e : EnrolHarness::entries(*h.sim)) {
        if (e.enroll != 42)
            continue;
        if (!e.data.isEmpty())
            e.data.removeLast();
        expected << e;
    }
    QList<TerminalEntry> got = EnrolHarness::entries(b);
    for (TerminalEntry& e : got) {
        if (!e.data.isEmpty())
            e.data.removeLast();
    }
    EXPECT_EQ(got, expected);
    // One memo line for each entry, with the card number padded to five digits.
    EXPECT_EQ(h.view.memo, QStringList(4, QStringLiteral("00042")));
    EXPECT_EQ(h.view.statuses.filter("Count = ").size(), 4);
    EXPECT_TRUE(h.view.status().endsWith(QStringLiteral("Count = 4")));
    // Statuses open with 'Working...', and each entry adds a 'Count = n' line, the last one
    // reading 4.
    EXPECT_EQ(h.view.statuses.first(), QStringLiteral("Working..."));
}

TEST_F(SingleUser, UserUploadLastFailureAnsweredNoEndsWithErrorText) {
    // b fails SetEnrollData with code 7; answering No to the question asked on failure leaves the
    // last send marked failed, with the error's name in the status.
    SimulatorFixture b(stateWith({}, {}, EnrolHarness::failing("SetEnrollData", 7, 4)));
    downloadThenConnect(h, b);
    h.ui.answers = {B::No};
    EnrolContext ctx = h.context();
    const UserCommandResult r = uploadUser(ctx, 42);
    EXPECT_TRUE(r.send.lastFailed);
    EXPECT_EQ(ResultCodeName(r.send.lastErrorCode), QStringLiteral("ERR_MEMORY"));
    ASSERT_EQ(h.ui.shown.size(), 1);
    EXPECT_EQ(h.ui.shown[0].icon, OperatorInterface::Icon::Question);
    EXPECT_EQ(h.view.status(), QStringLiteral("SetAllEnrollData Error : ERR_MEMORY"));
}

// The eight-digit password is cut to six, so entries with backup 10 must hold the packed '987654'
// and those with backup 11 the value 7000042, while the store's row for user 42 keeps 0x432.
TEST_F(SingleUser, PasswordChangeWritesTheFourEntriesWithTheNewPassword) {
    SimulatorFixture b;
    downloadThenConnect(h, b);
    EnrolContext ctx = h.context();
    const auto r = changePassword(ctx, 42, QStringLiteral("98765432"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->send.sent, 4);
    for (const TerminalEntry& e : EnrolHarness::entries(b)) {
        if (e.backup == 10) {
            EXPECT_EQ(e.value, PackPassword(QStringLiteral("987654")));
        } else if (e.backup == 11) {
            EXPECT_EQ(e.value, 7000042);
        }
    }
    for (const auto& row : h.enrollRows()) {
        if (row["EnrollNumber"].toInt() == 42 && row["FingerNumber"].toInt() == 15) {
            EXPECT_EQ(row["Password"].toInt(), 0x432) << "the store keeps the old one";
        }
    }
}

// A blank password shows 'Şifre gir' as a plain message and returns nothing, and a non-digit
// throws ConversionError; either way b gets no entry.
TEST_F(SingleUser, PasswordChangeRefusesEmptyAndBadPasswordsBeforeTheTerminal) {
    SimulatorFixture b;
    downloadThenConnect(h, b);
    EnrolContext ctx = h.context();
    EXPECT_FALSE(changePassword(ctx, 42, QStringLiteral("   ")));
    EXPECT_EQ(h.ui.texts(), QStringList{QStringLiteral("Şifre gir")});
    EXPECT_TRUE(h.ui.shown[0].plain);
    EXPECT_THROW(changePassword(ctx, 42, QStringLiteral("12x")), ConversionError);
    EXPECT_TRUE(EnrolHarness::entries(b).isEmpty());
}

// The second of the four SetUserEnabled calls fails with code 5, but the loop goes on: three done,
// one failed, and that code kept, with its name as the second status. Three entries end disabled,
// the terminal is enabled again, and enabling afterwards succeeds for all four.
TEST_F(SingleUser, DisableWithFailingMiddleEntryGoesOnAndEndsWithSuccess) {
    SimulatorFixture b(
        stateWith(fourEntryUser(42, 2), {}, EnrolHarness::failing("SetUserEnabled", 5, 2)));
    downloadThenConnect(h, b);
    EnrolContext ctx = h.context();
    const UserCommandResult r = setUserEnabled(ctx, 42, false);
    EXPECT_EQ(r.done, 3);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.resultCode, 5);
    EXPECT_EQ(h.view.statuses,
              (QStringList{"Success!", "ERR_NON_CARRYOUT", "Success!", "Success!"}));
    QList<bool> enabled;
    for (const TerminalEntry& e : EnrolHarness::entries(b))
        enabled << e.enabled;
    EXPECT_EQ(enabled.count(false), 3);
    EXPECT_TRUE(b.state()["enabled"].toBool(true));

    const UserCommandResult on = setUserEnabled(ctx, 42, true);
    EXPECT_EQ(on.done, 4);
    for (const TerminalEntry& e : EnrolHarness::entries(b))
        EXPECT_TRUE(e.enabled);
}

// When the terminal refuses to be disabled, no entry is changed and notDisabled is set; the status
// is 'No Device', and the buttons are still turned off and back on.
TEST_F(SingleUser, EnableOnTerminalThatCannotBeDisabledIsNoDevice) {
    SimulatorFixture b(stateWith(fourEntryUser(42, 2), {}, QJsonObject{{"refuseDisable", true}}));
    downloadThenConnect(h, b);
    EnrolContext ctx = h.context();
    const UserCommandResult r = setUserEnabled(ctx, 42, false);
    EXPECT_EQ(r.done, 0);
    EXPECT_TRUE(r.notDisabled);
    EXPECT_EQ(ResultCodeName(r.resultCode), QStringLiteral("ERR_NON_CARRYOUT"));
    EXPECT_EQ(h.view.status(), QStringLiteral("No Device"));
    EXPECT_EQ(h.view.buttonStates, (QList<bool>{false, true}));
}
