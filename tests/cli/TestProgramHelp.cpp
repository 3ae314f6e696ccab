/*
 * Checks the help and version output of the three programs built next to the test binary, running
 * each as a child process without a display. For the command line it walks the command table from
 * commands() and checks each command's own usage and summary under --help and -h. It also checks
 * that the general help lists every command exactly once, under its group title, with the titles
 * in the order of kCommandGroups. Help and version must win over any other word, so nothing runs
 * even with a data folder that does not exist. An unknown command or an empty --data-dir is a
 * usage error with status 2.
 */
#include "cli/CliCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// status is the exit code, or -1 when the program did not exit normally. out and err are decoded
// from UTF-8.
struct ProgramRun {
    int status = -1;
    QString out;
    QString err;
};

// One of the three programs of the build folder, run to its end without a display.
ProgramRun runProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With DISPLAY and QT_QPA_PLATFORM removed, the programs run as on a machine without a
    // display, so the window program must answer --help without opening a window.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    // Programs are found in the folder of the running test executable, not on PATH.
    process.start(QDir(QCoreApplication::applicationDirPath()).filePath(program), arguments);
    // A timeout is reported as a test failure, but the function still returns what it has read.
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    // A crash maps to -1, so it can never pass as status 0.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

TEST(ProgramHelp, EveryCommandPrintsItsOwnUsageOnHelpAndExitsZero) {
    for (const selvenor::cli::Command& c : selvenor::cli::commands()) {
        const QString name = QString::fromUtf8(c.name);
        for (const char* flag : {"--help", "-h"}) {
            // The data folder /nonexistent doesn't exist, so the help has to be printed without
            // opening it.
            const ProgramRun r =
                runProgram("selvenor-cli", {"--data-dir", "/nonexistent", name, flag});
            EXPECT_EQ(r.status, 0) << c.name << ' ' << flag << ": " << r.err.toStdString();
            // c.usage may be empty. In that case the expected line ends at the name, with no
            // trailing space.
            EXPECT_TRUE(r.out.startsWith("Kullanım: selvenor-cli [--data-dir KLASÖR] " + name +
                                         (*c.usage ? " " + QString::fromUtf8(c.usage) : "")))
                << r.out.toStdString();
            EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.summary))) << c.name;
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        }
    }
    // Help comes before the command's own argument checks: "AD" is missing here.
    const ProgramRun r = runProgram("selvenor-cli", {"time-get", "--help"});
    EXPECT_EQ(r.status, 0);
    // Status 0 even though the terminal name is missing shows that help came before the argument
    // checks. The absence of "download-all" shows that only this command's usage was printed.
    EXPECT_FALSE(r.out.contains("download-all")) << "only the command's own usage";
}

// The help's groups follow the windows: each title once, in order, each command once, under
// the title of its group.
TEST(ProgramHelp, TheHelpListsEveryCommandOnceUnderItsWindowsGroup) {
    using selvenor::cli::CommandGroup;
    const ProgramRun r = runProgram("selvenor-cli", {"--help"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n');
    // titleAt holds the line index of each group title, in kCommandGroups order.
    QList<qsizetype> titleAt;
    for (const CommandGroup group : selvenor::cli::kCommandGroups) {
        const QString title = selvenor::cli::groupTitle(group) + ':';
        EXPECT_EQ(lines.count(title), 1) << title.toStdString();
        titleAt << lines.indexOf(title);
    }
    // Strictly rising indices mean the titles appear in the order of kCommandGroups.
    for (qsizetype i = 1; i < titleAt.size(); ++i)
        EXPECT_LT(titleAt[i - 1], titleAt[i]) << "group " << i;
    // lines.size() is appended as the end of the last group, so upper_bound below also finds a
    // group for lines after the last title.
    titleAt << lines.size();

    QMap<QString, QString> groupOf;
    for (const selvenor::cli::Command& c : selvenor::cli::commands()) {
        const QString name = QString::fromUtf8(c.name);
        QList<qsizetype> at;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // A command line is two spaces followed by the name, either alone or followed by a
            // space. This keeps a name that is a prefix of another name from matching the longer
            // one's line.
            if (lines[i] == "  " + name || lines[i].startsWith("  " + name + ' '))
                at << i;
        }
        ASSERT_EQ(at.size(), 1) << c.name;
        const qsizetype group =
            std::upper_bound(titleAt.begin(), titleAt.end(), at[0]) - titleAt.begin() - 1;
        ASSERT_GE(group, 0) << c.name;
        groupOf[name] = selvenor::cli::groupTitle(selvenor::cli::kCommandGroups[group]);
        // The group the command is printed under must match the group recorded for it in the
        // command table.
        EXPECT_EQ(selvenor::cli::kCommandGroups[group], c.group) << c.name;
    }
    // A sample of commands with their exact titles, which fixes the wording of the titles as well
    // as where each command is placed.
    const QMap<QString, QString> expected = {
        {"change-terminal", "Ana pencere: terminal listesi (Ekle, Değiştir, Sil)"},
        {"delete-terminal", "Ana pencere: terminal listesi (Ekle, Değiştir, Sil)"},
        {"convert-card", "Ana pencere: veri aktarımı"},
        {"remove-admins", "Ana pencere: terminal işlemleri"},
        {"enrol-upload", "Parmakizi penceresi: tüm data"},
        {"delete-entry", "Parmakizi penceresi: tek data(parmak)"},
        {"user-upload", "Parmakizi penceresi: Seçili Kayıt Yükleme(Parmak/Kart/Şifre)"},
        {"password-change", "Parmakizi penceresi: Kullanıcı / Admin (Yönetici) Şifre Değiştirme"},
        {"user-disable", "Parmakizi penceresi: Kullanıcı / Admin Aktif/Pasif Yapma"},
        {"members", "Parmakizi penceresi: Yetkilendir"},
        {"time-zones", "Zaman dilimleri (Time Zone)"},
        {"init", "Programın kendi komutları"},
        {"journal-check", "Programın kendi komutları"},
    };
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(groupOf.value(it.key()), it.value()) << it.key().toStdString();
}

const char* const kPrograms[] = {"selvenor", "selvenor-cli", "selvenor-sim"};

// The first line of each program's usage.
QString usageStart(const QString& program) {
    // The simulator's usage line is in English; the other two programs print a Turkish line with
    // the data folder option.
    if (program == QLatin1String("selvenor-sim"))
        return QStringLiteral("usage: selvenor-sim --state FILE");
    return QStringLiteral("Kullanım: ") + program + QStringLiteral(" [--data-dir KLASÖR]");
}

TEST(ProgramHelp, AllThreeProgramsTellTheirVersion) {
    for (const char* program : kPrograms) {
        const ProgramRun r = runProgram(program, {"--version"});
        EXPECT_EQ(r.status, 0) << program << ": " << r.err.toStdString();
        // The output is trimmed so that a trailing newline doesn't matter; the expected result is
        // the program name followed by 1.0.
        EXPECT_EQ(r.out.trimmed(), QString::fromLatin1(program) + " 1.0");
    }
}

TEST(ProgramHelp, AllThreeProgramsTakeHelpAndItsShortForm) {
    for (const char* program : kPrograms) {
        for (const char* flag : {"--help", "-h"}) {
            const ProgramRun r = runProgram(program, {flag});
            EXPECT_EQ(r.status, 0) << program << ' ' << flag << ": " << r.err.toStdString();
            EXPECT_TRUE(r.out.startsWith(usageStart(program)))
                << program << ' ' << flag << ": " << r.out.toStdString();
            EXPECT_TRUE(r.out.contains("--version")) << program;
        }
    }
}

// The words ask for the usage or the version wherever they stand, and nothing else runs: the
// data folder does not exist, the simulator's state folder neither, the terminal is unknown.
TEST(ProgramHelp, HelpAndVersionAfterOtherWordsRunNothing) {
    const QStringList missing = {"--data-dir", "/nonexistent/selvenor"};
    // Each entry pairs a program with words that would fail or do work if they ran: a missing data
    // folder, an unknown terminal, a full download, and a bogus listen address.
    const std::pair<QString, QStringList> lines[] = {
        {"selvenor", missing},
        {"selvenor-cli", missing + QStringList{"time-get", "Yok"}},
        {"selvenor-cli", missing + QStringList{"download", "--all"}},
        {"selvenor-sim", {"--state", "/nonexistent/selvenor/state.json", "--listen", "bogus"}},
    };
    for (const auto& [program, words] : lines) {
        const ProgramRun version = runProgram(program, words + QStringList{"--version"});
        EXPECT_EQ(version.status, 0) << program.toStdString() << ": " << version.err.toStdString();
        EXPECT_EQ(version.out.trimmed(), program + " 1.0");
        EXPECT_TRUE(version.err.isEmpty()) << version.err.toStdString();

        const ProgramRun help = runProgram(program, words + QStringList{"-h"});
        EXPECT_EQ(help.status, 0) << program.toStdString() << ": " << help.err.toStdString();
        EXPECT_TRUE(help.out.startsWith(usageStart(program))) << help.out.toStdString();
        EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
    }
    // An unknown option placed before --help still gives status 0.
    EXPECT_EQ(runProgram("selvenor-sim", {"--bogus", "--help"}).status, 0)
        << "help comes before the options are checked";
    const ProgramRun both = runProgram("selvenor-cli", {"--version", "--help"});
    // When both words are given, the usage is printed rather than the version.
    EXPECT_TRUE(both.out.startsWith(usageStart("selvenor-cli"))) << "help wins over version";
}

TEST(ProgramHelp, HelpForAnUnknownCommandIsAnError) {
    const ProgramRun r = runProgram("selvenor-cli", {"bogus", "--help"});
    // Even with --help, an unknown command ends with status 2 and prints nothing on standard
    // output.
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.startsWith("Bilinmeyen komut: bogus")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}

TEST(ProgramHelp, TheSimulatorAndTheWindowProgramPrintTheirUsage) {
    const ProgramRun sim = runProgram("selvenor-sim", {"--help"});
    EXPECT_EQ(sim.status, 0) << sim.err.toStdString();
    EXPECT_TRUE(sim.out.startsWith("usage: selvenor-sim --state FILE"));
    for (const char* option : {"--listen HOST:PORT", "--fail OP:CODE[:WHEN]", "--delay-ms MS"})
        EXPECT_TRUE(sim.out.contains(option)) << option;
    // Without --help an unknown option gives status 2, so the status 0 above comes from the help
    // flag.
    EXPECT_EQ(runProgram("selvenor-sim", {"--bogus"}).status, 2) << "an unknown option still fails";

    const ProgramRun window = runProgram("selvenor", {"--help"});
    EXPECT_EQ(window.status, 0) << window.err.toStdString();
    EXPECT_TRUE(window.out.contains("--data-dir KLASÖR"));
    EXPECT_TRUE(window.out.contains("--time-zones"));
}

// The window program, like the command line, takes no --data-dir without its folder: it would
// open the default folder instead.
TEST(ProgramHelp, TheWindowProgramRefusesADataDirWithoutItsFolder) {
    // These are the same empty --data-dir forms that the command-line test checks.
    for (const QStringList& arguments :
         QList<QStringList>{{"--data-dir"}, {"--data-dir="}, {"--data-dir", ""}}) {
        const ProgramRun r = runProgram("selvenor", arguments);
        EXPECT_EQ(r.status, 2) << arguments.join('|').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("--data-dir bir klasör adı ister\n")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(usageStart("selvenor"))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}
