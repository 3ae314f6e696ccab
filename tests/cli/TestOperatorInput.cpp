/*
 * Runs the command-line program as a child process and checks how it takes passwords and option
 * values from the operator. A password written as an argument is refused with status 2 and a hint,
 * before any input is read. A password read from standard input or from a file is stored, and it
 * never appears in the child's command line under /proc. An option that lacks its value is a usage
 * error, and a Settings.ini that is too large or is a symlink is an error. After each step the
 * Terminal table is read back through query to show what was stored and what was not.
 */
#include "CliRunner.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

// What the command line takes from the operator: passwords only where no other account sees
// them, and options with their values.
class OperatorInput : public CliRunner {
protected:
    // Linux separates the arguments in /proc/PID/cmdline with NUL bytes, so each NUL is replaced
    // by a space to give one searchable string. If the file can't be opened, for example because
    // the process has already gone, the result is an empty string, which contains no argument.
    static QString cmdlineOf(qint64 pid) {
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().replace('\0', ' '))
                                           : QString();
    }
    // Returns the Sifre column of every terminal in id order, so with one terminal this is a
    // one-element list.
    QStringList sifre() { return query("select Sifre from Terminal order by id"); }
};

TEST_F(OperatorInput, APasswordOnTheCommandLineIsRefusedAndSaysHowToGiveIt) {
    // The terminal is added with no password option; the final check expects its Sifre to read
    // "0".
    ASSERT_EQ(run({"add-terminal", "Kapı", "--number", "1", "--tcp", "127.0.0.1:1"}).status, 0);
    // The cases are: a separate value, the --password=value form, change-terminal, and the
    // positional password of password-change.
    const QList<QStringList> refused = {
        {"add-terminal", "Depo", "--number", "1", "--tcp", "127.0.0.1:1", "--password", "4321"},
        {"add-terminal", "Depo", "--number", "1", "--tcp", "127.0.0.1:1", "--password=4321"},
        {"change-terminal", "Kapı", "--password", "4321"},
        {"password-change", "Kapı", "42", "4321"},
    };
    for (const QStringList& arguments : refused) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        // A password is waiting on standard input, so a refusal can't come from missing input: the
        // argument form itself must be rejected.
        const Result r = run(arguments, "1111\n");
        // Status 2 marks a usage error. The failures at run time later in this file end with
        // status 1.
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains("Şifre komut satırında verilmez")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("--password-file DOSYA")) << r.err.toStdString();
        // arguments[0] is the command name, so each refusal must print the usage of its own
        // command.
        EXPECT_TRUE(r.err.contains("Kullanım: selvenor-cli [--data-dir KLASÖR] " + arguments[0]));
    }
    EXPECT_EQ(sifre(), QStringList{"0"}) << "nothing was stored";
}

TEST_F(OperatorInput, APasswordComesFromStandardInputOrAFileAndNeverShowsInPs) {
    // Standard input stays open: the command waits for the password, as at a terminal.
    QProcess adding;
    adding.setProcessEnvironment(environment);
    // A --password with no value makes the command read standard input, which is left open here,
    // so the child blocks.
    adding.start(QStringLiteral(SELVENOR_CLI),
                 {"--data-dir", temp.path(), "add-terminal", "Kapı", "--number", "1", "--tcp",
                  "127.0.0.1:1", "--password"});
    ASSERT_TRUE(adding.waitForStarted());
    // Between fork and exec the child still shows this test's command line: look again until
    // it shows its own (it waits for its password meanwhile).
    QString seen;
    // Polls every 10 ms for at most 10 s. The loop stops as soon as the child's own arguments
    // appear; if the time runs out, seen keeps the last value read.
    for (QDeadlineTimer bound(10000); !bound.hasExpired(); QThread::msleep(10)) {
        seen = cmdlineOf(adding.processId());
        if (seen.contains("add-terminal"))
            break;
    }
    // Proves that seen is the child's own command line and not the test's, so the next check is
    // meaningful.
    EXPECT_TRUE(seen.contains("add-terminal Kapı")) << seen.toStdString();
    adding.write("583927\n");
    // Closing the write channel gives the child end of input after the line.
    adding.closeWriteChannel();
    const Result added = finish(adding);
    EXPECT_EQ(sifre(), QStringList{"583927"});
    EXPECT_EQ(added.status, 0) << added.err.toStdString();
    // seen was read before the password was written, and the password was never an argument, so it
    // must not appear.
    EXPECT_FALSE(seen.contains("583927"));

    const QString file = temp.file("sifre.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file has a CRLF line end and a second line. Only the first line, without its \r, becomes
    // the password: "1234".
    f.write("1234\r\nikinci satır\n");
    f.close();
    EXPECT_EQ(run({"change-terminal", "Kapı", "--password-file", file}).status, 0);
    EXPECT_EQ(sifre(), QStringList{"1234"});
    // A file name of "-" reads the password from standard input.
    EXPECT_EQ(run({"change-terminal", "Kapı", "--password-file", "-"}, "77\n").status, 0);
    EXPECT_EQ(sifre(), QStringList{"77"});

    // Each pair holds an input and a fragment of its expected error: empty standard input, and a
    // 300-character line.
    for (const auto& [input, why] : QList<QPair<QString, QString>>{
             {QString(), "standart girişte şifre yok"},
             {QString(300, '7') + '\n', "karakterden uzun, şifre olamaz"}}) {
        const Result r = run({"change-terminal", "Kapı", "--password"}, input);
        // Status 1, not 2: the arguments are well formed, but the input is rejected.
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(why)) << r.err.toStdString();
    }
    const Result missing = run({"change-terminal", "Kapı", "--password-file", temp.file("yok")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains("Şifre dosyası")) << missing.err.toStdString();
    // None of the three failures changed the password stored last.
    EXPECT_EQ(sifre(), QStringList{"77"});
}

TEST_F(OperatorInput, AnOptionWithoutItsValueIsAUsageError) {
    // Four forms of --data-dir with no usable folder: as the only word, after a command, with an
    // empty value after '=', and with an empty separate value.
    for (const QStringList& arguments : QList<QStringList>{{"--data-dir"},
                                                           {"terminals", "--data-dir"},
                                                           {"--data-dir="},
                                                           {"--data-dir", "", "terminals"}}) {
        SCOPED_TRACE(arguments.join('|').toStdString());
        // Without the data folder of the fixture: the program must not fall back to its own.
        QProcess p;
        p.setProcessEnvironment(environment);
        p.start(QStringLiteral(SELVENOR_CLI), arguments);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 2);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // startsWith requires the complaint to come first, before the usage text.
        EXPECT_TRUE(err.startsWith("--data-dir bir klasör adı ister\n")) << err.toStdString();
        EXPECT_TRUE(err.contains("Kullanım: selvenor-cli [--data-dir KLASÖR] KOMUT"));
        // Nothing on standard output shows that no command began.
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
    // --wait is the last word, with no number after it.
    const Result wait = run({"download", "--all", "--wait"});
    EXPECT_EQ(wait.status, 2);
    EXPECT_TRUE(wait.err.contains("--wait bir değer ister")) << wait.err.toStdString();
}

// Settings.ini is a few lines: a huge one is a clear error, read no further than its limit; a
// link planted under its name (to /dev/zero, say) is not followed.
TEST_F(OperatorInput, ASettingsFileLargerThanItsLimitOrALinkIsAClearError) {
    const QString settings = temp.file("Settings.ini");
    QFile::remove(settings);
    {
        QFile f(settings);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray line = "[MySql]\r\nPort=3306\r\n";
        // Each line is 20 bytes. Writing until just over 2 MiB makes the file twice the
        // 1048576-byte limit named in the expected message.
        for (qint64 written = 0; written <= 2 * 1024 * 1024; written += line.size())
            f.write(line);
    }
    Result r = run({"members"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("Settings.ini okunamadı: " + settings +
                               " dosyası okunmadı: 1048576 bayttan büyük"))
        << r.err.toStdString();

    QFile::remove(settings);
    // /dev/zero never ends, so a reader that followed the link would never finish.
    ASSERT_TRUE(QFile::link("/dev/zero", settings));
    r = run({"members"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(settings + " sıradan bir dosya değil, bir bağlantı (symlink): "
                                          "izlenmez"))
        << r.err.toStdString();
}
