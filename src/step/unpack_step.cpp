#include "step/unpack_step.h"

#include "future/published_work.h"
#include "package/libcrypto_threads.h"
#include "step/payload_extractor.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QThreadPool>
#include <QtConcurrent>

Q_LOGGING_CATEGORY(lcUnpack, "zentor.step.unpack", QtInfoMsg)

namespace zentor::step {

UnpackStep::UnpackStep(QThreadPool* pool) : pool(pool)
{
    qRegisterMetaType<Error>("zentor::step::UnpackStep::Error");
    registerNameMetaTypes();
    if (!this->pool) {
        qCDebug(lcUnpack) << "Using global thread-pool.";
        this->pool = QThreadPool::globalInstance();
    }
}

UnpackStep::~UnpackStep()
{
    // Nobody will hear of what running jobs achieve: they stop at once.
    aborted = true;
    for (Job& job : jobs)
        job.future.waitForFinished();
}

void UnpackStep::unpack(PackageName name, QString path)
{
    if (aborted) {
        qCDebug(lcUnpack) << "Unpack step is already aborted. Skipping" << name;
        return;
    }
    qCDebug(lcUnpack) << "Adding" << name << path << "to queue.";
    if (queue.contains(name))
        qFatal("Package cannot be unpacked twice at the same time.");

    working = true;
    queue.append(name);
    Job& job = jobs[name];
    // An earlier job of the name has reported already; let it end first.
    job.future.waitForFinished();
    job = Job{.packagePath = path};
    job.future = QtConcurrent::run(pool, zel_future::published([this, name, path] { run(name, path); }));
}

QDir UnpackStep::unpackedDir(const PackageName& name) const
{
    return QDir(jobs.value(name).unpackedDir);
}

QString UnpackStep::targetDirectory(const QString& packagePath)
{
    const QFileInfo file(packagePath);
    return file.absolutePath() + QStringLiteral("/zentor-unpacked/") + file.fileName();
}

void UnpackStep::run(const PackageName& name, const QString& path)
{
    const LibcryptoJobScope libcrypto; // the payload's digests
    // A job cancelled before it began never gets here; one that began just
    // before the abort stops at once.
    if (aborted)
        return;
    const QString target = targetDirectory(path);
    const std::optional<PayloadExtractor::Failure> failure = PayloadExtractor(aborted).extract(path, target);
    if (aborted)
        return;
    if (failure) {
        // A lack of room reaches the user with the failure, and the log keeps
        // it at the info level, which standard error beside the front end
        // does not repeat; another reason is the log's alone to tell.
        if (failure->lacksSpace)
            qCInfo(lcUnpack).noquote() << "Failed to unpack" << name << ":" << failure->reason;
        else
            qCWarning(lcUnpack).noquote() << "Failed to unpack" << name << ":" << failure->reason;
    }
    const QString reason = failure && failure->lacksSpace ? failure->reason : QString();
    QMetaObject::invokeMethod(this,
                              zel_future::published([this, name, target, ok = !failure, reason] {
                                  onUnpacked(name, target, ok, reason);
                              }),
                              Qt::QueuedConnection);
}

QString UnpackStep::failureReason(const PackageName& name) const
{
    return jobs.value(name).failureReason;
}

void UnpackStep::onUnpacked(PackageName package, QString dirpath, bool ok, QString failureReason)
{
    if (!queue.contains(package)) {
        qCDebug(lcUnpack) << "Already aborted:" << package;
        return;
    }
    queue.removeOne(package);
    if (ok) {
        jobs[package].unpackedDir = dirpath;
        emit unpacked(package);
    } else {
        jobs[package].failureReason = failureReason;
        emit error(package, Error::FormatError);
    }
    if (queue.isEmpty() && !aborted) {
        working = false;
        emit finished();
    }
}

void UnpackStep::abort()
{
    if (!working || aborted)
        return;
    qCDebug(lcUnpack) << "Aborting...";
    aborted = true;
    working = false;
    const QVector<PackageName> pending = std::exchange(queue, {});
    for (const PackageName& name : pending)
        jobs[name].future.cancel();
    // A job that is extracting stops at its next chunk; once the step is idle
    // nothing may write below the download folder any more, or a clean-up
    // that follows would find its folders made again.
    for (Job& job : jobs)
        job.future.waitForFinished();
    for (const PackageName& name : pending) {
        qCDebug(lcUnpack) << "Unpacking aborted:" << name;
        emit error(name, Error::Aborted);
    }
    emit finished();
}

bool UnpackStep::isWorking() const
{
    return working;
}

} // namespace zentor::step
