#pragma once

#include "repocomm/list_scope.h"
#include "repocomm/package_location.h"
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

// The packages of a meta.db read so far, keyed by package id, each with its
// file's URL (its name and ".zentor" resolved against the list's folder, as
// a JSON list's relative location is), and what decides which of them are
// kept.
struct MetaDbPackages {
    const ListScope& scope;
    // The list's location, for the scope's messages.
    QUrl listUrl;
    ListFolder folder;
    QMap<int, RepositoryPackage> packages;
};

// Reads one table into the packages. A row of another table than
// PackageMetaData that names an id that is not there yet adds an empty
// package, if the scope keeps such an entry. Each table must be a table of
// stored rows (no view, no virtual table, no column computed as it is read)
// and may hold at most ListScope::maximumEntries rows, each text of them at
// most ListScope::maximumTextLength long. Failures are thrown as
// std::runtime_error.
using metaDbTableReader = std::function<void(tessvane::SqlQueryHelper&, MetaDbPackages&)>;

// Reads "meta.db" in five stages with progress 60, 68, 76, 84, 92 of 100 and
// an abort check before each; then setResult (the packages that the scope
// keeps, in ascending id order, no push) or setError.
void parseMetaDb(const QUrl& baseUrl, const ListScope& scope, std::shared_ptr<SharedGetMetadataState> state,
                 std::shared_ptr<QTemporaryFile> file);

// "channel_metadata_db_connection_" and a new braced UUID: a name of its own
// for every reader run.
QString metadataConnectionName();

void readPackageMetaData(tessvane::SqlQueryHelper& helper, MetaDbPackages& read);
void readDependencies(tessvane::SqlQueryHelper& helper, MetaDbPackages& read);
void readDescriptions(tessvane::SqlQueryHelper& helper, MetaDbPackages& read);
void readMaintainers(tessvane::SqlQueryHelper& helper, MetaDbPackages& read);
void readTitles(tessvane::SqlQueryHelper& helper, MetaDbPackages& read);

} // namespace zentor::repocomm
