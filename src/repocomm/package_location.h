#pragma once

#include "repocomm/error.h"
#include "util/plain_url.h"

#include <QString>
#include <QUrl>

#include <expected>
#include <optional>

namespace zentor::repocomm {

// A package file's location in a repository's list is resolved once, as the
// list is read, into the URL that update stores and that download, install
// and show use: the location is never read again.

// The fault of a location relative to its repository (decoded text, which
// the URL holds percent-encoded): one whose first segment (past leading "/")
// holds ":" or "@", which a reader takes for a scheme or a login
// ("alice:pw@host/p.zentor"), as it is written or as a reader of URLs may
// take it (util::UrlTextReading, the blanks around it trimmed:
// "http%3A//alice:pw@host/p.zentor", " //alice:pw@host/p.zentor"), or that
// holds a character not seen as itself (a control, format or invisible
// character, a blank other than the ASCII one). None when it may be joined.
std::optional<util::UrlFault> relativeLocationFault(const QString& location);

// The folder of a repository's list, against which the package locations
// of the list are resolved: its URL's text taken apart once, so that a
// location's URL is its text with another path, read as every URL is
// (util::readPlainUrl), however many locations a list holds.
class ListFolder {
public:
    explicit ListFolder(const QUrl& baseUrl);

    const QUrl& url() const { return base; }
    // The folder's path, as the URL writes it.
    const QString& path() const { return encodedPath; }
    // The folder's URL with the path, written encoded, in place of its own.
    std::expected<QUrl, util::UrlFault> withPath(const QString& path) const;

private:
    QUrl base;
    QString encodedPath;
    // The URL's text before its path (scheme, user information, host and
    // port) and after it (query and fragment).
    QString beforePath;
    QString afterPath;
};

// The location of a package file in a list (its "filename") resolved
// against the list's folder: a relative one is appended to the folder's path
// and cleaned up; an absolute URL stands as it is read, but only for http
// and https: a repository must not make the program copy local files or
// talk other protocols.
std::expected<QUrl, Error> packageUrl(const ListFolder& folder, const QString& location);

// The refusal of a location that is not fetched as written, shown without
// its login.
Error locationRefusal(const QString& location, util::UrlFault fault);

} // namespace zentor::repocomm
