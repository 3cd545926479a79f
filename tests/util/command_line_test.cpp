#include "qt_printers.h"
#include "util/command_line.h"

#include <gtest/gtest.h>

using zentor::util::joinCommandLine;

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
