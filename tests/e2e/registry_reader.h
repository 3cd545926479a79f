#pragma once

#include "runner/zentor_runner.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace zentor::support {

// Another local user's process that locks what it can of root's
// installation, as anyone may lock a file they can open: it opens, for
// reading, every entry directly in the folder (links not followed, folders
// below not entered) and each of the files named besides, and takes a shared fcntl lock on each whole file,
// every byte range at once (those SQLite locks included). It holds them until
// it goes. Only a process running as root can start it.
class RangeLockProbe {
public:
    RangeLockProbe(const QString& folder, const QStringList& files);
    ~RangeLockProbe();
    RangeLockProbe(const RangeLockProbe&) = delete;
    RangeLockProbe& operator=(const RangeLockProbe&) = delete;

    // Whether it runs and holds what it could take.
    bool isHolding() const;
    // The paths it locked; the ones it could open but not lock; the ones it
    // could not open (nothing there included).
    QStringList held() const { return heldPaths; }
    QStringList busy() const { return busyPaths; }
    QStringList closed() const { return closedPaths; }

private:
    mutable QProcess process;
    bool ready = false;
    QStringList heldPaths;
    QStringList busyPaths;
    QStringList closedPaths;
};

// Runs the program as the other user, with a home and data directory of
// that user's own; the runner's environment otherwise.
class OtherUserRuns {
public:
    explicit OtherUserRuns(const ZentorRunner& runner);

    RunResult run(const QStringList& arguments) const;

private:
    const ZentorRunner& runner;
    QTemporaryDir home;
};

// Lets the other user reach the folder as it reaches /opt: the folders on
// the way to it that lack search rights for all get them.
void openToOtherUsers(const QString& folder);

} // namespace zentor::support
