#include "platform/process_status.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zentor::platform {

namespace {

// The whole content of a file of /proc. QFile reports no errno; the caller
// tells a vanished process from a forbidden one by it.
std::expected<QByteArray, int> readWhole(const QByteArray& path)
{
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

// The numbers after the label of a line of /proc/<pid>/status ("Uid:\t1000\t1000...").
QList<QByteArray> statusField(const QByteArray& status, const QByteArray& label)
{
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(label))
            return line.mid(label.size()).simplified().split(' ');
    }
    return {};
}

// The fields of /proc/<pid>/stat from the state on. The name in
// parentheses before them may hold blanks and parentheses itself: the
// fields count from after its last closing one.
std::expected<QList<QByteArray>, int> statFields(quint32 pid)
{
    const auto stat = readProcessEntry(pid, "stat");
    if (!stat)
        return std::unexpected(stat.error());
    const int nameEnd = stat->lastIndexOf(')');
    if (nameEnd < 0)
        return std::unexpected(EINVAL);
    return stat->mid(nameEnd + 1).simplified().split(' ');
}

// Field n of /proc/<pid>/stat as proc(5) counts them (the state is 3); empty
// where the line is shorter.
QByteArray fieldAt(const QList<QByteArray>& fromState, int n)
{
    constexpr int stateField = 3;
    return fromState.value(n - stateField);
}

// Whether the process whose stat fields these are runs: not a zombie, nor
// one that is going.
bool runs(const QList<QByteArray>& fromState)
{
    constexpr int stateField = 3;
    const QByteArray state = fieldAt(fromState, stateField);
    return state != "Z" && state != "X";
}

} // namespace

std::expected<QByteArray, int> readProcessEntry(quint32 pid, const char* entry)
{
    return readWhole("/proc/" + QByteArray::number(pid) + '/' + entry);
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
    const auto fields = statFields(pid);
    if (!fields)
        return std::unexpected(fields.error());
    constexpr int startTimeField = 22;
    bool isNumber = false;
    const quint64 startTime = fieldAt(*fields, startTimeField).toULongLong(&isNumber);
    if (!isNumber)
        return std::unexpected(EINVAL);
    return startTime;
}

std::expected<QString, int> bootId()
{
    const auto content = readWhole("/proc/sys/kernel/random/boot_id");
    if (!content)
        return std::unexpected(content.error());
    const QString id = QString::fromLatin1(content->trimmed());
    if (id.isEmpty())
        return std::unexpected(ENOENT);
    return id;
}

std::expected<QVector<quint32>, int> processIds()
{
    // A /proc that shows this process ("self") shows the others it may see.
    if (::access("/proc/self/stat", F_OK) != 0)
        return std::unexpected(errno);
    QVector<quint32> ids;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const quint32 pid = name.toUInt(&isNumber);
        if (isNumber)
            ids.append(pid);
    }
    return ids;
}

bool processRuns(quint32 pid)
{
    const auto fields = statFields(pid);
    return fields && runs(*fields);
}

std::expected<bool, int> processGroupRuns(quint32 group)
{
    const std::expected<QVector<quint32>, int> ids = processIds();
    if (!ids)
        return std::unexpected(ids.error());
    constexpr int groupField = 5;
    return std::ranges::any_of(*ids, [group](quint32 pid) {
        const auto fields = statFields(pid);
        return fields && fieldAt(*fields, groupField).toUInt() == group && runs(*fields);
    });
}

quint32 effectiveUser()
{
    return ::geteuid();
}

} // namespace zentor::platform
