// The stand-in for the Windows programs that package actions run: "sc",
// "net" and the maker's driver installer. It is installed beside zentor once
// under each of their file names and plays the one its own name says, on the
// stores of the simulated machine under the system root. It never reads its
// standard input. Every call goes to the call log first; the rules file may
// then take it over (see platform/stand_in_control.h).

#include "driver_installer.h"
#include "platform/broken_pipe.h"
#include "service_commands.h"
#include "tool_output.h"
#include "util/self_identity.h"
#include "winsim/stand_in_control.h"
#include "winsim/system_tool.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace zentor;

namespace {

// A failure of the stand-in itself, not of the tool it plays.
constexpr int standInFailure = 1;

int followRule(const winsim::StandInRule& rule)
{
    tools::printLines(rule.output);
    if (rule.crash)
        tools::crash();
    return winsim::processExitStatus(rule.exitCode);
}

int play(winsim::SystemTool tool, const QStringList& arguments, bool signalRebootEvent)
{
    switch (tool) {
    case winsim::SystemTool::ServiceControl:
        return tools::runServiceControl(arguments);
    case winsim::SystemTool::NetCommand:
        return tools::runNetCommand(arguments);
    case winsim::SystemTool::DriverInstaller:
        return tools::runDriverInstaller(arguments, signalRebootEvent);
    }
    return standInFailure;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    // A reader that goes away early must not stop the work half done.
    platform::ignoreBrokenPipe();
    // The default system root is found the way zentor finds it.
    util::setApplicationIdentity();

    const QString fileName = QFileInfo(QFile::decodeName(argv[0])).fileName();
    const auto tool = winsim::systemToolFromFileName(fileName);
    if (!tool) {
        tools::printLines({QStringLiteral("The stand-in does not play a tool named ") + fileName});
        return standInFailure;
    }
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const auto rule = winsim::logStandInCall({winsim::systemToolName(*tool), arguments});
    if (!rule) {
        tools::printLines({QStringLiteral("The stand-in cannot log its call: ") + rule.error()});
        return standInFailure;
    }
    const std::optional<winsim::StandInRule>& matched = *rule;
    if (matched && !matched->signalRebootEvent)
        return followRule(*matched);
    const int status = winsim::processExitStatus(play(*tool, arguments, matched.has_value()));
    if (matched && matched->endsCall())
        return followRule(*matched);
    return status;
}
