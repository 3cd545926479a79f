#include "util/safe_folders.h"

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
    return {};
}

QString refusal(WorkingFolder folder, const QString& path, const QString& why)
{
    return QStringLiteral("The %1 \"%2\" is not safe: %3, aborting.").arg(folderName(folder), path, why);
}

} // namespace

std::expected<QString, QString> resolveSafeFolder(WorkingFolder folder, const QString& path)
{
    const std::expected<QString, QString> resolved =
        platform::resolveFolderChangeableOnlyBy(path, platform::effectiveUser());
    if (!resolved)
        return std::unexpected(refusal(folder, path, resolved.error()));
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
