#pragma once

#include <Qt>
#include <QTextStream>

// Terminal control sequences for the ansi text front end. Each writes to the
// stream and returns it.
namespace io {

QTextStream& cursorBack(QTextStream& stream, int n);
QTextStream& cursorUp(QTextStream& stream, int n);
QTextStream& cursorToColumn(QTextStream& stream, int n);
QTextStream& eraseLine(QTextStream& stream);
QTextStream& resetAttributes(QTextStream& stream);
QTextStream& setForegroundRgb(QTextStream& stream, quint8 red, quint8 green, quint8 blue);
// Colours without a terminal code of their own give the default foreground.
QTextStream& setForeground(QTextStream& stream, Qt::GlobalColor colour);

} // namespace io
