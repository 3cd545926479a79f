#include "platform/command_line.h"

#include <QFile>

namespace zentor::platform {

QList<QByteArray> commandLineArguments()
{
    // Every argument, the empty one too, ends with a NUL byte.
    QFile commandLine(QStringLiteral("/proc/self/cmdline"));
    if (!commandLine.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = commandLine.readAll();
    if (!bytes.endsWith('\0'))
        return {};
    QList<QByteArray> arguments = bytes.split('\0');
    arguments.removeLast();
    return arguments;
}

} // namespace zentor::platform
