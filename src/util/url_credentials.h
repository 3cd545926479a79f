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
QStringList withoutUrlLogins(const QStringList& texts);

} // namespace zentor::util
