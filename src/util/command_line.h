#pragma once

#include <QString>
#include <QStringList>

namespace zentor::util {

// One Windows command line from the arguments: double quotes are tripled, and
// an argument that then holds a space, or is empty, is put in double quotes.
QString joinCommandLine(QStringList arguments);

// The arguments of a command line as joinCommandLine writes it, read the way
// Windows reads one: blanks outside double quotes separate arguments, a
// double quote opens or closes a quoted part, and two double quotes inside
// one stand for one quote and close it. Backslashes are plain characters, as
// the joining leaves them. splitCommandLine(joinCommandLine(a)) == a.
QStringList splitCommandLine(const QString& commandLine);

} // namespace zentor::util
