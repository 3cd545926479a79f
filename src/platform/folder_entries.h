#pragma once

#include <QByteArray>
#include <QList>

#include <expected>

namespace zentor::platform {

// The names of the entries of the open folder, "." and ".." left out, read
// to the end before the caller removes any: removing entries while a listing
// runs may make it skip others. The errno value when it cannot be read.
std::expected<QList<QByteArray>, int> entryNames(int folder);

} // namespace zentor::platform
