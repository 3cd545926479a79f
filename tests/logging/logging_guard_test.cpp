/*
 * Tests LoggingGuard, which while alive writes each enabled message to time-stamped files under
 * <directory>/logs. It also passes messages from the chosen standard-error level up to the handler
 * installed before it. In every test a MessageCapture is made before the guard, so it is the
 * handler the guard passes on to and later gives back. Each guard sits in its own block, so it is
 * gone before the files are read.
 */
#include "log_files.h"
#include "logging/logging_guard.h"
#include "message_capture.h"
#include "qt_printers.h"

#include <QDir>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

Q_LOGGING_CATEGORY(guardTestLog, "zentor.guardtest", QtInfoMsg)

LogOptions optionsIn(const QString& directory, LogOptions::LogLevel stderrLevel)
{
    LogOptions options;
    options.directory = directory;
    options.fileNamePrefix = QStringLiteral("zentor-");
    options.stderrLevel = stderrLevel;
    return options;
}

// Gathers the lines of all files in name order, so a test can find a line without knowing which
// file holds it.
QStringList allLogLines(const QString& directory)
{
    QStringList lines;
    for (const QString& name : fileNames(directory + "/logs"))
        lines += readLines(directory + "/logs/" + name);
    return lines;
}

bool anyLineEndsWith(const QStringList& lines, const QString& end)
{
    return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.endsWith(end); });
}

} // namespace

// The handler installed before the guard stands in for standard error: it is
// what the guard passes messages on to.
TEST(LoggingGuard, CopiesToStandardErrorFromTheChosenLevelUp)
{
    // Warnings and criticals pass at every level, and the file keeps all four lines in every case.
    const struct {
        LogOptions::LogLevel level;
        bool debugPassed;
        bool infoPassed;
    } cases[] = {
        {.level = LogOptions::LogLevel::Debug, .debugPassed = true, .infoPassed = true},
        {.level = LogOptions::LogLevel::Info, .debugPassed = false, .infoPassed = true},
        {.level = LogOptions::LogLevel::Warning, .debugPassed = false, .infoPassed = false},
    };
    for (const auto& test : cases) {
        // A new folder and capture for each case keep files and captured messages from carrying
        // over.
        QTemporaryDir folder;
        MessageCapture passedOn;
        {
            LoggingGuard guard(optionsIn(folder.path(), test.level));
            qCDebug(guardTestLog) << "a debug line";
            qCInfo(guardTestLog) << "an info line";
            qCWarning(guardTestLog) << "a warning line";
            qCCritical(guardTestLog) << "a critical line";
        }
        // Read after the guard's block has ended.
        const QStringList lines = allLogLines(folder.path());
        for (const char* text : {"a debug line", "an info line", "a warning line", "a critical line"})
            EXPECT_TRUE(anyLineEndsWith(lines, text)) << text;
        EXPECT_EQ(passedOn.contains(QtDebugMsg, "a debug line"), test.debugPassed);
        EXPECT_EQ(passedOn.contains(QtInfoMsg, "an info line"), test.infoPassed);
        EXPECT_TRUE(passedOn.contains(QtWarningMsg, "a warning line"));
        EXPECT_TRUE(passedOn.contains(QtCriticalMsg, "a critical line"));
    }
}

// A failure that several places of a run meet reaches standard error once,
// whichever category says it; the file keeps every line.
TEST(LoggingGuard, PassesEachTextOnOnce)
{
    QTemporaryDir folder;
    MessageCapture passedOn;
    {
        LoggingGuard guard(optionsIn(folder.path(), LogOptions::LogLevel::Warning));
        qCWarning(guardTestLog) << "Can't remove /tmp: Too many open files";
        qWarning() << "Can't remove /tmp: Too many open files";
        qCCritical(guardTestLog) << "Can't remove /tmp: Too many open files";
        qCWarning(guardTestLog) << "Can't remove /opt: Too many open files";
    }
    // Duplicates are judged by text alone, across categories and levels, so the second and third
    // /tmp lines are held back.
    EXPECT_EQ(passedOn.texts(),
              QStringList({"Can't remove /tmp: Too many open files", "Can't remove /opt: Too many open files"}));
    // The file still has all four lines.
    EXPECT_EQ(allLogLines(folder.path()).size(), 4);
}

TEST(LoggingGuard, DisabledMessagesReachNeitherFileNorStandardError)
{
    QTemporaryDir folder;
    MessageCapture passedOn;
    // Disables debug for every category before the guard is made.
    QLoggingCategory::setFilterRules("*.debug=false");
    {
        LoggingGuard guard(optionsIn(folder.path(), LogOptions::LogLevel::Debug));
        qCDebug(guardTestLog) << "a disabled line";
        qCInfo(guardTestLog) << "an enabled line";
    }
    const QStringList lines = allLogLines(folder.path());
    // Only the enabled info line is written.
    EXPECT_EQ(lines.size(), 1);
    EXPECT_FALSE(anyLineEndsWith(lines, "a disabled line"));
    EXPECT_FALSE(passedOn.contains("a disabled line"));
}

TEST(LoggingGuard, WritesTimeLevelCategoryAndMessage)
{
    QTemporaryDir folder;
    MessageCapture passedOn;
    {
        LoggingGuard guard(optionsIn(folder.path(), LogOptions::LogLevel::Warning));
        qCInfo(guardTestLog) << "with category";
        qWarning("without category");
    }
    const QStringList lines = allLogLines(folder.path());
    ASSERT_EQ(lines.size(), 2);
    // Date and time with milliseconds.
    const QString time = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})";
    // A line is the time, a level letter, the category and a colon, then the message; a message
    // without a category has no category and no colon.
    EXPECT_TRUE(QRegularExpression("^" + time + " I zentor.guardtest: with category$").match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(QRegularExpression("^" + time + " W without category$").match(lines[1]).hasMatch())
        << lines[1].toStdString();
}

TEST(LoggingGuard, GivesThePreviousHandlerBackWhenDestroyed)
{
    QTemporaryDir folder;
    MessageCapture passedOn;
    { LoggingGuard guard(optionsIn(folder.path(), LogOptions::LogLevel::Warning)); }
    // Info is below the guard's warning level, so its reaching the capture shows the previous
    // handler is back.
    qCInfo(guardTestLog) << "after the guard";
    EXPECT_TRUE(passedOn.contains(QtInfoMsg, "after the guard"));
    EXPECT_TRUE(fileNames(folder.path() + "/logs").isEmpty());
}

TEST(LoggingGuard, CategoryLogsGetTheirOwnFiles)
{
    QTemporaryDir folder;
    MessageCapture passedOn;
    {
        LoggingGuard guard(optionsIn(folder.path(), LogOptions::LogLevel::Warning));
        // The category is given twice, yet only one file is made for it.
        guard.addCategoryLogs({"zentor.guardtest", "zentor.guardtest"});
        qCInfo(guardTestLog) << "for both files";
        qInfo("for the main file");
    }
    const QStringList names = fileNames(folder.path() + "/logs");
    ASSERT_EQ(names.size(), 2);
    // A category's file is named after the category followed by a dot.
    const QString categoryFile = names.filter("zentor.guardtest.").value(0);
    ASSERT_TRUE(isTimestampedName(categoryFile, "zentor.guardtest.")) << categoryFile.toStdString();
    const QStringList categoryLines = readLines(folder.path() + "/logs/" + categoryFile);
    ASSERT_EQ(categoryLines.size(), 1);
    EXPECT_TRUE(categoryLines[0].endsWith("for both files"));
    // The main file gets both messages, and the category's file gets one.
    EXPECT_EQ(allLogLines(folder.path()).size(), 3);
}
