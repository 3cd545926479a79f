#pragma once

#include "step/download_step.h"
#include "step/install_step.h"
#include "step/unpack_step.h"
#include "step/validate_step.h"
#include "types/names.h"
#include "resolve/calculation_result.h"

#include <QDir>
#include <QHash>
#include <QLoggingCategory>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

namespace zentor::io {
class InputOutput;
}

namespace zentor::registry {
class PackageRegistry;
}

namespace zentor::repocomm {
class Authenticator;
}

namespace zentor::step {
class CleanupStep;
}

namespace zentor::op {

class RunProgress;

// What the front end is told of a package that could not be installed, with
// the reason when there is one.
QString installFailure(const QString& reason);

// Why the package file at the path, whose own dependencies these are, fails
// a run that installs runInstalls: the dependencies that the run leaves
// unmet (resolve::unmetDependencies), each as meta/package writes it, after
// what lacks them ("The package file app_2.0.0_any.zentor holds
// dependencies that <lacking>: lib >= 2.0.0."). Nothing when the run meets
// them all. Installed without them, the package would be registered
// needing what is not there.
std::optional<QString> unmetDependencyRefusal(const QString& packagePath,
                                              const QVector<types::PackageDependency>& dependencies,
                                              const QSet<PackageName>& runInstalls,
                                              const registry::PackageRegistry& registry, const QString& lacking);

// Where a run of the temporary folder downloads its packages, and unpacks
// them below: the folder "download" in it.
QString downloadFolder(const QString& tempDir);

// The prepare stage of the package operation and of the self-upgrade: every
// package is downloaded, validated and unpacked, each moving on to the next
// step as soon as the previous one has reported it. The front end hears of
// each package at each step, and each step done counts a unit of progress;
// the files and folders the steps make are handed to the clean-up. The first
// failure, or an abort, stops the stage: nothing more is handed on and what
// is under way is stopped. The stage ends, once no step works any more, with
// one finished.
class PackagePreparation : public QObject {
    Q_OBJECT
public:
    // A package and the repository entry it was planned from: where it is
    // downloaded from, the size announced, and the version and architecture
    // its file must hold. One without an entry fails as a download.
    struct Request {
        PackageName name;
        std::optional<step::PlannedDownload> offered;
    };

    // How a package is told that failed its download, or whose file holds
    // another package than planned (which fails its install before anything
    // of the installation is touched): the name beside the comment ("Error
    // downloading.", "Failed to install: ."), or a warning that is an error
    // of the run.
    enum class PackageFailure { Comment, Error };

    struct Settings {
        // Where the packages are downloaded to; the clean-up is not told.
        QDir downloadDir;
        bool verifySignatures = true;
        // The checks for the package manager's own package.
        bool packageManagerChecks = false;
        PackageFailure packageFailure = PackageFailure::Comment;
        // Where a package file's own dependencies that the stage does not
        // prepare are found installed: a file whose dependencies the run
        // leaves unmet fails as one of another package does. Without it,
        // none are looked at.
        const registry::PackageRegistry* installed = nullptr;
        // Messages and debug lines go to the operation's category.
        const QLoggingCategory& category;
    };

    // An error of the run, told to the user by the operation.
    using ErrorReport = std::function<void(const QString& message)>;

    // The front end, progress, clean-up and authenticator outlive the stage.
    PackagePreparation(const Settings& settings, io::InputOutput& io, RunProgress& progress,
                       step::CleanupStep& cleanup, repocomm::Authenticator* authenticator, ErrorReport reportError);
    ~PackagePreparation() override;

    // What preparing the packages makes, before it is made: each package's
    // file in the download folder, under its part name while it downloads,
    // and the folder its payload is unpacked into.
    QStringList workingFiles(const QVector<Request>& packages) const;
    // Hands every package to the download step, in order.
    void start(const QVector<Request>& packages);
    // Stops the stage: at once, nothing more is handed on; the steps are
    // stopped from the event loop, since the request may come while a step
    // is inside one of its own calls (the authenticator waits for the user
    // in a local loop). Before start, the stage starts nothing.
    void abort();
    // From start to finished.
    bool isRunning() const;

    // The packages prepared, in the order they were unpacked, each with its
    // file and folder; complete once the stage has ended well.
    QVector<step::InstallStep::InstallRequest> preparedPackages() const;

signals:
    // Once; true when every package was prepared and no abort came.
    void finished(bool ok);
    // The package's file was fetched and refused, for the reason given
    // (without a full stop), before the stage told the failure.
    void fileRefused(zentor::PackageName name, QString reason);

private slots:
    void onDownloaded(zentor::PackageName name);
    void onDownloadError(zentor::PackageName name, zentor::step::DownloadStep::Error error);
    void onValidated(zentor::PackageName name, zentor::step::ValidateStep::Result result);
    void onUnpacked(zentor::PackageName name);
    void onUnpackError(zentor::PackageName name, zentor::step::UnpackStep::Error error);
    void onStepFinished();

private:
    void onValidationError(const PackageName& name, step::ValidateStep::Result result, const QString& reason);
    // Why the validated file of the package fails the run for what it needs.
    std::optional<QString> dependencyRefusal(const PackageName& name) const;
    void tellPackageFailure(const PackageName& name, const QString& message);
    void stopIfRunning();
    void stopSteps();
    // The package reached its end in the stage: prepared, failed or stopped.
    void packageEnded(const PackageName& name);
    void endIfIdle();
    bool isAnyStepWorking() const;
    const QLoggingCategory& category() const { return settings.category; }

    const Settings settings;
    io::InputOutput& io;
    RunProgress& progress;
    step::CleanupStep& cleanup;
    ErrorReport reportError;
    // No failure and no abort so far: packages are handed on.
    bool ok = true;
    bool aborted = false;
    bool started = false;
    bool ended = false;
    // Handed to the download step and not yet at their end.
    QSet<PackageName> underway;
    QVector<step::InstallStep::InstallRequest> prepared;
    QHash<PackageName, pkgverify::PlannedPackage> planned;
    // Every package handed to the stage.
    QSet<PackageName> requested;
    std::unique_ptr<step::DownloadStep> downloadStep;
    std::unique_ptr<step::ValidateStep> validateStep;
    std::unique_ptr<step::UnpackStep> unpackStep;
};

} // namespace zentor::op
