#pragma once

#include "repocomm/repository_metadata.h"

#include <QByteArray>

namespace zentor::test {

// The text of a "zentor-metadata.json" listing the packages, with the push
// record when there is one. A package URL without a scheme becomes a file
// name relative to the repository; sizes appear only when present.
QByteArray repositoryMetadataJson(const repocomm::RepositoryMetadata& metadata);

} // namespace zentor::test
