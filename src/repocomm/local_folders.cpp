/*
 * Keeps one process-wide list of folders named by file URLs, each opened once as it is added and
 * then held for the run. Lookups pick the innermost listed folder whose path prefixes a file's
 * path. They hand back the file's path below that folder with the folder's descriptor, or the
 * reason it could not be opened. One mutex guards the list for adders and lookups.
 */
#include "repocomm/local_folders.h"

#include "platform/file_descriptor.h"
#include "platform/process_status.h"
#include "platform/trusted_path.h"

#include <QMutex>

#include <algorithm>
#include <vector>

namespace zentor::repocomm {

namespace {

struct Folder {
    QString path;
    // Opened as the run is set up, then kept for the run.
    std::expected<platform::FileDescriptor, QString> opened;
};

struct Folders {
    QMutex mutex;
    std::vector<Folder> held; // guarded by mutex
};

Folders& folders()
{
    // A function-local static is built once, even with concurrent first calls, so both functions
    // share this list.
    static Folders all;
    return all;
}

} // namespace

void addLocalFolders(const QVector<QUrl>& urls)
{
    Folders& all = folders();
    const QMutexLocker lock(&all.mutex);
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // "/srv/repo/list.json" gives "/srv/repo/"; a path with no "/" gives an empty folder,
        // which is skipped below.
        const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
        // An already held folder is not opened a second time.
        const bool known = std::ranges::any_of(all.held, [&folder](const Folder& each) { return each.path == folder; });
        if (!folder.isEmpty() && !known)
            all.held.push_back(Folder{folder, platform::openFolderLinkedOnlyBy(folder, platform::effectiveUser())});
    }
}

std::optional<FileBelowFolder> localFolderHolding(const QUrl& fileUrl)
{
    if (!fileUrl.isLocalFile())
        return std::nullopt;
    const QString path = fileUrl.toLocalFile();
    Folders& all = folders();
    const QMutexLocker lock(&all.mutex);
    const Folder* innermost = nullptr;
    for (const Folder& folder : all.held) {
        // The longest prefix wins: with "/srv/" and "/srv/repo/" held, "/srv/repo/a" goes to
        // "/srv/repo/".
        if (path.startsWith(folder.path) && (!innermost || folder.path.size() > innermost->path.size()))
            innermost = &folder;
    }
    if (!innermost)
        return std::nullopt;
    const auto& opened = innermost->opened;
    // Only the descriptor's number is returned, while the held Folder keeps the descriptor open; a
    // failed open passes its reason on.
    return FileBelowFolder{innermost->path, path.mid(innermost->path.size()),
                           opened ? std::expected<int, QString>(opened->get()) : std::unexpected(opened.error())};
}

} // namespace zentor::repocomm
