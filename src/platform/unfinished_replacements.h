#pragma once

#include <QString>

namespace zentor::platform {

// Removes the temporary files that replacements of the file cut short left
// beside it: a replacement writes the new file under the file's name, a dot
// and six letters or digits, and a writer killed before the rename leaves it
// there. Only regular files of that name pattern in the file's folder go,
// never a link or anything in another folder. For a writer that holds the
// file's lock, under which no other replacement can be half-way.
void removeUnfinishedReplacements(const QString& path);

} // namespace zentor::platform
