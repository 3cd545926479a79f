#include "winsim/holder_scan.h"

#include "platform/path_steps.h"
#include "platform/process.h"
#include "platform/process_status.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace zentor::winsim {

namespace {

constexpr quint32 initPid = 1;

QByteArray procPath(quint32 pid, const char* entry)
{
    return "/proc/" + QByteArray::number(pid) + '/' + entry;
}

bool isForbidden(int error)
{
    return error == EACCES || error == EPERM;
}

// Whether a stat result is a watched file.
bool isWatched(const WatchedFiles& files, const struct stat& status)
{
    return files.hasIdentity(quint64(status.st_dev), quint64(status.st_ino));
}

// One line of /proc/<pid>/maps: "start-end perms offset major:minor inode   path".
bool mapsLineIsWatched(const WatchedFiles& files, const QByteArray& line)
{
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 6)
        return false; // an anonymous mapping
    const QList<QByteArray> device = fields.at(3).split(':');
    const quint64 inode = fields.at(4).toULongLong();
    if (device.size() == 2 && inode != 0) {
        const quint64 number = quint64(makedev(device.at(0).toUInt(nullptr, 16), device.at(1).toUInt(nullptr, 16)));
        if (files.hasIdentity(number, inode))
            return true;
    }
    const int pathStart = line.indexOf('/');
    return pathStart >= 0 && files.hasPath(QFile::decodeName(line.mid(pathStart)));
}

// How a process stands to the watched files: errno EACCES or EPERM when its
// files cannot be read, ENOENT when it is gone.
std::expected<bool, int> holdsWatchedFile(quint32 pid, const WatchedFiles& files)
{
    DIR* descriptors = ::opendir(procPath(pid, "fd").constData());
    if (!descriptors)
        return std::unexpected(errno);
    bool holds = false;
    const int directory = ::dirfd(descriptors);
    while (!holds) {
        const dirent* entry = ::readdir(descriptors);
        if (!entry)
            break;
        struct stat status {};
        // Following the descriptor's link reaches the open file itself, even one renamed or replaced since.
        if (entry->d_name[0] != '.' && ::fstatat(directory, entry->d_name, &status, 0) == 0)
            holds = isWatched(files, status);
    }
    ::closedir(descriptors);
    if (holds)
        return true;

    struct stat image {};
    if (::stat(procPath(pid, "exe").constData(), &image) == 0 && isWatched(files, image))
        return true;

    const auto maps = platform::readProcessEntry(pid, "maps");
    if (!maps)
        return std::unexpected(maps.error());
    for (const QByteArray& line : maps->split('\n')) {
        if (mapsLineIsWatched(files, line))
            return true;
    }
    return false;
}

} // namespace

void WatchedFiles::add(const QStringList& registered)
{
    // A package's files share few folders: resolving each folder once, not
    // each file, makes the canonical paths cheap. The file itself is no link.
    QHash<QString, QString> canonicalFolders;
    for (const QString& path : registered) {
        struct stat status {};
        // A path that a NUL would cut names another file, whose holders are none of its.
        if (!platform::reachesTheSystemWhole(path) || ::lstat(QFile::encodeName(path).constData(), &status) != 0
            || S_ISLNK(status.st_mode))
            continue;
        identities.insert({quint64(status.st_dev), quint64(status.st_ino)});
        const QFileInfo file(path);
        const QString folder = file.path();
        auto canonicalFolder = canonicalFolders.find(folder);
        if (canonicalFolder == canonicalFolders.end())
            canonicalFolder = canonicalFolders.insert(folder, QFileInfo(folder).canonicalFilePath());
        paths.insert(QDir(*canonicalFolder).filePath(file.fileName()));
    }
}

bool WatchedFiles::hasIdentity(quint64 device, quint64 inode) const
{
    return identities.contains({device, inode});
}

std::expected<QVector<ScannedProcess>, int> scanProcesses(const WatchedFiles& files)
{
    QVector<ScannedProcess> scanned;
    if (files.isEmpty())
        return scanned;
    const std::expected<QVector<platform::ProcessEntry>, int> processes = platform::listProcesses();
    if (!processes)
        return std::unexpected(processes.error());
    const uid_t ownUser = ::getuid();
    for (const platform::ProcessEntry& process : *processes) {
        const auto identity = platform::processIdentity(process.pid);
        const auto startTime = platform::processStartTime(process.pid);
        if (!identity || !startTime)
            continue; // ended while we looked
        ScannedProcess facts{process.pid, *startTime, process.name, identity->uid != ownUser, true, false};
        const auto holds = holdsWatchedFile(process.pid, files);
        if (!holds && !isForbidden(holds.error()))
            continue;
        facts.readable = bool(holds);
        facts.holdsFile = holds.value_or(false);
        scanned.append(facts);
    }
    return scanned;
}

HolderClassification classifyHolders(const QVector<ScannedProcess>& processes, quint32 ownPid, bool elevated)
{
    HolderClassification result;
    for (const ScannedProcess& process : processes) {
        if (process.otherUser && !elevated)
            continue;
        if (!process.readable) {
            result.rebootReasons |= RmRebootReasonPermissionDenied;
            continue;
        }
        if (!process.holdsFile)
            continue;
        if (process.pid == ownPid) {
            result.rebootReasons |= RmRebootReasonDetectedSelf;
            continue;
        }
        const bool critical = process.pid == initPid;
        if (critical)
            result.rebootReasons |= RmRebootReasonCriticalProcess;
        result.holders.append({process.pid, process.startTime, process.name, critical ? RmCritical : RmConsole});
    }
    return result;
}

} // namespace zentor::winsim
