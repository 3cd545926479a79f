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
// path, whose path does not start with "//") and holds no login elsewhere in
// what a reader takes for its address, and then as it is requested (encoded,
// its host in ASCII: "http://h/my%20repo/"), else with all after the scheme's
// "://" up to the last "@" hidden ("http://***@host:8O80/"). Every log line of a URL goes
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
// login does not come off with its user information, or that still holds a
// user and password before a host in a shape that is no URL's login
// ("RepositoryUrl=alice:secret@host/"), is hidden up to its last "@".
QStringList withoutUrlLogins(const QStringList& texts);
// A command line, its arguments joined by blanks, each argument without its
// login as above, and all up to the last "@" hidden where the joined line
// still holds a login in what a reader takes for its address: a command
// line typed as one text is split at its blanks, also at a tab or a line
// break within a URL, whose user and password then stand in one argument
// and its "@" in the next.
QString commandLineWithoutLogins(const QStringList& arguments);

// A text that names a URL (a repository URL, a package argument) to show or
// log as it was typed, with its login hidden in whatever shape the text
// holds it: the user information of a text that reads cleanly
// ("https://***@host/"), all after the scheme's "://" up to the last "@" of
// any other ("http://***@host/"), and a whole authority after a scheme's
// "://" that is no plain host and port, where a password may stand without
// an "@" ("http://***/" for "http://alice:secret" that a ";" cut short, or
// "http://host:8O80/"). A text that holds a user and password where the
// hiding does not see a URL (a folder's path joined from
// "http:/alice:pw@host/") is hidden up to its last "@" as well.
QString urlTextWithoutLogin(const QString& text);
// A folder's path as logs and messages show it, hidden as a URL's text is
// (urlTextWithoutLogin): a folder named after a URL with a login, the
// current one or one joined with it ("<cwd>/http:/alice:pw@host/v/", where
// the joined path no longer shows a URL), carries the login.
QString pathForLog(const QString& path);
// The text with only the shapes of a login hidden, as above (the user
// information of a text that reads cleanly, all up to the last "@" of any
// other): what the settings keep in place of a stored URL whose login does
// not come off, so that its host and port stay for the user to see.
QString urlTextWithoutLoginShape(const QString& text);
// A text that was refused as a URL (util::readPlainUrl), as its refusal and
// a listing show it: as above, and the authority of a text without a scheme
// too (from its start, "alice:secret" a ";" cut short from
// "alice:secret;x@host/" is "***", or after "//"), each character that is
// not seen as itself escaped (types::withUnseenEscaped: "\x1b", "\u202e",
// "\xa0").
QString refusedUrlText(const QString& text);

// Throughout, "@" stands for what a URL reader may take for it: the
// character, its percent-encoding ("%40", or "%EF%BC%A0" of U+FF20), and
// each character whose compatibility form (NFKC, which IDNA applies to a host
// name) holds it, U+FF20 and U+FE6B; ":" and "://" likewise.

} // namespace zentor::util
