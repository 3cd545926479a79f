#pragma once

#include "platform/owner_only_lock.h"
#include "settings/repository_logins.h"
#include "util/url_credentials.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QVector>

#include <expected>
#include <optional>

namespace zentor {

// The credentials file "zentor.credentials" beside the configuration file:
// the logins of repositories, kept out of everything that other users may
// read (the registry, the configuration file, the logs). Only the user who
// runs the program may read or change it (mode 0600): a link or another
// user's file at its path is refused, and a file of ours that others could
// read is made owner-only before it is read.
//
// A JSON object whose "repositories" array holds one object per repository:
//
//     {"repositories": [{"url": "https://repo.example/varo/", "user": "alice", "password": "secret"}]}
//
// A repository is its URL without a login: scheme, host, port and a path
// ending in "/" (see repositoryOf). Its login serves every URL of the same
// scheme, host and port whose path lies below that path. A server that
// refuses the login asks the user for the password, the user name filled in.
//
// A URL is written fully encoded ("a%20b"), as any URL that can be stored
// reads back; older versions wrote it decoded ("a b"), which reads as well.
// An entry that logs nobody in (no URL that reads, no user name, a password
// that is no text) costs only itself: it is said in the log, kept as it
// stands, and goes when its URL is set again or no stored URL uses it. What
// the file holds beyond what is read here (other keys of the file or of an
// entry) is written back as it stands.
class RepositoryCredentials {
public:
    static const QString fileName;

    // The file of the application data directory; empty when that directory
    // may not be used.
    static QString defaultFilePath();

    // An empty path stands for no file: nothing is known, nothing can be kept.
    explicit RepositoryCredentials(QString filePath);

    QString filePath() const { return path; }

    // Held by a change of the file, or of the configuration file beside it,
    // from its reading to its writing: two runs that change it at once (of
    // one installation or of two) would each write what it read before the
    // other's change, and one change would be lost. The lock file beside it
    // is one that only its owner can open (platform::OwnerOnlyLock): only the
    // user's own runs wait for it.
    class Lock {
    private:
        friend class RepositoryCredentials;
        explicit Lock(platform::OwnerOnlyLock held) : held(std::move(held)) {}
        platform::OwnerOnlyLock held;
    };
    // Waits while another run changes the file (a minute at the most); the
    // reason when it cannot be taken. Once it is held, what changes of the
    // file killed half-way left beside it goes (under the lock none is
    // half-way; see platform::removeUnfinishedReplacements).
    std::expected<Lock, QString> lock() const;

    // The login of the repository that the URL lies in; of several, the one
    // with the longest path. An error text when the file cannot be used.
    std::expected<std::optional<util::Login>, QString> loginFor(const QUrl& url) const;

    // Keeps the login for the repository (a URL whose login, query and
    // fragment do not count), in place of the one it had.
    std::expected<void, QString> store(const Lock& lock, const QUrl& repository, const util::Login& login) const;

    // Forgets every login, and every entry that logs nobody in but names its
    // repository, in whose repository no URL of used lies: a login goes with
    // the last setting that uses it. An entry whose URL cannot be read stays.
    std::expected<void, QString> forgetLoginsNotUsedBy(const Lock& lock, const QVector<QUrl>& used) const;

private:
    // An entry that logs nobody in, as the file holds it.
    struct UnusedEntry {
        QUrl repository; // invalid when its URL cannot be read
        QJsonValue stored;
    };
    struct Contents {
        // The file's object, written back with its repositories replaced.
        QJsonObject document;
        RepositoryLogins logins;
        // Each login's entry as the file holds it, by repository: its other
        // keys go back with the login, also when the login is replaced.
        QHash<QUrl, QJsonObject> loginEntries;
        QVector<UnusedEntry> unused;
    };

    static void dropUnused(QVector<UnusedEntry>& unused, const QVector<QUrl>& repositories);
    std::expected<Contents, QString> read() const;
    std::expected<void, QString> write(const Lock& lock, const Contents& contents) const;

    QString path;
};

} // namespace zentor
