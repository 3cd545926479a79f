#pragma once

#include <QByteArray>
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

} // namespace zentor::platform
