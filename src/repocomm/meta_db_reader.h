#pragma once

#include "repocomm/shared_get_metadata_state.h"
#include "types/repository_package.h"

#include <QMap>
#include <QString>
#include <QTemporaryFile>
#include <QUrl>

#include <functional>
#include <memory>

namespace tessvane {
class SqlQueryHelper;
}

namespace zentor::repocomm {

// Reads one table into the packages, keyed by package id; a row naming an id
// that is not there yet adds an empty package.
using metaDbTableReader = std::function<void(tessvane::SqlQueryHelper&, QMap<int, RepositoryPackage>&)>;

// Reads "meta.db" in five stages with progress 60, 68, 76, 84, 92 of 100 and
// an abort check before each; then setResult (packages in ascending id order,
// no push) or setError.
void parseMetaDb(const QUrl& baseUrl, std::shared_ptr<SharedGetMetadataState> state,
                 std::shared_ptr<QTemporaryFile> file);

// "channel_metadata_db_connection_" and a new braced UUID: a name of its own
// for every reader run.
QString metadataConnectionName();

void readPackageMetaData(tessvane::SqlQueryHelper& helper, QMap<int, RepositoryPackage>& packages);
void readDependencies(tessvane::SqlQueryHelper& helper, QMap<int, RepositoryPackage>& packages);
void readDescriptions(tessvane::SqlQueryHelper& helper, QMap<int, RepositoryPackage>& packages);
void readMaintainers(tessvane::SqlQueryHelper& helper, QMap<int, RepositoryPackage>& packages);
void readTitles(tessvane::SqlQueryHelper& helper, QMap<int, RepositoryPackage>& packages);

} // namespace zentor::repocomm
