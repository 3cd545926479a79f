#pragma once

#include "io/standard_input.h"

#include <QString>
#include <QTextStream>

// Process-wide access to the standard streams. Each is created on its first
// use and lives until the process exits.
namespace io {

// Standard input goes through one shared buffer (see StandardInput) rather
// than a text stream, whose read-ahead would hide bytes from key reading.
StandardInput& stdIn();
// UTF-8 text streams over the C runtime's stdout and stderr.
QTextStream& stdOut();
QTextStream& stdErr();

bool isStdoutTerminal();

// Writes the text and a line end, and flushes.
QTextStream& printLine(const QString& text);
QTextStream& printErrorLine(const QString& text);

// Writes the prompt without a line end and reads one line. ok (when given)
// tells whether a line could be read; at the end of input the line is empty.
QString promptLine(const QString& prompt, bool* ok = nullptr);

} // namespace io
