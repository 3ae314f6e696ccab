#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// The accounts of a site, for tests of what each may reach in the data folder: a group, two of
// its members and an outsider, made for the test (as root, with groupadd and useradd) and removed
// when the object goes. Where they cannot be made (not root, no useradd), available() is false
// and reason() says why, for GTEST_SKIP.
class SiteAccounts {
public:
    enum Who { Member, OtherMember, Outsider };
    struct Result {
        int status = -1;
        QString out;
        QString err;
    };

    SiteAccounts();
    ~SiteAccounts();
    SiteAccounts(const SiteAccounts&) = delete;
    SiteAccounts& operator=(const SiteAccounts&) = delete;

    bool available() const { return m_reason.isEmpty(); }
    QString reason() const { return m_reason; }
    QString group() const { return m_group; }
    gid_t gid() const;
    QString name(Who who) const { return m_users[who]; }
    uid_t uid(Who who) const;

    // Makes `folder` the site's folder: owned by the member and the group, set-group-ID, 2770;
    // the folders above it searchable by everyone.
    void shareFolder(const QString& folder) const;
    // Runs `program` as `who` with the umask `mask`, its output collected.
    Result run(Who who, mode_t mask, const QString& program, const QStringList& arguments) const;

private:
    QString m_reason;
    QString m_group;
    QStringList m_users;
};
