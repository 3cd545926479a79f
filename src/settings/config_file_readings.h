#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>
#include <sys/stat.h>

namespace zentor {

// The configuration file as it lies on disk.
struct ConfigFileContent {
    struct stat status;
    QByteArray bytes;
};

// The file's status and bytes, read only where it is a regular file (a pipe
// at its path would hold the run); nothing when there is no file, the error
// number otherwise.
std::expected<std::optional<ConfigFileContent>, int> readConfigFile(const QString& path);

// How the configuration file's reader (INI) takes a hand-written value for
// other text than was written.
enum class ValueMisreading {
    // A ";" outside double quotes begins a comment, also within a value: a
    // hand-edited "RepositoryUrl=http://alice:pa;ss@host/" reads as
    // "http://alice:pa".
    CutByComment,
    // A "\" begins an escape, also within double quotes, and one that the
    // reader does not know goes with the character after it, as a "\" at the
    // end of a line goes with the line break, joining the next line to the
    // value: "http://alice:pw@127.0.0.1\@evil/" reads as
    // "http://alice:pw@127.0.0.1evil/", a host that nobody wrote.
    EscapeDropsText,
    // The reader decodes each run of characters outside ASCII on its own,
    // and drops a byte order mark (U+FEFF) at the start of one: a
    // hand-edited "\uFEFFhttp://host/" reads as "http://host/".
    DropsByteOrderMark,
};

struct MisreadValue {
    // The value as it was written, up to the end of its line.
    QString written;
    ValueMisreading misreading;
};

// The first value of the key (at the top of the file or in its [General]
// section) that the reader takes for other text than was written; none when
// every value of the key reads as written, or the file cannot be read.
// Escapes that the reader knows ("\\", "\"", "\x41", "\101", "\t", ...) stand
// for what they name, and earlier versions wrote some of them.
std::optional<MisreadValue> misreadValue(const QString& filePath, const QString& key);

} // namespace zentor
