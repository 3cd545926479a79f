#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace zentor::repocomm {

// Every URL that the program requests is judged as set-config judges a
// repository URL (util::readPlainUrl), whatever made it, before anything is
// sent: its text must read as the URL itself; no URL is repaired into
// another, which would go to another server.

// Why the URL must not be requested, the refusal's whole text; none when it
// may.
std::optional<QString> requestRefusal(const QUrl& url);

// Why a redirect from the URL, to the location that the server wrote (its
// Location header) and that the network layer read as the target, is not
// followed: the cause of the failed transfer. None when it may be followed:
// the location, read as written (util::readPlainUrlReference: a relative one
// where it leads from the URL), is the target, and no less safe than the URL: within its scheme, or
// from http up to https. Without a target (the network layer could not read
// one, and follows nothing) the cause is the location's own judgement, or
// that the network layer cannot read the URL it is.
std::optional<QString> redirectRefusal(const QUrl& from, const QString& location,
                                       const std::optional<QUrl>& target);

} // namespace zentor::repocomm
