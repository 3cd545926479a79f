#include "util/command_line.h"

namespace zentor::util {

QString joinCommandLine(QStringList arguments)
{
    for (QString& argument : arguments) {
        argument.replace(QLatin1String("\""), QLatin1String("\"\"\""));
        if (argument.isEmpty() || argument.contains(QLatin1Char(' ')))
            argument = QLatin1Char('"') + argument + QLatin1Char('"');
    }
    return arguments.join(QLatin1Char(' '));
}

} // namespace zentor::util
