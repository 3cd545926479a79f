/*
 * Records folders with the file identity each had when made, and removes them in reverse order
 * through a descriptor of each parent, checking identity before unlinking so that a replaced
 * folder is left and reported.
 */
#include "platform/made_folders.h"

#include "platform/file_descriptor.h"
#include "platform/system_error.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace zentor::platform {

namespace {

QString quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

} // namespace

void MadeFolders::add(const QString& path, const FileIdentity& identity)
{
    folders.append({path, identity});
}

std::expected<void, QString> MadeFolders::remove() const
{
    // With /opt/a then /opt/a/b added, /opt/a/b goes first, since a folder must be empty to be
    // removed.
    for (auto folder = folders.crbegin(); folder != folders.crend(); ++folder) {
        const QFileInfo entry(folder->path);
        // The entry is judged and removed in the one folder opened here,
        // whatever its path leads to meanwhile.
        const FileDescriptor parent(
            ::open(QFile::encodeName(entry.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        const QByteArray name = QFile::encodeName(entry.fileName());
        const std::optional<FileIdentity> there = parent.isOpen() ? fileIdentityAt(parent.get(), name) : std::nullopt;
        // Saved at once, so the cause of a failed open or lookup survives the calls that build the
        // message.
        const int unseen = errno;
        if (!there && (unseen == ENOENT || unseen == ENOTDIR))
            continue;
        if (!there)
            return std::unexpected(quoted(folder->path) + QStringLiteral(" cannot be examined: ")
                                   + systemErrorText(unseen));
        if (*there != folder->identity)
            return std::unexpected(quoted(folder->path) + QStringLiteral(" is no longer the folder made"));
        // AT_REMOVEDIR removes only an empty folder, so one that gained entries stops the walk
        // here.
        if (::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) != 0)
            return std::unexpected(quoted(folder->path) + QStringLiteral(" cannot be removed: ")
                                   + systemErrorText(errno));
    }
    return {};
}

} // namespace zentor::platform
