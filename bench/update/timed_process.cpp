/*
 * Starts a program with posix_spawnp, with stdin from a file or /dev/null and stdout and stderr
 * sent to /dev/null. While the program runs, its VmHWM is read from /proc every 10 ms until a
 * pidfd reports that it has ended, and the result is the wall time, the peak in MiB and the exit
 * code. The public wrappers only choose the environment and directory: the system's and the
 * current directory for timeProgram and measureProgram, the runner's for the Zentor ones.
 * timeZentor and measureZentor discard runs that exit nonzero, and median gives nothing if any
 * round failed.
 */
#include "timed_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace zentor::bench {

namespace {

// Strings kept alive for the spawned process's argv or envp.
class CStrings {
public:
    // Pointers are taken only after storage is filled, and the list ends with a null pointer as
    // argv and envp require; the object must outlive the posix_spawnp call.
    explicit CStrings(const QStringList& strings)
    {
        for (const QString& string : strings)
            storage.push_back(string.toLocal8Bit());
        for (QByteArray& string : storage)
            pointers.push_back(string.data());
        pointers.push_back(nullptr);
    }
    char* const* get() { return pointers.data(); }

private:
    std::vector<QByteArray> storage;
    std::vector<char*> pointers;
};

// How often the peak memory of a running program is read.
constexpr int memorySampleMilliseconds = 10;

// The peak resident set size of a running process, in KiB; 0 once it is gone.
double peakKibibytesOf(pid_t process)
{
    // Once the process is gone the open fails and 0 is returned, which the caller's std::max
    // ignores. A line such as "VmHWM:   20480 kB" becomes 20480 after the label is dropped and the
    // first field is taken.
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

// Spawned and waited for without QProcess. The peak memory is sampled from
// the running process: what wait4 reports for a child includes the memory of
// the process it was spawned from (the benchmark's, with its server).
std::optional<MeasuredRun> measureRun(const QString& program, const QStringList& arguments,
                                      const QProcessEnvironment& environment, const QString& workingDirectory,
                                      const QString& standardInputFile = {})
{
    CStrings argv(QStringList{program} + arguments);
    CStrings envp(environment.toStringList());
    const QByteArray directory = QFile::encodeName(workingDirectory);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // An empty file name means the child reads /dev/null.
    const QByteArray input = standardInputFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(standardInputFile);
    posix_spawn_file_actions_addopen(&actions, 0, input.constData(), O_RDONLY, 0);
    for (const int descriptor : {1, 2})
        posix_spawn_file_actions_addopen(&actions, descriptor, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
    QElapsedTimer timer;
    timer.start();
    pid_t child = 0;
    const QByteArray path = QFile::encodeName(program);
    // posix_spawnp searches PATH when the name has no slash and returns an error number rather
    // than setting errno.
    const int spawned = posix_spawnp(&child, path.constData(), &actions, nullptr, argv.get(), envp.get());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    // Readable the moment the child ends, so the time is not rounded up to a sample.
    const int childDescriptor = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    double peakKibibytes = 0;
    // If pidfd_open failed, the loop never runs and the peak stays 0, but waitpid below still
    // waits. poll breaks on the child's end and also on an error (-1); its timeout is the sampling
    // period.
    for (pollfd ended{childDescriptor, POLLIN, 0}; childDescriptor >= 0;) {
        peakKibibytes = std::max(peakKibibytes, peakKibibytesOf(child));
        if (poll(&ended, 1, memorySampleMilliseconds) != 0)
            break;
    }
    int status = 0;
    // The time is read after reaping, so it includes the program's exit.
    const bool waited = waitpid(child, &status, 0) == child;
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (childDescriptor >= 0)
        close(childDescriptor);
    // A run killed by a signal gives nothing; a nonzero exit still returns a run that carries its
    // code.
    if (!waited || !WIFEXITED(status))
        return std::nullopt;
    // KiB to MiB: 20480 becomes 20.0.
    return MeasuredRun{seconds, peakKibibytes / 1024.0, WEXITSTATUS(status)};
}

std::optional<MeasuredRun> succeeded(const std::optional<MeasuredRun>& run)
{
    // Keeps the whole run, peak memory included, only when the exit code is 0.
    return run && run->exitCode == 0 ? run : std::nullopt;
}

std::optional<double> secondsOf(const std::optional<MeasuredRun>& run)
{
    return run && run->exitCode == 0 ? std::optional(run->seconds) : std::nullopt;
}

} // namespace

std::optional<double> timeProgram(const QString& program, const QStringList& arguments)
{
    return secondsOf(measureRun(program, arguments, QProcessEnvironment::systemEnvironment(), QDir::currentPath()));
}

std::optional<double> timeZentor(const support::ZentorRunner& runner, const QStringList& arguments)
{
    return secondsOf(measureZentor(runner, arguments));
}

std::optional<MeasuredRun> measureZentor(const support::ZentorRunner& runner, const QStringList& arguments)
{
    return succeeded(measureZentorRun(runner, arguments));
}

std::optional<MeasuredRun> measureProgram(const QString& program, const QStringList& arguments,
                                          const QString& standardInputFile)
{
    return measureRun(program, arguments, QProcessEnvironment::systemEnvironment(), QDir::currentPath(),
                      standardInputFile);
}

std::optional<MeasuredRun> measureZentorRun(const support::ZentorRunner& runner, const QStringList& arguments,
                                            const QString& program)
{
    // Runs program with the runner's environment and working directory, without filtering on exit
    // code, so callers can inspect failures.
    return measureRun(program, arguments, runner.environment(), runner.workingDirectory());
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
    // For an even count this takes the upper middle value: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and
    // index 2 gives 3.
    return seconds.at(seconds.size() / 2);
}

} // namespace zentor::bench
