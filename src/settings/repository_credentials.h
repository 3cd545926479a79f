#pragma once

#include "util/url_credentials.h"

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
// ending in "/". Its login serves every URL of the same scheme, host and port
// whose path lies below that path. A server that refuses the login asks the
// user for the password, the user name filled in.
class RepositoryCredentials {
public:
    static const QString fileName;

    // The file of the application data directory; empty when that directory
    // may not be used.
    static QString defaultFilePath();

    // An empty path stands for no file: nothing is known, nothing can be kept.
    explicit RepositoryCredentials(QString filePath);

    QString filePath() const { return path; }

    // The login of the repository that the URL lies in; of several, the one
    // with the longest path. An error text when the file cannot be used.
    std::expected<std::optional<util::Login>, QString> loginFor(const QUrl& url) const;

    // Keeps the login for the repository (a URL whose login, query and
    // fragment do not count), in place of the one it had.
    std::expected<void, QString> store(const QUrl& repository, const util::Login& login) const;

    // Forgets the login that served each URL of dropped (as loginFor finds
    // it) when no URL of kept lies in its repository: a login goes with the
    // last setting that uses it.
    std::expected<void, QString> forget(const QVector<QUrl>& dropped, const QVector<QUrl>& kept) const;

private:
    struct Entry {
        QUrl repository;
        util::Login login;
    };

    std::expected<QVector<Entry>, QString> read() const;
    std::expected<void, QString> write(const QVector<Entry>& entries) const;
    // The entry whose login the URL takes; of several, the one with the longest path.
    static const Entry* servingEntry(const QVector<Entry>& entries, const QUrl& url);

    QString path;
};

} // namespace zentor
