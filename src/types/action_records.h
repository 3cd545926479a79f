#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <variant>

namespace zentor::types {

// How a Windows service starts ("manual", "auto", "delayed", "disabled").
enum class ServiceStartup : int {
    Manual = 0,
    Auto = 1,
    Delayed = 2,
    Disabled = 3,
};

// Rights on a service that ordinary users receive.
enum class ServicePermission : int {
    UserQueryable = 0,
    UserStartable = 1,
    UserStoppable = 2,
};

// The runs in which a named event is signalled.
enum class ActionStage : int {
    All = 0,
    Install = 1,
    Uninstall = 2,
};

// The records below are plain values. Their member defaults are also what
// the actions file parser leaves in place for a key the file omits.

// A launchd service on macOS.
struct MacServiceAction {
    QString launchd_label{};
    QString target{};
    QStringList arguments{};
    // "launch_agent", "launch_daemon" or "user_agent".
    QString type = QStringLiteral("launch_agent");
    // Empty, or "Background", "Standard", "Adaptive", "Interactive".
    QString process_type{};
    // Compact JSON of the keep-alive conditions; empty when not given.
    QString keep_alive{};
    bool run_at_load = false;
    QString stdout_path{};
    QString stderr_path{};
    bool bootout_on_uninstall = true;

    bool operator==(const MacServiceAction&) const = default;
};

// A macOS installer package.
struct MacPackageAction {
    QString package_path{};
    QString uninstall_script_path{};
    QString target = QStringLiteral("/");
    bool reboot_required = false;

    bool operator==(const MacPackageAction&) const = default;
};

// A Windows driver package.
struct WinDriverAction {
    QString inf{};
    // Services taken down while the driver is installed, and for good.
    QStringList temp_stop_svc{};
    QStringList stop_svc{};
    bool reboot_required = false;

    bool operator==(const WinDriverAction&) const = default;
};

// One registry value.
struct WinRegistryAction {
    // The alternative is the value's registry type: REG_DWORD, REG_QWORD, REG_SZ.
    using Value = std::variant<quint32, quint64, QString>;

    // Key path whose first component ("HKLM" or "HKCR") names the root.
    QString entry{};
    // The value's name below entry.
    QString key{};
    Value value = quint32{0};
    bool overwrite = false;
    bool remove = true;

    bool operator==(const WinRegistryAction&) const = default;
};

// A Windows service.
struct WinServiceAction {
    QString target{};
    QString name{};
    QString display_name{};
    QString description{};
    ServiceStartup startup = ServiceStartup::Disabled;
    QStringList depends{};
    // In file order; a permission may occur more than once.
    QList<ServicePermission> permissions{};

    bool operator==(const WinServiceAction&) const = default;
};

// A shortcut in the machine-wide start menu.
struct WinStartMenuShortcutAction {
    QString target{};
    // Empty for the start menu itself.
    QString folder{};
    QString name{};
    QString icon{};
    qint32 icon_id = 0;

    bool operator==(const WinStartMenuShortcutAction&) const = default;
};

// A shortcut on the desktop.
struct WinDesktopShortcutAction {
    QString target{};
    QString name{};
    QString icon{};
    qint32 icon_id = 0;

    bool operator==(const WinDesktopShortcutAction&) const = default;
};

// Signals a named Windows event.
struct WinSetEventAction {
    QString name{};
    qint32 wait_ms = 0;
    ActionStage stage = ActionStage::All;

    bool operator==(const WinSetEventAction&) const = default;
};

// A directory below a system directory, with access rights.
struct SpecialDirectoryAction {
    // "WindowsProgramData" or "WindowsProgramFiles", "/", and the path below it.
    QString path{};
    bool user_writable = false;
    bool remove = false;

    bool operator==(const SpecialDirectoryAction&) const = default;
};

// A program run at install and uninstall.
struct RunExecutableAction {
    QString path{};
    QStringList install_args{};
    QStringList uninstall_args{};
    QStringList check_args{};
    // Empty means that 0 alone counts as success.
    QVector<qint32> success_exit_codes{};

    bool operator==(const RunExecutableAction&) const = default;
};

// A message that the action carries.
struct DebugMessageAction {
    QString text{};

    bool operator==(const DebugMessageAction&) const = default;
};

} // namespace zentor::types
