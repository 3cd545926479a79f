#pragma once

#include "repocomm/repository_metadata.h"

#include <QByteArray>
#include <QIODevice>

namespace zentor::test {

// The text of a "zentor-metadata.json" listing the packages, with the push
// record when there is one. A package URL without a scheme becomes a file
// name relative to the repository; sizes appear only when present.
QByteArray repositoryMetadataJson(const repocomm::RepositoryMetadata& metadata);

// The same text written to a device package by package, for lists too large
// to hold: open it, add each package, then finish. The device must stay open
// until finish.
class RepositoryJsonWriter {
public:
    explicit RepositoryJsonWriter(QIODevice& device);

    void add(const repocomm::RepositoryPackage& package);
    void finish(const std::optional<repocomm::PushInfo>& push);

private:
    QIODevice& device;
    bool first = true;
};

} // namespace zentor::test
