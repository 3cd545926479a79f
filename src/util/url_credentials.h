#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace zentor::util {

// The user name and password that a URL may carry for its server.
struct Login {
    QString user;
    QString password; // may be empty

    bool operator==(const Login&) const = default;
};

// The URL's login; none without a user name (a password alone logs nobody in).
std::optional<Login> loginOf(const QUrl& url);

// Whether both URLs go to one server: the same scheme, host and port in the
// normal form of a URL (inNormalForm), where an unnamed port is the scheme's own.
bool isSameServer(const QUrl& a, const QUrl& b);

// A URL as logs and messages show it, whatever its shape: without its login
// when it reads cleanly (a valid URL with a host, or a local file's absolute
// path, whose path does not start with "//") and holds no login elsewhere
// (see holdsLoginInItsAddress), else with all after the scheme's "://" up to
// the last "@" hidden ("http://***@host:8O80/"). Every log line of a URL goes
// through here: repository URLs may hold credentials, and log files are
// kept for days where other users may read them.
QString urlForLog(const QUrl& url);

// The text with the login (user name and password) taken out of every URL in
// it that carries one ("https://user:secret@host/" becomes "https://host/"),
// and hidden up to its last "@" in a URL that does not read cleanly or holds
// another URL before an "@", for log lines and messages that quote URLs.
QString withoutUrlLogins(const QString& text);
// A text of the network layer about the URL (an error): the URL, in each form
// it may be quoted in (its text, a local file's path), as urlForLog shows it,
// each part of it that urlForLog hides (a scheme, host, user or password)
// hidden where the text names it alone, and other URLs without their logins.
QString withUrlForLog(const QString& text, const QUrl& url);
// The same for each text of a list, one value each (a command line's
// arguments, an option's "key=value" judged after its key); a value whose
// login does not come off (holdsLoginInItsAddress), or that still holds a
// user and password before a host in a shape that is no URL's login
// ("RepositoryUrl=alice:secret@host/"), is hidden up to its last "@".
QStringList withoutUrlLogins(const QStringList& texts);
// A command line, its arguments joined by blanks, each argument without its
// login as above, and all up to the last "@" hidden where the joined line
// still holds a login (holdsLoginInItsAddress): a command line typed as one
// text is split at its blanks, also at a tab or a line break within a URL,
// whose user and password then stand in one argument and its "@" in the next.
QString commandLineWithoutLogins(const QStringList& arguments);

// Whether the text, read as a repository URL is read
// (QUrl::fromUserInput), holds a user and password that do not come off with
// the login that the URL takes, so that they stay in what it keeps as its
// address. Anything between a scheme's "://" (typed twice or not) and a later
// "@" is what a reader may take for a login: "alice:secret@host/" reads as
// the scheme "alice", "http://alice:secret@host:8O80/" as the host "http" and
// the rest as its path, "https://alice:#secret@host/" as the host "alice" and
// a fragment, and "http://host/a/,http://alice:secret@host/b/" holds a second
// URL's login in its path. A URL that reads cleanly keeps a ":" and an "@"
// in its path as address ("https://host/v/a:b@c/", "http://[::1]:8080/@team/").
bool holdsLoginInItsAddress(const QString& text);
// The same for a text that the program reads as the URL given (a package
// file's location, read by QUrl's tolerant reading): "http:alice:pw@host/"
// is the user "http" to QUrl::fromUserInput, but to the tolerant reading a
// path, which holds the login.
bool holdsLoginInItsAddress(const QString& text, const QUrl& url);

// A text that names a URL (a repository URL, a package argument) to show or
// log as it was typed, with its login hidden in whatever shape the text
// holds it: the user information of a text that reads cleanly
// ("https://***@host/"), all after the scheme's "://" up to the last "@" of
// any other ("http://***@host:8O80/").
QString urlTextWithoutLogin(const QString& text);

// Throughout, "@" stands for what a URL reader may take for it: the
// character, its percent-encoding ("%40", or "%EF%BC%A0" of U+FF20), and
// each character whose compatibility form (NFKC, which IDNA applies to a host
// name) holds it, U+FF20 and U+FE6B; ":" and "://" likewise.

} // namespace zentor::util
