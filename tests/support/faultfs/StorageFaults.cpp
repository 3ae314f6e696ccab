/*
 * Runs programs with the fault shim preloaded and applies power cuts to the folder it watches,
 * turning problems into test failures rather than return values. environment turns
 * StorageFaultRules into the FAULTFS_* variables the shim reads, and run starts a child in the
 * folder with them. cutPower replays the state file, which lives in this object's temporary
 * folder, onto the folder; PowerCut.h says that file is then removed, so the runs after a cut
 * start a new record.
 */
#include "StorageFaults.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

// EIO and ENOSPC are spelled by name; any other errno is passed as its decimal number.
QString errorName(int error) {
    switch (error) {
    case EIO:
        return QStringLiteral("EIO");
    case ENOSPC:
        return QStringLiteral("ENOSPC");
    default:
        return QString::number(error);
    }
}

} // namespace

StorageFaults::StorageFaults(const QString& folder)
    : m_folder(folder) {
    // The state file lives in this temporary folder, so it is removed along with the object.
    EXPECT_TRUE(m_state.isValid());
}

QString StorageFaults::statePath() const {
    return m_state.filePath(QStringLiteral("state"));
}

QProcessEnvironment StorageFaults::environment(const StorageFaultRules& rules,
                                               const QProcessEnvironment& base) const {
    QProcessEnvironment env = base;
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAULTFS_SHIM));
    env.insert(QStringLiteral("FAULTFS_ROOT"), m_folder);
    env.insert(QStringLiteral("FAULTFS_STATE"), statePath());
    // Each rule becomes pattern:nth[+]:error, e.g. {"veri.txt", 2, true, EIO} gives
    // "veri.txt:2+:EIO"; the rules are joined with commas.
    QStringList syncs;
    for (const StorageFaultRules::FailedSync& s : rules.failedSyncs)
        syncs << QStringLiteral("%1:%2%3:%4")
                     .arg(s.pattern)
                     .arg(s.nth)
                     .arg(s.andLater ? QStringLiteral("+") : QString())
                     .arg(errorName(s.error));
    env.insert(QStringLiteral("FAULTFS_FAIL_SYNC"), syncs.join(u','));
    // Every variable is set even when empty, so a value inherited from `base` never leaks into a
    // run. A limit gives "files:bytes", e.g. "veri.txt:2".
    env.insert(
        QStringLiteral("FAULTFS_DISK_FULL"),
        rules.fullDiskAfterBytes < 0
            ? QString()
            : QStringLiteral("%1:%2").arg(rules.fullDiskFiles).arg(rules.fullDiskAfterBytes));
    env.insert(QStringLiteral("FAULTFS_IGNORE"), rules.ignored.join(u','));
    return env;
}

StorageFaults::Run StorageFaults::run(const QString& program, const QStringList& arguments,
                                      const StorageFaultRules& rules) const {
    QProcess process;
    process.setProcessEnvironment(environment(rules));
    // Relative paths in the program's arguments then name files in the watched folder.
    process.setWorkingDirectory(m_folder);
    process.start(program, arguments);
    // The child sees end of input at once, so a program that reads stdin does not wait forever.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
    // A crash gives status -1 rather than an exit code.
    Run run{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
    // Stderr that mentions faultfs or a preload failure fails the test, so a shim that did not
    // load or that reported trouble cannot pass silently.
    EXPECT_FALSE(run.err.contains(QStringLiteral("faultfs"))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("cannot be preloaded"))) << run.err.toStdString();
    return run;
}

QStringList StorageFaults::cutPower(faultfs::LostBytes model) const {
    const faultfs::PowerCutResult result =
        faultfs::cutPower(m_folder.toStdString(), statePath().toStdString(), model);
    // The changes are still returned on failure, so the caller can print them.
    EXPECT_TRUE(result.ok()) << result.error;
    QStringList changes;
    for (const std::string& change : result.changes)
        changes << QString::fromStdString(change);
    return changes;
}
