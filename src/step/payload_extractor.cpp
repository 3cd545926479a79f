/*
 * Extracts a package's zip payload into a target directory that is emptied first and removed again
 * when extraction fails after that. extract resets the per-run state and prepares the target. It
 * then calls extractEntries, which opens the package and walks the archive twice. checkRoom first
 * weighs the declared sizes against the free space. Then extractEntry checks each name, makes its
 * folders through makeFolder and streams each file through extractFile. One run shares the stop
 * flag, the folder cache, the file count and lacksSpace across these calls.
 */
#include "step/payload_extractor.h"

#include "package/declared_sizes.h"
#include "package/package_file.h"
#include "package/payload_archive.h"
#include "package/zip_entry_reader.h"
#include "platform/system_error.h"
#include "platform/tree_removal.h"
#include "platform/whole_write.h"
#include "step/free_space.h"
#include "verify/path_rules.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <quazip/quazip.h>
#include <quazip/quazipfileinfo.h>

namespace zentor::step {

namespace {

const QString stopped = QStringLiteral("Stopped");

// The archive's folder entries end with "/".
bool isFolder(const QuaZipFileInfo64& info)
{
    return info.name.endsWith(QLatin1Char('/'));
}

// A name of the payload as a path below the target.
std::optional<QString> relativePath(const QuaZipFileInfo64& info)
{
    // A folder entry "a/b/" is checked and made as "a/b".
    const QString path = isFolder(info) ? info.name.chopped(1) : info.name;
    // The file system would cut a name at a NUL.
    if (path.contains(QChar(0)) || !pkgverify::isContainedRelativePath(path))
        return std::nullopt;
    return path;
}

// The rwx bits of the entry's Unix mode, less the group's and others' right
// to write: what is installed belongs to the machine, and no other user may
// change it. None when the archive was not made on a system that records them.
QFile::Permissions permissionsOf(const QuaZipFileInfo64& info)
{
    // Zip external attributes carry a Unix mode in their upper 16 bits, and the mask keeps only
    // the kept rwx bits; e.g. 0x81ED0000 gives 0100755, then 0755 (owner rwx, group and others
    // r-x), while 0666 becomes 0644.
    const quint32 mode = (info.externalAttr >> 16) & 0755;
    const std::pair<quint32, QFile::Permissions> bits[] = {
        {0400, QFile::ReadOwner | QFile::ReadUser}, {0200, QFile::WriteOwner | QFile::WriteUser},
        {0100, QFile::ExeOwner | QFile::ExeUser},   {0040, QFile::ReadGroup},
        {0020, QFile::WriteGroup},                  {0010, QFile::ExeGroup},
        {0004, QFile::ReadOther},                   {0002, QFile::WriteOther},
        {0001, QFile::ExeOther},
    };
    QFile::Permissions permissions;
    for (const auto& [bit, permission] : bits) {
        if (mode & bit)
            permissions |= permission;
    }
    return permissions;
}

// Empties the target: a link or file in its place goes itself (never what a
// link points to), a directory goes with its contents.
bool prepareTarget(const QString& targetDir)
{
    // Testing for a link after mkpath catches a target that is a link once made, since every later
    // write below it would land where it points.
    return platform::removeTree(targetDir) && QDir().mkpath(targetDir) && !QFileInfo(targetDir).isSymLink();
}

} // namespace

PayloadExtractor::PayloadExtractor(const std::atomic<bool>& stop) : stop(stop) {}

std::optional<PayloadExtractor::Failure> PayloadExtractor::extract(const QString& packagePath,
                                                                   const QString& targetDir)
{
    // Everything is reset so one extractor can serve several runs; checkRoom reads target, so it
    // is set before the first step.
    target = QDir(targetDir);
    folders.clear();
    files = 0;
    lacksSpace = false;
    if (!prepareTarget(targetDir))
        return Failure{QStringLiteral("Can't create the directory %1").arg(targetDir)};
    const std::optional<QString> error = extractEntries(packagePath);
    if (!error)
        return std::nullopt;
    platform::removeTree(targetDir);
    return Failure{*error, lacksSpace};
}

std::optional<QString> PayloadExtractor::extractEntries(const QString& packagePath)
{
    QFile file(packagePath);
    PackageFile package(&file);
    if (const auto error = package.open())
        return error->message;
    const auto archive = package.payloadArchive();
    if (!archive)
        return QStringLiteral("No payload entry in the file");
    if (!archive->open())
        return QStringLiteral("Can't open zip archive");
    // Room is judged before the first write, so a payload too large for the disk fails with
    // nothing extracted.
    if (std::optional<QString> noRoom = checkRoom(*archive))
        return noRoom;

    std::optional<QString> failure;
    archive->forEachEntry([&](const QuaZipFileInfo64& info) {
        failure = extractEntry(archive->zip(), info);
        // False once an entry has failed, to end the walk at that entry with its reason kept.
        return !failure;
    });
    if (failure)
        return failure;
    // Checked after the walk, so a walk cut short by a read error does not pass for a complete
    // one.
    if (archive->zipError() != UNZ_OK)
        return QStringLiteral("Zip error occured: %1").arg(archive->zipError());
    if (files == 0)
        return QStringLiteral("No file in the payload");
    return std::nullopt;
}

std::optional<QString> PayloadExtractor::checkRoom(PayloadArchive& archive)
{
    DeclaredSizes sizes;
    std::optional<QString> refused;
    archive.forEachEntry([&](const QuaZipFileInfo64& info) {
        refused = sizes.add(info);
        return !refused;
    });
    if (refused)
        return refused;
    if (archive.zipError() != UNZ_OK)
        return QStringLiteral("Zip error occured: %1").arg(archive.zipError());
    const std::optional<QString> noRoom = notEnoughSpace(target.absolutePath(), sizes.total());
    lacksSpace = noRoom.has_value();
    return noRoom;
}

std::optional<QString> PayloadExtractor::extractEntry(QuaZip& zip, const QuaZipFileInfo64& info)
{
    // Checked per entry as well as per chunk, so an archive of many small files or folders also
    // stops promptly.
    if (stop)
        return stopped;
    const auto path = relativePath(info);
    if (!path)
        return QStringLiteral("Entry outside the target: %1").arg(info.name);
    // Links are refused rather than made, so nothing extracted can point out of the target.
    if (info.isSymbolicLink())
        return QStringLiteral("Entry is a symbolic link: %1").arg(info.name);
    if (isFolder(info))
        return makeFolder(*path) ? std::nullopt : std::optional(QStringLiteral("Can't create %1").arg(*path));
    const int separator = path->lastIndexOf(QLatin1Char('/'));
    // For "a/b.txt" separator is 1 and folder "a" is made first; a name without "/" gives -1 and
    // needs no folder.
    if (separator > 0 && !makeFolder(path->left(separator)))
        return QStringLiteral("Can't create the folder of %1").arg(*path);
    auto error = extractFile(zip, info, target.filePath(*path));
    if (!error)
        ++files;
    return error;
}

bool PayloadExtractor::makeFolder(const QString& relativePath)
{
    // Spares a mkpath for each further file of a shared folder; the set only holds folders made in
    // this run, since extract clears it.
    if (folders.contains(relativePath))
        return true;
    if (!target.mkpath(relativePath))
        return false;
    folders.insert(relativePath);
    return true;
}

std::optional<QString> PayloadExtractor::extractFile(QuaZip& zip, const QuaZipFileInfo64& info, const QString& path)
{
    QFile out(path);
    // NewOnly refuses an existing file rather than writing through it; Unbuffered keeps QFile from
    // holding bytes back while writeWhole writes to the raw handle.
    const auto mode = QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered;
    // An entry named twice is written twice and the later one counts, as it
    // does for verification; the file of the first may be read-only.
    if (!out.open(mode) && !(QFile::remove(path) && out.open(mode)))
        return QStringLiteral("Can't write %1: %2").arg(path, out.errorString());
    auto error = ZipEntryReader::stream(zip, info, [&](const char* data, qint64 size) -> std::optional<QString> {
        if (stop)
            return stopped;
        if (const std::expected<void, int> written = platform::writeWhole(out.handle(), data, size); !written) {
            // A full disk or a full quota marks the failure as one of space, which the user is
            // told about.
            lacksSpace = written.error() == ENOSPC || written.error() == EDQUOT;
            return QStringLiteral("Can't write %1: %2").arg(path, platform::systemErrorText(written.error()));
        }
        return std::nullopt;
    });
    out.close();
    if (error)
        return error;
    // Modes are applied after the data, so an entry whose mode lacks owner write is still written
    // first.
    const QFile::Permissions permissions = permissionsOf(info);
    // An empty set, from an archive made without Unix modes, leaves the file as it was created.
    if (permissions && !QFile::setPermissions(path, permissions))
        return QStringLiteral("Can't set the permissions of %1").arg(path);
    return std::nullopt;
}

} // namespace zentor::step
