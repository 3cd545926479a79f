// The link functions behind the shortcut actions: shell links in the known
// folders of the simulated machine.

#include "act/act_logging.h"
#include "act/win/shortcut_actions.h"
#include "act/win/sub_path.h"
#include "platform/path_steps.h"
#include "winsim/known_folder.h"
#include "winsim/shell_link.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zentor::act::win {

namespace {

QString folderPath(winsim::KnownFolder folder, winsim::FolderLookUp lookUp, const char* failureMessage)
{
    const std::expected<QString, int> path = winsim::knownFolderPath(folder, lookUp);
    if (!path) {
        qCDebug(actWinLog) << failureMessage << printHex(quint32(path.error()));
        return {};
    }
    return *path;
}

// The link file's path below its folder, judged as the bytes the system
// gets: a NUL would end the name there ("notes.txt\0" with ".lnk" after it
// writes "notes.txt"), and a control character names no file on Windows.
std::optional<QString> linkSubPath(const QString& linkName)
{
    const QString fileName = linkName.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive)
                                 ? linkName
                                 : linkName + QStringLiteral(".lnk");
    std::optional<QString> subPath = subPathInside(fileName);
    if (!subPath) {
        qCWarning(actWinLog) << "Link file would lie outside its folder:" << linkName;
        return std::nullopt;
    }
    if (!platform::plainStepsOf(*subPath)) {
        qCWarning(actWinLog).noquote() << "Link file has no plain name:" << platform::withControlsEscaped(linkName);
        return std::nullopt;
    }
    return subPath;
}

bool createShortcut(const QString& folder, const QString& linkName, const QString& target, const QString& icon,
                    int iconId)
{
    if (folder.isEmpty())
        return false;
    const std::optional<QString> subPath = linkSubPath(linkName);
    if (!subPath)
        return false;
    const QString linkPath = QDir(folder).filePath(*subPath);

    winsim::ShellLink link;
    link.target = target;
    link.workingDirectory = QFileInfo(QFileInfo(target).absolutePath()).canonicalFilePath();
    if (!icon.isEmpty()) {
        link.iconPath = icon;
        link.iconIndex = iconId;
    }

    const QString linkDirectory = QFileInfo(linkPath).absolutePath();
    // The link file is written in place of a link standing there, not
    // through it, and never through a folder that a link took the place of.
    if (QFileInfo(linkPath).isSymLink() || !reachesInsideFolder(linkDirectory, folder)) {
        qCWarning(actWinLog) << "Link file would lie outside its folder:" << linkName;
        return false;
    }
    if (!QFileInfo(linkDirectory).isDir() && !QDir().mkpath(linkDirectory)) {
        qCDebug(actWinLog) << "Failed to create directory for link file." << linkDirectory;
        return false;
    }
    if (const auto saved = winsim::writeShellLink(linkPath, link); !saved) {
        qCDebug(actWinLog) << "Failed to save the link file:" << printHex(quint32(saved.error()));
        return false;
    }
    return true;
}

bool removeShortcut(const QString& folder, const QString& linkName)
{
    if (folder.isEmpty())
        return false;
    const std::optional<QString> subPath = linkSubPath(linkName);
    if (!subPath)
        return false;
    const QDir root(folder);
    if (!reachesInsideFolder(QFileInfo(root.filePath(*subPath)).absolutePath(), folder)) {
        qCWarning(actWinLog) << "Link file would lie outside its folder:" << linkName;
        return false;
    }
    const bool removed = QFile::remove(root.filePath(*subPath));
    // Sub-folders that held only this link go with it, up to the known folder.
    for (QString directory = QFileInfo(*subPath).path(); directory != QLatin1String(".");
         directory = QFileInfo(directory).path()) {
        if (!root.rmdir(directory))
            break;
    }
    return removed;
}

} // namespace

QString desktopFolder(winsim::FolderLookUp lookUp)
{
    return folderPath(winsim::KnownFolder::Desktop, lookUp, "Failed to get Desktop folder location:");
}

QString commonStartMenuFolder(winsim::FolderLookUp lookUp)
{
    return folderPath(winsim::KnownFolder::StartMenu, lookUp, "Failed to get CommonStartMenu folder location:");
}

bool createDesktopShortcut(const QString& linkName, const QString& target, const QString& icon, int iconId)
{
    return createShortcut(desktopFolder(winsim::FolderLookUp::MakeMissing), linkName, target, icon, iconId);
}

bool createStartMenuShortcut(const QString& linkName, const QString& target, const QString& icon, int iconId)
{
    return createShortcut(commonStartMenuFolder(winsim::FolderLookUp::MakeMissing), linkName, target, icon, iconId);
}

bool removeDesktopShortcut(const QString& linkName)
{
    return removeShortcut(desktopFolder(winsim::FolderLookUp::AsFound), linkName);
}

bool removeStartMenuShortcut(const QString& linkName)
{
    return removeShortcut(commonStartMenuFolder(winsim::FolderLookUp::AsFound), linkName);
}

bool shortcutPointsTo(const QString& folder, const QString& linkName, const QString& target)
{
    if (folder.isEmpty())
        return false;
    const std::optional<QString> subPath = linkSubPath(linkName);
    if (!subPath)
        return false;
    const auto link = winsim::readShellLink(QDir(folder).filePath(*subPath));
    if (!link)
        return false;
    // A target that is gone has no canonical path, so its link never checks true.
    const QString canonicalTarget = QFileInfo(target).canonicalFilePath();
    return !canonicalTarget.isEmpty() && QFileInfo(link->target).canonicalFilePath() == canonicalTarget;
}

bool checkDesktopShortcut(const QString& linkName, const QString& target)
{
    return shortcutPointsTo(desktopFolder(winsim::FolderLookUp::AsFound), linkName, target);
}

bool checkStartMenuShortcut(const QString& linkName, const QString& target)
{
    return shortcutPointsTo(commonStartMenuFolder(winsim::FolderLookUp::AsFound), linkName, target);
}

QString printHex(quint32 code)
{
    return QStringLiteral("0x%1").arg(code, 8, 16, QLatin1Char('0'));
}

} // namespace zentor::act::win
