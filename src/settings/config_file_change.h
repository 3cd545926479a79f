#pragma once

#include "settings/repository_credentials.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <expected>

namespace zentor {

// Changes one key of the configuration file (INI, UTF-8) in one step, under
// the lock of the settings files, without leaving anything that a user's
// file could be taken for. Qt's settings write a file through a lock file
// and a temporary of their own names beside it ("zentor.config.lock",
// "zentor.config.Ab12Cd"), which a kill leaves there for good, and which
// cannot be told from a user's "zentor.config.backup". Here they write a
// copy in a private folder beside the file (platform::ReplacementFolder),
// and the copy takes the file's place once it is whole; what a kill leaves
// is that marked folder, which the next change removes
// (removeUnfinishedConfigChanges). A file that Qt cannot read cleanly is not
// written over. An empty list is no value: the key goes. The status of the
// failure otherwise (QSettings::AccessError when the file cannot be copied
// or replaced).
std::expected<void, QSettings::Status> changeConfigFile(const RepositoryCredentials::Lock& lock, const QString& path,
                                                        const QString& key, const QVariant& value);

// The key's value in the configuration file as it stands, for a holder of
// the lock, under which nobody replaces it: read from a copy of its own in a
// private folder beside it (a null value when there is no file). Qt's
// settings keep what they read of a path for the whole process and read it
// again only when its size or modification time has changed; yet they open
// the file before they look at these, so that a file replaced in between is
// kept as the old text under the new file's time, and never read again
// while that file stands. A file put in place with the time and size of the
// one it replaced (a copy that keeps its time) is missed the same way. A
// file that its reader does not read as written (configFileFault) is a
// QSettings::FormatError; the status of the failure otherwise, as for
// changeConfigFile.
std::expected<QVariant, QSettings::Status> configFileValue(const RepositoryCredentials::Lock& lock, const QString& path,
                                                          const QString& key);

// Removes what changes of the configuration file that were cut short left
// beside it; for a holder of the lock, under which none is half-way.
void removeUnfinishedConfigChanges(const RepositoryCredentials::Lock& lock, const QString& path);

} // namespace zentor
