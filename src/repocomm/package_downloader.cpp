/*
 * Gives each package download a shared state and a DownloadOperation handle, and starts the
 * transfer through one FileDownloader. Running downloads are kept in a map by id. The downloader's
 * finished and progress signals reach the state of that id, and a state's abort request reaches
 * the downloader by that id.
 */
#include "repocomm/package_downloader.h"

#include "util/url_credentials.h"

#include <limits>

namespace zentor::repocomm {

PackageDownloader::PackageDownloader(Authenticator* authenticator) : fileDownloader(authenticator, nullptr)
{
    connect(&fileDownloader, &FileDownloader::finished, this, &PackageDownloader::onFinished);
    connect(&fileDownloader, &FileDownloader::progress, this, &PackageDownloader::onProgress);
}

PackageDownloader::~PackageDownloader()
{
    // The states outlive this object in their handles; nothing of theirs may
    // reach back here.
    for (const auto& state : std::as_const(downloads))
        state->disconnect(this);
}

std::unique_ptr<DownloadOperation> PackageDownloader::download(const QUrl& url, QIODevice* destination,
                                                              std::optional<quint64> announcedSize)
{
    auto state = std::make_shared<SharedDownloadState>();
    // Example: an announced size of 5000 gives a limit of 5000 bytes; with no announced size, or
    // one above qint64's maximum, no limit is set.
    std::optional<FileDownloader::SizeLimit> limit;
    // Beyond what a signed count holds nothing can be received anyway.
    if (announcedSize && *announcedSize <= quint64(std::numeric_limits<qint64>::max()))
        limit = FileDownloader::SizeLimit{
            .bytes = qint64(*announcedSize),
            .exceeded = QStringLiteral("%1 is larger than announced (%2 bytes)")
                            .arg(util::urlForLog(url), QString::number(*announcedSize))};
    const std::expected<DownloadId, Error> started = fileDownloader.download(url, destination, limit);
    // A download that cannot start is never recorded: its state takes the error, and the handle is
    // returned all the same.
    if (started)
        recordDownload(*started, state);
    else
        state->setError(started.error());
    return std::make_unique<DownloadOperation>(state);
}

void PackageDownloader::recordDownload(DownloadId id, std::shared_ptr<SharedDownloadState> state)
{
    downloads.insert(id, state);
    state->setStatus(status::OperationStatus::InProcess);
    connect(state.get(), &SharedOperationState::abortRequested, this, [this, id] { onAbortRequested(id); });
}

void PackageDownloader::onFinished(DownloadId id, std::optional<Error> error)
{
    // take removes the entry, so a later finished or progress signal for this id finds no state
    // and is ignored.
    const std::shared_ptr<SharedDownloadState> state = downloads.take(id);
    if (!state)
        return;
    if (error)
        state->setError(*error);
    else
        state->setStatus(status::OperationStatus::Finished);
}

void PackageDownloader::onProgress(DownloadId requestId, qint64 currentProcess, qint64 maxProcess)
{
    const std::shared_ptr<SharedDownloadState> state = downloads.value(requestId);
    if (state)
        state->setProgress(static_cast<quint64>(currentProcess), static_cast<quint64>(maxProcess));
}

void PackageDownloader::onAbortRequested(DownloadId requestId)
{
    (void)fileDownloader.abort(requestId);
}

} // namespace zentor::repocomm
