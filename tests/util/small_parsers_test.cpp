#include "message_capture.h"
#include "qt_printers.h"
#include "util/architecture.h"
#include "util/known_folders.h"
#include "util/log_level.h"

#include <gtest/gtest.h>

using namespace zentor::util;

TEST(ParseLogLevel, AcceptsTheThreeWordsExactly)
{
    const struct {
        QString text;
        std::optional<LogOptions::LogLevel> level;
    } cases[] = {
        {.text = "debug", .level = LogOptions::LogLevel::Debug},
        {.text = "info", .level = LogOptions::LogLevel::Info},
        {.text = "warning", .level = LogOptions::LogLevel::Warning},
        {.text = "Warning", .level = std::nullopt},
        {.text = " debug", .level = std::nullopt},
        {.text = "", .level = std::nullopt},
        {.text = "critical", .level = std::nullopt},
    };
    for (const auto& test : cases) {
        MessageCapture capture;
        EXPECT_EQ(parseLogLevel(test.text), test.level) << test.text.toStdString();
        EXPECT_EQ(capture.contains(QtWarningMsg, "Invalid log level configuration string: \"" + test.text + "\""),
                  !test.level.has_value())
            << test.text.toStdString();
    }
}

TEST(ParseSystemDirectory, AcceptsTheTwoNamesExactly)
{
    MessageCapture capture;
    EXPECT_EQ(parseSystemDirectory("WindowsProgramFiles"), SystemDirectory::ProgramFiles);
    EXPECT_EQ(parseSystemDirectory("WindowsProgramData"), SystemDirectory::ProgramData);
    EXPECT_EQ(parseSystemDirectory("windowsprogramdata"), std::nullopt);
    EXPECT_EQ(parseSystemDirectory("ProgramFiles"), std::nullopt);
    EXPECT_TRUE(capture.messages().empty());
}

TEST(NativeArchitecture, IsTheReleaseBuildOfWin32ForAmd64)
{
    EXPECT_EQ(nativeArchitecture(), "win32-release-amd64");
}

