#pragma once

#include <QDir>
#include <QString>
#include <QVector>

namespace zentor::util {

// The absolute paths of every file below the directory: the entries of its
// subdirectories first, then its own files, hidden ones included in both. A
// linked subdirectory is one entry, its contents are not listed.
// What cannot be listed contributes nothing.
QVector<QString> collectFiles(const QDir& directory);

} // namespace zentor::util
