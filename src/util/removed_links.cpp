#include "util/removed_links.h"

#include "platform/symbolic_link.h"
#include "util/directory_rights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zentor::util {

std::optional<QString> removeSymbolicLink(const QString& path)
{
    // Reading the stored target is what tells a link from anything else.
    const std::expected<QString, int> target = platform::readSymbolicLink(path);
    if (!target || !QFile::remove(path))
        return std::nullopt;
    return *target;
}

RemovedLinks::RemovedLinks(const QLoggingCategory& category) : category(category) {}

bool RemovedLinks::remove(const QString& path)
{
    const std::optional<QString> target = removeSymbolicLink(path);
    if (!target)
        return false;
    links.append({path, *target});
    return true;
}

bool RemovedLinks::restore() const
{
    bool restored = true;
    for (const Link& link : links) {
        qCDebug(category) << "Restoring symlink:" << link.path << link.target;
        // Its folder may have gone with the folders left empty.
        QDir().mkpath(QFileInfo(link.path).absolutePath());
        if (!createSymbolicLink(link.target, link.path)) {
            qCWarning(category) << "Failed to restore symlink" << link.path;
            restored = false;
        }
    }
    return restored;
}

} // namespace zentor::util
