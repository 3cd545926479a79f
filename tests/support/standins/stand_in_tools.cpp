#include "stand_in_tools.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace zentor::support {

namespace {

// Generous: a tool that takes this long is hung, not slow.
constexpr int timeLimitMs = 60'000;

} // namespace

ToolRun runStandIn(winsim::SystemTool tool, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(winsim::systemToolPath(tool), arguments);
    ToolRun run;
    // A tool that does not start returns the default ToolRun: exit code -1, not crashed, no
    // output.
    if (!process.waitForStarted()) {
        ADD_FAILURE() << "Cannot start " << winsim::systemToolPath(tool).toStdString() << ": "
                      << process.errorString().toStdString();
        return run;
    }
    // With stdin closed, a tool that reads it sees the end of its input at once.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeLimitMs)) {
        ADD_FAILURE() << "The stand-in hung: " << arguments.join(' ').toStdString();
        // Killed after the limit, so exitStatus then reports a crash.
        process.kill();
        process.waitForFinished();
    }
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

void setStandInRules(const std::vector<winsim::StandInRule>& rules)
{
    const auto written = winsim::writeStandInRules(rules);
    if (!written)
        ADD_FAILURE() << written.error().toStdString();
}

std::vector<winsim::StandInCall> standInCalls()
{
    auto calls = winsim::readStandInCalls();
    if (!calls) {
        ADD_FAILURE() << calls.error().toStdString();
        // Empty on a read failure, so callers simply see no calls.
        return {};
    }
    return std::move(*calls);
}

std::vector<QStringList> standInCallArguments(const QString& tool)
{
    std::vector<QStringList> arguments;
    for (const winsim::StandInCall& call : standInCalls()) {
        if (call.tool == tool)
            arguments.push_back(call.arguments);
    }
    return arguments;
}

} // namespace zentor::support
