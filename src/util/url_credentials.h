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

// Whether both URLs go to one server: the same scheme, host and port (an
// unnamed port is the scheme's own).
bool isSameServer(const QUrl& a, const QUrl& b);

// A URL as logs and messages show it, whatever its shape: without its login
// when it reads cleanly (a valid URL with a host, or a local file's absolute
// path, whose path does not start with "//"), else with all after the
// scheme's "://" up to the last "@" hidden ("http://***@host:8O80/"). Every log line of a URL goes
// through here: repository URLs may hold credentials, and log files are
// kept for days where other users may read them.
QString urlForLog(const QUrl& url);

// The text with the login (user name and password) taken out of every URL in
// it that carries one ("https://user:secret@host/" becomes "https://host/"),
// and hidden up to its last "@" in a URL that does not read cleanly, for log
// lines and messages that quote URLs.
QString withoutUrlLogins(const QString& text);
// A text of the network layer about the URL (an error): the URL, in each form
// it may be quoted in (its text, a local file's path), as urlForLog shows it,
// and other URLs without their logins.
QString withUrlForLog(const QString& text, const QUrl& url);
// The same for each text of a list, one value each (a command line's
// arguments); a value that still holds a user and password before a host, in
// a shape that is no URL's login ("RepositoryUrl=alice:secret@host/"), is
// hidden up to its last "@" as well.
QStringList withoutUrlLogins(const QStringList& texts);

// Whether the text, read as a repository URL is read
// (QUrl::fromUserInput), holds a user and password before a host that the URL
// does not take for its login, so that they stay in what it keeps as its
// address: "alice:secret@host/" reads as the scheme "alice",
// "http://alice:secret@host:8O80/" as the host "http" and the rest as its
// path. Taking the URL's login out leaves such a login where it is. A URL
// that reads cleanly keeps a ":" and an "@" in its path as address
// ("https://host/v/a:b@c/").
bool holdsLoginInItsAddress(const QString& text);

// A URL's text to show or log without its login, in whatever shape the text
// holds it: a text that reads cleanly is shown as it is read, without its
// login; any other is shown as typed, all after the scheme's "://" up to the
// last "@" hidden ("http://***@host:8O80/").
QString urlTextWithoutLogin(const QString& text);

// Throughout, "@" stands for what a URL reader may take for it: the
// character, its percent-encoding "%40", and its compatibility forms
// U+FF20 and U+FE6B, which IDNA turns into "@" in a host name; ":" likewise
// for "%3A", U+FF1A, U+FE55 and U+FE13.

} // namespace zentor::util
