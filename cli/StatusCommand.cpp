#include "CommandArguments.h"
#include "RegistryTerminal.h"
#include "TablePrint.h"
#include "TerminalChoice.h"

#include "app/ConnectFailure.h"
#include "app/TerminalCheck.h"
#include "app/transfer/DownloadStatus.h"
#include "common/DateFormats.h"
#include "registry/TerminalList.h"

namespace selvenor::cli {

namespace {

constexpr int kCheckTimeoutMs = 3000;
constexpr int kCheckJobs = 32;
constexpr int kDefaultHistory = 10;

QString timeText(const QDateTime& when) {
    return when.isValid() ? DateTimeText(when) : QStringLiteral("-");
}

QString recordsText(const DownloadRun& run) {
    const bool counted = run.outcome == DownloadRun::Outcome::Succeeded ||
                         run.outcome == DownloadRun::Outcome::Failed;
    return counted ? QString::number(run.records) : QStringLiteral("-");
}

// Whether the terminal answers now. A terminal held by another client (the window, a download)
// is there: busy, not silent.
QString answerText(const TerminalRecord& terminal, const TerminalAnswer& a) {
    if (a.answered)
        return QStringLiteral("cevap veriyor (seri no %1)").arg(a.serial);
    const QString why = connectFailureCause(terminal, a.resultCode, a.link);
    return (a.busy() ? QStringLiteral("meşgul: %1") : QStringLiteral("cevap vermiyor: %1"))
        .arg(why);
}

// --history [N]: how many runs per terminal; 0 without --history. N is the command's one word.
int historyCount(const CommandArguments& args) {
    if (!args.has("--history")) {
        args.words(0);
        return 0;
    }
    if (args.words().isEmpty())
        return kDefaultHistory;
    bool ok = false;
    const int n = args.words(1)[0].toInt(&ok);
    if (!ok || n < 1 || n > DownloadStatusTable::kHistoryPerTerminal)
        usageError("status", QStringLiteral("--history 1 ile %1 arasında bir sayı ister: '%2'")
                                 .arg(DownloadStatusTable::kHistoryPerTerminal)
                                 .arg(args.words()[0]));
    return n;
}

// The last `count` downloads of each terminal, the newest first.
void printHistory(CommandContext& context, const DownloadStatusTable& table,
                  const QList<TerminalRecord>& terminals, int count, bool aligned) {
    QList<QStringList> rows{{QStringLiteral("Terminal"), QStringLiteral("Başladı"),
                             QStringLiteral("Bitti"), QStringLiteral("Durum"),
                             QStringLiteral("Kayıt"), QStringLiteral("Açıklama")}};
    for (const TerminalRecord& t : terminals) {
        const QList<DownloadRun> runs = table.history(t.id, count);
        const QString label = entryLabel(t, terminals);
        if (runs.isEmpty())
            rows << QStringList{label,
                                QStringLiteral("-"),
                                QStringLiteral("-"),
                                DownloadRun().outcomeText(),
                                QStringLiteral("-"),
                                QStringLiteral("-")};
        for (const DownloadRun& run : runs)
            rows << QStringList{label,
                                timeText(run.started),
                                timeText(run.ended),
                                run.outcomeText(),
                                recordsText(run),
                                run.detailText()};
    }
    printRows(context.out, rows, aligned);
}

} // namespace

// Per entry of the terminal list: when its download was last tried and how that ended (a
// download that never recorded its end is "yarıda kaldı" once its program is gone), when it last
// succeeded, what the last one wrote and why it failed; with --check also whether the terminal
// answers now. Exit 1 when any entry's last download failed or was interrupted (or, with
// --check, any terminal does not answer; a busy one does). --history N: the last N downloads of
// each entry instead. Aligned columns, or tab-separated with --tsv.
int status(CommandContext& context) {
    const CommandArguments args("status", context.arguments, {}, {"--check", "--tsv", "--history"});
    const int history = historyCount(args);
    TfrmDM dm;
    openDataStore(context.folder, dm);
    TerminalList list(dm.ADOConnection1());
    list.open();
    if (list.isEmpty()) {
        context.out << QStringLiteral("Kayıtlı terminal yok") << '\n';
        return 0;
    }
    const DownloadStatusTable table(dm.ADOConnection1());
    QList<TerminalRecord> terminals;
    for (int i = 0; i < list.count(); ++i)
        terminals << list.at(i);
    const bool aligned = !args.has("--tsv");
    if (history > 0) {
        printHistory(context, table, terminals, history, aligned);
        return 0;
    }
    const bool check = args.has("--check");
    const QList<TerminalAnswer> answers =
        check ? checkTerminals(terminals, kCheckTimeoutMs, kCheckJobs) : QList<TerminalAnswer>();

    QList<QStringList> rows{{QStringLiteral("Terminal"), QStringLiteral("Son deneme"),
                             QStringLiteral("Durum"), QStringLiteral("Son başarı"),
                             QStringLiteral("Kayıt"), QStringLiteral("Açıklama")}};
    if (check)
        rows.first() << QStringLiteral("Şimdi");
    int exit = 0;
    for (int i = 0; i < terminals.size(); ++i) {
        const DownloadStatus s = table.of(terminals[i].id);
        QStringList row{entryLabel(terminals[i], terminals),
                        timeText(s.last.started),
                        s.last.outcomeText(),
                        timeText(s.lastSuccess),
                        recordsText(s.last),
                        s.last.detailText()};
        if (s.last.failed())
            exit = 1;
        if (check) {
            row << answerText(terminals[i], answers[i]);
            if (!answers[i].answered && !answers[i].busy())
                exit = 1;
        }
        rows << row;
    }
    printRows(context.out, rows, aligned);
    return exit;
}

} // namespace selvenor::cli
