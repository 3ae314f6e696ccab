/*
 * Reads the end of veri.txt in the data folder and turns its lines into PunchRow values. read()
 * takes at most kWindow bytes ending at the file's current size, starting at the asked offset or
 * later, and keeps only whole lines; since() makes a page and an "identity:offset" point from that
 * window, and perMachine() sums up the whole window per machine number. Each call opens the file
 * again, so nothing is kept between calls, and an absent or unreadable file gives an empty window.
 */
#include "PunchTail.h"

#include "common/Errors.h"
#include "data/FolderFile.h"
#include "data/FolderFiles.h"

#include <QRegularExpression>

namespace selvenor::web {

namespace {

const QString kFile = QStringLiteral("veri.txt");

} // namespace

PunchTail::PunchTail(DataFolder folder)
    : m_folder(std::move(folder)) {}

bool PunchTail::parse(const QString& line, PunchRow* row) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(-?\\d+) (\\d\\d)/(\\d\\d)/(\\d{4}) (\\d\\d):(\\d\\d):(\\d\\d) "
                       "(-?\\d+) (-?\\d+)\\s*$"));
    const QRegularExpressionMatch m = pattern.match(line);
    if (!m.hasMatch())
        return false;
    row->line = line;
    row->enrollNumber = m.captured(1).toInt();
    // QDate takes year, month, day, so the captured DD/MM/YYYY order is turned around; the seconds
    // (group 7) and the last number (group 9) are matched but not stored.
    row->time =
        QDateTime(QDate(m.captured(4).toInt(), m.captured(3).toInt(), m.captured(2).toInt()),
                  QTime(m.captured(5).toInt(), m.captured(6).toInt()));
    row->machine = m.captured(8).toInt();
    return true;
}

PunchTail::Window PunchTail::read(qint64 from) const {
    Window w;
    try {
        const FolderFiles files(m_folder);
        const std::optional<FolderFile> file = files.openIfExists(kFile, FolderFiles::Access::Read);
        if (!file)
            return w;
        const struct stat st = file->status();
        // Device and inode together make the identity, so a file put in veri.txt's place gets a
        // different one than the file it replaced.
        w.identity = (quint64(st.st_dev) << 40) ^ quint64(st.st_ino);
        const qint64 size = st.st_size;
        const qint64 wanted = std::max<qint64>(from, 0);
        // Example: from 0 and a size of 1,000,000 give start = 1,000,000 − 262,144 = 737,856, so
        // older bytes are never read.
        const qint64 start = std::max(wanted, size - kWindow);
        w.end = start;
        if (start > size)
            return w;
        const QByteArray bytes = file->readAt(start, size - start);
        qsizetype begin = 0;
        // start > wanted means the window was cut to its last kWindow bytes and likely begins
        // mid-line; with no newline at all, indexOf gives -1, begin stays 0 and the loop below
        // adds no line.
        if (start > wanted) // the window starts inside a line: leave that line out
            begin = bytes.indexOf('\n') + 1;
        // Lines are split only when a line start is known: either the window starts at the asked
        // offset or a first newline was skipped past.
        for (qsizetype nl = begin > 0 || start == wanted ? bytes.indexOf('\n', begin) : -1; nl >= 0;
             nl = bytes.indexOf('\n', begin)) {
            w.lines.append(bytes.mid(begin, nl - begin).trimmed());
            // end moves only past complete lines, so a last line still being written is read again
            // next time.
            w.end = start + nl + 1;
            begin = nl + 1;
        }
    } catch (const FileError&) {
        // veri.txt unreadable now (being replaced, a link planted): nothing to show this time
    }
    return w;
}

PunchPage PunchTail::since(const QString& point, int limit,
                           const QHash<qint32, QString>& names) const {
    PunchPage page;
    const QStringList parts = point.split(u':');
    bool idOk = false, offsetOk = false;
    // The identity part is hex, as since() writes it below; a point without exactly one colon
    // fails both parses.
    const quint64 identity = parts.size() == 2 ? parts[0].toULongLong(&idOk, 16) : 0;
    const qint64 offset = parts.size() == 2 ? parts[1].toLongLong(&offsetOk) : -1;
    // A point that parses reads from its offset; otherwise -1, which read() clamps to 0, so only
    // the newest window is read.
    Window w = read(idOk && offsetOk ? offset : -1);
    // Starts again from the newest when the point does not parse, names another file, or lies past
    // the last whole line now (the file shrank); an empty point is not a restart.
    if (!point.isEmpty() && (!idOk || !offsetOk || identity != w.identity || offset > w.end)) {
        page.restarted = true;
        w = read(-1);
    } else if (point.isEmpty()) {
        w = read(-1);
    }
    // Keeps only the last `limit` lines: with 300 lines and limit 50, first is 250.
    const qsizetype first = std::max<qsizetype>(0, w.lines.size() - limit);
    for (qsizetype i = first; i < w.lines.size(); ++i) {
        PunchRow row;
        const QString text = QString::fromLatin1(w.lines[i]);
        // A line that does not parse is still shown with its raw text and machine number 0.
        if (!parse(text, &row))
            row.line = text;
        // value() gives an empty name when the machine number has none.
        row.terminal = names.value(row.machine);
        page.punches.append(row);
    }
    // Hex identity and decimal end, the form the parsing above reads back.
    page.next = QStringLiteral("%1:%2").arg(w.identity, 0, 16).arg(w.end);
    return page;
}

QHash<qint32, PunchTail::Today> PunchTail::perMachine(const QDate& day) const {
    QHash<qint32, Today> result;
    const Window w = read(-1);
    for (const QByteArray& line : w.lines) {
        PunchRow row;
        if (!parse(QString::fromLatin1(line), &row))
            continue;
        Today& t = result[row.machine];
        // newest keeps the latest time per machine, and count adds 1 for each line of `day`,
        // whatever its time.
        if (!t.newest.isValid() || row.time > t.newest)
            t.newest = row.time;
        t.count += row.time.date() == day;
    }
    return result;
}

} // namespace selvenor::web
