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

// The text with the login (user name and password) taken out of every URL in
// it that carries one ("https://user:secret@host/" becomes "https://host/"),
// for log lines: repository URLs may hold credentials, and log files are kept
// for days.
QString withoutUrlLogins(const QString& text);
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
// path. Taking the URL's login out leaves such a login where it is.
bool holdsLoginInItsAddress(const QString& text);

// A URL's text to show or log without its login, in whatever shape the text
// holds it: the login of a URL that reads cleanly is taken out; where one
// stays in the address, all after the scheme's "://" up to the last "@" is
// hidden ("http://***@host:8O80/").
QString urlTextWithoutLogin(const QString& text);

} // namespace zentor::util
