#include "platform/trusted_path.h"

#include "platform/file_descriptor.h"
#include "platform/other_writer.h"
#include "platform/path_steps.h"
#include "platform/path_walk.h"
#include "platform/symbolic_link.h"
#include "platform/system_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zentor::platform {

namespace {

// What the walk is for: an entry of a store (no link anywhere, and it must
// exist), a folder to work in (links of root and the user followed, a
// missing end made later) or a folder to read from (anyone's folders passed
// through, links of root and the user followed where nobody else can swap
// them).
enum class Walk { StoreEntry, WorkingFolder, ReadFolder };

// The entry that lets someone else change where the path leads, and how.
struct Fault {
    QString entry;
    QString problem;
};

struct Reached {
    QString path;
    bool exists = true;
};

// The entry's status; the errno value when there is none.
std::expected<struct stat, int> examine(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::unexpected(errno);
    return status;
}

Fault unexaminable(const QString& path, int code)
{
    return Fault{path, QStringLiteral("cannot be examined: ") + systemErrorText(code)};
}

// Goes on where the link just reached leads, if the walk may; otherwise why not.
std::optional<QString> followLink(PathWalk& steps, const QString& link, uid_t owner, unsigned user, Walk kind)
{
    if (kind == Walk::StoreEntry)
        return QStringLiteral("is a link");
    // The folder that holds it passed: only its owner may change it.
    if (owner != 0 && owner != user)
        return QStringLiteral("is a link that user %1 can change").arg(owner);
    // Where folders on the way are not judged, the one that holds the link
    // is: whoever may write it could put another link of ours in its place.
    if (kind == Walk::ReadFolder) {
        const QString folder = QFileInfo(link).path();
        const auto status = examine(folder);
        if (!status)
            return QStringLiteral("lies in a folder that cannot be examined: ") + systemErrorText(status.error());
        if (const auto problem = otherWriter(folder, *status, user, true))
            return QStringLiteral("is a link in \"%1\", which %2").arg(folder, *problem);
    }
    const std::expected<QString, int> target = readSymbolicLink(link);
    if (!target)
        return QStringLiteral("cannot be read: ") + systemErrorText(target.error());
    if (!steps.follow(*target))
        return QStringLiteral("leads through too many links");
    return std::nullopt;
}

// From "/" down, one name at a time, judging each entry as it is reached.
std::expected<Reached, Fault> walk(const QString& path, unsigned user, Walk kind)
{
    if (!QDir::isAbsolutePath(path))
        return std::unexpected(Fault{path, QStringLiteral("is not an absolute path")});
    PathWalk steps(path);
    const bool judgesFolders = kind != Walk::ReadFolder;
    if (judgesFolders) {
        const auto top = examine(QStringLiteral("/"));
        if (!top)
            return std::unexpected(unexaminable(QStringLiteral("/"), top.error()));
        if (const auto problem = otherWriter(QStringLiteral("/"), *top, user, steps.nameFollows()))
            return std::unexpected(Fault{QStringLiteral("/"), *problem});
    }
    while (const std::optional<QString> here = steps.next()) {
        const auto status = examine(*here);
        const QStringList rest = steps.rest();
        const bool missing = !status && (status.error() == ENOENT || status.error() == ENOTDIR);
        if (missing && kind == Walk::WorkingFolder && !rest.contains(QStringLiteral(".."))) {
            // The folder above was judged as one on the way: the rest is made
            // there (or cannot be, below a file).
            return Reached{rest.isEmpty() ? *here : *here + QLatin1Char('/') + rest.join(QLatin1Char('/')), false};
        }
        if (!status)
            return std::unexpected(unexaminable(*here, status.error()));
        if (S_ISLNK(status->st_mode)) {
            if (const std::optional<QString> problem = followLink(steps, *here, status->st_uid, user, kind))
                return std::unexpected(Fault{*here, *problem});
            continue;
        }
        if (!judgesFolders)
            continue;
        if (const auto problem = otherWriter(*here, *status, user, steps.nameFollows()))
            return std::unexpected(Fault{*here, *problem});
    }
    return Reached{steps.reached()};
}

// A folder opened as a place to make folders in and to compare, not to
// read: passing through it is all it takes, as it is for the walk. A link or
// file in its place makes the open fail (ENOTDIR) instead of leading elsewhere.
constexpr int placeOnly = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Whether the path leads to the folder open at the descriptor.
bool isOpenFolder(const QString& path, int descriptor)
{
    struct stat atPath {};
    struct stat open {};
    return ::stat(QFile::encodeName(path).constData(), &atPath) == 0 && ::fstat(descriptor, &open) == 0
        && atPath.st_dev == open.st_dev && atPath.st_ino == open.st_ino;
}

QString quoted(const Fault& fault)
{
    return QLatin1Char('"') + fault.entry + QStringLiteral("\" ") + fault.problem;
}

} // namespace

std::expected<void, QString> checkChangeableOnlyBy(const QString& path, unsigned user)
{
    const auto reached = walk(QDir::cleanPath(path), user, Walk::StoreEntry);
    if (!reached)
        return std::unexpected(reached.error().entry + QLatin1Char(' ') + reached.error().problem);
    return {};
}

std::expected<QString, QString> resolveFolderChangeableOnlyBy(const QString& path, unsigned user)
{
    const auto reached = walk(path, user, Walk::WorkingFolder);
    if (!reached)
        return std::unexpected(quoted(reached.error()));
    return reached->path;
}

std::expected<FileDescriptor, QString> openFolderLinkedOnlyBy(const QString& path, unsigned user)
{
    // Bytes that read back as another text would walk another path.
    if (!reachesTheSystemWhole(path))
        return std::unexpected(quoted({path, QStringLiteral("cannot be given to the system as it is written")}));
    const auto reached = walk(path, user, Walk::ReadFolder);
    if (!reached)
        return std::unexpected(quoted(reached.error()));
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    FileDescriptor folder(
        int(::syscall(SYS_openat2, AT_FDCWD, QFile::encodeName(reached->path).constData(), &how, sizeof how)));
    if (folder.isOpen())
        return folder;
    if (errno == ELOOP)
        return std::unexpected(quoted({reached->path, QStringLiteral("has had a link put on its way meanwhile")}));
    return std::unexpected(quoted({reached->path, QStringLiteral("cannot be opened: ") + systemErrorText(errno)}));
}

std::expected<MadeFolders, MakeFolderFailure> makeFolderChangeableOnlyBy(const QString& resolvedPath, unsigned user)
{
    MadeFolders made;
    const auto refused = [&made](const Fault& fault, bool missing = false) {
        return std::unexpected(MakeFolderFailure{.reason = quoted(fault), .missing = missing, .made = made});
    };
    FileDescriptor folder(::open("/", placeOnly));
    QString here;
    for (const QString& name : resolvedPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        here += QLatin1Char('/') + name;
        const QByteArray encoded = QFile::encodeName(name);
        FileDescriptor next(::openat(folder.get(), encoded.constData(), placeOnly));
        bool madeHere = false;
        if (!next.isOpen() && errno == ENOENT) {
            madeHere = ::mkdirat(folder.get(), encoded.constData(), 0755) == 0;
            if (!madeHere && errno != EEXIST)
                return refused({here, QStringLiteral("cannot be made: ") + systemErrorText(errno)}, true);
            next = FileDescriptor(::openat(folder.get(), encoded.constData(), placeOnly));
        }
        if (!next.isOpen())
            return refused({here, QStringLiteral("cannot be opened: ") + systemErrorText(errno)});
        // Only its maker may remove it from a folder that passed: the one
        // opened is the one made.
        if (const std::optional<FileIdentity> identity = madeHere ? fileIdentityAt(next.get(), {}) : std::nullopt)
            made.add(here, *identity);
        folder = std::move(next);
    }
    // Whoever made a part first owns it: it must still pass.
    const auto again = walk(resolvedPath, user, Walk::WorkingFolder);
    if (!again)
        return refused(again.error());
    if (again->path != QDir::cleanPath(resolvedPath))
        return refused({resolvedPath, QStringLiteral("leads to ") + again->path});
    if (!again->exists || !isOpenFolder(resolvedPath, folder.get()))
        return refused({resolvedPath, QStringLiteral("is no longer the folder made")});
    return made;
}

} // namespace zentor::platform
