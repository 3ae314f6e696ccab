/*
 * Reads veri.txt whole and writes each of its lines with a CRLF ending into veri2.txt. When the
 * view shows lines, it also joins them with newlines into a memo, decoded from codepage 1254 and
 * passed to setWorkLines.
 */
#include "SecondFileCopy.h"

#include "AttendanceView.h"
#include "TextLines.h"

#include "common/Codepage1254.h"
#include "common/Errors.h"
#include "data/FolderFiles.h"

namespace selvenor {

SecondFileCopy::SecondFileCopy(const DataFolder& folder, AttendanceView& view)
    : m_folder(folder)
    , m_view(view) {}

void SecondFileCopy::run() {
    const FolderFiles files(m_folder);
    const FolderFile in = files.open(QStringLiteral("veri.txt"), FolderFiles::Access::Read);
    const QByteArray text = in.readAt(0, in.size());

    // The memo shows the copied lines; a view without memos gets none built.
    const bool fillMemo = m_view.showsLines();
    QByteArray memo;
    QByteArray copy;
    if (fillMemo)
        memo.reserve(text.size());
    copy.reserve(text.size() + 2);
    forEachLine(text, [&](QByteArrayView line) {
        if (fillMemo) {
            // Checks copy, not memo: an empty first line leaves memo empty but copy already
            // holding its CRLF, so the separator still follows it.
            if (!copy.isEmpty())
                memo += '\n';
            memo += line;
        }
        copy += line;
        copy += "\r\n";
    });
    if (fillMemo)
        m_view.setWorkLines(fromCp1254(memo));

    files.replace(QStringLiteral("veri2.txt"), copy);
}

} // namespace selvenor
