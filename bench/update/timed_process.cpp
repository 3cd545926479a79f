#include "timed_process.h"

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>

namespace zentor::bench {

namespace {

std::optional<double> timeRun(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

} // namespace

std::optional<double> timeProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    return timeRun(process, program, arguments);
}

std::optional<double> timeZentor(const support::ZentorRunner& runner, const QStringList& arguments)
{
    QProcess process;
    process.setProcessEnvironment(runner.environment());
    process.setWorkingDirectory(runner.workingDirectory());
    return timeRun(process, support::ZentorRunner::programPath(), arguments);
}

std::optional<double> median(const QList<std::optional<double>>& measurements)
{
    QList<double> seconds;
    for (const std::optional<double>& measurement : measurements) {
        if (!measurement)
            return std::nullopt;
        seconds << *measurement;
    }
    if (seconds.isEmpty())
        return std::nullopt;
    std::sort(seconds.begin(), seconds.end());
    return seconds.at(seconds.size() / 2);
}

} // namespace zentor::bench
