#include "util/program_start.h"

#include "platform/system_error.h"

#include <QFile>

#include <chrono>
#include <cstring>
#include <unistd.h>

namespace zentor::util {

namespace {

// Every version of the program answers --version at once, even on a busy
// machine; one that has not ended by then would hold the run for good.
constexpr std::chrono::seconds answerLimit{30};

} // namespace

std::optional<QString> whyProgramCannotTakeOver(const QString& program, const platform::OwnerOnlyLock& lock,
                                                const std::function<void(const platform::ProgramGuard&)>& guarded)
{
    // This process as it runs, but for the program and its arguments.
    std::expected<platform::LaunchRecord, int> launch = platform::recordLaunch(quint32(::getpid()));
    if (!launch)
        return QStringLiteral("this process cannot be read from /proc to start it alike (%1)")
            .arg(platform::systemErrorText(launch.error()));
    launch->executable = QFile::encodeName(program);
    launch->arguments = {launch->executable, QByteArrayLiteral("--version")};
    const std::expected<platform::ProgramEnd, int> end =
        platform::runGuarded(*launch, lock, answerLimit, guarded);
    if (!end)
        return QStringLiteral("it cannot be started: %1").arg(platform::systemErrorText(end.error()));
    if (end->overran)
        return QStringLiteral("started with --version, it had not ended after %1 seconds, and was stopped")
            .arg(QString::number(answerLimit.count()));
    if (end->signal != 0)
        return QStringLiteral("started with --version, it was ended by signal %1 (%2)")
            .arg(QString::number(end->signal), QString::fromLocal8Bit(::strsignal(end->signal)));
    if (end->exitCode != 0)
        return QStringLiteral("it ends with exit status %1 when started with --version")
            .arg(QString::number(end->exitCode));
    return std::nullopt;
}

} // namespace zentor::util
