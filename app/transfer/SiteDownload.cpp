/*
 * Downloads the new records of several terminals side by side through runSideBySide. Each thread
 * calls download(), which opens its own Data.mdb connection and status record and then calls
 * exchange() to skip held terminals, connect and run LogDownload into the one shared
 * AttendanceWriter. That writer is opened before any thread starts; if this fails, refuseAll()
 * ends every terminal with the error and none is contacted. NamedOperator puts the terminal's name
 * before its messages, and NoAttendanceView drops progress while terminals may overlap.
 */
#include "SiteDownload.h"

#include "AttendanceView.h"
#include "AttendanceWriter.h"
#include "DownloadStatus.h"

#include "app/ConnectFailure.h"
#include "app/TerminalHold.h"
#include "app/TerminalSession.h"
#include "common/Errors.h"
#include "common/SerialisedOperator.h"
#include "common/SideBySide.h"
#include "common/TextFunctions.h"
#include "data/ThreadConnection.h"
#include "terminal/ResultCode.h"
#include "terminal/TFP_CLOCK.h"

#include <mutex>
#include <optional>

namespace selvenor {

namespace {

// What a terminal's download tells the operator, with the terminal's name in front: several
// terminals speak at once.
class NamedOperator : public OperatorInterface {
public:
    NamedOperator(OperatorInterface& inner, const QString& name)
        : m_inner(inner)
        , m_prefix(PrintableText(name) + QStringLiteral(": ")) {}
    void showMessage(const QString& text) override { m_inner.showMessage(m_prefix + text); }
    Button messageBox(const QString& text, const QString& caption, Icon icon,
                      Buttons buttons) override {
        return m_inner.messageBox(text, m_prefix + caption, icon, buttons);
    }
    // Only messages and message boxes reach the inner operator; busy state and event pumping do
    // nothing, and choosing a file returns an empty string.
    void setBusy(bool) override {}
    void letPendingEventsRun() override {}
    QString chooseFileToOpen(const QString&) override { return QString(); }

private:
    OperatorInterface& m_inner;
    QString m_prefix;
};

// Discards every progress call; used when terminals can overlap or no view was given.
class NoAttendanceView : public AttendanceView {
public:
    void setProgressRange(int, int) override {}
    void setProgressPosition(int) override {}
    void setTransferEnabled(bool) override {}
    void setFileName(const QString&) override {}
    void setWorkLines(const QString&) override {}
    void setIntermediateLines(const QString&) override {}
};

} // namespace

QString SiteTerminalResult::text() const {
    // Held is checked first, so a held terminal never shows as an error, and an error comes before
    // the outcome of a connection.
    if (isHeld())
        return QStringLiteral("%1: atlandı, sonraki aktarımda alınır").arg(held);
    if (!error.isEmpty())
        return QStringLiteral("HATA %1").arg(error);
    if (connected)
        return outcome.text();
    // With no result code the cause stands alone, without the "could not connect" lead-in.
    if (connectResult == TerminalSession::kNoResultCode)
        return QStringLiteral("HATA %1").arg(connectFailureCause(terminal, connectResult, link));
    return QStringLiteral("HATA bağlanılamadı: %1")
        .arg(connectFailureCause(terminal, connectResult, link));
}

QString SiteTerminalResult::summary(const QList<SiteTerminalResult>& results) {
    int failed = 0, held = 0;
    qint64 records = 0;
    for (const SiteTerminalResult& r : results) {
        // failed() already excludes held results, so no terminal is counted in both tallies.
        failed += r.failed() ? 1 : 0;
        held += r.isHeld() ? 1 : 0;
        records += r.outcome.records;
    }
    // The rest count as ok: 10 results with 2 failed and 1 held give 7.
    const qsizetype ok = results.size() - failed - held;
    return QStringLiteral(
               "Özet: %1 terminal; %2 tamam, %3 başarısız, %4 pencerede açık; yazılan kayıt: %5")
        .arg(results.size())
        .arg(ok)
        .arg(failed)
        .arg(held)
        .arg(records);
}

SiteDownload::SiteDownload(const DataFolder& folder, const QSqlDatabase& data,
                           OperatorInterface& ui, Options options, AttendanceView* view)
    : m_folder(folder)
    , m_data(data)
    , m_ui(ui)
    , m_options(std::move(options))
    , m_view(view) {}

QList<SiteTerminalResult> SiteDownload::run(const QList<TerminalRecord>& terminals,
                                            const EndedCallback& ended) {
    std::optional<AttendanceWriter> writer;
    try {
        // Opening can throw Error (a locked folder, a refusing journal); it is caught before any
        // terminal is contacted.
        writer.emplace(m_folder, m_options.lockWaitMs);
        writer->open(LogDownload::fileNames(LogDownload::NewRecords, m_options.secondFile,
                                            m_options.today()));
    } catch (const Error& e) {
        return refuseAll(terminals, e.text(), ended);
    }
    // A jobs value of 0 or below still runs one terminal at a time.
    const int jobs = qMax(1, m_options.jobs);
    const bool oneAtATime = jobs == 1 || terminals.size() == 1;
    NoAttendanceView noView;
    // The caller's view is used only when downloads cannot overlap and a view was given.
    AttendanceView& view = oneAtATime && m_view ? *m_view : noView;

    // Pre-sized so each thread assigns only its own slot, keeping results in the order of
    // terminals.
    QList<SiteTerminalResult> results(terminals.size());
    std::mutex endedMutex;
    runSideBySide(int(terminals.size()), jobs, [&](int i) {
        results[i] = download(terminals[i], *writer, view);
        // Serialises the callbacks so that ended runs one call at a time, although terminals end
        // on different threads.
        const std::lock_guard lockEnded(endedMutex);
        if (ended)
            ended(i, results[i]);
    });
    writer->close();
    return results;
}

QList<SiteTerminalResult> SiteDownload::refuseAll(const QList<TerminalRecord>& terminals,
                                                  const QString& error,
                                                  const EndedCallback& ended) {
    QList<SiteTerminalResult> results;
    for (const TerminalRecord& terminal : terminals) {
        SiteTerminalResult r;
        r.terminal = terminal;
        r.error = error;
        NamedOperator ui(m_ui, terminal.Terminal);
        // A status row is still created and ended at once with the error text and zero counts, so
        // the failure shows in the status tables.
        DownloadStatusRecord(ListEntry{m_data, terminal.id, terminal.Terminal}, ui)
            .ended(r.text(), 0, 0);
        // The index is taken before the append, so it matches the terminal's position in
        // terminals.
        if (ended)
            ended(int(results.size()), r);
        results << r;
    }
    return results;
}

SiteTerminalResult SiteDownload::download(const TerminalRecord& terminal, AttendanceWriter& writer,
                                          AttendanceView& view) {
    SiteTerminalResult result;
    result.terminal = terminal;
    NamedOperator ui(m_ui, terminal.Terminal);
    try {
        // Each thread opens its own connection on the Data.mdb file rather than sharing the
        // caller's.
        ThreadConnection data(m_data);
        const ListEntry entry{data.database(), terminal.id, terminal.Terminal};
        // Recorded before anything else: a run killed from here on shows as interrupted.
        DownloadStatusRecord status(entry, ui);
        try {
            exchange(result, entry, ui, status, writer, view);
        } catch (const Error& e) {
            result.error = e.text();
            if (!result.connected) // a download that began records its own end
                status.ended(result.text(), 0, 0);
        }
    } catch (const Error& e) {
        // The connection or status record itself failed, so no status end can be recorded.
        result.error = e.text();
    }
    return result;
}

void SiteDownload::exchange(SiteTerminalResult& result, const ListEntry& entry,
                            OperatorInterface& ui, DownloadStatusRecord& status,
                            AttendanceWriter& writer, AttendanceView& view) {
    const TerminalRecord& terminal = result.terminal;
    // A terminal a window holds is marked held in its status and skipped without a connection.
    if (const auto holder = TerminalHold::holderOf(entry.data, terminal.id)) {
        result.held = holder->text();
        status.held(result.held);
        return;
    }
    TFP_CLOCK clock;
    TerminalSession session(clock);
    SilentOperator silent; // the summary line tells why
    result.connected = session.connectWhenFree(terminal, silent, m_options.busyWaitMs);
    if (!result.connected) {
        result.connectResult = session.lastConnectResult();
        result.link = clock.LastLinkFailure();
        // Negative result codes, such as -1 for a row naming no link kind, are recorded as 0.
        status.ended(result.text(), 0, qMax(0, result.connectResult));
        return;
    }
    AttendanceContext context{clock, session.machineNumber(), m_folder, ui, view};
    context.today = m_options.today;
    context.entry = entry;
    context.status = &status;
    // New records go through the shared writer; LogDownload records this download's end in the
    // status given by the context.
    result.outcome = LogDownload(context, LogDownload::NewRecords).run(writer, {});
    session.disconnect();
}

} // namespace selvenor
