#include "runner/zentor_runner.h"

#include <QDir>
#include <QProcess>

namespace zentor::support {
namespace {

// Generous: a run that takes this long is hung, not slow.
constexpr int timeLimitMs = 120'000;

} // namespace

ZentorRunner::ZentorRunner()
{
    for (const QString& name : {QStringLiteral("home"), QStringLiteral("data"), QStringLiteral("config"),
                                QStringLiteral("system-data"), QStringLiteral("system"), QStringLiteral("work")})
        QDir(root.path()).mkpath(name);
}

QString ZentorRunner::programPath()
{
    return QStringLiteral(ZENTOR_BINARY);
}

QString ZentorRunner::path(const QString& name) const
{
    return root.filePath(name);
}

QString ZentorRunner::homeDirectory() const { return path(QStringLiteral("home")); }
QString ZentorRunner::dataHome() const { return path(QStringLiteral("data")); }
QString ZentorRunner::configHome() const { return path(QStringLiteral("config")); }
QString ZentorRunner::systemDataDirectory() const { return path(QStringLiteral("system-data")); }
QString ZentorRunner::systemRoot() const { return path(QStringLiteral("system")); }
QString ZentorRunner::workingDirectory() const { return path(QStringLiteral("work")); }

QProcessEnvironment ZentorRunner::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) {
        if (name.startsWith(QLatin1String("QT_")) || name.startsWith(QLatin1String("ZENTOR_")))
            environment.remove(name);
    }
    environment.insert(QStringLiteral("HOME"), homeDirectory());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), systemDataDirectory());
    environment.insert(QStringLiteral("ZENTOR_SYSTEM_ROOT"), systemRoot());
    // Arguments and file names decode the same way on every machine.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return environment;
}

RunResult ZentorRunner::run(const QStringList& arguments, const RunOptions& options) const
{
    QProcessEnvironment environment = this->environment();
    for (auto variable = options.environment.cbegin(); variable != options.environment.cend(); ++variable)
        environment.insert(variable.key(), variable.value());

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(options.workingDirectory.isEmpty() ? workingDirectory() : options.workingDirectory);
    process.start(programPath(), arguments);

    RunResult result;
    if (!process.waitForStarted()) {
        result.crashed = true;
        result.standardError = process.errorString();
        return result;
    }
    process.write(options.stdinData);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeLimitMs)) {
        result.timedOut = true;
        process.kill();
        process.waitForFinished();
    }
    result.crashed = result.timedOut || process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.standardOutput = QString::fromUtf8(process.readAllStandardOutput());
    result.standardError = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace zentor::support
