#pragma once

#include "settings/settings_store.h"

#include <QString>

namespace zentor {

// What the refusal of a repository URL adds after its outcome, so that the
// user can mend it: which value of RepositoryUrl it is (given with -c, in
// the registry of the installation, or in the configuration file at the
// path), how to write it, and the set-config commands that replace or
// remove it there; for a configuration file that does not read as it looks,
// which set-config does not change, to mend it in the file.
QString repositoryUrlValueMend(SettingsStore::Source source, const QString& configFilePath,
                               const QString& howToWrite, bool configFileFaulty = false);

} // namespace zentor
