#pragma once

#include "repocomm/download_operation.h"
#include "repocomm/file_downloader.h"
#include "repocomm/shared_download_state.h"

#include <QMap>
#include <QObject>

#include <memory>

class QIODevice;

namespace zentor::repocomm {

// Downloads package files into devices that the caller opened, one handle per
// file. Destroying it drops the running downloads without finishing them.
class PackageDownloader : public QObject {
    Q_OBJECT
public:
    // The authenticator may be null; when given it must outlive this object.
    explicit PackageDownloader(Authenticator* authenticator);
    ~PackageDownloader() override;

    // Never null. The destination must be open for writing and stay alive
    // until the handle reports finished(); connect the handle right away.
    // A file that is announced or grows beyond the size its repository
    // announced fails as soon as that shows ("... is larger than announced").
    std::unique_ptr<DownloadOperation> download(const QUrl& url, QIODevice* destination,
                                                std::optional<quint64> announcedSize = std::nullopt);

private slots:
    void onFinished(zentor::repocomm::DownloadId id, std::optional<zentor::repocomm::Error> error);
    void onProgress(zentor::repocomm::DownloadId requestId, qint64 currentProcess, qint64 maxProcess);
    void onAbortRequested(zentor::repocomm::DownloadId requestId);

private:
    void recordDownload(DownloadId id, std::shared_ptr<SharedDownloadState> state);

    FileDownloader fileDownloader;
    QMap<DownloadId, std::shared_ptr<SharedDownloadState>> downloads;
};

} // namespace zentor::repocomm
