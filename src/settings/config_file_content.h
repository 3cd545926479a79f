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

// The most that the file may hold: far above any configuration that a hand
// or the program writes (twenty thousand repository URLs), and low enough
// that a run reads a file of faulty lines up to it in a second or two.
inline constexpr qint64 largestConfigFileSize = 1024 * 1024;

// What stands at the file's path is read through a link, or refused where a
// link stands there.
enum class LinkAtPath { Followed, Refused };

// The file's status and bytes, read only where it is a regular file (a pipe
// at its path would hold the run) of at most 1 MiB; nothing when nothing
// stands at its path.
// Otherwise why not, in words for the user that name the path and the
// system's cause ("\"/root/.../zentor.config\" cannot be opened: Permission
// denied"): a link that leads to no file is named as one, not taken for no
// file.
std::expected<std::optional<ConfigFileContent>, QString> readConfigFile(const QString& path, LinkAtPath link);

// Why what stands at the path, of the mode and no regular file, is not read
// nor written as the configuration file ("\"/.../zentor.config\" is a pipe,
// not a file"); what a link there leads to named as such.
QString notAFileText(const QString& path, mode_t mode);

} // namespace zentor
