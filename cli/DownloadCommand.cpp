#include "CommandArguments.h"
#include "ConsoleAttendanceView.h"
#include "RegistryTerminal.h"
#include "TerminalChoice.h"
#include "TerminalDownloads.h"

#include "app/transfer/SiteDownload.h"
#include "common/SerialisedOperator.h"
#include "common/TextFunctions.h"
#include "registry/TerminalList.h"

namespace selvenor::cli {

namespace {

constexpr int kLongestWaitS = 86400;
constexpr int kDefaultJobs = 8;
constexpr int kMostJobs = 64;

// A whole number option between `least` and `most`; `fallback` when it is not given.
int wholeNumber(const CommandArguments& args, const QString& option, int fallback, int least,
                int most) {
    if (!args.has(option))
        return fallback;
    bool ok = false;
    const int n = args.value(option).toInt(&ok);
    if (!ok || n < least || n > most)
        usageError("download", QStringLiteral("%1 %2 ile %3 arasında bir tam sayı ister: '%4'")
                                   .arg(option)
                                   .arg(least)
                                   .arg(most)
                                   .arg(args.value(option)));
    return n;
}

// A text for one line of output: a line break of a long error becomes "; ".
QString oneLine(QString text) {
    return PrintableText(text.replace(QLatin1Char('\n'), QStringLiteral("; ")));
}

// The summary lines in the order the terminals were named, each as soon as it and every one
// before it have ended: the output reads the same whichever terminal answers first.
class OrderedSummary {
public:
    OrderedSummary(QTextStream& out, qsizetype count)
        : m_out(out)
        , m_lines(count) {}
    void ended(int index, const QString& line) {
        m_lines[index] = line;
        while (m_printed < m_lines.size() && !m_lines[m_printed].isNull()) {
            m_out << m_lines[m_printed++] << '\n';
            m_out.flush();
        }
    }

private:
    QTextStream& m_out;
    QStringList m_lines;
    qsizetype m_printed = 0;
};

} // namespace

// The transfer of "Verileri Aktar" for each named terminal, or every entry of the list (--all,
// each by its key, so two entries of one name are both downloaded), up to --jobs terminals side
// by side. One line per terminal and a summary line; exit 1 when any failed. A terminal that a
// window holds is passed over at once (not a failure) and taken at the next run. --wait SECONDS:
// how long to wait, each time, for what another holds: the data folder's lock, taken for each
// batch (a download by hand or from the window writing a batch of its own), and a terminal
// another client holds.
int download(CommandContext& context) {
    const CommandArguments args("download", context.arguments,
                                {QStringLiteral("--wait"), QStringLiteral("--jobs")},
                                {QStringLiteral("--second-file"), QStringLiteral("--all")});
    const QStringList names = args.words();
    if (args.has("--all") && !names.isEmpty())
        usageError("download", QStringLiteral("--all ile terminal adı verilmez"));
    if (!args.has("--all") && names.isEmpty())
        usageError("download", QStringLiteral("terminal adı ya da --all gerekli"));

    SiteDownload::Options options;
    options.secondFile = args.has("--second-file");
    options.jobs = wholeNumber(args, "--jobs", kDefaultJobs, 1, kMostJobs);
    options.lockWaitMs = options.busyWaitMs =
        wholeNumber(args, "--wait", DataFolderLock::kDefaultWaitMs / 1000, 0, kLongestWaitS) * 1000;
    RegistryTerminal registry(context, "download");
    TerminalList list(registry.data());
    list.open();
    QList<TerminalRecord> everyEntry;
    for (int row = 0; row < list.count(); ++row)
        everyEntry << list.at(row);
    QList<TerminalRecord> terminals;
    if (args.has("--all"))
        terminals = everyEntry;
    for (const QString& name : names)
        terminals << list.at(chooseEntry(list, "download", name));
    if (terminals.isEmpty())
        usageError("download", QStringLiteral("kayıtlı terminal yok"));

    SummaryOperator summary(context.ui);
    SerialisedOperator ui(summary);
    ConsoleAttendanceView view;
    OrderedSummary lines(context.out, terminals.size());
    const QList<SiteTerminalResult> results =
        SiteDownload(context.folder, registry.data(), ui, options, &view)
            .run(terminals, [&](int index, const SiteTerminalResult& r) {
                view.setLabel(QString());
                lines.ended(index, entryLabel(r.terminal, everyEntry) + QStringLiteral(": ") +
                                       oneLine(r.text()));
            });
    context.out << SiteTerminalResult::summary(results) << '\n';
    return std::any_of(results.begin(), results.end(),
                       [](const SiteTerminalResult& r) { return r.failed(); })
               ? 1
               : 0;
}

} // namespace selvenor::cli
