/*
 * Implements install, uninstall and check for the run-executable, debug-message and macOS kinds;
 * the ActionExecutor specialisations in the header bind these functions to their kinds. Program
 * runs go through util::runTool, which waits for the program to end and accepts only the given
 * exit codes.
 */
#include "act/program_actions.h"

#include "act/act_logging.h"
#include "act/tool_runner.h"
#include "types/action.h"

#include <QProcess>

namespace zentor::act {

namespace {

QVector<int> successCodes(const types::RunExecutableAction& action)
{
    // An empty list reaches runTool empty, and runTool then falls back to accepting {0}.
    return QVector<int>(action.success_exit_codes.cbegin(), action.success_exit_codes.cend());
}

ActionResult skipMacAction(const types::Action& action)
{
    qCDebug(stepActLog) << "Skipping MacOS-only action" << QString::fromLatin1(types::actionTypeName(action));
    // Counted as done, so an install or uninstall on this system carries on past it.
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

// A check program says with exit code 1 that what the action did is gone:
// a finding, not a failure of the program.
bool checkRunExecutable(const types::RunExecutableAction& action)
{
    if (action.check_args.isEmpty())
        return true;
    // Used only when the check fails, this changes just the warning text: a clean exit with 1 and
    // a failed start or crash both give false.
    const auto failureText = [&action](const QProcess& process) {
        // UnknownError is what error() reports when nothing went wrong, so exited means the
        // program ran and returned normally.
        const bool exited = process.error() == QProcess::UnknownError && process.exitStatus() == QProcess::NormalExit;
        if (exited && process.exitCode() == 1)
            return QStringLiteral("Check of %1 found its effect missing (exit 1).").arg(action.path);
        return util::toolFailureText(process);
    };
    // {0} rather than successCodes: a check passes only on exit 0.
    return util::runTool(action.path, action.check_args, {0}, failureText).has_value();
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
