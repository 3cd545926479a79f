#pragma once

#include "winsim/registry_types.h"

#include <QString>
#include <optional>

namespace zentor::winsim {

// A registry path taken apart: "HKLM/SOFTWARE/V/A/name" is the root
// HKEY_LOCAL_MACHINE, the sub-key "SOFTWARE\V\A" and the value name "name".
struct RegistryPath {
    RegistryRoot root = RegistryRoot::LocalMachine;
    QString subKey;
    QString valueName;
};

// The root is the text before the first "/", "HKLM" or "HKCR" compared with
// case; the value name the text after the last "/"; the sub-key the text
// between them with "\" for "/". No value for another root, or for a path
// with fewer than two "/", whose sub-key would be its value name.
std::optional<RegistryPath> parseRegistryPath(const QString& path);

} // namespace zentor::winsim
