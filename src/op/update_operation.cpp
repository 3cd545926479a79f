#include "op/update_operation.h"

#include "io/input_output.h"
#include "op/installation_lock.h"
#include "op/registry_absence.h"
#include "op/update_logging.h"
#include "registry/package_registry.h"
#include "step/failure_reason.h"
#include "util/url_credentials.h"
#include "util/url_paths.h"

#include <QMetaEnum>

#include <algorithm>

Q_LOGGING_CATEGORY(lcUpd, "zentor.upd", QtInfoMsg)

namespace zentor::op {

namespace {

// The repository URL as it was judged, never read again from its text
// (which could repair it into another URL).
QUrl metadataUrlOf(QUrl url)
{
    // Appended as it is: a repository URL without a trailing "/" runs on
    // into the file name. A server's URL without a path ("http://host") has
    // the path "/", where the name would make no URL at all.
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty() && !url.host().isEmpty())
        path = QStringLiteral("/");
    return util::withEncodedPath(url, path + QStringLiteral("zentor-metadata.json"));
}

QString errorCodeName(repocomm::error::ErrorCode code)
{
    return QString::fromLatin1(
        QMetaEnum::fromType<repocomm::error::ErrorCode>().valueToKey(static_cast<int>(code)));
}

// Why a repository's list failed, after the failure itself: which URL could
// not be fetched or which list could not be read, and why. A refused login
// and a stop that the user asked for say all there is. The log has it once,
// at the info level (a warning would reach a terminal's standard error
// beside the front end): a transfer's failure from the downloader, any
// other from here.
void tellWhy(const repocomm::Error& failure, io::InputOutput& io)
{
    using repocomm::error::ErrorCode;
    if (failure.message.isEmpty() || failure.code == ErrorCode::InvalidCredentials
        || failure.code == ErrorCode::OperationCancelled)
        return;
    const QString reason = step::withoutFullStop(failure.message) + QLatin1Char('.');
    if (failure.code != ErrorCode::DownloadError)
        qCInfo(lcUpd).noquote() << reason;
    io.printWarning(reason);
}

} // namespace

UpdateOperation::UpdateOperation(QString installDir, const QVector<QUrl>& repositoryUrls,
                                 std::shared_ptr<io::InputOutput> io)
    : installDir(std::move(installDir)), io(std::move(io))
{
    repositories.reserve(static_cast<std::size_t>(repositoryUrls.size()));
    for (const QUrl& url : repositoryUrls) {
        RepositoryEntry entry;
        entry.metadataUrl = metadataUrlOf(url);
        entry.authenticator = std::make_unique<Authenticator>(this->io);
        repositories.push_back(std::move(entry));
        listsProgress.addPiece();
    }
}

void UpdateOperation::exec()
{
    if (!registry) {
        qCCritical(lcUpd) << "Registry is not available.";
        io->printWarning(QStringLiteral("Failed to update the list of available packages."));
        reportRegistryAbsence(*io, installDir);
        emit finished(false);
        return;
    }
    // The offered packages' URLs lose their logins as the list is replaced
    // (the stored repository URLs lost theirs when the run was set up).
    if (repositories.empty()) {
        io->printWarning(QStringLiteral("No repository URLs are set."));
        emit finished(false);
        return;
    }
    if (!InstallationLock::holdFor(*this, *io, installDir, registry)) {
        emit finished(false);
        return;
    }
    qCDebug(lcUpd) << "Initiating metadata file download.";
    for (std::size_t index = 0; index < repositories.size(); ++index) {
        RepositoryEntry& entry = repositories[index];
        // Each list keeps only what this registry can hold, and notes which
        // packages the rest are, named only for the log lines that say so.
        entry.dropped = std::make_shared<DroppedPackages>(lcUpd().isDebugEnabled());
        entry.provider = std::make_unique<repocomm::PackageMetadataProvider>(
            entry.authenticator.get(), repocomm::ListScope(registry->architecture(), entry.dropped));
        entry.operation = entry.provider->getMetadata(entry.metadataUrl);
        const int entryIndex = static_cast<int>(index);
        connect(entry.operation.get(), &repocomm::GetMetadataOperation::finished, this,
                [this, entryIndex] { onMetadataFinished(entryIndex); });
        connect(entry.operation.get(), &repocomm::GetMetadataOperation::progressChanged, this,
                [this, entryIndex](quint64 current, quint64 max) { onMetadataProgress(entryIndex, current, max); });
    }
}

void UpdateOperation::onMetadataProgress(int index, quint64 current, quint64 max)
{
    qCDebug(lcUpd) << "Progress for" << util::urlForLog(repositories[static_cast<std::size_t>(index)].metadataUrl)
                   << current << "of" << max;
    listsProgress.report(index, current, max);
    io->printProgress(listsProgress.value());
}

void UpdateOperation::onMetadataFinished(int index)
{
    RepositoryEntry& entry = repositories[static_cast<std::size_t>(index)];
    const QString url = util::urlForLog(entry.metadataUrl);
    qCDebug(lcUpd) << "Download complete for" << url;
    // A list that failed part way is over all the same.
    listsProgress.complete(index);

    std::expected<repocomm::RepositoryMetadata, repocomm::Error> result = entry.operation->getResult();
    if (result) {
        entry.metadata = std::move(*result);
        qCDebug(lcUpd) << "Got metadata for" << url;
    } else {
        qCDebug(lcUpd).noquote() << QStringLiteral("Failed to download repository DB from %1").arg(url) << "-"
                                 << errorCodeName(result.error().code)
                                 << util::withoutUrlLogins(result.error().message);
        // A login given up says why no login served, where that is known.
        io->printWarning(result.error().code == repocomm::error::ErrorCode::InvalidCredentials
                             ? step::withoutFullStop(result.error().message) + QLatin1Char('.')
                             : QStringLiteral("Failed to update repository cache."));
        tellWhy(result.error(), *io);
    }

    // Each request reports once and the handlers run one at a time, so the
    // merge runs once, after the last request, whatever the order.
    const bool allFinished = std::all_of(repositories.cbegin(), repositories.cend(),
                                         [](const RepositoryEntry& repository) {
                                             return repository.operation->isFinished();
                                         });
    if (allFinished)
        mergeMetadata();
}

void UpdateOperation::mergeMetadata()
{
    std::vector<repocomm::RepositoryMetadata> lists;
    std::vector<DroppedPackages*> dropped;
    for (RepositoryEntry& entry : repositories) {
        if (entry.metadata) {
            lists.push_back(std::move(*entry.metadata));
            dropped.push_back(entry.dropped.get());
            tellRefusedOffers(*entry.dropped);
        }
        entry.metadata.reset();
    }
    // The per-repository warnings have been shown already.
    if (lists.empty()) {
        emit finished(false);
        return;
    }
    storeMetadata(mergeRepositoryLists(lists), lists, skippedPackagesOf(dropped));
}

// The entries a list left out for their names, versions or file locations, in
// the order of the repositories whatever the order their lists came in. The front end tells
// them; the log has them once.
void UpdateOperation::tellRefusedOffers(const DroppedPackages& dropped)
{
    for (const QString& refused : dropped.refusedOfferWarnings()) {
        qCInfo(lcUpd).noquote() << refused;
        io->printWarning(refused);
    }
}

bool isArchitectureSupported(QStringView architecture, const registry::PackageRegistry* registry)
{
    return repocomm::isArchitectureSupported(architecture, registry->architecture());
}

} // namespace zentor::op
