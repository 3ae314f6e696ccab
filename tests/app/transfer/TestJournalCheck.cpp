/*
 * Damages the transfer journal in different ways and checks what JournalCheck says about it and
 * keeps when it repairs it. The fixture first writes a real journal through AttendanceWriter for
 * two terminals. Each test then alters the journal bytes and runs describe(), sound() and
 * repair(). It reads the result back with TransferJournal and checks what each unit still
 * remembers. A damaged journal is also kept as a copy.
 */
#include "app/transfer/AttendanceWriter.h"
#include "app/transfer/JournalCheck.h"
#include "app/transfer/JournalFormat.h"
#include "app/transfer/TransferJournal.h"
#include "support/QtPrinters.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace selvenor;

namespace {

// Two identities that differ only in serial and machine number, so each is remembered on its own.
const TerminalIdentity kGate{QStringLiteral("SIM-00000000000A"), 7};
const TerminalIdentity kStore{QStringLiteral("SIM-00000000000B"), 9};

// Line content does not matter here, only the sequences passed alongside.
QByteArray linesOf(int from, int to) {
    QByteArray lines;
    for (int i = from; i <= to; ++i)
        lines += "L" + QByteArray::number(i) + "\r\n";
    return lines;
}

QList<quint32> sequences(int from, int to) {
    QList<quint32> s;
    for (int i = from; i <= to; ++i)
        s << quint32(i);
    return s;
}

// A data folder whose journal remembers two units: the gate wrote 1 to 30 and was acknowledged
// up to 20; the store wrote 1 to 5, all acknowledged.
class JournalRepair : public ::testing::Test {
protected:
    // Order: gate 1 to 20, acknowledged; store 1 to 5, acknowledged; gate 21 to 30, left
    // unacknowledged; then close.
    void SetUp() override {
        AttendanceWriter writer{data()};
        writer.open({"veri.txt", "yedek_Q720/032012.txt"});
        writer.writeBatch(linesOf(1, 20), {kGate, true, sequences(1, 20)});
        writer.acknowledged(kGate, 20);
        writer.writeBatch(linesOf(1, 5), {kStore, true, sequences(1, 5)});
        writer.acknowledged(kStore, 5);
        writer.writeBatch(linesOf(21, 30), {kGate, true, sequences(21, 30)});
        writer.close();
    }

    DataFolder data() const { return DataFolder(folder.path()); }
    QString journalPath() const { return folder.file(AttendanceWriter::journalName()); }
    QByteArray journalBytes() const {
        QFile f(journalPath());
        // A missing journal reads as empty bytes.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void setJournal(const QByteArray& bytes) const {
        QFile f(journalPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    JournalContents journal() const {
        // Reads the journal file afresh on each call, so it sees what repair() left.
        TransferJournal j{FolderFiles(data())};
        return j.read();
    }

    TempFolder folder;
};

} // namespace

TEST_F(JournalRepair, HeaderOverwrittenIsShownAndRepairedWithEveryEntry) {
    QByteArray bytes = journalBytes();
    // Overwrites the first eight bytes, the start of the header.
    bytes.replace(0, 8, "XXXXXXXX");
    setJournal(bytes);
    JournalCheck check(data());
    const QStringList shown = check.describe();
    EXPECT_FALSE(check.sound());
    // Even with the header ruined, describe() still finds the gate's entries: 30 written, 20
    // acknowledged, owed up to 30.
    EXPECT_TRUE(shown.contains(QStringLiteral(
        "Terminal SIM-00000000000A / 7: son yazılan kayıt 30, onaylanan 20, onay borcu: 30 "
        "numaralı kayda kadar")))
        << shown.join('\n').toStdString();

    const QStringList said = check.repair();
    EXPECT_TRUE(check.sound());
    // Every entry was read, so the repair report must not say something was unreadable.
    EXPECT_FALSE(said.join('\n').contains("okunamadı")) << said.join('\n').toStdString();
    const JournalContents after = journal();
    EXPECT_TRUE(after.sound());
    EXPECT_EQ(after.memoryOf(kGate).lastWritten, 30u);
    EXPECT_EQ(after.memoryOf(kGate).acknowledged, 20u);
    EXPECT_EQ(after.memoryOf(kStore).acknowledged, 5u);
    EXPECT_TRUE(after.memoryOf(kGate).uncertain.isEmpty());
    // The damaged journal is kept as exactly one aktarim.journal.bozuk-* copy.
    EXPECT_EQ(QDir(folder.path()).entryList({"aktarim.journal.bozuk-*"}).size(), 1);
}

TEST_F(JournalRepair, AHeaderOfAnUnknownVersionDoesNotHideTheEntries) {
    QByteArray bytes = journalBytes();
    // Changes the header's last byte to 9; the entries after it must still be read.
    bytes[journal::kHeaderSize - 1] = 9;
    setJournal(bytes);
    JournalCheck check(data());
    check.repair();
    // The gate still owes acknowledgement up to record 30.
    EXPECT_EQ(journal().memoryOf(kGate).owed(), 30u);
}

TEST_F(JournalRepair, AJournalWithNothingReadableAndNoDataMdbIsRebuiltSayingWhatItCannotTell) {
    // Same length, no readable byte left.
    setJournal(QByteArray(journalBytes().size(), 'x'));
    JournalCheck check(data());
    const QStringList said = check.repair(QDate(2012, 3, 7));
    const QString text = said.join('\n');
    EXPECT_TRUE(text.contains("onaylanmamış kayıtları yeniden yazılır; iki kez durabilirler"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("kayıp ya da çift yazım olmaz")) << text.toStdString();
    const JournalContents after = journal();
    EXPECT_TRUE(after.sound());
    // The rebuilt flag is set and no terminal is remembered, so the journal says it was rebuilt
    // from nothing.
    EXPECT_TRUE(after.rebuilt);
    EXPECT_TRUE(after.terminals.isEmpty());
    EXPECT_TRUE(check.describe().join('\n').contains("Bellek bir onarımda yeniden kuruldu"));
}

TEST_F(JournalRepair, ADamagedEntryAmongSoundOnesKeepsTheOthers) {
    // An entry behind the compacted states (the store's acknowledgement of a later batch) goes
    // bad: what it said is lost; the rest stays remembered.
    {
        AttendanceWriter writer{data()};
        writer.open({"veri.txt", "yedek_Q720/032012.txt"});
        // The store writes 6 to 8 and acknowledges 8; without close() these entries stay at the
        // end of the file.
        writer.writeBatch(linesOf(6, 8), {kStore, true, sequences(6, 8)});
        writer.acknowledged(kStore, 8);
    } // no close(): the entries stay uncompacted
    QByteArray bytes = journalBytes();
    // Flips one bit six bytes from the end, inside the last entry, which is the store's
    // acknowledgement of 8.
    bytes[bytes.size() - 6] = char(bytes[bytes.size() - 6] ^ 0x01);
    setJournal(bytes);
    ASSERT_FALSE(journal().sound());

    JournalCheck check(data());
    check.repair(QDate(2012, 3, 7));
    const JournalContents after = journal();
    EXPECT_TRUE(after.sound());
    EXPECT_TRUE(after.rebuilt);
    EXPECT_EQ(after.memoryOf(kGate).owed(), 30u);
    // The written batch is still known; only its acknowledgement is lost.
    EXPECT_EQ(after.memoryOf(kStore).lastWritten, 8u);
    EXPECT_EQ(after.memoryOf(kStore).acknowledged, 5u) << "the damaged acknowledgement";
}

TEST_F(JournalRepair, ASoundJournalIsLeftAsItIs) {
    const QByteArray before = journalBytes();
    JournalCheck check(data());
    check.describe();
    EXPECT_TRUE(check.sound());
    // A sound journal gets one message and no repair.
    EXPECT_EQ(check.repair(), QStringList{"Günlük sağlam; onarılacak bir şey yok."});
    // The file's bytes are left unchanged.
    EXPECT_EQ(journalBytes(), before);
}
