#include "act/program_actions.h"

#include "act/act_logging.h"
#include "act/tool_runner.h"
#include "types/action.h"

namespace zentor::act {

namespace {

QVector<int> successCodes(const types::RunExecutableAction& action)
{
    return QVector<int>(action.success_exit_codes.cbegin(), action.success_exit_codes.cend());
}

ActionResult skipMacAction(const types::Action& action)
{
    qCDebug(stepActLog) << "Skipping MacOS-only action" << QString::fromLatin1(types::actionTypeName(action));
    return {true, false};
}

} // namespace

ActionResult installRunExecutable(const types::RunExecutableAction& action)
{
    return {util::runToolSucceeded(action.path, action.install_args, successCodes(action)), false};
}

ActionResult uninstallRunExecutable(const types::RunExecutableAction& action, bool)
{
    return {util::runToolSucceeded(action.path, action.uninstall_args, successCodes(action)), false};
}

bool checkRunExecutable(const types::RunExecutableAction& action)
{
    return action.check_args.isEmpty() || util::runToolSucceeded(action.path, action.check_args, {0});
}

ActionResult installDebugMessage(const types::DebugMessageAction& action)
{
    qCInfo(stepActLog) << "install-action 'debug-message':" << action.text;
    return {true, false};
}

ActionResult uninstallDebugMessage(const types::DebugMessageAction& action, bool)
{
    qCInfo(stepActLog) << "uninstall-action 'debug-message':" << action.text;
    return {true, false};
}

ActionResult installMacService(const types::MacServiceAction& action)
{
    return skipMacAction(action);
}

ActionResult uninstallMacService(const types::MacServiceAction& action, bool)
{
    return skipMacAction(action);
}

ActionResult installMacPackage(const types::MacPackageAction& action)
{
    return skipMacAction(action);
}

ActionResult uninstallMacPackage(const types::MacPackageAction& action, bool)
{
    return skipMacAction(action);
}

} // namespace zentor::act
