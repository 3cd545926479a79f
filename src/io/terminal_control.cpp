/*
 * Writes terminal control sequences (an escape character, '[', the parameters and a final letter)
 * to a QTextStream. Each function returns the stream, so calls can be chained. Nothing is flushed
 * here; the sequences reach the terminal when the stream is flushed.
 */
#include "io/terminal_control.h"

#include <QHash>

namespace io {
namespace {

constexpr QChar escape(0x1B);

const char* foregroundCode(Qt::GlobalColor colour)
{
    static const QHash<int, const char*> codes{
        {Qt::black, "30"},    {Qt::darkRed, "31"},     {Qt::darkGreen, "32"}, {Qt::darkYellow, "33"},
        {Qt::darkBlue, "34"}, {Qt::darkMagenta, "35"}, {Qt::darkCyan, "36"},  {Qt::gray, "37"},
        {Qt::darkGray, "90"}, {Qt::red, "91"},         {Qt::green, "92"},     {Qt::yellow, "93"},
        {Qt::blue, "94"},     {Qt::magenta, "95"},     {Qt::cyan, "96"},      {Qt::white, "97"},
    };
    // Any colour not in the table gets the fallback code "39".
    return codes.value(colour, "39");
}

} // namespace

QTextStream& cursorBack(QTextStream& stream, int n)
{
    // n is written as decimal text without a range check: n 3 writes ESC [3D.
    return stream << escape << '[' << n << 'D';
}

QTextStream& cursorUp(QTextStream& stream, int n)
{
    return stream << escape << '[' << n << 'A';
}

QTextStream& cursorToColumn(QTextStream& stream, int n)
{
    return stream << escape << '[' << n << 'G';
}

QTextStream& eraseLine(QTextStream& stream)
{
    return stream << escape << "[2K";
}

QTextStream& resetAttributes(QTextStream& stream)
{
    return stream << escape << "[0m";
}

QTextStream& setForegroundRgb(QTextStream& stream, quint8 red, quint8 green, quint8 blue)
{
    // The components are widened to int so that the stream prints numbers rather than characters:
    // 255, 0, 0 writes ESC [38;2;255;0;0m.
    return stream << escape << "[38;2;" << int(red) << ';' << int(green) << ';' << int(blue) << 'm';
}

QTextStream& setForeground(QTextStream& stream, Qt::GlobalColor colour)
{
    return stream << escape << '[' << foregroundCode(colour) << 'm';
}

} // namespace io
