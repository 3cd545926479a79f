#pragma once

#include "winsim/known_folder.h"

#include <QDir>
#include <QLoggingCategory>
#include <QString>
#include <optional>
#include <string>

namespace zentor::util {

// The known folders that package actions may name.
enum class SystemDirectory { ProgramFiles = 0, ProgramData = 1 };

// The path of the known folder; empty on failure.
std::wstring systemDirectoryPath(SystemDirectory directory, const QLoggingCategory& category);

// The path of the device metadata store, created when missing unless looked
// up as found; empty on failure.
QString devicesMetadataPath(const QLoggingCategory& category, winsim::FolderLookUp lookUp);

// The directory that a package's directory key names, the device metadata
// store looked up as the caller says. No value for an unknown key or a
// directory that cannot be found: callers must not fall back on the current
// directory.
std::optional<QDir> resolveDirectory(const QDir& installDirectory, const QString& directoryKey,
                                     const QLoggingCategory& category, winsim::FolderLookUp lookUp);

// The absolute path of the registry database in the directory.
QString registryFilePath(const QDir& directory);

// "WindowsProgramFiles" and "WindowsProgramData", exactly; anything else gives no value.
std::optional<SystemDirectory> parseSystemDirectory(const QString& text);

} // namespace zentor::util
