#include "setup/working_folders.h"

#include "op/folder_reading.h"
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
    else if constexpr (isOneOf<Record, InitOptions, ResetRegistryOptions, UpdateOptions>)
        return FolderUse::Installation;
    else if constexpr (std::is_same_v<Record, DownloadOptions>)
        return FolderUse::CurrentFolder;
    else
        return FolderUse::None;
}

// set-config writes the installation's registry unless it sets a global option;
// get-config only reads.
FolderUse folderUse(const options::SettingsOptions& record)
{
    const auto* modify = std::get_if<options::SettingsOptions::ModifyOption>(&record.request);
    if (modify && modify->scope == options::SettingsOptions::Scope::Registry)
        return FolderUse::Installation;
    return FolderUse::None;
}

template <typename Record>
FolderUse folderUse(const Record&)
{
    return folderUse<Record>();
}

std::expected<QString, QString> resolve(bool checked, util::WorkingFolder folder, const QString& path)
{
    if (!checked)
        return platform::pathOnDisk(path);
    const std::expected<QString, QString> resolved = util::resolveSafeFolder(folder, path);
    if (resolved)
        return resolved;
    // A folder on the way that may not be entered hides what lies below
    // it: nothing there is known to be unsafe. Where everything above that
    // folder passes, it is the cause, and what to do about it is told.
    const std::optional<Unreachable> unreachable = unreachableThrough(path);
    if (unreachable && util::resolveSafeFolder(folder, unreachable->folder))
        return std::unexpected(unreadableFolder(unreachable->folder, unreachable->error));
    return resolved;
}

} // namespace

std::expected<options::ParsedOptions, QString> resolveWorkingFolders(options::ParsedOptions options)
{
    const FolderUse use = std::visit([](const auto& record) { return folderUse(record); }, options.command);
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
