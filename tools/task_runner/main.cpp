// The stand-in for the Windows Task Scheduler service: it runs the tasks that
// zentor registers in the task store of the simulated machine (the folder
// "tasks" of the system root) when they are due, once, and deletes them when
// they are done or have expired. systemd starts it at boot and every minute
// (resources/); it can also be run by hand.

#include "platform/broken_pipe.h"
#include "platform/creation_mask.h"
#include "platform/process_status.h"
#include "platform/system_error.h"
#include "taskrun/task_log.h"
#include "taskrun/task_pass.h"
#include "util/self_identity.h"
#include "winsim/boot_identity.h"
#include "winsim/system_root.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTextCodec>
#include <QThread>
#include <QFile>
#include <cstdio>
#include <expected>
#include <optional>
#include <unistd.h>

using namespace zentor;

namespace {

// How long a runner that keeps running waits between two passes.
constexpr unsigned long secondsBetweenPasses = 10;

struct RunnerOptions {
    QString systemRoot;
    bool once = false;
    // Only tests give these: the moment the runner takes for now.
    std::optional<QDateTime> now;
    std::optional<QString> bootId;
    std::optional<QDateTime> bootTime;
};

[[noreturn]] void failUsage(const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    std::exit(2);
}

std::optional<QDateTime> timeOption(const QCommandLineParser& parser, const QCommandLineOption& option)
{
    if (!parser.isSet(option))
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(parser.value(option), Qt::ISODate);
    if (!time.isValid())
        failUsage(QStringLiteral("Not a date and time: ") + parser.value(option));
    return time;
}

RunnerOptions parseOptions(const QCoreApplication& application)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Runs the scheduled tasks of the simulated Windows machine."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption systemRoot(QStringLiteral("system-root"),
                                        QStringLiteral("The simulated machine (default: as zentor finds it)."),
                                        QStringLiteral("dir"));
    const QCommandLineOption once(QStringLiteral("once"), QStringLiteral("One pass over the tasks, then exit."));
    QCommandLineOption now(QStringLiteral("now"), QStringLiteral("For tests: the local time to take for now."),
                           QStringLiteral("time"));
    QCommandLineOption bootId(QStringLiteral("boot-id"), QStringLiteral("For tests: the running boot's identity."),
                              QStringLiteral("id"));
    QCommandLineOption bootTime(QStringLiteral("boot-time"), QStringLiteral("For tests: when the machine started."),
                                QStringLiteral("time"));
    for (QCommandLineOption* hidden : {&now, &bootId, &bootTime})
        hidden->setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({systemRoot, once, now, bootId, bootTime});
    parser.process(application);
    if (!parser.positionalArguments().isEmpty())
        failUsage(QStringLiteral("Unexpected argument: ") + parser.positionalArguments().constFirst());

    RunnerOptions options;
    options.systemRoot = parser.value(systemRoot);
    options.once = parser.isSet(once);
    options.now = timeOption(parser, now);
    if (parser.isSet(bootId))
        options.bootId = parser.value(bootId);
    options.bootTime = timeOption(parser, bootTime);
    return options;
}

// The machine's moment, or the reason it cannot be read.
std::expected<taskrun::MachineMoment, QString> currentMoment(const RunnerOptions& options)
{
    taskrun::MachineMoment moment;
    moment.now = options.now.value_or(QDateTime::currentDateTime());
    if (options.bootId) {
        moment.bootId = *options.bootId;
    } else {
        const auto id = platform::bootId();
        if (!id)
            return std::unexpected(QStringLiteral("The boot identity cannot be read: ")
                                   + platform::systemErrorText(id.error()));
        moment.bootId = *id;
    }
    if (options.bootTime) {
        moment.bootTime = *options.bootTime;
    } else {
        const auto uptime = winsim::secondsSinceBoot();
        if (!uptime)
            return std::unexpected(QStringLiteral("The time since boot cannot be read: ")
                                   + platform::systemErrorText(uptime.error()));
        moment.bootTime = QDateTime::currentDateTime().addSecs(-*uptime);
    }
    return moment;
}

// The system root as one real path, which the tasks' programs get too.
std::optional<QString> chooseSystemRoot(const QString& given)
{
    if (!given.isEmpty())
        qputenv("ZENTOR_SYSTEM_ROOT", QFile::encodeName(given));
    winsim::resetSystemRoot();
    const QString real = QFileInfo(winsim::systemRoot()).canonicalFilePath();
    if (real.isEmpty())
        return std::nullopt;
    qputenv("ZENTOR_SYSTEM_ROOT", QFile::encodeName(real));
    winsim::resetSystemRoot();
    return real;
}

bool runPass(const RunnerOptions& options)
{
    const auto moment = currentMoment(options);
    std::expected<void, QString> passed = std::unexpected(moment ? QString() : moment.error());
    if (moment)
        passed = taskrun::runTaskPass(*moment, ::geteuid());
    if (!passed)
        qCWarning(taskrun::taskLog).noquote() << passed.error();
    return passed.has_value();
}

} // namespace

int main(int argc, char* argv[])
{
    // What the tasks' programs make belongs to the machine, as zentor's own files do.
    platform::restrictCreationMask();
    QCoreApplication application(argc, argv);
    util::setApplicationIdentity();
    platform::ignoreBrokenPipe();
    // Records and file names are UTF-8 whatever locale a service starts in.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    const RunnerOptions options = parseOptions(application);

    const std::optional<QString> root = chooseSystemRoot(options.systemRoot);
    if (!root) {
        qCInfo(taskrun::taskLog).noquote() << "There is no system root, so no task to run:" << winsim::systemRoot();
        return 0;
    }
    if (options.once)
        return runPass(options) ? 0 : 1;
    for (;;) {
        runPass(options);
        QThread::sleep(secondsBetweenPasses);
    }
}
