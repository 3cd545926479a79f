#include "platform/process_status.h"

#include <QFile>
#include <QList>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zentor::platform {

namespace {

// The numbers after the label of a line of /proc/<pid>/status ("Uid:\t1000\t1000...").
QList<QByteArray> statusField(const QByteArray& status, const QByteArray& label)
{
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(label))
            return line.mid(label.size()).simplified().split(' ');
    }
    return {};
}

} // namespace

std::expected<QByteArray, int> readProcessEntry(quint32 pid, const char* entry)
{
    // QFile reports no errno; the caller tells a vanished process from a
    // forbidden one by it.
    const QByteArray path = "/proc/" + QByteArray::number(pid) + '/' + entry;
    const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return std::unexpected(errno);
    QByteArray content;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got > 0) {
            content.append(buffer, int(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        const int error = got < 0 ? errno : 0;
        ::close(descriptor);
        if (error != 0)
            return std::unexpected(error);
        return content;
    }
}

std::expected<ProcessIdentity, int> processIdentity(quint32 pid)
{
    const auto status = readProcessEntry(pid, "status");
    if (!status)
        return std::unexpected(status.error());
    const QList<QByteArray> uids = statusField(*status, "Uid:");
    const QList<QByteArray> gids = statusField(*status, "Gid:");
    if (uids.isEmpty() || gids.isEmpty())
        return std::unexpected(EINVAL);
    ProcessIdentity identity{uids.first().toUInt(), gids.first().toUInt(), {}};
    for (const QByteArray& group : statusField(*status, "Groups:")) {
        if (!group.isEmpty())
            identity.groups.append(group.toUInt());
    }
    return identity;
}

std::expected<quint64, int> processStartTime(quint32 pid)
{
    const auto stat = readProcessEntry(pid, "stat");
    if (!stat)
        return std::unexpected(stat.error());
    // The name in parentheses may hold blanks and parentheses itself; the
    // fields count from after its last closing one, the state being field 3.
    const int nameEnd = stat->lastIndexOf(')');
    if (nameEnd < 0)
        return std::unexpected(EINVAL);
    const QList<QByteArray> fields = stat->mid(nameEnd + 1).simplified().split(' ');
    constexpr int startTimeField = 22 - 3;
    if (fields.size() <= startTimeField)
        return std::unexpected(EINVAL);
    bool isNumber = false;
    const quint64 startTime = fields.at(startTimeField).toULongLong(&isNumber);
    if (!isNumber)
        return std::unexpected(EINVAL);
    return startTime;
}

quint32 effectiveUser()
{
    return ::geteuid();
}

} // namespace zentor::platform
