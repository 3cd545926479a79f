#pragma once

#include "types/package_enums.h"
#include "types/package_properties.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace zentor::registry {

// One file or symbolic link that an installation put on disk.
struct InstalledFile {
    QString subpath;
    types::DirectoryKey rootDirectoryKey = types::DirectoryKey::InstallDirectory;
    bool isLink = false;

    bool operator==(const InstalledFile&) const = default;
};

// An installed package as registered and loaded.
struct InstalledPackage {
    types::PackageProperties properties;
    QDateTime installedDate;
    types::InstallEventSource installedReason = types::InstallEventSource::ManualInstallation;
    qint64 installedSize = 0;
    std::vector<InstalledFile> files;

    bool operator==(const InstalledPackage&) const = default;
};

} // namespace zentor::registry
