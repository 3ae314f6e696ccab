#include "TransferJournal.h"

#include "AttendanceFile.h"
#include "JournalFormat.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace selvenor {

TransferJournal::TransferJournal(const FolderFiles& files)
    : m_files(files) {}

QString TransferJournal::fileName() {
    return QStringLiteral("aktarim.journal");
}

QByteArray TransferJournal::bytes() const {
    return m_files.readIfExists(fileName(), kLargest).value_or(QByteArray());
}

TransferJournal::Stamp TransferJournal::stampNow() const {
    const std::optional<struct stat> st = m_files.statusOf(fileName());
    if (!st)
        return Stamp{};
    return {quint64(st->st_dev), quint64(st->st_ino), qint64(st->st_size),
            qint64(st->st_ctim.tv_sec) * 1000000000 + st->st_ctim.tv_nsec};
}

QByteArray TransferJournal::readAndHold() {
    const QByteArray read = bytes();
    // Held open, the journal read keeps its inode: a journal another writer puts in its place
    // later never takes it over and passes for the one read.
    m_file = std::move(
        m_files.openIfExists(fileName(), FolderFiles::Access::Append).value_or(FolderFile()));
    m_seen = stampNow();
    return read;
}

const JournalContents& TransferJournal::read() {
    const std::optional<struct stat> st = m_files.statusOf(fileName());
    // A folder, or a file larger than compaction ever lets the journal grow, is not read at all.
    const bool folder = st && S_ISDIR(st->st_mode);
    const bool oversize = st && S_ISREG(st->st_mode) && st->st_size > kLargest;
    if (folder || oversize) {
        m_file.close();
        m_seen = stampNow();
        m_contents = JournalContents{};
        m_contents.format = JournalContents::Format::Unknown;
        m_contents.folder = folder;
        m_contents.oversize = oversize ? st->st_size : 0;
        return m_contents;
    }
    m_contents = JournalContents::parse(readAndHold());
    return m_contents;
}

const JournalContents& TransferJournal::salvage() {
    m_contents = JournalContents::salvage(readAndHold());
    return m_contents;
}

void TransferJournal::load() {
    if (!read().sound())
        throw JournalError(unsoundText(path(), m_contents));
}

bool TransferJournal::refresh() {
    if (stampNow() == m_seen)
        return false;
    load();
    return true;
}

namespace {

// What the operator is to do while the journal refuses.
QString wayOut(const QString& path) {
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    return QStringLiteral("Aktarımlar durduruldu; hiçbir kayıt yazılmadı, terminallerdeki kayıtlar "
                          "yerinde duruyor. Günlükte ne olduğunu görmek için: selvenor-cli "
                          "--data-dir '%1' journal-check; onarmak için: selvenor-cli --data-dir "
                          "'%1' journal-check --repair (bozuk günlüğün bir kopyası saklanır).")
        .arg(folder);
}

} // namespace

QString TransferJournal::oversizeText(qint64 size) {
    return QStringLiteral("%1 bayt, okunmadı: bu programın yazdığı bir günlük en çok %2 bayt olur "
                          "(sıkıştırma onu birkaç megabaytta tutar)")
        .arg(size)
        .arg(kLargest);
}

QString TransferJournal::unsoundText(const QString& path, const JournalContents& contents) {
    QString what;
    if (contents.folder) {
        what = QStringLiteral("bir klasör, dosya değil");
    } else if (contents.oversize) {
        what = oversizeText(contents.oversize);
    } else if (contents.format == JournalContents::Format::Unknown) {
        what =
            contents.version
                ? QStringLiteral("bu programın tanımadığı bir sürümde (%1)").arg(contents.version)
                : QStringLiteral("bu programın yazdığı bir aktarım günlüğü değil");
    } else {
        const JournalDamage& first = contents.damage.first();
        what = QStringLiteral("bozuk: %1. bayttan başlayan %2 bayt okunamadı")
                   .arg(first.offset)
                   .arg(first.length);
    }
    return QStringLiteral("Aktarım günlüğü %1 %2. %3").arg(path, what, wayOut(path));
}

QString TransferJournal::lostText(const QString& path, const QList<TerminalIdentity>& units) {
    QStringList names;
    for (const TerminalIdentity& unit : units)
        names << unit.text();
    return QStringLiteral("Aktarım günlüğü %1, Data.mdb'nin bildiğini bilmiyor: %2 terminalin "
                          "(%3) yazılan kayıtları günlükte yok ya da geride. Günlük silinmiş, "
                          "boşaltılmış, kısalmış, sıfırlanmış ya da eski bir kopyasıyla "
                          "değiştirilmiş olabilir; bu bir ilk aktarım değil. %4 Onarım günlüğü "
                          "Data.mdb'deki bellekle yeniden kurar.")
        .arg(path)
        .arg(units.size())
        .arg(names.join(QStringLiteral(", ")), wayOut(path));
}

void TransferJournal::openForAppending() {
    if (!m_file.isOpen()) {
        m_file =
            m_files.open(fileName(), FolderFiles::Access::Append, FolderFiles::Creation::IfMissing);
        if (m_file.created())
            m_files.syncFolderOf(fileName());
    }
    if (m_file.size() == 0) {
        m_file.write(journal::header());
        sync();
    }
}

void TransferJournal::appendEntry(const QByteArray& payload) {
    refuseAfterAFailedSync();
    openForAppending();
    m_file.write(journal::entry(payload));
    m_seen = stampNow();
}

void TransferJournal::begin(const JournalBatch& batch) {
    appendEntry(journal::beginPayload(batch));
    // Pending from here: a sync that fails leaves the entry where the next writer finds it, and
    // this writer's compaction must not drop it.
    m_contents.begin(batch);
    sync();
}

void TransferJournal::written(const TerminalIdentity& terminal, bool acknowledges,
                              quint32 lastSequence) {
    appendEntry(journal::writtenPayload(terminal, acknowledges, lastSequence));
    m_contents.written(terminal, acknowledges, lastSequence);
}

void TransferJournal::filesDone(int files) {
    appendEntry(journal::filesDonePayload(files));
    sync();
    m_contents.filesDone(files);
}

void TransferJournal::acknowledged(const TerminalIdentity& terminal, quint32 sequence) {
    appendEntry(journal::acknowledgedPayload(terminal, sequence));
    m_contents.acknowledged(terminal, sequence);
}

void TransferJournal::reset(const TerminalIdentity& terminal) {
    appendEntry(journal::resetPayload(terminal));
    m_contents.reset(terminal);
}

void TransferJournal::sync() {
    refuseAfterAFailedSync();
    if (!m_file.isOpen())
        return;
    try {
        m_file.sync();
    } catch (const FileError& e) {
        m_syncFailure = e.text();
        throw;
    }
}

void TransferJournal::refuseAfterAFailedSync() const {
    // The kernel never writes the pages of a failed sync. Anything appended and synced behind
    // them would reach the disk while they do not: a power cut would leave a hole in the middle
    // of the journal, which no download passes without a repair. Left as it is, the journal can
    // at worst lose its end, which the next writer and Data.mdb settle between them.
    if (!m_syncFailure.isEmpty())
        throw FileError(m_syncFailure);
}

qint64 TransferJournal::size() const {
    const std::optional<struct stat> st = m_files.statusOf(fileName());
    return st ? st->st_size : 0;
}

void TransferJournal::compact() {
    Q_ASSERT(!m_contents.pending);
    m_file.close();
    m_files.replace(fileName(), journal::compacted(m_contents));
    m_file = m_files.open(fileName(), FolderFiles::Access::Append);
    m_seen = stampNow();
    m_contents.damage.clear();
    m_contents.cutShort = 0;
    m_contents.format = JournalContents::Format::Current;
    m_contents.version = journal::kVersion;
}

} // namespace selvenor
