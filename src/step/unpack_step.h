#pragma once

#include "step/operation_step.h"
#include "types/names.h"

#include <QDir>
#include <QFuture>
#include <QMap>
#include <QString>
#include <QVector>

#include <atomic>

class QThreadPool;

namespace zentor::step {

// Extracts the zip payloads of validated package files, one pool job per
// package, each into "zentor-unpacked/<file name>" beside its file, and
// reports every package back on the step's thread. The install step later
// moves the extracted files into place.
class UnpackStep : public OperationStep {
    Q_OBJECT
public:
    enum class Error {
        FormatError = 0,
        Aborted = 1,
    };
    Q_ENUM(Error)

    // A null pool means the global one.
    explicit UnpackStep(QThreadPool* pool = nullptr);
    // Stops the jobs still running and waits for them.
    ~UnpackStep() override;

    // Schedules the extraction of the package file. Skipped once aborted;
    // fatal while the same name is still pending.
    void unpack(PackageName name, QString path);

    // Where a successful unpack put the package; an empty path otherwise.
    QDir unpackedDir(const PackageName& name) const;
    // Why the package reported with error could not be unpacked, when the
    // user can do something about it (the disk has no room for it); empty
    // otherwise.
    QString failureReason(const PackageName& name) const;

    // The directory a package file is extracted into.
    static QString targetDirectory(const QString& packagePath);

    // Reports every pending package as aborted, in the order they were
    // added, then finishes; the step skips every later unpack. Jobs already
    // running stop early, report nothing and have ended when it returns.
    void abort() override;
    bool isWorking() const override;

signals:
    void unpacked(zentor::PackageName name);
    void error(zentor::PackageName name, zentor::step::UnpackStep::Error error);
    void finished();

private slots:
    // failureReason: for the user, when a failure has one.
    void onUnpacked(zentor::PackageName package, QString dirpath, bool ok, QString failureReason);

private:
    struct Job {
        QFuture<void> future{};
        QString packagePath{};
        // Set once the job has succeeded.
        QString unpackedDir{};
        // Set when it failed for want of space.
        QString failureReason{};
    };

    // Runs on a pool thread.
    void run(const PackageName& name, const QString& path);

    bool working = false;
    // Set once by abort on the step's thread, read by the jobs.
    std::atomic<bool> aborted = false;
    QThreadPool* pool;
    // Packages whose outcome has not been reported yet, in unpack order.
    QVector<PackageName> queue;
    QMap<PackageName, Job> jobs;
};

} // namespace zentor::step

Q_DECLARE_METATYPE(zentor::step::UnpackStep::Error)
