/*
 * Reports on and repairs the transfer journal against the download memory in Data.mdb.
 * compareWithData() fills m_data and m_lost, and both describe() and repair() call it before
 * relying on them. describe() only reads and builds text. repair() runs under the data-folder
 * lock: it keeps a copy of a damaged journal, salvages what reads, completes a pending batch,
 * rebuilds and compacts the journal, then writes the result back to Data.mdb. Both set m_sound.
 */
#include "JournalCheck.h"

#include "AttendanceFile.h"
#include "AttendanceWriter.h"
#include "DataFolderLock.h"
#include "DownloadMemoryStore.h"

#include <QDateTime>
#include <QFile>

namespace selvenor {

namespace {

QString formatName(const JournalContents& c) {
    switch (c.format) {
    case JournalContents::Format::Empty:
        return QStringLiteral("boş (henüz aktarım yok)");
    case JournalContents::Format::Current:
        return c.damage.isEmpty() ? QStringLiteral("sağlam") : QStringLiteral("bozuk");
    case JournalContents::Format::Unknown:
        break;
    }
    // Reached only for the Unknown format; a folder and an oversized file are told apart from a
    // file of unknown content.
    if (c.folder)
        return QStringLiteral("bir klasör, dosya değil (onarım onu bir kenara koyar)");
    if (c.oversize)
        return TransferJournal::oversizeText(c.oversize) +
               QStringLiteral(" (onarım onu bir kenara koyar)");
    return QStringLiteral("tanınmıyor (bu programın yazdığı bir aktarım günlüğü değil)");
}

QString batchLine(const JournalBatch& b) {
    QStringList files;
    for (const JournalFile& f : b.files)
        files << f.name;
    // A batch with no terminal is named as a memory-card file. A batch with parts is instead named
    // by its count of terminals.
    QString source =
        b.terminal.isEmpty() ? QStringLiteral("hafıza kartı dosyası") : b.terminal.text();
    if (!b.parts.isEmpty())
        source = QStringLiteral("%1 terminalin kayıtları").arg(b.parts.size());
    QString records;
    // A record range is shown only for a single-terminal batch, since a batch with parts mixes
    // sequences of several terminals.
    if (!b.sequences.isEmpty() && b.parts.isEmpty())
        records = QStringLiteral(", kayıt %1-%2").arg(b.sequences.first()).arg(b.sequences.last());
    QString line = QStringLiteral("Yarım kalmış aktarım: %1, %2 satır%3; dosyalar: %4")
                       .arg(source)
                       .arg(qMax(b.sequences.size(), b.lines.count('\n')))
                       .arg(records, files.join(QStringLiteral(", ")));
    // The first filesDone files of the batch are the ones fully written.
    if (b.filesDone > 0)
        line += QStringLiteral("; tamamı yazılmış: %1")
                    .arg(files.mid(0, b.filesDone).join(QStringLiteral(", ")));
    return line;
}

QString terminalLine(const TerminalIdentity& terminal, const TerminalMemory& m) {
    QString line = QStringLiteral("Terminal %1: son yazılan kayıt %2, onaylanan %3")
                       .arg(terminal.text())
                       .arg(m.lastWritten)
                       .arg(m.acknowledged);
    // owed() is used both as a test and as the number of the record up to which an acknowledgement
    // is owed.
    if (m.owed())
        line += QStringLiteral(", onay borcu: %1 numaralı kayda kadar").arg(m.owed());
    if (!m.uncertain.isEmpty())
        line += QStringLiteral(", %1-%2 numaralı kayıtların yazılıp yazılmadığı bilinmiyor: "
                               "sonraki aktarım onları %3 içinde yazılmış olmaları gereken "
                               "yerdekilerle karşılaştırır")
                    .arg(m.uncertain.first)
                    .arg(m.uncertain.last)
                    .arg(m.uncertain.backup);
    return line;
}

// What a readable journal holds, one line for each thing.
QStringList contentsLines(const JournalContents& c) {
    QStringList out;
    if (c.rebuilt)
        out << QStringLiteral("Bellek bir onarımda yeniden kuruldu.");
    for (auto it = c.terminals.cbegin(); it != c.terminals.cend(); ++it)
        out << terminalLine(it.key(), it.value());
    // A damaged pending record is still listed, with a note that its lines will be tested by CRC.
    if (c.pending)
        out << batchLine(*c.pending) +
                   (c.pendingDamaged
                        ? QStringLiteral(" (kaydı hasarlı; satırları CRC ile sınanacak)")
                        : QString());
    for (const JournalDamage& d : c.damage)
        out << QStringLiteral("Okunamayan bölüm: %1. bayttan başlayan %2 bayt")
                   .arg(d.offset)
                   .arg(d.length);
    if (c.cutShort)
        out << QStringLiteral("Son %1 bayt okunabilir bir kayıt değil (yarım kalmış, kesilmiş ya "
                              "da sıfırlanmış); Data.mdb ile karşılaştırma neyin kaybolduğunu "
                              "gösterir")
                   .arg(c.cutShort);
    return out;
}

} // namespace

JournalCheck::JournalCheck(const DataFolder& folder)
    : m_folder(folder)
    , m_files(folder)
    , m_journal(m_files) {}

QStringList JournalCheck::compareWithData(const JournalContents& journal) {
    // Both fields are cleared first, so with no Data.mdb, repair() sees nothing lost and no memory
    // to merge.
    m_data = {};
    m_lost.clear();
    const std::unique_ptr<DownloadMemoryStore> store = DownloadMemoryStore::open(m_files);
    if (!store)
        return {QStringLiteral("Data.mdb yok: günlük yalnız kendisiyle sınandı.")};
    m_data = store->all();
    // A pending batch counts as written: the next writer completes it.
    JournalContents settled = journal;
    // The settled copy leaves the journal's own contents unchanged. For example, a pending batch
    // with sequences ending at 120 counts as written up to 120; one without sequences counts with
    // 0.
    if (settled.pending)
        settled.written(settled.pending->terminal, settled.pending->acknowledges,
                        settled.pending->sequences.isEmpty() ? 0
                                                             : settled.pending->sequences.last());
    const MemoryComparison comparison(settled.terminals, m_data);
    // Terminals that Data.mdb knows but the journal does not, or knows less far, make up m_lost.
    // These drive the "behind" state and the rebuild in repair().
    m_lost = comparison.lostByJournal();
    QStringList out;
    if (m_data.isEmpty())
        out << QStringLiteral("Data.mdb'deki aktarım belleği (DownloadMemory) boş ya da yok.");
    for (const TerminalIdentity& unit : m_lost)
        out << QStringLiteral("Data.mdb'ye göre günlükte eksik: %1")
                   .arg(terminalLine(unit, m_data.value(unit)));
    // Terminals known only to the journal are counted but not treated as a loss.
    const qsizetype unknown = comparison.unknownToData().size();
    if (unknown > 0 && !m_data.isEmpty())
        out << QStringLiteral("Data.mdb'nin bilmediği %1 terminal: sonraki aktarım onları "
                              "günlükten Data.mdb'ye yazar.")
                   .arg(unknown);
    // "Consistent" is reported only when Data.mdb has memory and nothing is lost, so an empty
    // Data.mdb never reads as agreement.
    if (m_lost.isEmpty() && !m_data.isEmpty())
        out << QStringLiteral("Data.mdb ile uyumlu.");
    else if (!m_lost.isEmpty())
        out << QStringLiteral("Günlük, Data.mdb'nin bildiği %1 terminali bilmiyor ya da geride: "
                              "silinmiş, kesilmiş ya da sıfırlanmış olabilir; bu bir ilk "
                              "aktarım değil.")
                   .arg(m_lost.size());
    return out;
}

QStringList JournalCheck::describe() {
    const JournalContents c = m_journal.read();
    // Run before the state is chosen, because the state depends on m_lost.
    const QStringList withData = compareWithData(c);
    // A journal that reads well, or is empty or gone, but knows less than Data.mdb (an older
    // copy, one cut at an entry's end) is neither sound nor a first run.
    const QString state = c.sound() && !m_lost.isEmpty()
                              ? QStringLiteral("Data.mdb'nin bildiğinden geride")
                              : formatName(c);
    QStringList out{QStringLiteral("Aktarım günlüğü: %1").arg(m_journal.path()),
                    QStringLiteral("Durum: %1").arg(state)};
    // An unrecognised header with content that could be read shows what salvage() recovers; any
    // other journal shows its own contents.
    if (c.format == JournalContents::Format::Unknown && !c.unread()) {
        out << QStringLiteral("Başlığa bakılmadan okunabilenler:");
        out << contentsLines(m_journal.salvage());
    } else {
        out << contentsLines(c);
    }
    out << withData;
    // The journal counts as sound only when it reads well and Data.mdb proves no loss. Otherwise
    // the repair command is printed.
    m_sound = c.sound() && m_lost.isEmpty();
    if (!m_sound)
        out << QStringLiteral("Onarmak için: selvenor-cli --data-dir '%1' journal-check --repair")
                   .arg(m_folder.path());
    return out;
}

QString JournalCheck::keepCopy(bool whole) {
    const QString journal = TransferJournal::fileName();
    // The stamp has second resolution, so two repairs within one second would share it; the
    // numbered suffix below handles that.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Each copy keeps a name of its own: a second repair within the same second, or at a time the
    // clock shows again, never writes over the first one's copy.
    for (int n = 1;; ++n) {
        // The first try has no suffix; later tries add "-2", "-3" and so on.
        const QString name =
            QStringLiteral("%1.bozuk-%2%3")
                .arg(journal, stamp, n > 1 ? QStringLiteral("-%1").arg(n) : QString());
        const std::optional<struct stat> there = m_files.statusOf(name);
        // Only an existing regular file or folder makes a name taken.
        if (there && (S_ISREG(there->st_mode) || S_ISDIR(there->st_mode)))
            continue;
        // A folder or an oversized journal is moved aside whole, so the journal's name becomes
        // free for the rebuilt file.
        if (whole) {
            m_files.renameToNew(journal, name);
            return m_files.path(name);
        }
        // At most kLargest bytes are copied. A journal that vanished in the meantime gives an
        // empty copy, and the original stays in place for the repair.
        const QByteArray bytes =
            m_files.readIfExists(journal, TransferJournal::kLargest).value_or(QByteArray());
        FolderFile copy =
            m_files.open(name, FolderFiles::Access::ReadWrite, FolderFiles::Creation::New);
        copy.write(bytes);
        copy.sync();
        // Syncing the folder as well as the file makes the new copy's name durable, not only its
        // bytes.
        m_files.syncFolderOf(name);
        return copy.path();
    }
}

QStringList JournalCheck::endCutLines(const QDate& today) {
    // A batch whose entry did not read may have stopped in the middle of a line: the line is
    // ended, so the next download's first line is not glued to it.
    QStringList out;
    // The month file name is the two-digit month, the four-digit year and ".txt", as the backup
    // folders name them.
    const QString month = today.toString(QStringLiteral("MMyyyy")) + QStringLiteral(".txt");
    QStringList names{QStringLiteral("veri.txt"), QStringLiteral("veri2.txt"),
                      QStringLiteral("yedek_Q720/") + month, QStringLiteral("yedek_V77/") + month};
    // Uncertain batches can point at backup files of other months, which the fixed list would
    // miss.
    for (const TerminalMemory& m : m_journal.contents().terminals) {
        if (!m.uncertain.isEmpty() && !names.contains(m.uncertain.backup))
            names << m.uncertain.backup;
    }
    for (const QString& name : names) {
        const std::optional<FolderFile> file =
            m_files.openIfExists(name, FolderFiles::Access::Read);
        // Missing and empty files are skipped, as are files whose last byte is already '\n'.
        if (!file || file->size() == 0 || file->readAt(file->size() - 1, 1) == "\n")
            continue;
        // The line is closed with CR LF, matching the records' own line ends.
        AttendanceFile(m_files, name).append("\r\n");
        out << QStringLiteral("%1: yarım kalmış son satır sonlandırıldı").arg(name);
    }
    return out;
}

QStringList JournalCheck::repair(const QDate& today) {
    // The lock is held for the whole repair, so no download writes the files while the journal is
    // rebuilt.
    const DataFolderLock lock(m_folder);
    const JournalContents found = m_journal.read();
    compareWithData(found);
    const bool lostByJournal = !m_lost.isEmpty();
    // A sound journal with a pending batch still goes on, since the batch must be completed.
    if (found.sound() && !found.pending && !lostByJournal)
        return {QStringLiteral("Günlük sağlam; onarılacak bir şey yok.")};
    QStringList out;
    bool unreadable = false;
    // A journal that reads as sound but is behind Data.mdb is also kept aside and rebuilt.
    if (!found.sound() || lostByJournal) {
        if (found.folder)
            out << QStringLiteral("Günlüğün yerindeki klasör bir kenara kondu: %1")
                       .arg(keepCopy(true));
        else if (found.oversize)
            out << QStringLiteral("Okunmayan büyük günlük bir kenara kondu: %1")
                       .arg(keepCopy(true));
        else if (m_files.statusOf(TransferJournal::fileName()))
            out << QStringLiteral("Günlüğün bulunduğu hali saklandı: %1").arg(keepCopy(false));
        else
            out << QStringLiteral("Günlük yoktu.");
        // Every sound entry counts, wherever it stands and whatever the header says.
        const JournalContents& salvaged = found.unread() ? m_journal.read() : m_journal.salvage();
        // The salvaged entry count is reported only when there was a file that could be read.
        if (!found.unread())
            out << QStringLiteral("Günlükten okunabilen %1 kayıt alındı.").arg(salvaged.entries);
        // A file that was not read may have held anything, an owed acknowledgement too.
        unreadable = salvaged.lostSomething() || salvaged.cutShort > 0 || lostByJournal ||
                     found.oversize > 0;
    }
    // The pending batch is completed before the rebuild, so the merge below takes the journal's
    // contents as they stand after it.
    if (m_journal.pending())
        out << completePending();
    // A sound journal knows how every batch ended; a damaged one is rebuilt with Data.mdb.
    if (!found.sound() || lostByJournal)
        m_journal.rebuild(MemoryComparison(m_journal.contents().terminals, m_data).merged());
    // Compaction runs on every path past the early return, rebuilt or not.
    m_journal.compact();
    // Data.mdb is updated only when it exists; without it, the journal alone holds the memory.
    if (const std::unique_ptr<DownloadMemoryStore> store = DownloadMemoryStore::open(m_files))
        store->putAll(m_journal.contents().terminals);
    // Cut lines are ended only when something could not be read, since only then may a write have
    // stopped mid-line.
    if (unreadable)
        out << endCutLines(today);
    out << rebuiltLines(unreadable);
    // After a repair, the journal counts as sound without a second check.
    m_sound = true;
    return out;
}

QStringList JournalCheck::rebuiltLines(bool unreadable) const {
    const JournalContents& now = m_journal.contents();
    QStringList out{
        QStringLiteral("Günlük yeniden yazıldı: %1 terminalin bilgisi (günlükten okunabilenler "
                       "ve Data.mdb'deki bellek).")
            .arg(now.terminals.size())};
    for (auto it = now.terminals.cbegin(); it != now.terminals.cend(); ++it) {
        const BatchInFlight& b = it->uncertain;
        if (b.isEmpty())
            continue;
        out << QStringLiteral("Terminal %1: %2-%3 numaralı kayıtlar yazılırken günlük kayboldu. "
                              "Sonraki aktarım bu kayıtları %4 içinde yazılmış olmaları gereken "
                              "yerdekilerle karşılaştırır: orada duranlar yeniden yazılmaz, "
                              "durmayanlar yeniden yazılır (veri.txt'de iki kez durabilirler, "
                              "kaybolmazlar) ve kaç tane oldukları söylenir.")
                   .arg(it.key().text())
                   .arg(b.first)
                   .arg(b.last)
                   .arg(b.backup);
    }
    // With no memory in Data.mdb to merge, an owed acknowledgement in the unread part cannot be
    // recovered, so its records come again.
    if (unreadable && m_data.isEmpty())
        out << QStringLiteral("Günlüğün okunamayan bölümünde bir terminalin onay borcu olabilir "
                              "ve Data.mdb'de aktarım belleği yok: böyle bir terminalin "
                              "onaylanmamış kayıtları yeniden yazılır; iki kez durabilirler, "
                              "hiçbiri kaybolmaz.");
    return out;
}

QStringList JournalCheck::completePending() {
    // The batch is copied before completion, because AttendanceWriter::completePending works on
    // the journal that holds it.
    const JournalBatch batch = *m_journal.pending();
    const qsizetype lines = AttendanceWriter::completePending(m_files, m_journal);
    QStringList out{QStringLiteral("Yarım kalmış aktarımın %1 satırı her dosyada.").arg(lines)};
    // settledBy(lines) pairs each part of the batch with its last settled record. Only parts that
    // acknowledge and still owe after completion are reported.
    for (const auto& [part, last] : batch.settledBy(lines)) {
        const TerminalMemory after = m_journal.memoryOf(part.terminal);
        if (part.acknowledges && after.owed())
            out << QStringLiteral("Terminal %1 sonraki aktarımda %2. kayda kadar onaylanacak.")
                       .arg(part.terminal.text())
                       .arg(after.owed());
    }
    return out;
}

} // namespace selvenor
