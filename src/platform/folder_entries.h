#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>

namespace zentor::platform {

// The names of the entries of the open folder, "." and ".." left out, read
// to the end before the caller removes any: removing entries while a listing
// runs may make it skip others. Each call lists the whole folder, however
// far an earlier listing of the descriptor went. The errno value when it
// cannot be read.
std::expected<QList<QByteArray>, int> entryNames(int folder);
// The same for the folder at the path, a link to one followed: the errno
// value of the open (EACCES for a folder that may not be read, ENOTDIR for
// what is no folder) or of the listing.
std::expected<QList<QByteArray>, int> entryNames(const QString& folder);

} // namespace zentor::platform
