#pragma once

#include "util/plain_url.h"

#include <QString>
#include <QUrl>

#include <expected>
#include <optional>

namespace zentor::repocomm {

// A package file's location in a repository's list is resolved once, as the
// list is read, into the URL that update stores and that download, install
// and show use: the location is never read again. A location that is
// refused costs only its own entry, which the list leaves out.

// The fault of a location relative to its repository (decoded text, which
// the URL holds percent-encoded): one whose first segment (past leading "/")
// begins with a scheme name and ":" ("alice:pw@host/p.zentor"), as it is
// written or as a reader of URLs may take it (util::UrlTextReading, the
// blanks around it trimmed: "http%3A//alice:pw@host/p.zentor",
// " //alice:pw@host/p.zentor"), or that holds a character not seen as
// itself (a control, format or invisible character, a blank other than the
// ASCII one). An "@" is a path's like any other character
// ("tool@1.0.0.zentor", "@scope/tool.zentor"), and so is a ":" after
// anything but a scheme name ("_u:1/p.zentor"). None when it may be joined.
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

// Why a package file's location is not fetched.
struct LocationRefusal {
    // As the list writes it.
    QString location;
    // What is wrong with it, as a clause: "is not a valid address".
    QString reason;

    // The location as a warning shows it: with only a login hidden, each
    // character that is not seen as itself escaped (types::withUnseenEscaped).
    QString shownLocation() const;
    // "The package file location \"…\" is not a valid address", the
    // location shown.
    QString text() const;
    bool operator==(const LocationRefusal&) const = default;
};

// The location of a package file in a list (its "filename") resolved
// against the list's folder, the blanks around it (a tab, a line end) no
// part of it. A relative one is appended to the folder's
// path, written encoded, and cleaned up ("." and ".." resolved, duplicate
// and trailing "/" removed): on a server never above its root ("/../p" is
// "/p"), in a local folder never above that folder, which is refused. An
// absolute URL stands as it is read, its dot segments resolved alike, but
// only for http and https: a repository must not make the program copy
// local files or talk other protocols.
std::expected<QUrl, LocationRefusal> packageUrl(const ListFolder& folder, const QString& location);

} // namespace zentor::repocomm
