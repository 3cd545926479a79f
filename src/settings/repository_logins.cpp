/*
 * Turns URLs into repository keys and keeps one login per key. A key is the normal form of the URL
 * without user info, query or fragment, with its path cut after the last "/". put replaces any
 * earlier login for the same key. The set known mirrors the keys in the vector, so a repeated
 * repository is found without scanning the list. servingEntry checks every entry and picks the one
 * with the longest path that the URL lies in.
 */
#include "settings/repository_logins.h"

#include "util/url_normal_form.h"

#include <algorithm>

namespace zentor {

QUrl repositoryOf(const QUrl& url)
{
    QUrl repository = util::inNormalForm(url).adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery
                                                       | QUrl::RemoveFragment | QUrl::NormalizePathSegments);
    // The normal form gives a URL with a host a path that starts with "/".
    const QString path = repository.path(QUrl::FullyEncoded);
    // The path is cut just past its last "/": "/repo/a.git" gives lastIndexOf 5, so left(6) is
    // "/repo/"; a path that already ends in "/" stays as it is.
    repository.setPath(path.left(path.lastIndexOf(QLatin1Char('/')) + 1), QUrl::TolerantMode);
    return repository;
}

bool liesIn(const QUrl& url, const QUrl& repository)
{
    const QUrl normal = util::inNormalForm(url).adjusted(QUrl::NormalizePathSegments);
    // The prefix test works on the encoded paths, after "." and ".." segments are resolved.
    return util::isSameServer(normal, repository)
           && normal.path(QUrl::FullyEncoded).startsWith(repository.path(QUrl::FullyEncoded));
}

RepositoryLogins::RepositoryLogins(const QVector<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        if (const std::optional<util::Login> login = util::loginOf(url))
            put(url, *login);
    }
}

void RepositoryLogins::put(const QUrl& url, const util::Login& login)
{
    const QUrl repository = repositoryOf(url);
    // Removing the old entry first keeps one entry per repository, and the new one goes to the
    // end.
    if (known.contains(repository))
        remove({repository});
    known.insert(repository);
    logins.append({repository, login});
}

void RepositoryLogins::remove(const QVector<QUrl>& repositories)
{
    // Erases every entry whose repository is in the list, then drops those keys from known so both
    // stay in step.
    logins.erase(std::remove_if(logins.begin(), logins.end(),
                                [&repositories](const RepositoryLogin& entry) {
                                    return repositories.contains(entry.repository);
                                }),
                 logins.end());
    for (const QUrl& repository : repositories)
        known.remove(repository);
}

const RepositoryLogin* RepositoryLogins::servingEntry(const QUrl& url) const
{
    const RepositoryLogin* best = nullptr;
    for (const RepositoryLogin& entry : logins) {
        // Entries are compared by path length, so "/a/b/" beats "/a/" for "/a/b/c".
        if (liesIn(url, entry.repository)
            && (!best || entry.repository.path().size() > best->repository.path().size()))
            best = &entry;
    }
    return best;
}

std::optional<util::Login> RepositoryLogins::loginFor(const QUrl& url) const
{
    const RepositoryLogin* const serving = servingEntry(url);
    return serving ? std::optional(serving->login) : std::nullopt;
}

} // namespace zentor
