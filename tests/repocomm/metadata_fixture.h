#pragma once

#include "repocomm/list_scope.h"
#include "repocomm/shared_get_metadata_state.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryFile>
#include <QUrl>

#include <expected>
#include <memory>

namespace zentor::test {

// A downloaded metadata file as the provider hands it to a reader: a
// temporary file with the bytes, closed again.
std::shared_ptr<QTemporaryFile> downloadedFile(const QByteArray& contents);

// Writes an SQLite database by running the statements in order.
QByteArray sqliteDatabase(const QStringList& statements);

// The five tables of a meta.db, without rows.
QStringList metaDbTables();

// Every package of the list, read at once.
QVector<repocomm::RepositoryPackage> packagesOf(const repocomm::PackageList& packages);

// Runs a reader on this thread, keeping what the scope keeps (by default
// every entry), and returns the state's outcome together with the progress
// values it reported.
struct ReaderRun {
    std::expected<repocomm::RepositoryMetadata, repocomm::Error> result;
    QList<quint64> progress;
    repocomm::status::OperationStatus status;
};
using Reader = void (*)(const QUrl&, const repocomm::ListScope&, std::shared_ptr<repocomm::SharedGetMetadataState>,
                        std::shared_ptr<QTemporaryFile>);
ReaderRun runReader(Reader reader, const QUrl& baseUrl, std::shared_ptr<QTemporaryFile> file,
                    std::function<void(repocomm::SharedGetMetadataState&, quint64)> onProgress = {},
                    const repocomm::ListScope& scope = {});

} // namespace zentor::test
