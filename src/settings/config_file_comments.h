#pragma once

#include <QString>

#include <optional>

namespace zentor {

// The configuration file is read as INI, where a ";" outside double quotes
// begins a comment, also within a value: a hand-edited
// "RepositoryUrl=http://alice:pa;ss@host/" reads as "http://alice:pa". The
// value of the key (at the top of the file or in its [General] section) as
// it was written, up to the end of its line, when a ";" cuts it short; none
// when every value of the key reads whole, or the file cannot be read.
std::optional<QString> valueCutByComment(const QString& filePath, const QString& key);

} // namespace zentor
