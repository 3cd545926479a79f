#include "repocomm/local_folders.h"

#include <QMutex>
#include <QStringList>

namespace zentor::repocomm {

namespace {

struct Folders {
    QMutex mutex;
    QStringList paths; // guarded by mutex
};

Folders& folders()
{
    static Folders held;
    return held;
}

} // namespace

void addLocalFolders(const QVector<QUrl>& urls)
{
    Folders& held = folders();
    const QMutexLocker lock(&held.mutex);
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
        if (!folder.isEmpty() && !held.paths.contains(folder))
            held.paths.append(folder);
    }
}

std::optional<FileBelowFolder> localFolderHolding(const QUrl& fileUrl)
{
    if (!fileUrl.isLocalFile())
        return std::nullopt;
    const QString path = fileUrl.toLocalFile();
    Folders& held = folders();
    const QMutexLocker lock(&held.mutex);
    std::optional<FileBelowFolder> innermost;
    for (const QString& folder : std::as_const(held.paths)) {
        if (path.startsWith(folder) && (!innermost || folder.size() > innermost->folder.size()))
            innermost = FileBelowFolder{folder, path.mid(folder.size())};
    }
    return innermost;
}

} // namespace zentor::repocomm
