#pragma once

#include "runner/zentor_runner.h"

#include <QString>
#include <QStringList>

namespace zentor::support {

// Runs of the program in a mount namespace of their own (unshare, as root),
// where what the test asks for is mounted before the program starts and
// seen by nothing outside the run:
//
//     const RunResult result = installation.run({"install", "app"},
//                                               PrivateMounts().withoutProc().options());
class PrivateMounts {
public:
    // Why no such namespace can be made on this machine; empty when one can.
    static QString unavailable();

    // /proc as an empty file system, as in a chroot or a minimal container
    // where it is not mounted.
    PrivateMounts& withoutProc();
    // The folder and what lies below it, read-only.
    PrivateMounts& readOnly(const QString& folder);

    // The options of a run in the namespace.
    RunOptions options(RunOptions options = {}) const;

private:
    // The shell's commands that mount what was asked, each taking its paths
    // from the arguments listed beside it.
    QStringList commands;
    QStringList paths;
};

} // namespace zentor::support
