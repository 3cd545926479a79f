#include "op/download_operation.h"

#include "io/input_output.h"
#include "op/refused_offers.h"
#include "op/registry_absence.h"
#include "platform/path_steps.h"
#include "registry/package_registry.h"
#include "resolve/newest_offered_package.h"
#include "types/shown_characters.h"
#include "util/url_credentials.h"

#include <QDir>
#include <QMetaEnum>
#include <QSet>

#include <algorithm>

namespace zentor::op {

DownloadOperation::DownloadOperation(QString installDir, std::shared_ptr<io::InputOutput> io)
    : io(io), authenticator(io), installDir(std::move(installDir))
{
}

DownloadOperation::~DownloadOperation() = default;

void DownloadOperation::setRegistry(registry::PackageRegistry* registry)
{
    this->registry = registry;
}

void DownloadOperation::setPackageNames(const QVector<PackageName>& names)
{
    packageNames = names;
}

void DownloadOperation::setPackageUrls(const QVector<QUrl>& urls)
{
    packageUrls = urls;
}

void DownloadOperation::setLoginsForThisRun(RepositoryLogins logins)
{
    authenticator.setLoginsForThisRun(std::move(logins));
}

DownloadOperation::ResolvedNames DownloadOperation::resolveUrls(const registry::PackageRegistry& registry,
                                                                const QVector<PackageName>& names)
{
    ResolvedNames resolved;
    for (const PackageName& name : names) {
        if (resolved.found.contains(name) || resolved.unknown.contains(name))
            continue;
        // The offer that install would take, so that the file is one that installs.
        if (const std::optional<repocomm::RepositoryPackage> offered = resolve::newestOfferedPackage(registry, name))
            resolved.found.insert(name, *offered);
        else
            resolved.unknown.push_back(name);
    }
    return resolved;
}

QString DownloadOperation::localFileName(const repocomm::RepositoryPackage& package)
{
    const QString path = package.url.path(QUrl::FullyDecoded);
    const QString segment = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (segment.endsWith(QLatin1String(".zentor")) && !segment.startsWith(QLatin1Char('.'))
        && platform::isPlainFileName(segment))
        return segment;
    QString name = QStringLiteral("%1_%2_%3.zentor").arg(package.name, package.version, package.architecture);
    return name.replace(QLatin1Char('/'), QLatin1Char('_'));
}

void DownloadOperation::exec()
{
    if (!registry) {
        io->printWarning(QStringLiteral("Registry is not available."));
        reportRegistryAbsence(*io, installDir);
        emit finished(false);
        return;
    }
    const ResolvedNames resolved = resolveUrls(*registry, packageNames);
    if (!resolved.unknown.isEmpty()) {
        const QStringList unknown(resolved.unknown.cbegin(), resolved.unknown.cend());
        io->printWarning(QStringLiteral("Unknown packages: ") + unknown.join(QStringLiteral(", ")));
        tellRefusedOffers(*io, *registry, resolved.unknown);
        emit finished(false);
        return;
    }

    downloadStep = std::make_unique<step::DownloadStep>(QDir::current(), &authenticator);
    // Every request either starts or fails inside download(); the step's one
    // finished() after the pass, from the event loop, ends the command also
    // when none could start.
    connect(downloadStep.get(), &step::DownloadStep::finished, this, [this] { emit finished(!aborted); });
    connect(downloadStep.get(), &step::DownloadStep::downloaded, this, &DownloadOperation::onDownloaded);
    connect(downloadStep.get(), &step::DownloadStep::error, this, &DownloadOperation::onDownloadError);
    connect(downloadStep.get(), &step::DownloadStep::progress, this, &DownloadOperation::onProgress);
    connect(io.get(), &io::InputOutput::abortRequested, this, &DownloadOperation::abort);
    io->subscribeAbort();

    // A URL asked for twice, by name or as it is, is fetched once: the step
    // keeps one download per URL, and both would write the same file.
    QSet<QUrl> requested;
    for (auto name = resolved.found.cbegin(); name != resolved.found.cend(); ++name) {
        const repocomm::RepositoryPackage& offered = name.value();
        if (!requested.contains(offered.url)) {
            requested.insert(offered.url);
            startDownload(name.key(), offered.url, {.size = offered.downloadSize, .fileName = localFileName(offered)});
        }
    }
    // A URL is shown, and known to the step, without its password.
    for (const QUrl& url : packageUrls) {
        if (!requested.contains(url)) {
            requested.insert(url);
            startDownload(PackageName(util::urlForLog(url)), url, {});
        }
    }
}

void DownloadOperation::abort()
{
    if (!downloadStep || !downloadStep->isWorking())
        return;
    aborted = true;
    downloadStep->abort();
}

void DownloadOperation::startDownload(const PackageName& key, const QUrl& url,
                                      const step::DownloadStep::Listing& listing)
{
    // A key asked for again keeps its piece: the step ignores or refuses
    // the request.
    if (!pieces.contains(key))
        pieces.insert(key, progress.addPiece());
    downloadStep->download(key, url, listing);
}

void DownloadOperation::onDownloaded(const PackageName& name)
{
    // The file's name comes from the server: what does not show as written
    // in it (a control, U+202E) is shown escaped, as it cannot forge the line.
    io->printComment(QStringLiteral("Downloaded '%1' as '%2'.")
                         .arg(name, types::withUnshownEscaped(downloadStep->filePath(name))));
    progress.complete(pieces.value(name, -1));
}

void DownloadOperation::onDownloadError(const PackageName& name, step::DownloadStep::Error error)
{
    const char* key = QMetaEnum::fromType<step::DownloadStep::Error>().valueToKey(static_cast<int>(error));
    io->printWarning(QStringLiteral("Failed to download '%1': %2.").arg(name, QString::fromLatin1(key)));
    if (const QString reason = downloadStep->failureReason(name); !reason.isEmpty())
        io->printWarning(reason + QLatin1Char('.'));
    progress.complete(pieces.value(name, -1));
}

void DownloadOperation::onProgress(const PackageName& name, int percent)
{
    progress.report(pieces.value(name, -1), quint64(std::max(percent, 0)), 100);
    io->printProgress(progress.value());
}

} // namespace zentor::op
