/*
 * Checks and creates a command's working folders so that only root and the effective user can
 * change where their paths lead. Platform failures become refusal messages that name the folder.
 * resolveSafeFolder gives the resolved path that makeSafeFolder then takes.
 */
#include "util/safe_folders.h"

#include "platform/path_on_disk.h"
#include "platform/process_status.h"
#include "platform/trusted_path.h"

namespace zentor::util {

namespace {

QString folderName(WorkingFolder folder)
{
    switch (folder) {
    case WorkingFolder::Installation:
        return QStringLiteral("installation directory");
    case WorkingFolder::Temporary:
        return QStringLiteral("temporary directory");
    case WorkingFolder::Download:
        return QStringLiteral("download directory");
    }
    // This is not reached for the three named folders; an out-of-range value gives an empty name.
    return {};
}

QString refusal(WorkingFolder folder, const QString& path, const QString& why)
{
    return QStringLiteral("The %1 \"%2\" is not safe: %3, aborting.").arg(folderName(folder), path, why);
}

QString unusable(WorkingFolder folder, const QString& path, const QString& notAFolder)
{
    return QStringLiteral("The %1 \"%2\" cannot be used: \"%3\" is not a folder, aborting.")
        .arg(folderName(folder), path, notAFolder);
}

} // namespace

std::expected<QString, QString> resolveSafeFolder(WorkingFolder folder, const QString& path)
{
    const std::expected<QString, QString> resolved =
        platform::resolveFolderChangeableOnlyBy(path, platform::effectiveUser());
    if (!resolved)
        return std::unexpected(refusal(folder, path, resolved.error()));
    // Only the temporary folder is checked for a non-folder on its path, since a run creates it
    // where it is missing.
    if (folder == WorkingFolder::Temporary) {
        if (const std::optional<QString> inTheWay = platform::firstNonFolderOn(*resolved))
            return std::unexpected(unusable(folder, path, *inTheWay));
    }
    return resolved;
}

std::expected<void, QString> makeSafeFolder(WorkingFolder folder, const QString& resolvedPath)
{
    const auto made = platform::makeFolderChangeableOnlyBy(resolvedPath, platform::effectiveUser());
    if (!made)
        return std::unexpected(refusal(folder, resolvedPath, made.error().reason));
    return {};
}

} // namespace zentor::util
