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
        {{"a", "b c", ""}, R"(a "b c" "")"},
        {{R"(x"y)"}, R"(x"""y)"},
        {{R"x(say "hi")x"}, R"x("say """hi"""")x"},
        {{"tab\there"}, "tab\there"},
        {{"zentor.exe", "continue-postponed", "--installdir", "C:/Program Files/App"},
         R"(zentor.exe continue-postponed --installdir "C:/Program Files/App")"},
        {{}, ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(joinCommandLine(test.arguments), test.commandLine) << test.commandLine.toStdString();
}
