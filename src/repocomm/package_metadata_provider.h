#pragma once

#include "repocomm/file_downloader.h"
#include "repocomm/get_metadata_operation.h"
#include "repocomm/list_scope.h"
#include "repocomm/shared_get_metadata_state.h"

#include <QMap>
#include <QObject>
#include <QTemporaryFile>
#include <QUrl>

#include <memory>
#include <thread>
#include <vector>

namespace zentor::repocomm {

// Fetches the metadata file of a repository and reads it on a thread of its
// own. The reader is chosen by the end of the URL's path:
// "meta.db" (SQLite) or "zentor-metadata.json"; anything else fails with
// "Unknown metadata format". Progress runs on a scale of 100: the download
// fills 0 to 60, the reader 60 to 100. The reader keeps what the scope keeps;
// any failure of it, an exception or a lack of memory included, ends the
// request with an error. The provider must outlive its requests.
//
// The list is downloaded into a temporary file of the system's. A JSON list
// is read through that open file and has no name: a run killed while it
// downloads or reads leaves nothing of it behind.
class PackageMetadataProvider : public QObject {
    Q_OBJECT
public:
    // A metadata file that is announced or grows beyond this fails the
    // download: far above the list of a million packages, far below what
    // fills a disk.
    static constexpr qint64 maximumMetadataBytes = qint64(1) << 30;

    // The authenticator may be null; when given it must outlive this object.
    PackageMetadataProvider(Authenticator* authenticator, ListScope scope);
    ~PackageMetadataProvider() override;

    // Never null; connect the handle right away and take the result once it
    // reports finished().
    std::unique_ptr<GetMetadataOperation> getMetadata(const QUrl& url);

private:
    struct PendingDownload {
        std::shared_ptr<QTemporaryFile> file;
        std::shared_ptr<SharedGetMetadataState> state;
        QUrl url;
    };

    void recordDownload(DownloadId id, PendingDownload entry);
    void onFinished(DownloadId id, std::optional<Error> error);
    void onProgress(DownloadId id, qint64 received, qint64 total);
    void onAbortRequested(DownloadId id);

    FileDownloader downloader;
    QMap<DownloadId, PendingDownload> pending;
    const ListScope scope;
    // One per file read; each is joined when the provider goes.
    std::vector<std::thread> readers;
};

} // namespace zentor::repocomm
