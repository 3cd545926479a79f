#pragma once

#include <QString>

#include <optional>

namespace zentor::types {

// The root under which an installed file lies. The first folder below "data/"
// in a payload bears the key's text, and the registry stores it by that text.
enum class DirectoryKey : int {
    InstallDirectory = 0,
    WindowsDevicesMetadata = 1,
};

// Why a package was installed; stored in the registry by its text.
enum class InstallEventSource : int {
    ManualInstallation = 0,
    DependencyInstallation = 1,
    RepositoryPush = 2,
};

// The script stages of a package.
enum class Script : int {
    PreInstall = 0,
    PostInstall = 1,
    PreUninstall = 2,
    PostUninstall = 3,
    PreUpdate = 4,
    PostUpdate = 5,
};

// From-text conversions compare exactly (case and blanks count) and give no
// value for an unknown text. To-text conversions end the process on a value
// outside the enumeration: that can only come from a broken invariant.
std::optional<DirectoryKey> directoryKeyFromString(const QString& text);
QString directoryKeyToString(DirectoryKey key);

std::optional<InstallEventSource> installEventSourceFromString(const QString& text);
QString installEventSourceToString(InstallEventSource source);

std::optional<Script> scriptFromString(const QString& text);
QString scriptToString(Script script);

} // namespace zentor::types
