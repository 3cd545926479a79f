#pragma once

#include "step/operation_step.h"
#include "types/names.h"
#include "util/process_info.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace zentor::registry {
class PackageRegistry;
}
namespace zentor::util {
struct LockedFilesDetector;
}

namespace zentor::step {

// Before anything installed is removed or replaced: which processes and
// services hold the files of the installed packages to remove, or the places
// where the unpacked packages' files will land. Works inside process and
// reports there with one finished.
class FindLockedFilesStep : public OperationStep {
    Q_OBJECT
public:
    // Neither the registry nor the detector is owned.
    FindLockedFilesStep(QString installDir, registry::PackageRegistry* registry, util::LockedFilesDetector* detector);

    // Only logs: the step works inside process.
    void abort() override;
    bool isWorking() const override;

public slots:
    void process(QVector<zentor::PackageName> installedNames, QStringList unpackedCandidateDirs);

signals:
    // success is false when a file could not be collected or the detector
    // failed; processes are the holders, applications before services.
    void finished(bool success, QVector<util::ProcessInfo> processes = {}, bool isRestartRequired = false);
    // For the user, before finished: what could not be looked for.
    void warning(const QString& text);

private:
    QString installDir;
    registry::PackageRegistry* registry;
    util::LockedFilesDetector* detector;
};

} // namespace zentor::step
