#pragma once

#include "repocomm/package_list.h"

#include <QMetaType>
#include <QStringList>

#include <optional>

namespace zentor::repocomm {

// A repository's request that every client installs the named packages;
// among several repositories the greatest priority counts.
struct PushInfo {
    int priority = 0;
    QStringList packages;

    bool operator==(const PushInfo&) const = default;
};

// What one repository's metadata says: its packages in the order they were
// read, and its push request (only the JSON form can carry one).
struct RepositoryMetadata {
    PackageList packages;
    std::optional<PushInfo> push;

    bool operator==(const RepositoryMetadata&) const = default;
};

} // namespace zentor::repocomm

Q_DECLARE_METATYPE(zentor::repocomm::RepositoryMetadata)
