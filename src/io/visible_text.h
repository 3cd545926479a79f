#pragma once

#include <QString>

namespace zentor::io {

// The text with every control character (C0, DEL, C1; ESC among them) shown
// as a visible escape: "\n", "\r" and "\t" by name, the others as "\x" and
// two hex digits ("\x1b"). Names and texts that come from outside (other
// processes, repositories, packages, file names) reach a terminal only this
// way, so that none can move the cursor, clear the screen or forge a line.
// Everything else, a backslash included, stays as it is.
QString visibleText(const QString& text);

} // namespace zentor::io
