/*
 * Runs the verification of package files away from the step's thread and turns each verifier
 * outcome into one Result per package. validate records the name in queue and jobs, copies the
 * current check settings into a Checks value and starts runJob on the pool. runJob inspects the
 * file, maps its issues or error to a Result and a reason, compares a passing file with the plan,
 * and posts onValidated back through a queued call. onValidated drops the job, keeps the reason or
 * the properties, emits validated and, once queue is empty, finished. The atomic aborted flag is
 * shared with the jobs: once it is set, jobs post nothing and abort reports whatever was still
 * queued.
 */
#include "step/validate_step.h"

#include "future/published_work.h"
#include "package/libcrypto_threads.h"
#include "verify/verify_tool.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QStringList>
#include <QThreadPool>
#include <QtConcurrent>

#include <mutex>
#include <variant>

namespace zentor::step {

namespace {

Q_LOGGING_CATEGORY(validateLog, "zentor.step.validate", QtInfoMsg)

const QString keyResource = QStringLiteral(":/zentor/keys/public-rsa-key.pem");

using pkgverify::VerifyTool;

// Looks the enumerator's name up through the Q_ENUM metadata, so the log shows "BadSignature"
// rather than 2.
const char* keyName(ValidateStep::Result result)
{
    return QMetaEnum::fromType<ValidateStep::Result>().valueToKey(static_cast<int>(result));
}

// True when any issue belongs to one of the listed checks; an empty issue list gives false.
bool failed(const VerifyTool::Issues& issues, std::initializer_list<VerifyTool::Check> checks)
{
    return std::any_of(issues.begin(), issues.end(), [&](const VerifyTool::Issue& issue) {
        return std::find(checks.begin(), checks.end(), issue.check) != checks.end();
    });
}

// A failed checksum-files or files-list check gives Unknown, not
// GenericInvalid: only the checks below count as an invalid package.
ValidateStep::Result resultOf(const VerifyTool::Issues& issues)
{
    if (issues.isEmpty())
        return ValidateStep::Result::Ok;
    // The order decides the result: a package failing both its signature and its checksum is
    // reported as BadSignature.
    if (failed(issues, {VerifyTool::PackageSignature}))
        return ValidateStep::Result::BadSignature;
    if (failed(issues, {VerifyTool::PackageSize, VerifyTool::PackageChecksum, VerifyTool::PackageMetadata,
                        VerifyTool::PackageDependency}))
        return ValidateStep::Result::GenericInvalid;
    return ValidateStep::Result::Unknown;
}

// A few of the issues' messages, in the order found: a package may have
// thousands (one for each file of a wrong list), which the debug log lists.
QString reasonOf(const VerifyTool::Issues& issues)
{
    // With five messages the reason is the first three joined by "; " followed by "; and 2 more";
    // three or fewer are joined with no suffix, and an empty list gives an empty reason.
    constexpr qsizetype shown = 3;
    QStringList messages;
    for (const VerifyTool::Issue& issue : issues)
        messages += issue.messages;
    QString reason = QStringList(messages.mid(0, shown)).join(QStringLiteral("; "));
    if (messages.size() > shown)
        reason += QStringLiteral("; and %1 more").arg(messages.size() - shown);
    return reason;
}

// Code 4: the payload could not be read; any other: the container could not.
ValidateStep::Result resultOf(const VerifyTool::Error& error)
{
    return error.code == 4 ? ValidateStep::Result::GenericInvalid : ValidateStep::Result::Unknown;
}

} // namespace

// Registering Result lets it travel through queued calls between threads; the parameter pool
// shadows the member, and both hold the same value at the test.
ValidateStep::ValidateStep(QThreadPool* pool) : pool(pool)
{
    registerNameMetaTypes();
    qRegisterMetaType<Result>("zentor::step::ValidateStep::Result");
    if (!pool) {
        qCDebug(validateLog) << "Using global thread-pool.";
        this->pool = QThreadPool::globalInstance();
    }
}

// aborted is set before waiting, so a job that ends meanwhile skips its queued report; cancel
// keeps jobs that have not started from ever running.
ValidateStep::~ValidateStep()
{
    aborted = true;
    for (auto& [name, job] : jobs) {
        job.future.cancel();
        job.future.waitForFinished();
    }
}

bool ValidateStep::isPublicKeyEmbedded()
{
    // The static is initialised on the first call only, and C++ makes that initialisation
    // thread-safe.
    static const bool embedded = QFile::exists(keyResource);
    return embedded;
}

QByteArray ValidateStep::readPublicKey()
{
    // Jobs on several pool threads may come for the key at once.
    static std::mutex mutex;
    static QByteArray key; // guarded by mutex
    const std::lock_guard lock(mutex);
    // An empty key means it has not been read yet or the read failed, so after a failed open the
    // next caller tries again.
    if (key.isEmpty()) {
        QFile resource(keyResource);
        if (resource.open(QIODevice::ReadOnly))
            key = resource.readAll();
    }
    return key;
}

void ValidateStep::enablePackageManagerChecks()
{
    packageManagerChecks = true;
}

void ValidateStep::setSignatureCheckEnabled(bool enabled)
{
    signatureCheckEnabled = enabled;
}

bool ValidateStep::isWorking() const
{
    return working;
}

void ValidateStep::validate(PackageName name, QString path, std::optional<pkgverify::PlannedPackage> planned)
{
    if (aborted) {
        qCDebug(validateLog) << "Validate step is already aborted. Skipping" << name;
        return;
    }
    if (queue.contains(name)) {
        refuseRepeated(name, path);
        return;
    }
    qCDebug(validateLog) << "Scheduling validation of" << path;
    working = true;
    queue.append(name);
    Job& job = jobs[name];
    job.packagePath = path;
    // The settings are copied now, so enablePackageManagerChecks or setSignatureCheckEnabled
    // called later does not change this job.
    const Checks checks{.packageManager = packageManagerChecks, .signature = signatureCheckEnabled};
    job.future = QtConcurrent::run(
        pool, zel_future::published([this, name, path, checks, planned] { runJob(name, path, checks, planned); }));
}

// The pending result answers for the name; a result for another file under
// the same name would let that file pass unverified.
void ValidateStep::refuseRepeated(const PackageName& name, const QString& path)
{
    const QString pendingPath = jobs.at(name).packagePath;
    qCDebug(validateLog) << "Validation of" << name << "is pending already for" << pendingPath;
    if (path == pendingPath)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, name] {
            if (!aborted)
                emit validated(name, Result::Unknown);
        },
        Qt::QueuedConnection);
}

void ValidateStep::runJob(const PackageName& name, const QString& path, Checks checks,
                          const std::optional<pkgverify::PlannedPackage>& planned)
{
    const LibcryptoJobScope libcrypto;
    qCDebug(validateLog) << "Starting validation of" << name << "in" << path;
    VerifyTool verifier;
    // When packageManager is false, the verifier keeps its own default for that check.
    if (checks.packageManager)
        verifier.setCheckEnabled(VerifyTool::ManagerRequirements, true);
    verifier.setCheckEnabled(VerifyTool::PackageSignature, checks.signature);
    verifier.setCheckEnabled(VerifyTool::PackageName, false);
    verifier.setPublicKey(readPublicKey());
    const VerifyTool::Findings findings = verifier.inspect(path);
    // An abort during inspect drops the outcome: abort has already reported this package as
    // Aborted.
    if (aborted)
        return;
    const VerifyTool::Result& outcome = findings.result;

    Result result = Result::Unknown;
    QString reason;
    // An Issues value means the inspection completed, and an empty list means Ok; any other
    // outcome is an Error.
    if (const auto* issues = std::get_if<VerifyTool::Issues>(&outcome)) {
        qCDebug(validateLog) << "Validation success for" << name;
        result = resultOf(*issues);
        reason = reasonOf(*issues);
        if (!issues->isEmpty()) {
            qCDebug(validateLog) << "Package" << name << "has invalid properties:";
            for (const VerifyTool::Issue& issue : *issues)
                qCDebug(validateLog) << "-" << issue.messages;
        }
    } else {
        const auto& error = std::get<VerifyTool::Error>(outcome);
        result = resultOf(error);
        reason = error.message;
        qCDebug(validateLog) << "Validation failed for" << name << ":" << error.message;
    }
    if (result != Result::Ok)
        qCInfo(validateLog).noquote() << QStringLiteral("Package %1 is refused: %2").arg(name, reason);
    // The signature vouches for the file, not for the repository entry that
    // led to it: refused here, before anything of the installation is touched.
    if (result == Result::Ok && planned && findings.properties) {
        if (const std::optional<QString> mismatch =
                pkgverify::plannedPackageMismatch(path, name, planned, *findings.properties)) {
            // The front end tells it as the package's failure.
            qCInfo(validateLog).noquote() << *mismatch;
            // NotPlanned replaces Ok, so held below stays empty and the mismatch text becomes the
            // failureReason.
            result = Result::NotPlanned;
            reason = *mismatch;
        }
    }
    qCDebug(validateLog) << "Ended validation of" << name << ":" << keyName(result);
    // Properties travel only with Ok, so heldProperties answers only for packages that passed.
    const std::optional<types::PackageProperties> held =
        result == Result::Ok ? findings.properties : std::nullopt;
    // A report posted just before an abort is still dropped, because onValidated finds that the
    // name has left the queue.
    if (!aborted)
        QMetaObject::invokeMethod(this,
                                  zel_future::published([this, name, result, reason, held] {
                                      onValidated(name, result, reason, held);
                                  }),
                                  Qt::QueuedConnection);
}

QString ValidateStep::failureReason(const PackageName& name) const
{
    const auto found = failureReasons.find(name);
    return found == failureReasons.end() ? QString() : found->second;
}

std::optional<types::PackageProperties> ValidateStep::heldProperties(const PackageName& name) const
{
    const auto found = passedProperties.find(name);
    return found == passedProperties.end() ? std::nullopt : std::optional(found->second);
}

void ValidateStep::onValidated(PackageName package, Result result, QString reason,
                               std::optional<types::PackageProperties> held)
{
    // After abort has cleared the queue, a late report lands here and is ignored, so each name
    // gets a single validated.
    if (!queue.contains(package)) {
        qCDebug(validateLog) << "Already aborted:" << package;
        return;
    }
    qCDebug(validateLog) << "Validated" << package << ":" << keyName(result);
    // The job posts its report as its last step, so its entry can go; a later validate of the name
    // starts afresh.
    jobs.erase(package);
    queue.removeAll(package);
    if (result != Result::Ok)
        failureReasons[package] = reason;
    else if (held)
        passedProperties[package] = *held;
    emit validated(package, result);
    // The !aborted guard keeps this from adding a second finished to the one abort emits.
    if (queue.isEmpty() && !aborted) {
        working = false;
        emit finished();
    }
}

void ValidateStep::abort()
{
    // On an idle step the call changes nothing: aborted stays false and later validate calls still
    // schedule.
    if (!working || aborted)
        return;
    qCDebug(validateLog) << "Aborting...";
    aborted = true;
    working = false;
    // Emitting may call back into the step: work on what was pending now.
    const QVector<PackageName> pending = std::exchange(queue, {});
    for (const PackageName& name : pending) {
        // A job that has not begun never runs; a running one posts nothing.
        jobs.at(name).future.cancel();
        qCDebug(validateLog) << "Validation aborted:" << name;
        emit validated(name, Result::Aborted);
    }
    emit finished();
}

} // namespace zentor::step
