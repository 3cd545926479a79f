#pragma once

#include "settings/settings_store.h"

#include <QString>

#include <optional>

namespace zentor {

// What the refusal of a repository URL adds after its outcome, so that the
// user can mend it: which value of RepositoryUrl it is (given with -c, in
// the registry of the installation, or in the configuration file at the
// path), how to write it, and the set-config commands that replace or
// remove it there; for a configuration file that set-config --global leaves
// as it stands, to mend it in the file, and why set-config does not
// (configFileKept: words that follow "which set-config --global does not
// change", such as "while a line of it does not read as it looks").
QString repositoryUrlValueMend(SettingsStore::Source source, const QString& configFilePath,
                               const QString& howToWrite, const std::optional<QString>& configFileKept = std::nullopt);

} // namespace zentor
