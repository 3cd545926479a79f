#pragma once

#include <QString>
#include <QTextStream>

// Process-wide UTF-8 text streams over the C runtime's standard streams.
// Each is created on its first use and lives until the process exits.
namespace io {

QTextStream& stdIn();
QTextStream& stdOut();
QTextStream& stdErr();

bool isStdoutTerminal();

// Writes the text and a line end, and flushes.
QTextStream& printLine(const QString& text);
QTextStream& printErrorLine(const QString& text);

} // namespace io
