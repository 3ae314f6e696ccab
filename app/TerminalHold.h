#pragma once

#include "common/ProcessIdentity.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace selvenor {

// Which terminal a window holds: while the window is connected (BAGLAN) the terminal refuses
// every other client, so the scheduled downloads pass it over at once instead of waiting for
// it. Table TerminalHold of Data.mdb (created when first needed), one row per window: the
// entry's key, the window's process and since when. The row goes when the window disconnects or
// ends; a row whose process is gone (the window was killed) holds nothing.
class TerminalHold {
public:
    // Who holds an entry.
    struct Holder {
        ProcessIdentity process;
        QDateTime since;
        // "pencerede açık (işlem N, HOST, SAAT'ten beri)": for the status and the run's line.
        QString text() const;
    };

    // The window's hold on `data`; it holds nothing yet.
    explicit TerminalHold(const QSqlDatabase& data);
    ~TerminalHold();
    TerminalHold(const TerminalHold&) = delete;
    TerminalHold& operator=(const TerminalHold&) = delete;

    // The window connected to the entry `terminalId`: it holds that one (and no other). A row
    // that cannot be written only costs the schedule its wait for the terminal: it is not
    // reported.
    void take(qint64 terminalId);
    // The window disconnected.
    void release();

    // Who holds the entry `terminalId` now; nothing when no live window does. Throws
    // DatabaseError when Data.mdb cannot be read.
    static std::optional<Holder> holderOf(const QSqlDatabase& data, qint64 terminalId);

private:
    QSqlDatabase m_data;
    bool m_holds = false;
};

} // namespace selvenor
