/*
 * Runs the zentor binary in an isolated layout kept below a temporary folder, and hands each run
 * over as an InteractiveRun. environment() starts from the system environment without its QT_ and
 * ZENTOR_ variables, points HOME, the XDG locations and the system root into the runner's folders,
 * and directs sanitizer reports. start() adds the run's own variables and builds the command line
 * with optional setsid and prlimit prefixes. It notes the sanitizer reports that already exist
 * before it starts the process. run() is start() followed by closing stdin and waiting for the
 * end.
 */
#include "runner/zentor_runner.h"

#include "runner/interactive_run.h"
#include "runner/sanitizer_reports.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace zentor::support {

ZentorRunner::ZentorRunner()
{
    // All six folders exist before any run, so the program finds its home, XDG and system
    // locations in place; they go when the temporary root goes.
    for (const QString& name : {QStringLiteral("home"), QStringLiteral("data"), QStringLiteral("config"),
                                QStringLiteral("system-data"), QStringLiteral("system"), QStringLiteral("work")})
        QDir(root.path()).mkpath(name);
}

QString ZentorRunner::programPath()
{
    return QStringLiteral(ZENTOR_BINARY);
}

bool ZentorRunner::limitsAddressSpace()
{
#ifdef ZENTOR_SANITIZER_REPORT_DIR
    return false;
#else
    return true;
#endif
}

bool ZentorRunner::runsWithoutProc()
{
    // Both answers are false exactly in a sanitizer build, so one build switch decides them.
    return limitsAddressSpace();
}

namespace {

// prlimit's options for the run's limits; none when it has none.
QStringList limitOptions(const RunOptions& options)
{
    QStringList limits;
    // Each positive limit gives one option. Example outside a sanitizer build: addressSpaceLimit
    // 1073741824 and processorSecondsLimit 5 give "--as=1073741824 --cpu=5"; in a sanitizer build
    // the same options give only "--cpu=5".
    if (options.addressSpaceLimit > 0 && ZentorRunner::limitsAddressSpace())
        limits << QStringLiteral("--as=%1").arg(options.addressSpaceLimit);
    if (options.processorSecondsLimit > 0)
        limits << QStringLiteral("--cpu=%1").arg(options.processorSecondsLimit);
    if (options.openFilesLimit > 0)
        limits << QStringLiteral("--nofile=%1").arg(options.openFilesLimit);
    if (options.fileSizeLimit > 0)
        limits << QStringLiteral("--fsize=%1").arg(options.fileSizeLimit);
    return limits;
}

} // namespace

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
    // These are removed before the inserts below, so ZENTOR_SYSTEM_ROOT ends up with the runner's
    // value alone.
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
    // Directed after all the inserts, so log_path is added on top of any sanitizer options the
    // calling environment already set.
    return SanitizerReports::directed(std::move(environment));
}

QProcessEnvironment ZentorRunner::environment(const RunOptions& options) const
{
    QProcessEnvironment environment = this->environment();
    // Inserted after the base is built, so a variable named in the options replaces the base
    // value.
    for (auto variable = options.environment.cbegin(); variable != options.environment.cend(); ++variable)
        environment.insert(variable.key(), variable.value());
    return environment;
}

std::unique_ptr<InteractiveRun> ZentorRunner::start(const QStringList& arguments, const RunOptions& options) const
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment(options));
    process->setWorkingDirectory(options.workingDirectory.isEmpty() ? workingDirectory() : options.workingDirectory);
    // Made before process->start, so any report the new process writes counts as new when the run
    // checks.
    SanitizerReports reportsBeforeStart;
    const QString program = options.program.isEmpty() ? programPath() : options.program;
    // Each wrapper execs what follows it in its place: the process is the program's.
    QStringList command = options.wrapper + QStringList{program} + arguments;
    // Prefixes wrap the command from the inside out, so prlimit ends up outermost. Example with a
    // CPU limit of 5, a group of its own and no wrapper: "prlimit --cpu=5 -- setsid -- <program>
    // <arguments>".
    if (options.processGroupOfItsOwn)
        command = QStringList{QStandardPaths::findExecutable(QStringLiteral("setsid")), QStringLiteral("--")} + command;
    if (const QStringList limits = limitOptions(options); !limits.isEmpty())
        command = QStringList{QStandardPaths::findExecutable(QStringLiteral("prlimit"))} + limits
                  + QStringList{QStringLiteral("--")} + command;
    // takeFirst splits off the first word as the executable and leaves the rest as its arguments.
    process->start(command.takeFirst(), command);
    auto run = std::make_unique<InteractiveRun>(std::move(process), std::move(reportsBeforeStart));
    // Written once the run owns the process; stdin stays open for the test to write more.
    if (!options.stdinData.isEmpty())
        run->write(options.stdinData);
    return run;
}

RunResult ZentorRunner::run(const QStringList& arguments, const RunOptions& options) const
{
    const std::unique_ptr<InteractiveRun> running = start(arguments, options);
    // Closing stdin first lets a program that reads to the end of its input finish.
    running->closeInput();
    return running->finish();
}

} // namespace zentor::support
