/*
 * Checks joinCommandLine and splitCommandLine. Joining quotes arguments that are empty or contain
 * spaces and writes each inner quote as three. Splitting reads back whatever joining wrote and
 * also accepts hand-written lines.
 */
#include "qt_printers.h"
#include "util/command_line.h"

#include <gtest/gtest.h>

using zentor::util::joinCommandLine;
using zentor::util::splitCommandLine;

// Worked examples: x"y becomes x"""y. An argument with a space is wrapped in quotes, and its inner
// quotes are tripled as well. A tab alone does not trigger quoting, and no arguments give an empty
// line.
TEST(JoinCommandLine, QuotesArgumentsWithSpacesOrNothingAndTriplesQuotes)
{
    const struct {
        QStringList arguments;
        QString commandLine;
    } cases[] = {
        {.arguments = {"a", "b c", ""}, .commandLine = R"(a "b c" "")"},
        {.arguments = {R"(x"y)"}, .commandLine = R"(x"""y)"},
        {.arguments = {R"x(say "hi")x"}, .commandLine = R"x("say """hi"""")x"},
        {.arguments = {"tab\there"}, .commandLine = "tab\there"},
        {.arguments = {"zentor.exe", "continue-postponed", "--installdir", "C:/Program Files/App"},
         .commandLine = R"(zentor.exe continue-postponed --installdir "C:/Program Files/App")"},
        {.arguments = {}, .commandLine = ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(joinCommandLine(test.arguments), test.commandLine) << test.commandLine.toStdString();
}

// Round-trips arguments made only of quotes and spaces, a backslash just before a quote, and
// consecutive empty arguments.
TEST(SplitCommandLine, ReadsBackWhatTheJoiningWrote)
{
    const QStringList cases[] = {
        {"a", "b c", ""},
        {R"(x"y)"},
        {R"x(say "hi")x"},
        {R"(a" b)", R"(" ")", R"(")", R"("")", R"(""")", "\"", " "},
        {"tab\there", R"(C:\dir\ "x)", "--installdir", "/opt/my varo", "continue-postponed"},
        {"", ""},
        {},
    };
    for (const QStringList& arguments : cases) {
        const QString joined = joinCommandLine(arguments);
        EXPECT_EQ(splitCommandLine(joined), arguments) << joined.toStdString();
    }
}

// Runs of blanks separate arguments. A quote in the middle of an argument switches quoting on or
// off, and an unclosed quote runs to the end. Two quotes inside a quoted part give one literal
// quote. In a\"b the backslash is kept and the quote opens a quoted part.
TEST(SplitCommandLine, ReadsQuotesAsWindowsDoes)
{
    const struct {
        QString commandLine;
        QStringList arguments;
    } cases[] = {
        {.commandLine = "  a   b  ", .arguments = {"a", "b"}},
        {.commandLine = R"(a"b c"d)", .arguments = {"ab cd"}},
        {.commandLine = R"("open)", .arguments = {"open"}},
        {.commandLine = R"("a""b")", .arguments = {R"(a"b)"}},
        {.commandLine = R"(a\"b)", .arguments = {R"(a\b)"}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(splitCommandLine(test.commandLine), test.arguments) << test.commandLine.toStdString();
}
