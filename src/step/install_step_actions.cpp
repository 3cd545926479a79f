// Recording a package's actions: one row per action in its kind's table.
#include "step/install_step.h"

#include "act/action_row_encoding.h"
#include "act/action_tables.h"
#include "step/install_logging.h"

#include <variant>

namespace zentor::step {

namespace {

template <class ActionRecord>
bool recordAction(int packageId, const ActionRecord& action,
                  dovrel4::repo::Repository<registry::ActionRowOf<ActionRecord>>& table)
{
    using Row = registry::ActionRowOf<ActionRecord>;
    return table.insert({registry::actionRow(packageId, action)}, {}, &Row::action_id).size() == 1;
}

// Hands each kind to its record function, with its table's handle.
struct ActionRecorder {
    int packageId;
    registry::ActionTables& tables;

    template <class ActionRecord>
    dovrel4::repo::Repository<registry::ActionRowOf<ActionRecord>>& table() const
    {
        return tables.of<registry::ActionRowOf<ActionRecord>>();
    }

    bool operator()(const types::MacServiceAction& action) const
    {
        return InstallStep::recordMacServiceAction(packageId, action, table<types::MacServiceAction>());
    }
    bool operator()(const types::MacPackageAction& action) const
    {
        return InstallStep::recordMacPackageAction(packageId, action, table<types::MacPackageAction>());
    }
    bool operator()(const types::WinDriverAction& action) const
    {
        return InstallStep::recordWinDriverAction(packageId, action, table<types::WinDriverAction>());
    }
    bool operator()(const types::WinRegistryAction& action) const
    {
        return InstallStep::recordWinRegistryAction(packageId, action, table<types::WinRegistryAction>());
    }
    bool operator()(const types::WinServiceAction& action) const
    {
        return InstallStep::recordWinServiceAction(packageId, action, table<types::WinServiceAction>());
    }
    bool operator()(const types::WinStartMenuShortcutAction& action) const
    {
        return InstallStep::recordWinStartMenuShortcutAction(packageId, action,
                                                             table<types::WinStartMenuShortcutAction>());
    }
    bool operator()(const types::WinDesktopShortcutAction& action) const
    {
        return InstallStep::recordWinDesktopShortcutAction(packageId, action, table<types::WinDesktopShortcutAction>());
    }
    bool operator()(const types::WinSetEventAction& action) const
    {
        return InstallStep::recordWinSetEventAction(packageId, action, table<types::WinSetEventAction>());
    }
    bool operator()(const types::SpecialDirectoryAction& action) const
    {
        return InstallStep::recordSpecialDirectoryAction(packageId, action, table<types::SpecialDirectoryAction>());
    }
    bool operator()(const types::RunExecutableAction& action) const
    {
        return InstallStep::recordRunExecutableAction(packageId, action, table<types::RunExecutableAction>());
    }
    bool operator()(const types::DebugMessageAction& action) const
    {
        return InstallStep::recordDebugMessageAction(packageId, action, table<types::DebugMessageAction>());
    }
};

} // namespace

bool InstallStep::recordMacServiceAction(int packageId, const types::MacServiceAction& action,
                                         dovrel4::repo::Repository<registry::MacServiceActionRow>& table)
{
    return recordAction(packageId, action, table);
}

bool InstallStep::recordMacPackageAction(int packageId, const types::MacPackageAction& action,
                                         dovrel4::repo::Repository<registry::MacPackageActionRow>& table)
{
    return recordAction(packageId, action, table);
}

bool InstallStep::recordWinDriverAction(int packageId, const types::WinDriverAction& action,
                                        dovrel4::repo::Repository<registry::WinDriverActionRow>& table)
{
    return recordAction(packageId, action, table);
}

bool InstallStep::recordWinRegistryAction(int packageId, const types::WinRegistryAction& action,
                                          dovrel4::repo::Repository<registry::WinRegistryActionRow>& table)
{
    return recordAction(packageId, action, table);
}

bool InstallStep::recordWinServiceAction(int packageId, const types::WinServiceAction& action,
                                         dovrel4::repo::Repository<registry::WinServiceActionRow>& table)
{
    return recordAction(packageId, action, table);
}

bool InstallStep::recordWinStartMenuShortcutAction(
    int packageId, const types::WinStartMenuShortcutAction& action,
    dovrel4::repo::Repository<registry::WinStartMenuShortcutActionRow>& table)
{
    return recordAction(packageId, action, table);
}

bool InstallStep::recordWinDesktopShortcutAction(int packageId, const types::WinDesktopShortcutAction& action,
                                                 dovrel4::repo::Repository<registry::WinDesktopShortcutActionRow>& table)
{
    return recordAction(packageId, action, table);
}

bool InstallStep::recordWinSetEventAction(int packageId, const types::WinSetEventAction& action,
                                          dovrel4::repo::Repository<registry::WinSetEventActionRow>& table)
{
    return recordAction(packageId, action, table);
}

bool InstallStep::recordSpecialDirectoryAction(int packageId, const types::SpecialDirectoryAction& action,
                                               dovrel4::repo::Repository<registry::SpecialDirectoryActionRow>& table)
{
    return recordAction(packageId, action, table);
}

bool InstallStep::recordRunExecutableAction(int packageId, const types::RunExecutableAction& action,
                                            dovrel4::repo::Repository<registry::RunExecutableActionRow>& table)
{
    return recordAction(packageId, action, table);
}

bool InstallStep::recordDebugMessageAction(int packageId, const types::DebugMessageAction& action,
                                           dovrel4::repo::Repository<registry::DebugMessageActionRow>& table)
{
    return recordAction(packageId, action, table);
}

bool InstallStep::recordActions(int packageId, const std::vector<types::Action>& actions) const
{
    registry::ActionTables tables(*registry);
    const ActionRecorder recorder{packageId, tables};
    for (const types::Action& action : actions) {
        if (!std::visit(recorder, action)) {
            qCCritical(installLog) << "Failed to record an action data:" << action;
            return false;
        }
    }
    return true;
}

} // namespace zentor::step
