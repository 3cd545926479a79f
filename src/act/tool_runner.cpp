#include "act/tool_runner.h"

#include "platform/file_descriptor.h"
#include "platform/system_error.h"
#include "util/log_categories.h"

#include <QProcess>

#include <memory>

namespace zentor::util {

void collectToolOutput(QProcess& process, QByteArray& output)
{
    while (process.bytesAvailable() > 0 && process.canReadLine()) {
        const QByteArray line = process.readLine().trimmed();
        output.append(line);
        qCDebug(utilLog) << "tool:" << line;
    }
}

QString toolFailureText(const QProcess& process)
{
    return process.errorString() + QStringLiteral("(code=%1)").arg(process.exitCode());
}

std::optional<QString> runTool(const QString& program, const QStringList& arguments,
                               const QVector<int>& acceptedExitCodes)
{
    return runTool(program, arguments, acceptedExitCodes, toolFailureText);
}

namespace {

// Qt 5 takes a start whose fork found no descriptor left for the child's
// process handle (a low limit of open files) for a program that runs, with
// the id -1 and a handle that is whatever memory held: a wait for it waits
// for ever, and its kill or its destructor sends SIGKILL to the id -1, that
// is to every process that the user may signal (every process, for root),
// and closes that handle, which may be any file of ours. So a program starts
// only with descriptors enough for its pipes and handle, and one that got no
// process all the same is let go unwaited, unkilled and undestroyed.
constexpr int descriptorsOfAStart = 8;

bool madeNoProcess(const QProcess& process)
{
    return process.state() != QProcess::NotRunning && process.processId() <= 0;
}

} // namespace

std::optional<QString> runTool(const QString& program, const QStringList& arguments,
                               const QVector<int>& acceptedExitCodes, const ToolFailureText& failureText)
{
    const QVector<int> accepted = acceptedExitCodes.isEmpty() ? QVector<int>{0} : acceptedExitCodes;
    if (const std::expected<void, int> left = platform::descriptorsLeft(descriptorsOfAStart); !left) {
        qCWarning(utilLog).noquote() << QStringLiteral("Cannot start %1: %2")
                                            .arg(program, platform::systemErrorText(left.error()));
        return std::nullopt;
    }

    auto started = std::make_unique<QProcess>();
    QProcess& process = *started;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                     [&process, &output] { collectToolOutput(process, output); }, Qt::DirectConnection);

    qCDebug(utilLog) << "Starting" << program << "with" << arguments;
    process.start(QIODevice::ReadWrite);
    if (madeNoProcess(process)) {
        qCWarning(utilLog).noquote() << QStringLiteral("Cannot start %1: the system made no process for it").arg(program);
        QObject::disconnect(&process, nullptr, nullptr, nullptr);
        // Let go on purpose (see madeNoProcess).
        (void)started.release();
        return std::nullopt;
    }
    // Nothing is ever written to the program: a program that reads its input
    // must see its end instead of waiting for ever, and with it the worker
    // thread, an abort and the step's destructor.
    process.closeWriteChannel();
    const bool ended = process.waitForFinished(-1);
    const int exitCode = process.exitCode();
    qCDebug(utilLog) << program << "exited with code" << exitCode;

    if (ended && process.exitStatus() == QProcess::NormalExit && accepted.contains(exitCode)) {
        const int end = output.indexOf('\0');
        return QString::fromLatin1(end < 0 ? output : output.left(end));
    }
    qCWarning(utilLog).noquote() << failureText(process);
    collectToolOutput(process, output);
    return std::nullopt;
}

bool runToolSucceeded(const QString& program, const QStringList& arguments, const QVector<int>& acceptedExitCodes)
{
    return runTool(program, arguments, acceptedExitCodes).has_value();
}

std::optional<QString> runToolOutput(const QString& program, const QStringList& arguments,
                                     const QVector<int>& acceptedExitCodes)
{
    return runTool(program, arguments, acceptedExitCodes);
}

} // namespace zentor::util
