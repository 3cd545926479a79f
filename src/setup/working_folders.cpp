#include "setup/working_folders.h"

#include "platform/path_on_disk.h"
#include "util/safe_folders.h"

#include <QDir>

#include <type_traits>

namespace zentor::op {

namespace {

// Which folders a command writes to.
enum class FolderUse { None, Installation, InstallationAndTemporary, CurrentFolder };

template <typename Record, typename... Records>
constexpr bool isOneOf = (std::is_same_v<Record, Records> || ...);

template <typename Record>
constexpr FolderUse folderUse()
{
    using namespace options;
    if constexpr (isOneOf<Record, InstallOptions, UninstallOptions, UpgradeOptions, ContinuePostponedOptions,
                          SelfUpgradeOptions, CheckOptions, ActionsOptions>)
        return FolderUse::InstallationAndTemporary;
    else if constexpr (isOneOf<Record, InitOptions, ResetRegistryOptions>)
        return FolderUse::Installation;
    else if constexpr (std::is_same_v<Record, DownloadOptions>)
        return FolderUse::CurrentFolder;
    else
        return FolderUse::None;
}

std::expected<QString, QString> resolve(bool checked, util::WorkingFolder folder, const QString& path)
{
    if (checked)
        return util::resolveSafeFolder(folder, path);
    return platform::pathOnDisk(path);
}

} // namespace

std::expected<options::ParsedOptions, QString> resolveWorkingFolders(options::ParsedOptions options)
{
    const FolderUse use = std::visit(
        [](const auto& record) { return folderUse<std::decay_t<decltype(record)>>(); }, options.command);
    if (use == FolderUse::CurrentFolder) {
        if (const auto current = util::resolveSafeFolder(util::WorkingFolder::Download, QDir::currentPath()); !current)
            return std::unexpected(current.error());
    }
    const auto installDir = resolve(use == FolderUse::Installation || use == FolderUse::InstallationAndTemporary,
                                    util::WorkingFolder::Installation, options.installDir);
    if (!installDir)
        return std::unexpected(installDir.error());
    const auto tempDir =
        resolve(use == FolderUse::InstallationAndTemporary, util::WorkingFolder::Temporary, options.tempDir);
    if (!tempDir)
        return std::unexpected(tempDir.error());
    options.installDir = *installDir;
    options.tempDir = *tempDir;
    return options;
}

} // namespace zentor::op
