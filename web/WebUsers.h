#pragma once

#include "data/DataFolder.h"

#include <QByteArray>
#include <QString>

namespace selvenor::web {

// The people who may log in to the web interface: the file web-kullanicilar of the data folder,
// one line "NAME:HASH" each. The hash is libsodium's crypto_pwhash_str (Argon2id, a random salt,
// slow on purpose); no password is kept. The file is written through the data folder's file
// layer, no link followed, with mode 0600 whatever the umask, and given to the data folder's
// owner (the service's user) when root writes it: only the service reads it.
class WebUsers {
public:
    static QString fileName() { return QStringLiteral("web-kullanicilar"); }
    static constexpr int kMinimumPasswordLength = 8;
    static constexpr int kMaximumPasswordLength = 1024;

    explicit WebUsers(DataFolder folder);

    // A name of 1 to 32 letters, digits, '.', '_' or '-'.
    static bool validName(const QString& name);
    // Adds the user or changes the password. Throws Error for a bad name or password, FileError
    // when the file cannot be written.
    void setPassword(const QString& name, const QByteArray& password) const;
    // Whether `password` is the user's. Takes as long for a name that is not there. Slow (tenths
    // of a second, 64 MiB): call it off the event loop. Throws FileError when the file cannot be
    // read.
    bool verify(const QString& name, const QByteArray& password) const;
    // The names, for messages and tests.
    QStringList names() const;

private:
    QByteArray hashOf(const QString& name) const;
    QList<QPair<QString, QByteArray>> read() const;

    DataFolder m_folder;
};

} // namespace selvenor::web
