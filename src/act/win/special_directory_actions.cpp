#include "act/win/special_directory_actions.h"

#include "act/act_logging.h"
#include "act/win/sub_path.h"
#include "platform/folder_walk.h"
#include "platform/system_error.h"
#include "platform/tree_removal.h"
#include "util/directory_rights.h"

#include <QDir>

namespace zentor::act {

namespace {

bool validPath(const QString& path)
{
    if (win::validateSpecialDirectoryPath(path))
        return true;
    qCWarning(stepActLog) << "Special directory path is invalid:" << path;
    return false;
}

} // namespace

ActionResult installSpecialDirectory(const types::SpecialDirectoryAction& action)
{
    if (!validPath(action.path))
        return {false, false};
    return {win::createSpecialDirectory(action.path, action.user_writable), false};
}

ActionResult uninstallSpecialDirectory(const types::SpecialDirectoryAction& action, bool)
{
    if (!action.remove) {
        qCDebug(stepActLog) << "Keeping the directory untouched.";
        return {true, false};
    }
    if (!validPath(action.path))
        return {false, false};
    return {win::removeSpecialDirectory(action.path), false};
}

} // namespace zentor::act

namespace zentor::act::win {

std::expected<SpecialDirectoryPath, SpecialDirectoryPathError> parseSpecialDirectoryPath(const QString& path)
{
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const std::optional<util::SystemDirectory> directory = util::parseSystemDirectory(path.left(slash));
    if (!directory)
        return std::unexpected(SpecialDirectoryPathError::UnknownDirectory);
    const QString subPath = slash < 0 ? QString() : path.mid(slash + 1);
    if (subPath.isEmpty())
        return std::unexpected(SpecialDirectoryPathError::EmptySubPath);
    const std::optional<QString> inside = subPathInside(subPath);
    if (!inside)
        return std::unexpected(SpecialDirectoryPathError::SubPathOutside);
    return SpecialDirectoryPath{*directory, *inside};
}

bool validateSpecialDirectoryPath(const QString& path)
{
    return parseSpecialDirectoryPath(path).has_value();
}

namespace {

// The known folder and the absolute path of the directory in it.
struct ResolvedDirectory {
    QString folder;
    QString subPath;
    QString directory;
};

std::optional<ResolvedDirectory> resolve(const QString& path)
{
    const auto parsed = parseSpecialDirectoryPath(path);
    if (!parsed) {
        switch (parsed.error()) {
        case SpecialDirectoryPathError::UnknownDirectory:
            qCWarning(actWinLog) << "Failed to get sys dir for:" << path << path.section(QLatin1Char('/'), 0, 0);
            break;
        case SpecialDirectoryPathError::EmptySubPath:
            qCWarning(actWinLog) << "Empty dir subpath:" << path;
            break;
        case SpecialDirectoryPathError::SubPathOutside:
            qCWarning(actWinLog) << "Dir subpath leaves its folder:" << path;
            break;
        }
        qCWarning(actWinLog) << "Failed to parse special dir path.";
        return std::nullopt;
    }
    const QString folder = QString::fromStdWString(util::systemDirectoryPath(parsed->directory, actWinLog()));
    if (folder.isEmpty()) {
        qCWarning(actWinLog) << "Failed to get sys dir path.";
        return std::nullopt;
    }
    return ResolvedDirectory{folder, parsed->subPath, QDir(folder).absoluteFilePath(parsed->subPath)};
}

// Made from the known folder down, each folder opened from the one above
// without following a link: a link (or a file) on the way, wherever it
// points, fails it with nothing made beyond it.
bool makeFoldersBelow(const QString& folder, const QString& subPath)
{
    const auto steps = platform::stepsBelow(folder, subPath);
    const auto made = steps ? platform::openFolderBelow(folder, *steps, true)
                            : std::unexpected(steps.error());
    if (made)
        return true;
    qCWarning(actWinLog) << "Special dir cannot be made below its folder:" << made.error().path
                         << platform::systemErrorText(made.error().code);
    return false;
}

} // namespace

std::optional<QString> resolveSpecialDirectoryPath(const QString& path)
{
    const std::optional<ResolvedDirectory> resolved = resolve(path);
    return resolved ? std::optional(resolved->directory) : std::nullopt;
}

bool createSpecialDirectory(const QString& path, bool userWritable)
{
    qCDebug(actWinLog) << "Creating special dir:" << path;
    const std::optional<ResolvedDirectory> resolved = resolve(path);
    if (!resolved) {
        qCWarning(actWinLog) << "Failed to get special dir path.";
        return false;
    }
    qCDebug(actWinLog) << "Path:" << resolved->directory << "User writable:" << userWritable;
    // Made, then given its rights, through folders opened without following
    // a link: a user of a writable folder above may swap a link in at any moment.
    if (!makeFoldersBelow(resolved->folder, resolved->subPath)) {
        qCWarning(actWinLog) << "Failed to create special dir.";
        return false;
    }
    return util::setSpecialDirectoryRights(resolved->folder, resolved->subPath, userWritable);
}

bool removeSpecialDirectory(const QString& path)
{
    qCDebug(actWinLog) << "Removing special dir:" << path;
    const std::optional<ResolvedDirectory> resolved = resolve(path);
    if (!resolved) {
        qCWarning(actWinLog) << "Failed to get special dir path.";
        return false;
    }
    qCDebug(actWinLog) << "Path:" << resolved->directory;
    // Walked down from the known folder through descriptors: users may write
    // in a user-writable directory, and a link they put in place of a folder
    // (at the directory, above it or below it, even while the walk runs) goes
    // as a link, never followed to what it points to.
    if (const auto removed = platform::removeTreeBelow(resolved->folder, resolved->subPath); !removed) {
        qCWarning(actWinLog) << removed.error().message();
        qCWarning(actWinLog) << "Failed to remove special dir.";
        return false;
    }
    return true;
}

} // namespace zentor::act::win
