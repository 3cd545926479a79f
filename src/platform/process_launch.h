#pragma once

#include "platform/process_status.h"

#include <QByteArray>
#include <QList>
#include <expected>

namespace zentor::platform {

// What it takes to start a running process again as it was started: its
// executable, arguments, working directory, environment and identity, as
// bytes exactly as the kernel shows them.
struct LaunchRecord {
    QByteArray executable;
    QList<QByteArray> arguments; // the first is the name it was started under
    QByteArray workingDirectory;
    QList<QByteArray> environment; // "NAME=value"
    ProcessIdentity identity;
};

// Reads the record of a running process; the errno value when it cannot.
std::expected<LaunchRecord, int> recordLaunch(quint32 pid);

// Starts the record's program detached from us: in a session of its own,
// with standard streams on /dev/null, default signal handling and none of our
// other descriptors, as the recorded user and groups, in the recorded working
// directory (or "/" when that is gone) and environment. Only an elevated
// process can start a program as another user; anything else is refused
// rather than run with our rights. The errno value when it did not start.
std::expected<void, int> launchDetached(const LaunchRecord& record);

// How a program that was waited for ended: its exit code, or the signal that
// ended it, or that it was still running when the wait for it ran out
// (runGuarded).
struct ProgramEnd {
    int exitCode = 0;
    int signal = 0; // not 0 when a signal ended it
    bool overran = false;
};

// Starts the record's program as launchDetached does, in a session of its own
// but as our child, and waits until it ends. The errno value when it did not
// start.
std::expected<ProgramEnd, int> runToEnd(const LaunchRecord& record);

} // namespace zentor::platform
