/*
 * Tests the terminal control helpers. Each is written through a QTextStream into a string and
 * compared with the ANSI escape sequence expected for it. The colour test expects the sixteen
 * basic Qt colours to map to 30–37 and 90–97, and every other Qt colour to 39, the default
 * foreground.
 */
#include "io/terminal_control.h"

#include <gtest/gtest.h>

namespace {

QString written(const std::function<void(QTextStream&)>& write)
{
    // A QTextStream over a QString.
    QString text;
    QTextStream stream(&text);
    write(stream);
    // QTextStream buffers, so without flush the string could still be empty.
    stream.flush();
    return text;
}

TEST(TerminalControl, WritesTheControlSequences)
{
    // Each helper call paired with its exact escape bytes. The RGB form puts red, green and blue
    // in order after `38;2;`.
    const std::pair<std::function<void(QTextStream&)>, const char*> cases[] = {
        {[](QTextStream& s) { io::cursorBack(s, 3); }, "\x1b[3D"},
        {[](QTextStream& s) { io::cursorUp(s, 2); }, "\x1b[2A"},
        {[](QTextStream& s) { io::cursorToColumn(s, 1); }, "\x1b[1G"},
        {[](QTextStream& s) { io::eraseLine(s); }, "\x1b[2K"},
        {[](QTextStream& s) { io::resetAttributes(s); }, "\x1b[0m"},
        {[](QTextStream& s) { io::setForegroundRgb(s, 255, 0, 7); }, "\x1b[38;2;255;0;7m"},
    };
    for (const auto& [write, expected] : cases)
        EXPECT_EQ(written(write), QString(expected));
}

TEST(TerminalControl, ForegroundCodes)
{
    const std::pair<Qt::GlobalColor, const char*> cases[] = {
        {Qt::black, "30"},  {Qt::darkRed, "31"},     {Qt::darkGreen, "32"}, {Qt::darkYellow, "33"},
        {Qt::darkBlue, "34"}, {Qt::darkMagenta, "35"}, {Qt::darkCyan, "36"}, {Qt::gray, "37"},
        {Qt::darkGray, "90"}, {Qt::red, "91"},        {Qt::green, "92"},    {Qt::yellow, "93"},
        {Qt::blue, "94"},    {Qt::magenta, "95"},     {Qt::cyan, "96"},     {Qt::white, "97"},
        {Qt::lightGray, "39"}, {Qt::color0, "39"},    {Qt::color1, "39"},   {Qt::transparent, "39"},
    };
    // `arg` puts the code into the expected sequence, and the failure message names the code.
    for (const auto& [colour, code] : cases)
        EXPECT_EQ(written([colour = colour](QTextStream& s) { io::setForeground(s, colour); }),
                  QStringLiteral("\x1b[%1m").arg(code))
            << code;
}

} // namespace
