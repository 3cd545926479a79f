#pragma once

#include "step/operation_step.h"
#include "types/names.h"
#include "types/package_properties.h"
#include "verify/planned_package.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QVector>

#include <atomic>
#include <map>
#include <optional>

class QThreadPool;

namespace zentor::step {

// Verifies downloaded package files (container, signature, contents and,
// when given, the planned package), one job per package on a thread pool. Each accepted package gets exactly one
// validated() on the step's thread, and finished() follows the last one.
class ValidateStep : public OperationStep {
    Q_OBJECT
public:
    enum class Result {
        Ok = 0,
        GenericInvalid = 1, // a malformed package or a failed content check
        BadSignature = 2,
        Unknown = 3,
        Aborted = 4,
        NotPlanned = 5, // a sound file of another name, version or architecture
    };
    Q_ENUM(Result)

    // A null pool means the global one.
    explicit ValidateStep(QThreadPool* pool = nullptr);
    // Waits for the jobs that still run; they report nothing any more.
    ~ValidateStep() override;

    // Skipped once the step has been aborted. A package that is pending
    // already is not scheduled again: the same file is ignored, another one
    // is answered with Unknown. With a plan, a file that passes every check
    // must also hold the package of that name, version and architecture.
    void validate(PackageName name, QString path, std::optional<pkgverify::PlannedPackage> planned = std::nullopt);
    // The checks for the package manager's own package: no dependencies, no
    // actions. Call before the first validate.
    void enablePackageManagerChecks();
    // On by default. While on, a package passes only with a signature that the
    // embedded key verifies; without a readable key every package fails.
    void setSignatureCheckEnabled(bool enabled);

    // Why the package reported with a result other than Ok and Aborted was
    // refused, in the verifier's words ("Invalid package structure at
    // data/InstallDirectory/../x"); empty when there is nothing to add.
    QString failureReason(const PackageName& name) const;
    // What the file of a package reported Ok holds, as its check read it;
    // nothing for any other package.
    std::optional<types::PackageProperties> heldProperties(const PackageName& name) const;

    // Reports every pending package as Aborted, in order, then finished();
    // the step stays aborted for good.
    void abort() override;
    bool isWorking() const override;

    // Whether the program carries the package-signing key; looked up once.
    static bool isPublicKeyEmbedded();
    // The embedded key's PEM text, read once per process; empty while it
    // cannot be read.
    static QByteArray readPublicKey();

signals:
    void validated(zentor::PackageName package, zentor::step::ValidateStep::Result result);
    void finished();

private slots:
    void onValidated(zentor::PackageName package, zentor::step::ValidateStep::Result result, QString reason,
                     std::optional<zentor::types::PackageProperties> held);

private:
    // What a job needs of the step's settings, copied when it is scheduled.
    struct Checks {
        bool packageManager = false;
        bool signature = true;
    };

    struct Job {
        QString packagePath;
        QFuture<void> future;
    };

    // On a pool thread.
    void runJob(const PackageName& name, const QString& path, Checks checks,
                const std::optional<pkgverify::PlannedPackage>& planned);
    void refuseRepeated(const PackageName& name, const QString& path);

    bool working = false;
    bool packageManagerChecks = false;
    bool signatureCheckEnabled = true;
    // Read by the jobs on the pool threads.
    std::atomic<bool> aborted = false;
    // Packages whose result has not been reported, in the order of validate.
    QVector<PackageName> queue;
    std::map<PackageName, Job> jobs;
    // The reasons of the packages refused so far.
    std::map<PackageName, QString> failureReasons;
    // What the files of the packages that passed hold.
    std::map<PackageName, types::PackageProperties> passedProperties;
    QThreadPool* pool;
};

} // namespace zentor::step
