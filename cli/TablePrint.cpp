/*
 * Prints grids and row lists as text lines. printTable takes the header and display texts of a Qt
 * model plus any extra columns, cleaning each cell; printRows measures column widths in a first
 * pass and then pads or tab-joins in a second. Both flush the stream at the end.
 */
#include "TablePrint.h"

#include "common/TextFunctions.h"

#include <QRegularExpression>

namespace selvenor::cli {

namespace {

QString cell(QString text) {
    // Tab, CR and LF become a blank before PrintableText, so "a\tb" prints as "a b" and the
    // separators stay the only tabs.
    static const QRegularExpression breaks(QStringLiteral("[\\t\\r\\n]"));
    return PrintableText(text.replace(breaks, QStringLiteral(" ")));
}

void printLine(QTextStream& out, const QStringList& cells) {
    out << cells.join(QLatin1Char('\t')) << '\n';
}

} // namespace

void printTable(QTextStream& out, const QAbstractItemModel& model,
                const QList<ExtraColumn>& extra) {
    QStringList header;
    for (int c = 0; c < model.columnCount(); ++c)
        header << cell(model.headerData(c, Qt::Horizontal).toString());
    for (const ExtraColumn& e : extra)
        header << cell(e.title);
    printLine(out, header);
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c)
            cells << cell(model.data(model.index(r, c)).toString());
        for (const ExtraColumn& e : extra)
            cells << cell(e.text(r));
        printLine(out, cells);
    }
    out.flush();
}

void printRows(QTextStream& out, const QList<QStringList>& rows, bool aligned) {
    QList<qsizetype> widths;
    for (const QStringList& row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            // Rows may differ in length; widths grows to cover the longest row.
            if (widths.size() <= c)
                widths << 0;
            // Width is measured on the same PrintableText form that is printed.
            widths[c] = qMax(widths[c], PrintableText(row[c]).size());
        }
    }
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c) {
            const QString text = PrintableText(row[c]);
            // The last cell is neither padded nor followed by a tab; otherwise a cell "ab" in a
            // column of width 8 is padded to 10 characters.
            if (c + 1 == row.size())
                line += text;
            else if (aligned)
                line += text.leftJustified(widths[c] + 2);
            else
                line += text + QLatin1Char('\t');
        }
        out << line << '\n';
    }
    out.flush();
}

} // namespace selvenor::cli
