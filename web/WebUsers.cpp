/*
 * Keeps web logins as NAME:HASH lines in a file of the data folder. read parses the whole file on
 * every call (a missing file means no users), and names, hashOf, setPassword and verify all go
 * through it, so nothing is cached between calls. setPassword rebuilds the file, keeping other
 * users' hashes as they are. verify runs one Argon2 check whether the name exists or not.
 */
#include "WebUsers.h"

#include "common/Errors.h"
#include "data/FolderFile.h"
#include "data/FolderFiles.h"

#include <QRegularExpression>

#include <sodium.h>
#include <unistd.h>

namespace selvenor::web {

namespace {

// Upper bound on the file size passed to readIfExists.
constexpr qint64 kLargestFile = 1024 * 1024;

void initialiseSodium() {
    if (sodium_init() < 0)
        throw Error(QStringLiteral("libsodium başlatılamadı"));
}

QByteArray hashPassword(const QByteArray& password) {
    // crypto_pwhash_str writes a NUL-terminated text holding the algorithm, its parameters and the
    // salt; QByteArray(hash) copies it up to that NUL.
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.constData(), quint64(password.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Error(QStringLiteral("Parolanın özeti çıkarılamadı (bellek yetmedi)"));
    return QByteArray(hash);
}

// The hash a name that is not there is checked against, so that it takes as long.
const QByteArray& standInHash() {
    // Computed once, on the first call for an unknown name, which therefore takes about two
    // hashing times.
    static const QByteArray hash = hashPassword(QByteArrayLiteral("-"));
    return hash;
}

} // namespace

WebUsers::WebUsers(DataFolder folder)
    : m_folder(std::move(folder)) {
    initialiseSodium();
}

bool WebUsers::validName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._-]{1,32}$"));
    return pattern.match(name).hasMatch();
}

QList<QPair<QString, QByteArray>> WebUsers::read() const {
    const FolderFiles files(m_folder);
    const std::optional<QByteArray> bytes = files.readIfExists(fileName(), kLargestFile);
    QList<QPair<QString, QByteArray>> users;
    if (!bytes)
        return users;
    for (const QByteArray& line : bytes->split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // Skips lines with no colon or an empty name, including the empty piece after the final
        // newline; trimming the hash also drops a trailing carriage return.
        if (colon <= 0)
            continue;
        users.append({QString::fromLatin1(line.left(colon)), line.mid(colon + 1).trimmed()});
    }
    return users;
}

QStringList WebUsers::names() const {
    QStringList names;
    for (const auto& [name, hash] : read())
        names << name;
    return names;
}

QByteArray WebUsers::hashOf(const QString& name) const {
    // The first line with the name wins; an empty result means an unknown user.
    for (const auto& [user, hash] : read())
        if (user == name)
            return hash;
    return {};
}

void WebUsers::setPassword(const QString& name, const QByteArray& password) const {
    if (!validName(name))
        throw Error(QStringLiteral("Kullanıcı adı '%1' geçersiz: 1-32 harf, rakam, '.', '_' ya "
                                   "da '-' olmalı")
                        .arg(name));
    if (password.size() < kMinimumPasswordLength || password.size() > kMaximumPasswordLength)
        throw Error(QStringLiteral("Parola %1 ile %2 bayt arasında olmalı")
                        .arg(kMinimumPasswordLength)
                        .arg(kMaximumPasswordLength));
    // A line break inside the password is refused, because it would split the record.
    if (password.contains('\n') || password.contains('\r') || password.contains('\0'))
        throw Error(QStringLiteral("Parola satır sonu ya da NUL içeremez"));
    QByteArray out;
    bool replaced = false;
    // The file is rewritten in its own order. Each line naming the user gets a fresh hash with a
    // new salt, and an unknown user is appended at the end.
    for (const auto& [user, hash] : read()) {
        const bool same = user == name;
        out += user.toLatin1() + ':' + (same ? hashPassword(password) : hash) + '\n';
        replaced = replaced || same;
    }
    if (!replaced)
        out += name.toLatin1() + ':' + hashPassword(password) + '\n';
    const FolderFiles files(m_folder);
    files.replace(fileName(), out, mode_t(0600));
    // The file is reopened only to get a descriptor for fchown, then synced so the new owner is
    // written to disk.
    if (::geteuid() == 0) {
        // Root writes it for the service: the file goes to the data folder's owner.
        const struct stat folder = files.openFolder(QString()).status();
        const FolderFile file = files.open(fileName(), FolderFiles::Access::Read);
        if (::fchown(file.descriptor(), folder.st_uid, folder.st_gid) != 0)
            file.fail(QStringLiteral("sahibi değiştirilemedi"), errno);
        file.sync();
    }
}

bool WebUsers::verify(const QString& name, const QByteArray& password) const {
    // An over-long password returns false here without hashing.
    if (password.size() > kMaximumPasswordLength)
        return false;
    const QByteArray hash = validName(name) ? hashOf(name) : QByteArray();
    const QByteArray& checked = hash.isEmpty() ? standInHash() : hash;
    const bool matches = crypto_pwhash_str_verify(checked.constData(), password.constData(),
                                                  quint64(password.size())) == 0;
    return matches && !hash.isEmpty();
}

} // namespace selvenor::web
