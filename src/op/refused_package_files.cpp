/*
 * Keeps the registry's list of refused package files. It records a refusal with its version,
 * location and size, forgets all refusals of a package, and warns when a plan would download a
 * file that was refused before. Locations are stored and compared in one form, without login and
 * fully encoded, so a recorded entry matches the same URL later.
 */
#include "op/refused_package_files.h"

#include "io/input_output.h"
#include "op/pkg_logging.h"
#include "registry/package_registry.h"

#include <QUrl>

namespace zentor::op {

namespace {

// Where a file is fetched from, as kept: never with a login.
QString locationText(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded);
}

// Whether the plan takes the file that was refused, as far as the list
// tells: that version from that place, unless the list now announces another
// size for it, as it does for a file that its repository has mended since.
bool takesTheRefusedFile(const registry::RefusedPackageFile& refused, const PackageName& name,
                         const step::PlannedDownload& planned)
{
    if (refused.package_name != name || refused.version != planned.version ||
        refused.location != locationText(planned.url))
        return false;
    // A size missing on either side cannot rule out the match; only two known sizes that differ
    // do. A refused size of 1000 matches a planned 1000 or an unknown size, but not 1200.
    return !refused.download_size || !planned.downloadSize || quint64(*refused.download_size) == *planned.downloadSize;
}

} // namespace

void rememberRefusedFile(registry::PackageRegistry& registry, const PackageName& name,
                         const step::PlannedDownload& planned, const QString& reason)
{
    // The unsigned planned size is stored as the registry's signed qint64, or as NULL when it is
    // unknown.
    const registry::RefusedPackageFile entry{.package_name = name,
                                             .version = planned.version,
                                             .location = locationText(planned.url),
                                             .reason = reason,
                                             .download_size = planned.downloadSize
                                                                  ? std::optional(qint64(*planned.downloadSize))
                                                                  : std::nullopt};
    // A failure to keep the entry is logged, not returned, so the caller goes on either way.
    if (const std::optional<registry::err::Error> failure = registry.recordRefusedPackageFile(entry))
        qCWarning(lcPkg).noquote() << "The refusal of the file of" << name << "is not kept:" << failure->message;
}

void forgetRefusedFiles(registry::PackageRegistry& registry, const PackageName& name)
{
    if (const std::optional<registry::err::Error> failure = registry.forgetRefusedPackageFiles(name))
        qCWarning(lcPkg).noquote() << "The refusals of files of" << name << "are not forgotten:" << failure->message;
}

void tellRefusedFiles(io::InputOutput& io, const registry::PackageRegistry& registry,
                      const step::CalculationResult& plan)
{
    // With no planned downloads nothing can match, so the registry is not read.
    if (plan.plannedDownloads.isEmpty())
        return;
    const std::expected<std::vector<registry::RefusedPackageFile>, registry::err::Error> refused =
        registry.refusedPackageFiles();
    if (!refused) {
        io.printWarning(refused.error().message + QLatin1Char('.'));
        return;
    }
    // Names that are installed directly and names installed as dependencies are both checked; a
    // name with no planned download is skipped.
    for (const PackageName& name : plan.canInstall + plan.needInstallDeps) {
        const auto planned = plan.plannedDownloads.constFind(name);
        if (planned == plan.plannedDownloads.cend())
            continue;
        // Every refused entry is compared, so one name can give a warning for each entry it
        // matches.
        for (const registry::RefusedPackageFile& file : *refused) {
            if (takesTheRefusedFile(file, name, *planned))
                io.printWarning(QStringLiteral("A run refused the file of %1 %2 that the plan takes: %3.")
                                    .arg(name, file.version, file.reason));
        }
    }
}

} // namespace zentor::op
