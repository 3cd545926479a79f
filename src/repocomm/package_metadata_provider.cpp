#include "repocomm/package_metadata_provider.h"

#include "future/published_work.h"
#include "platform/nameless_file.h"
#include "repocomm/meta_db_reader.h"
#include "repocomm/metadata_json_reader.h"
#include "repocomm/repocomm_logging.h"
#include "util/url_credentials.h"
#include "util/url_paths.h"

#include <algorithm>
#include <expected>

namespace zentor::repocomm {
namespace {

using MetadataReader = void (*)(const QUrl&, const ListScope&, std::shared_ptr<SharedGetMetadataState>,
                                std::shared_ptr<QTemporaryFile>);

constexpr quint64 downloadShare = 60;
constexpr quint64 progressScale = 100;

MetadataReader readerFor(const QUrl& url)
{
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.endsWith(QLatin1String("meta.db")))
        return parseMetaDb;
    if (path.endsWith(QLatin1String("zentor-metadata.json")))
        return parseMetadataJson;
    return nullptr;
}

// The URL with its path cut after the last "/"; everything else stays.
QUrl baseUrlOf(const QUrl& url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    return util::withEncodedPath(url, path.left(path.lastIndexOf(QLatin1Char('/')) + 1));
}

Error readingFailed(const QUrl& baseUrl, const QString& reason)
{
    return unreadableList(baseUrl, Error(error::ErrorCode::FormatError, reason));
}

// Reads the file on the calling thread. A failure that escapes the reader,
// such as a lack of memory for a hostile list, ends the request all the same.
// The state is a QObject of the provider's thread, where the caller's handle
// may be dropped as soon as the reader has announced the end: the reader's
// share goes back to that thread, so the state is never destroyed on the
// reader's thread under the handle's feet.
void readOnThisThread(MetadataReader reader, const QUrl& baseUrl, const ListScope& scope,
                      std::shared_ptr<SharedGetMetadataState> state, std::shared_ptr<QTemporaryFile> file)
{
    try {
        reader(baseUrl, scope, state, std::move(file));
    } catch (const std::exception& failure) {
        // What the reader held is released by now, so the report can be made.
        state->setError(readingFailed(baseUrl, QString::fromLocal8Bit(failure.what())));
    } catch (...) {
        state->setError(readingFailed(baseUrl, QStringLiteral("an unknown exception")));
    }
    QObject* const stateThreadContext = state.get();
    QMetaObject::invokeMethod(stateThreadContext, zel_future::published([state = std::move(state)] {}),
                              Qt::QueuedConnection);
}

// A thread of its own rather than one of the global pool: the pool loses a
// task whose thread cannot be made (short of memory, say), and the request
// would never end; here that failure ends it.
// The shares are moved into the thread and on into the reader, so the thread
// keeps none once the reader has given the state back: a share copied from a
// const reference would be const, and moving it would copy it, leaving the
// last share with the thread until it ends.
std::expected<std::thread, Error> startReading(MetadataReader reader, const QUrl& baseUrl, const ListScope& scope,
                                               std::shared_ptr<SharedGetMetadataState> state,
                                               std::shared_ptr<QTemporaryFile> file)
{
    try {
        return std::thread([reader, baseUrl, scope, state = std::move(state), file = std::move(file)]() mutable {
            readOnThisThread(reader, baseUrl, scope, std::move(state), std::move(file));
        });
    } catch (const std::exception& failure) {
        return std::unexpected(
            readingFailed(baseUrl, QStringLiteral("no thread could be started to read it: %1")
                                       .arg(QString::fromLocal8Bit(failure.what()))));
    }
}

} // namespace

PackageMetadataProvider::PackageMetadataProvider(Authenticator* authenticator, ListScope scope)
    : downloader(authenticator, nullptr), scope(std::move(scope))
{
    connect(&downloader, &FileDownloader::finished, this, &PackageMetadataProvider::onFinished);
    connect(&downloader, &FileDownloader::progress, this, &PackageMetadataProvider::onProgress);
}

PackageMetadataProvider::~PackageMetadataProvider()
{
    for (std::thread& reader : readers)
        reader.join();
    // The states live on in their handles; nothing of theirs may reach back here.
    for (const PendingDownload& entry : std::as_const(pending))
        entry.state->disconnect(this);
}

std::unique_ptr<GetMetadataOperation> PackageMetadataProvider::getMetadata(const QUrl& url)
{
    qCDebug(metadataLog) << "Downloading from" << util::urlForLog(url);
    auto state = std::make_shared<SharedGetMetadataState>();
    auto file = std::make_shared<QTemporaryFile>();
    if (!file->open()) {
        state->setError(Error(error::ErrorCode::FileSystemError, QStringLiteral("Can't open destination file")));
    } else {
        // A JSON list is read through its open file: killed at any time, the
        // run leaves none of it behind. SQLite opens a meta.db by its name.
        if (readerFor(url) == parseMetadataJson)
            platform::dropName(*file);
        const std::expected<DownloadId, Error> started = downloader.download(
            url, file.get(),
            FileDownloader::SizeLimit{.bytes = maximumMetadataBytes,
                                      .exceeded = QStringLiteral("%1 is larger than %2 bytes")
                                                      .arg(util::urlForLog(url),
                                                           QString::number(maximumMetadataBytes))});
        if (started)
            recordDownload(*started, PendingDownload{file, state, url});
        else
            state->setError(started.error());
    }
    return std::make_unique<GetMetadataOperation>(state);
}

void PackageMetadataProvider::recordDownload(DownloadId id, PendingDownload entry)
{
    qCDebug(metadataLog) << "Recording" << util::urlForLog(entry.url) << "download as" << id;
    const std::shared_ptr<SharedGetMetadataState> state = entry.state;
    pending.insert(id, std::move(entry));
    state->setStatus(status::OperationStatus::InProcess);
    connect(state.get(), &SharedOperationState::abortRequested, this, [this, id] { onAbortRequested(id); });
}

// The network layer may announce no total (-1) or 0; then nothing is reported.
void PackageMetadataProvider::onProgress(DownloadId id, qint64 received, qint64 total)
{
    const auto entry = pending.constFind(id);
    if (entry == pending.constEnd() || total <= 0 || received < 0)
        return;
    const double share = static_cast<double>(received) * downloadShare / static_cast<double>(total);
    entry->state->setProgress(std::min(static_cast<quint64>(share), downloadShare), progressScale);
}

void PackageMetadataProvider::onFinished(DownloadId id, std::optional<Error> error)
{
    qCDebug(metadataLog) << "Download" << id << "finished.";
    const auto found = pending.constFind(id);
    if (found == pending.constEnd())
        return;
    const PendingDownload entry = *found;
    pending.remove(id);
    entry.state->disconnect(this);
    const MetadataReader reader = readerFor(entry.url);
    if (!reader)
        entry.state->setError(Error(error::ErrorCode::FormatError, QStringLiteral("Unknown metadata format")));
    if (error)
        entry.state->setError(*error);
    else if (reader) {
        // Room first: a thread started must be kept to be joined.
        readers.reserve(readers.size() + 1);
        std::expected<std::thread, Error> reading =
            startReading(reader, baseUrlOf(entry.url), scope, entry.state, entry.file);
        if (reading)
            readers.push_back(std::move(*reading));
        else
            entry.state->setError(reading.error());
    }
}

void PackageMetadataProvider::onAbortRequested(DownloadId id)
{
    qCDebug(metadataLog) << "Download" << id << "aborted.";
    (void)downloader.abort(id);
}

} // namespace zentor::repocomm
