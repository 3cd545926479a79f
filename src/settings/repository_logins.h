#pragma once

#include "util/url_credentials.h"

#include <QSet>
#include <QUrl>
#include <QVector>

#include <optional>

namespace zentor {

// A repository is its URL without a login, query or fragment, its path cut
// after the last "/": scheme, host, port and folder, in the URL's normal form
// (util::inNormalForm), so that each spelling of one repository
// ("http://host:80/repo/", "HTTP://Host/repo/") is the one repository. Its
// login serves every URL of the same scheme, host and port whose path lies
// below that folder.
QUrl repositoryOf(const QUrl& url);
// Whether a URL goes to the repository: "/repo/../admin" does not.
bool liesIn(const QUrl& url, const QUrl& repository);

struct RepositoryLogin {
    QUrl repository; // as repositoryOf gives it
    util::Login login;
};

// Logins of repositories, one per repository; of several whose repository a
// URL lies in, the innermost (the longest path) serves it.
class RepositoryLogins {
public:
    RepositoryLogins() = default;
    // The logins that the URLs carry, each for the URL's repository; a later
    // URL of a repository wins, and one without a user name gives none.
    explicit RepositoryLogins(const QVector<QUrl>& urls);

    // Keeps the login for the URL's repository, in place of the one it had.
    void put(const QUrl& url, const util::Login& login);
    void remove(const QVector<QUrl>& repositories);

    const RepositoryLogin* servingEntry(const QUrl& url) const;
    std::optional<util::Login> loginFor(const QUrl& url) const;
    const QVector<RepositoryLogin>& entries() const { return logins; }

private:
    QVector<RepositoryLogin> logins;
    // The repositories of the logins: a file read or a command line of many
    // logins is taken in one pass, each looked up here rather than among
    // all the others.
    QSet<QUrl> known;
};

} // namespace zentor
