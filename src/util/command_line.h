#pragma once

#include <QString>
#include <QStringList>

namespace zentor::util {

// One Windows command line from the arguments: double quotes are tripled, and
// an argument that then holds a space, or is empty, is put in double quotes.
QString joinCommandLine(QStringList arguments);

} // namespace zentor::util
