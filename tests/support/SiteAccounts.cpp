/*
 * Creates throwaway system accounts for permission tests by running groupadd and useradd, and
 * removes them with userdel and groupdel in the destructor. The constructor stops at the first
 * missing precondition or failed command and leaves the reason in m_reason. Whatever it did create
 * up to that point is still removed by the destructor. uid and gid look the names up in the system
 * databases on each call. shareFolder hands a folder to the member account, and run executes a
 * program as one of the accounts through runuser with a chosen umask.
 */
#include "SiteAccounts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A command counts as succeeded only if it ends within 30 seconds, exits normally, and exits with
// code 0.
bool runs(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

SiteAccounts::SiteAccounts() {
    if (::geteuid() != 0) {
        m_reason = QStringLiteral("accounts can be made for the test only as root");
        return;
    }
    for (const char* tool : {"groupadd", "useradd", "userdel", "groupdel", "runuser"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            m_reason = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
            return;
        }
    }
    // Short names that no other test run shares.
    const QString tag = QString::number(QCoreApplication::applicationPid(), 36);
    m_group = QStringLiteral("svg") + tag;
    if (!runs(QStringLiteral("groupadd"), {m_group})) {
        m_reason = QStringLiteral("groupadd %1 failed").arg(m_group);
        m_group.clear();
        return;
    }
    // The suffixes follow the order of Who (Member, OtherMember, Outsider), so m_users[who]
    // indexes them directly. Only the "x" account is left out of the group.
    for (const char* suffix : {"a", "b", "x"}) {
        const QString user = QStringLiteral("svu") + tag + QLatin1String(suffix);
        // -M and -N make no home folder and no per-user group, and each account's primary group is
        // nogroup. Group membership comes only from -G.
        QStringList arguments{"-M", "-N", "-s", "/usr/sbin/nologin", "-g", "nogroup"};
        if (*suffix != 'x')
            arguments << "-G" << m_group;
        // `arguments << user` appends the name as the last argument. A failure leaves the earlier
        // users in m_users, so they are still deleted.
        if (!runs(QStringLiteral("useradd"), arguments << user)) {
            m_reason = QStringLiteral("useradd %1 failed").arg(user);
            return;
        }
        m_users << user;
    }
}

SiteAccounts::~SiteAccounts() {
    for (const QString& user : m_users)
        runs(QStringLiteral("userdel"), {user});
    if (!m_group.isEmpty())
        runs(QStringLiteral("groupdel"), {m_group});
}

gid_t SiteAccounts::gid() const {
    const struct group* g = ::getgrnam(m_group.toLocal8Bit().constData());
    return g ? g->gr_gid : gid_t(-1);
}

uid_t SiteAccounts::uid(Who who) const {
    const passwd* p = ::getpwnam(m_users[who].toLocal8Bit().constData());
    return p ? p->pw_uid : uid_t(-1);
}

void SiteAccounts::shareFolder(const QString& folder) const {
    // The loop walks up from the folder's parent to the root, and includes the root itself. Each
    // ancestor that lacks others' search permission gets it, so the accounts can reach the folder.
    for (QDir dir(QFileInfo(folder).absoluteFilePath()); !dir.isRoot();) {
        if (!dir.cdUp())
            break;
        struct stat st {};
        const QByteArray path = QFile::encodeName(dir.absolutePath());
        if (::stat(path.constData(), &st) == 0 && !(st.st_mode & S_IXOTH))
            ::chmod(path.constData(), (st.st_mode & 07777) | S_IXOTH);
    }
    const QByteArray path = QFile::encodeName(folder);
    // With 02770, the set-group-ID bit makes new entries take the group, owner and group get full
    // access, and others get none. Any failure ends the test run through qFatal.
    if (::chown(path.constData(), uid(Member), gid()) != 0 || ::chmod(path.constData(), 02770) != 0)
        qFatal("the site's folder %s could not be given to the member", path.constData());
}

SiteAccounts::Result SiteAccounts::run(Who who, mode_t mask, const QString& program,
                                       const QStringList& arguments) const {
    QProcess p;
    // Starting in "/" keeps the account out of a working folder it may not be allowed to enter.
    p.setWorkingDirectory(QStringLiteral("/"));
    // The shell sets the umask the account works with, then becomes the program.
    p.start(QStringLiteral("runuser"),
            QStringList{"-u", m_users[who], "--", "/bin/sh", "-c",
                        QStringLiteral("umask %1; exec \"$0\" \"$@\"").arg(mask, 3, 8, QChar('0')),
                        program} +
                arguments);
    // Closing standard input lets a program that reads it see end of file instead of waiting.
    p.closeWriteChannel();
    const bool finished = p.waitForFinished(60000);
    // status is -1 when the program did not finish within 60 seconds; otherwise it is the exit
    // code.
    return {finished ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}
