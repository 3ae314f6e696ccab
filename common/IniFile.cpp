/*
 * Parses INI bytes into a list of lines and writes them back unchanged apart from lines setValue
 * touched. parse decodes code page 1254, strips the CR of each line, classifies the line with
 * parseLine and carries the current section forward to later lines. value and setValue find pairs
 * and headers by a case-blind linear search. serialize encodes each line's text and ends it with
 * CRLF.
 */
#include "IniFile.h"

#include "Codepage1254.h"

namespace selvenor {

namespace {

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniFile IniFile::parse(const QByteArray& bytes) {
    IniFile ini;
    const QString text = fromCp1254(bytes);
    QStringList lines = text.split(QLatin1Char('\n'));
    // Without this, "a\r\n" would split into ["a\r", ""], and each parse and serialize round would
    // add a blank line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the file ended with a line end
    QString section;
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        Line parsed = parseLine(line, section);
        // A header starts a new section for the lines after it; the header line itself carries its
        // own name.
        if (parsed.kind == Line::Header)
            section = parsed.section;
        ini.m_lines.append(parsed);
    }
    return ini;
}

IniFile::Line IniFile::parseLine(const QString& text, const QString& currentSection) {
    Line line;
    line.text = text;
    line.section = currentSection;
    const QString trimmed = text.trimmed();
    // Comments are found on the trimmed text, so indented ones count; they stay Other in the
    // current section.
    if (trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')))
        return line;
    // Text after ']' is ignored, so "[a] x" is section "a". A '[' with no ']' stays Other and does
    // not change the section.
    if (trimmed.startsWith(QLatin1Char('['))) {
        const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
        if (close > 0) {
            line.kind = Line::Header;
            line.section = trimmed.mid(1, close - 1).trimmed();
        }
        return line;
    }
    // "a=b=c" gives key "a" and value "b=c". " =x" is no pair because its key trims to nothing.
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals > 0 && !text.left(equals).trimmed().isEmpty()) {
        line.kind = Line::Pair;
        line.key = text.left(equals).trimmed();
        line.value = text.mid(equals + 1).trimmed();
    }
    return line;
}

// The first match wins, so with a duplicate key only the first copy is read or changed.
int IniFile::findPair(const QString& section, const QString& key) const {
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (line.kind == Line::Pair && sameName(line.section, section) && sameName(line.key, key))
            return i;
    }
    return -1;
}

int IniFile::findHeader(const QString& section) const {
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Line::Header && sameName(m_lines[i].section, section))
            return i;
    }
    return -1;
}

QString IniFile::value(const QString& section, const QString& key,
                       const QString& defaultValue) const {
    const int index = findPair(section, key);
    return index < 0 ? defaultValue : m_lines[index].value;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    const int existing = findPair(section, key);
    if (existing >= 0) {
        Line& line = m_lines[existing];
        line.value = value;
        // The line is rebuilt, so " Port = 1" becomes "Port=2"; the key keeps its stored spelling.
        line.text = line.key + QLatin1Char('=') + value;
        return;
    }
    int header = findHeader(section);
    if (header < 0) {
        m_lines.append(parseLine(QLatin1Char('[') + section + QLatin1Char(']'), QString()));
        header = m_lines.size() - 1;
    }
    // The header's own spelling of the section is used, so the new line matches it exactly.
    const QString sectionName = m_lines[header].section;
    // Insert behind the last key of the section, so trailing blank lines and comments that
    // belong to the next section stay where they are.
    int insertAt = header + 1;
    // Example: a header at 3, pairs at 4 and 5, a blank at 6 and the next header at 7 give
    // insertAt 6. A section with no pairs gets the key right after its header.
    for (int i = header + 1; i < m_lines.size() && m_lines[i].kind != Line::Header; ++i) {
        if (m_lines[i].kind == Line::Pair)
            insertAt = i + 1;
    }
    m_lines.insert(insertAt, parseLine(key + QLatin1Char('=') + value, sectionName));
}

QByteArray IniFile::serialize() const {
    QByteArray bytes;
    for (const Line& line : m_lines) {
        bytes += toCp1254(line.text);
        // Every line gets CRLF, including the last, so a parsed file that ended with a line end
        // serializes the same way.
        bytes += "\r\n";
    }
    return bytes;
}

} // namespace selvenor
