#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <expected>

namespace zentor::platform {

// The user and groups a process runs as: its real user and group ids and its
// supplementary groups.
struct ProcessIdentity {
    quint32 uid = 0;
    quint32 gid = 0;
    QVector<quint32> groups;
};

// The whole content of the entry of /proc/<pid>; the errno value when it
// cannot be read (the process is gone, or not ours to read).
std::expected<QByteArray, int> readProcessEntry(quint32 pid, const char* entry);

std::expected<ProcessIdentity, int> processIdentity(quint32 pid);

// The user this process acts as: its effective user id.
quint32 effectiveUser();

// When the process started, in clock ticks since boot: with the process id it
// names one process, even after the id has been given to another.
std::expected<quint64, int> processStartTime(quint32 pid);

// The ids of the processes that /proc shows; the errno value where /proc
// shows none (it is not mounted).
std::expected<QVector<quint32>, int> processIds();

// The identity of the running system start: a random text that the kernel
// makes anew at every boot (/proc/sys/kernel/random/boot_id). With a
// process's id and start time it names one process for good: two readings
// in different boots never match.
std::expected<QString, int> bootId();

// Whether the process runs: one that has ended and waits to be reaped (a
// zombie, which holds no file) does not, nor one that /proc does not show.
bool processRuns(quint32 pid);

// Whether a process of the process group still runs, zombies not counted;
// the errno value where /proc shows no processes (it is not mounted).
std::expected<bool, int> processGroupRuns(quint32 group);

} // namespace zentor::platform
