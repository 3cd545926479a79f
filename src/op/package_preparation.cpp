/*
 * Takes each requested package through download, validation and unpacking, and collects every
 * unpacked one as an install request for the next stage. start asks for every download at once;
 * each step's report arrives queued and either hands the package to the next step or, on failure,
 * stops all three steps and clears ok. The packages in requested, underway, planned and prepared,
 * and the started, ended, ok and aborted flags, are shared by every handler. Each package leaves
 * underway through packageEnded, and endIfIdle emits finished once, when nothing is underway and
 * no step works. After an abort or a failure, later reports end their packages instead of passing
 * them on.
 */
#include "op/package_preparation.h"

#include "io/input_output.h"
#include "op/package_texts.h"
#include "op/run_progress.h"
#include "platform/stop_point.h"
#include "resolve/dependency_judgement.h"
#include "step/cleanup_step.h"
#include "step/failure_reason.h"
#include "step/step_fatal.h"

#include <QFileInfo>

#include <utility>

namespace zentor::op {

namespace {

// Returns a template whose %1 the caller fills with the package name; results not listed get the
// generic unknown-error text.
QString validationMessage(step::ValidateStep::Result result)
{
    switch (result) {
    case step::ValidateStep::Result::GenericInvalid:
        return QStringLiteral("Invalid or malformed package: '%1'.");
    case step::ValidateStep::Result::BadSignature:
        return QStringLiteral("Invalid signature: '%1'.");
    default:
        return QStringLiteral("Unknown validation error: '%1'.");
    }
}

} // namespace

// arg fills the lowest-numbered marker, here %2, so a reason of "disk full" gives "Failed to
// install: disk full.".
QString installFailure(const QString& reason)
{
    return QStringLiteral("Failed to install: %2.").arg(reason);
}

// Empty when every dependency is met by the run's own installs or the registry; otherwise one
// sentence with the file's base name, the caller's lacking clause and each unmet dependency's
// text, comma-joined.
std::optional<QString> unmetDependencyRefusal(const QString& packagePath,
                                              const QVector<types::PackageDependency>& dependencies,
                                              const QSet<PackageName>& runInstalls,
                                              const registry::PackageRegistry& registry, const QString& lacking)
{
    const QVector<types::PackageDependency> unmet = resolve::unmetDependencies(dependencies, runInstalls, registry);
    if (unmet.isEmpty())
        return std::nullopt;
    return QStringLiteral("The package file %1 holds dependencies that %2: %3.")
        .arg(QFileInfo(packagePath).fileName(), lacking, dependencyTexts(unmet).join(QStringLiteral(", ")));
}

// Plain concatenation with no cleaning: "/tmp/z" gives "/tmp/z/download".
QString downloadFolder(const QString& tempDir)
{
    return tempDir + QStringLiteral("/download");
}

// The three steps are owned here, and the validation settings are applied before any package can
// reach validation.
PackagePreparation::PackagePreparation(const Settings& settings, io::InputOutput& io, RunProgress& progress,
                                       step::CleanupStep& cleanup, repocomm::Authenticator* authenticator,
                                       ErrorReport reportError)
    : settings(settings)
    , io(io)
    , progress(progress)
    , cleanup(cleanup)
    , reportError(std::move(reportError))
    , downloadStep(std::make_unique<step::DownloadStep>(settings.downloadDir, authenticator))
    , validateStep(std::make_unique<step::ValidateStep>())
    , unpackStep(std::make_unique<step::UnpackStep>())
{
    validateStep->setSignatureCheckEnabled(settings.verifySignatures);
    if (settings.packageManagerChecks)
        validateStep->enablePackageManagerChecks();

    // Queued: each report is handled once the step's own call has returned
    // and its bookkeeping is done, its working flag included.
    constexpr Qt::ConnectionType queued = Qt::QueuedConnection;
    connect(downloadStep.get(), &step::DownloadStep::downloaded, this, &PackagePreparation::onDownloaded, queued);
    connect(downloadStep.get(), &step::DownloadStep::error, this, &PackagePreparation::onDownloadError, queued);
    connect(downloadStep.get(), &step::DownloadStep::finished, this, &PackagePreparation::onStepFinished, queued);
    connect(validateStep.get(), &step::ValidateStep::validated, this, &PackagePreparation::onValidated, queued);
    connect(validateStep.get(), &step::ValidateStep::finished, this, &PackagePreparation::onStepFinished, queued);
    connect(unpackStep.get(), &step::UnpackStep::unpacked, this, &PackagePreparation::onUnpacked, queued);
    connect(unpackStep.get(), &step::UnpackStep::error, this, &PackagePreparation::onUnpackError, queued);
    connect(unpackStep.get(), &step::UnpackStep::finished, this, &PackagePreparation::onStepFinished, queued);
}

PackagePreparation::~PackagePreparation() = default;

// Lists what preparing the packages may leave on disk: per offered package, the partial download,
// the file and its unpack directory. Packages without an offer are skipped.
QStringList PackagePreparation::workingFiles(const QVector<Request>& packages) const
{
    const QString downloadDir = QDir::cleanPath(settings.downloadDir.absolutePath());
    QStringList files;
    for (const Request& package : packages) {
        if (!package.offered)
            continue;
        const QString file = QDir::cleanPath(downloadStep->localPathFor(package.offered->url, {}));
        // A name that is no file's ("", "." or "..") makes nothing of its own.
        if (QFileInfo(file).path() == downloadDir)
            files << downloadStep->partPathFor(file) << file << step::UnpackStep::targetDirectory(file);
    }
    return files;
}

// Every package is requested in one pass; a package without a place fails
// like a download. Whatever happens, one check from the event loop ends the
// stage when nothing could start.
void PackagePreparation::start(const QVector<Request>& packages)
{
    // Set first, so that endIfIdle, reachable from the failure path below, can end the stage.
    started = true;
    // An abort that came before the stage stops it before its first download.
    if (aborted)
        stopSteps();
    // All names go in before any download, so that a dependency check on any package sees the
    // whole request.
    for (const Request& package : packages)
        requested.insert(package.name);
    for (const Request& package : packages) {
        // Once a failure has stopped the steps, the remaining packages are neither marked underway
        // nor downloaded.
        if (!ok)
            break;
        // Marked underway before the failure path too, so that packageEnded has an entry to
        // remove.
        underway.insert(package.name);
        if (!package.offered || package.offered->url.isEmpty()) {
            // Called directly: it stops the steps and clears ok, so the loop breaks at the next
            // package, and the stage may end here if nothing else is underway.
            onDownloadError(package.name, step::DownloadStep::Error::NotFound);
            continue;
        }
        const step::PlannedDownload& offered = *package.offered;
        // Kept for validation and carried into the package's install request.
        planned.insert(package.name, {.version = offered.version, .architecture = offered.architecture});
        downloadStep->download(package.name, offered.url, {.size = offered.downloadSize});
    }
    // Covers an empty list, where no report ever arrives to end the stage; once the stage has
    // ended, the check does nothing.
    QMetaObject::invokeMethod(this, &PackagePreparation::endIfIdle, Qt::QueuedConnection);
}

void PackagePreparation::abort()
{
    // The flag takes effect at once for every later report; the steps themselves are stopped from
    // the event loop.
    aborted = true;
    QMetaObject::invokeMethod(this, &PackagePreparation::stopIfRunning, Qt::QueuedConnection);
}

void PackagePreparation::stopIfRunning()
{
    // Before start, or after the stage ended, nothing is stopped here; start itself checks the
    // flag.
    if (isRunning())
        stopSteps();
}

bool PackagePreparation::isRunning() const
{
    return started && !ended && isAnyStepWorking();
}

QVector<step::InstallStep::InstallRequest> PackagePreparation::preparedPackages() const
{
    return prepared;
}

void PackagePreparation::onDownloaded(PackageName name)
{
    // The file is scheduled for removal whether or not the package goes on.
    const QString file = downloadStep->filePath(name);
    qCDebug(category()) << "Downloaded" << name << "as" << file;
    io.printCommentPair(QStringLiteral("Downloaded"), name);
    progress.advance();
    cleanup.scheduleRemoveFile(file);
    // After an abort, stopSteps clears ok, so the package ends here instead of going to
    // validation.
    if (aborted)
        stopSteps();
    if (ok)
        validateStep->validate(name, file, planned.value(name));
    else
        packageEnded(name);
}

void PackagePreparation::onDownloadError(PackageName name, step::DownloadStep::Error error)
{
    qCDebug(category()) << "Error downloading" << name << ":" << error;
    // An aborted download follows a stop that has its own reason, so nothing is said of it.
    if (error != step::DownloadStep::Error::Aborted) {
        tellPackageFailure(name, settings.packageFailure == PackageFailure::Comment
                                     ? QStringLiteral("Error downloading.")
                                     : QStringLiteral("Error downloading %1.").arg(name));
        // Beside it, not among the run's errors: the failure is the download's.
        if (const QString reason = downloadStep->failureReason(name); !reason.isEmpty())
            io.printWarning(reason + QLatin1Char('.'));
    }
    // One failed download stops every other package's steps.
    stopSteps();
    packageEnded(name);
}

void PackagePreparation::onValidated(PackageName name, step::ValidateStep::Result result)
{
    if (result != step::ValidateStep::Result::Ok) {
        onValidationError(name, result, validateStep->failureReason(name));
        return;
    }
    // A package whose dependencies the request does not cover is refused like a failed validation,
    // with the NotPlanned result.
    if (const std::optional<QString> refusal = dependencyRefusal(name)) {
        // The front end tells it as the package's failure.
        qCInfo(category()).noquote() << *refusal;
        onValidationError(name, step::ValidateStep::Result::NotPlanned, *refusal);
        return;
    }
    qCDebug(category()) << "Validated" << name << ": ok";
    io.printCommentPair(QStringLiteral("Validated"), name);
    progress.advance();
    if (aborted)
        stopSteps();
    if (ok)
        unpackStep->unpack(name, downloadStep->filePath(name));
    else
        packageEnded(name);
}

void PackagePreparation::onValidationError(const PackageName& name, step::ValidateStep::Result result,
                                           const QString& reason)
{
    qCDebug(category()) << "Validated" << name << ":" << result;
    // The specific reason is preferred; without one, the generic message for the result names the
    // package.
    if (result != step::ValidateStep::Result::Aborted)
        emit fileRefused(name, reason.isEmpty() ? step::withoutFullStop(validationMessage(result).arg(name))
                                                : step::withoutFullStop(reason));
    // Aborted follows a stop of the stage, which has its own reason.
    if (result == step::ValidateStep::Result::NotPlanned) {
        // A dependency refusal is told through the configured failure style, not as a run error.
        tellPackageFailure(name, installFailure(step::withoutFullStop(reason)));
    } else if (result != step::ValidateStep::Result::Aborted) {
        reportError(validationMessage(result).arg(name));
        // A bad signature is all there is to say.
        if (result != step::ValidateStep::Result::BadSignature && !reason.isEmpty())
            reportError(step::withoutFullStop(reason) + QLatin1Char('.'));
    }
    stopSteps();
    packageEnded(name);
}

std::optional<QString> PackagePreparation::dependencyRefusal(const PackageName& name) const
{
    const std::optional<types::PackageProperties> held = validateStep->heldProperties(name);
    // No check when the settings hold no installed registry or the validator kept no properties
    // for the package.
    if (!settings.installed || !held)
        return std::nullopt;
    // The plan holds what the list names: the list named none of these.
    return unmetDependencyRefusal(downloadStep->filePath(name), held->dependencies, requested, *settings.installed,
                                  QStringLiteral("the repository's list does not name"));
}

void PackagePreparation::tellPackageFailure(const PackageName& name, const QString& message)
{
    // In comment mode the message is printed beside the name; otherwise it becomes one of the
    // run's errors.
    if (settings.packageFailure == PackageFailure::Comment)
        io.printCommentPair(message, name);
    else
        reportError(message);
}

void PackagePreparation::onUnpacked(PackageName name)
{
    const QDir directory = unpackStep->unpackedDir(name);
    qCDebug(category()) << "Unpacked" << name << "into" << directory.absolutePath();
    io.printCommentPair(QStringLiteral("Unpacked"), name);
    progress.advance();
    platform::stopPoint("package-unpacked");
    cleanup.scheduleRemoveDir(directory);
    if (aborted)
        stopSteps();
    if (ok) {
        // A second request under the same name is fatal.
        for (const step::InstallStep::InstallRequest& request : std::as_const(prepared)) {
            if (request.packageName == name)
                step::fatalInCategory(category(), "Package name collision met!");
        }
        // The request carries the downloaded file, its unpacked directory and the planned version
        // and architecture recorded by start.
        prepared.append({.packageName = name,
                         .packageFilePath = downloadStep->filePath(name),
                         .unpackedDir = directory,
                         .planned = planned.value(name)});
    }
    packageEnded(name);
}

void PackagePreparation::onUnpackError(PackageName name, step::UnpackStep::Error error)
{
    qCDebug(category()) << "Failed to unpack" << name << ":" << error;
    if (error != step::UnpackStep::Error::Aborted) {
        reportError(QStringLiteral("Failed to unpack '%1'.").arg(name));
        if (const QString reason = unpackStep->failureReason(name); !reason.isEmpty())
            reportError(reason + QLatin1Char('.'));
    }
    stopSteps();
    packageEnded(name);
}

void PackagePreparation::onStepFinished()
{
    // A step has gone idle, which may be the last thing the stage was waiting on.
    qCDebug(category()) << "A prepare step finished:" << sender();
    endIfIdle();
}

void PackagePreparation::stopSteps()
{
    // ok is cleared first, so every report still queued ends its package instead of passing it on.
    ok = false;
    downloadStep->abort();
    validateStep->abort();
    unpackStep->abort();
}

void PackagePreparation::packageEnded(const PackageName& name)
{
    underway.remove(name);
    endIfIdle();
}

// The stage ends exactly once, at the first check that finds every package
// at its end and every step idle: a report still on its way between two
// steps keeps the stage going, though no step works.
void PackagePreparation::endIfIdle()
{
    // A report still queued between two steps keeps its package underway, so the stage cannot end
    // between them.
    if (!started || ended || !underway.isEmpty() || isAnyStepWorking())
        return;
    ended = true;
    // Succeeds only when no package failed and no abort came.
    emit finished(ok && !aborted);
}

bool PackagePreparation::isAnyStepWorking() const
{
    // The stage counts as running while any one of the three steps works.
    return downloadStep->isWorking() || validateStep->isWorking() || unpackStep->isWorking();
}

} // namespace zentor::op
