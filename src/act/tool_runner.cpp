#include "act/tool_runner.h"

#include "util/log_categories.h"

#include <QProcess>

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

std::optional<QString> runTool(const QString& program, const QStringList& arguments,
                               const QVector<int>& acceptedExitCodes, const ToolFailureText& failureText)
{
    const QVector<int> accepted = acceptedExitCodes.isEmpty() ? QVector<int>{0} : acceptedExitCodes;

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                     [&process, &output] { collectToolOutput(process, output); }, Qt::DirectConnection);

    qCDebug(utilLog) << "Starting" << program << "with" << arguments;
    process.start(QIODevice::ReadWrite);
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
