#pragma once

#include "settings/repository_credentials.h"

#include <QString>
#include <QVariant>

#include <expected>
#include <optional>

namespace zentor {

// Why a change of a configuration file that does not read as it looks
// (ConfigFileReading::faults) is refused: written over, a line would be
// written back as misread, or lost.
QString faultyConfigFileCause();

// Changes one key of the configuration file (INI, UTF-8) in one step, under
// the lock of the settings files: the line that sets the key takes the new
// value (an empty list is no value: the line goes), or a line is added at
// the file's end (a new file begins with "[General]"); every other byte
// stays as it was, comments, blank lines and the order of the lines among
// them. The new file is made beside the file under a name of the program's
// own (platform::ReplacementFile) and takes the file's place once it is
// whole; what a kill leaves is that file, which the next change removes
// (removeUnfinishedConfigChanges). Refused, in words for the user: a link at
// the path (nothing is written through it, nor put in its place), what is
// no regular file, a file that does not read as it looks, and a value that
// would not read back as given; the system's cause where the file cannot be
// read, written (a file made read-only stays as it is) or replaced. No
// folder is made for the file.
std::expected<void, QString> changeConfigFile(const RepositoryCredentials::Lock& lock, const QString& path,
                                              const QString& key, const QVariant& value);

// Why changeConfigFile leaves the file at the path as it stands, whatever
// it is to set, in words that follow "which set-config --global does not
// change": a link at the path ("through the link at its path (to \"…\")"),
// or a file that cannot be written ("while it cannot be written (Permission
// denied)"); none where it may change it.
std::optional<QString> configFileKeptAsItStands(const QString& path);

// The key's value in the configuration file as it stands, for a holder of
// the lock, under which nobody replaces it (a null value where the file or
// its key is not there). Why not where the file cannot be read or does not
// read as it looks: a login that such a file still uses could be let go.
std::expected<QVariant, QString> configFileValue(const RepositoryCredentials::Lock& lock, const QString& path,
                                                 const QString& key);

// Removes what changes of the configuration file that were cut short left
// beside it; for a holder of the lock, under which none is half-way.
void removeUnfinishedConfigChanges(const RepositoryCredentials::Lock& lock, const QString& path);

} // namespace zentor
