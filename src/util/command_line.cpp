/*
 * Joins arguments into one command line and splits such a line back into arguments.
 */
#include "util/command_line.h"

#include <utility>

namespace zentor::util {

QString joinCommandLine(QStringList arguments)
{
    for (QString& argument : arguments) {
        // Tripling comes first so that the outer quotes added next stay single: a"b becomes a"""b.
        argument.replace(QLatin1String("\""), QLatin1String("\"\"\""));
        if (argument.isEmpty() || argument.contains(QLatin1Char(' ')))
            argument = QLatin1Char('"') + argument + QLatin1Char('"');
    }
    return arguments.join(QLatin1Char(' '));
}

QStringList splitCommandLine(const QString& commandLine)
{
    const QChar quote = QLatin1Char('"');
    QStringList arguments;
    QString argument;
    bool started = false; // an empty pair of quotes is an argument too
    bool quoted = false;
    for (qsizetype at = 0; at < commandLine.size(); ++at) {
        const QChar character = commandLine.at(at);
        if (character == quote) {
            started = true;
            // Inside quotes, two quotes make one literal quote and close the quoted part. For
            // a"""b, the first quote opens, the next two give one quote and close it, and the
            // result is a"b.
            if (quoted && at + 1 < commandLine.size() && commandLine.at(at + 1) == quote) {
                argument += quote;
                ++at;
                quoted = false;
            } else {
                quoted = !quoted;
            }
        } else if (character == QLatin1Char(' ') && !quoted) {
            // A blank with nothing started adds no argument, so a run of blanks makes no empty
            // arguments.
            if (started)
                arguments.append(std::exchange(argument, QString()));
            started = false;
        } else {
            argument += character;
            started = true;
        }
    }
    if (started)
        arguments.append(argument);
    return arguments;
}

} // namespace zentor::util
