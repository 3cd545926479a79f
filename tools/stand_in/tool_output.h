#pragma once

#include <QString>
#include <QStringList>

namespace zentor::tools {

// Prints lines to standard output, each ended by a line break, as the tools
// that the stand-in plays do; the program that runs them reads whole lines only.
void printLines(const QStringList& lines);

// Ends the process with a crash (without a core file), as a tool that fails badly.
[[noreturn]] void crash();

} // namespace zentor::tools
