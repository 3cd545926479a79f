/*
 * Checks UserSpaceLogger against real files in a temporary folder. Lines go to files under logs,
 * and a new file starts after maxLinesPerFile lines. At start and at roll-overs the logger deletes
 * only its own oldest files, so that at most maxFiles remain once the file it opens is counted.
 * Single-file mode rolls by size instead, and each check reads the files back only after the
 * logger is gone.
 */
#include "log_files.h"
#include "logging/user_space_logger.h"
#include "qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

LogOptions optionsIn(const QString& directory, const QString& prefix = QStringLiteral("zentor-"))
{
    LogOptions options;
    options.directory = directory;
    options.fileNamePrefix = prefix;
    options.maxFiles = 15;
    return options;
}

void writeLines(const LogOptions& options, int count)
{
    // The logger is destroyed on return, before the caller reads the files; the first test counts
    // on this to find all 2500 lines.
    UserSpaceLogger logger(options);
    for (int line = 1; line <= count; ++line)
        logger.write(QStringLiteral("line %1").arg(line));
}

} // namespace

TEST(UserSpaceLogger, StartsANewFileEveryThousandLinesAndLosesNoneAtTheStop)
{
    QTemporaryDir folder;
    writeLines(optionsIn(folder.path()), 2500);

    const QString logs = folder.filePath("logs");
    const QStringList names = fileNames(logs);
    ASSERT_EQ(names.size(), 3);
    std::vector<QStringList> contents;
    for (const QString& name : names) {
        EXPECT_TRUE(isTimestampedName(name, "zentor-")) << name.toStdString();
        contents.push_back(readLines(logs + "/" + name));
    }
    std::sort(contents.begin(), contents.end(), [](const QStringList& a, const QStringList& b) {
        return a.first().mid(5).toInt() < b.first().mid(5).toInt();
    });
    EXPECT_EQ(contents[0].size(), 1000);
    EXPECT_EQ(contents[1].size(), 1000);
    EXPECT_EQ(contents[2].size(), 500);
    EXPECT_EQ(contents[1].first(), "line 1001");
    EXPECT_EQ(contents[2].last(), "line 2500");
}

TEST(UserSpaceLogger, PrunesItsOwnOldestFilesAtStartOnly)
{
    QTemporaryDir folder;
    const QString logs = folder.filePath("logs");
    QDir().mkpath(logs);
    // Twenty own files are dated one per day starting 30 days back, so day 1 is the oldest by both
    // name and date.
    const QDateTime start = QDateTime::currentDateTime().addDays(-30);
    for (int day = 0; day < 20; ++day)
        makeFile(QStringLiteral("%1/zentor-2026-01-%2_00-00-00.log").arg(logs).arg(day + 1, 2, 10, QLatin1Char('0')),
                 start.addDays(day));
    // These names do not match the prefix followed by a timestamp, and all are dated before every
    // own file: if they were counted, they would be pruned first.
    const QStringList others{"zentor-json-2026-01-01.txt", "json-2026-01-01.log", "other.log", "zentor.log.bak"};
    for (const QString& other : others)
        makeFile(logs + "/" + other, start.addDays(-1));

    {
        UserSpaceLogger logger(optionsIn(folder.path()));
        const QStringList left = fileNames(logs);
        for (int day = 1; day <= 6; ++day)
            EXPECT_FALSE(left.contains(QStringLiteral("zentor-2026-01-%1_00-00-00.log").arg(day, 2, 10, QLatin1Char('0'))));
        // 20 own files minus the six oldest leaves 14, one short of maxFiles 15, which makes room
        // for the file that the first write opens.
        EXPECT_EQ(left.size(), 14 + others.size());
        logger.write("first line");
    }
    const QStringList after = fileNames(logs);
    // The write added the fifteenth file and pruned nothing more.
    EXPECT_EQ(after.size(), 15 + others.size());
    for (const QString& other : others)
        EXPECT_TRUE(after.contains(other)) << other.toStdString();
}

TEST(UserSpaceLogger, PrunesAgainAtLaterRollOvers)
{
    QTemporaryDir folder;
    LogOptions options = optionsIn(folder.path());
    options.maxFiles = 3;
    options.maxLinesPerFile = 2;
    writeLines(options, 10);

    // Five files were written; the first two went at the fourth roll-over.
    QStringList kept;
    for (const QString& name : fileNames(folder.filePath("logs")))
        kept += readLines(folder.filePath("logs/" + name));
    std::sort(kept.begin(), kept.end(), [](const QString& a, const QString& b) { return a.mid(5).toInt() < b.mid(5).toInt(); });
    EXPECT_EQ(kept, QStringList({"line 5", "line 6", "line 7", "line 8", "line 9", "line 10"}));
}

TEST(UserSpaceLogger, WithPrefixASilentRunLeavesNoFile)
{
    QTemporaryDir folder;
    { UserSpaceLogger logger(optionsIn(folder.path())); }
    EXPECT_TRUE(fileNames(folder.filePath("logs")).isEmpty());
}

TEST(UserSpaceLogger, WithoutPrefixCountsOnlyTimestampedNamesAndOpensAtOnce)
{
    QTemporaryDir folder;
    const QString logs = folder.filePath("logs");
    QDir().mkpath(logs);
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    // Timestamped names with or without a _1 suffix count as the logger's own; notes.log and the
    // _extra name do not, even though they are older.
    makeFile(logs + "/2026-01-01_00-00-00.log", old);
    makeFile(logs + "/2026-01-02_00-00-00_1.log", old.addDays(1));
    makeFile(logs + "/notes.log", old.addDays(-1));
    makeFile(logs + "/2026-01-03_00-00-00_extra.log", old.addDays(-1));
    LogOptions options = optionsIn(folder.path(), QString());
    options.maxFiles = 2;

    UserSpaceLogger logger(options);
    const QStringList names = fileNames(logs);
    // With maxFiles 2, the older of the two counted files goes to leave room for the new one.
    EXPECT_FALSE(names.contains("2026-01-01_00-00-00.log"));
    EXPECT_TRUE(names.contains("2026-01-02_00-00-00_1.log"));
    EXPECT_TRUE(names.contains("notes.log"));
    EXPECT_TRUE(names.contains("2026-01-03_00-00-00_extra.log"));
    EXPECT_EQ(names.size(), 4); // the new, still empty file is there already
}

TEST(UserSpaceLogger, SingleFileAppendsAndRollsBySize)
{
    QTemporaryDir folder;
    const QString logs = folder.filePath("logs");
    QDir().mkpath(logs);
    makeFile(logs + "/zentor-.log", QDateTime::currentDateTime());
    makeFile(logs + "/zentor-.0.log", QDateTime::currentDateTime());
    LogOptions options = optionsIn(folder.path());
    options.singleFile = true;
    options.maxFileSize = 20;

    {
        UserSpaceLogger logger(options);
        logger.write("appended 1");   // "old\n" + 11 bytes fit
        logger.write("rolled line"); // would pass 20 bytes
    }
    // The file that held "old" and the appended line took the .0 name, replacing the earlier .0
    // file, and the line that did not fit began a new zentor-.log.
    EXPECT_EQ(fileNames(logs), QStringList({"zentor-.0.log", "zentor-.log"}));
    EXPECT_EQ(readLines(logs + "/zentor-.0.log"), QStringList({"old", "appended 1"}));
    EXPECT_EQ(readLines(logs + "/zentor-.log"), QStringList({"rolled line"}));
}

TEST(UserSpaceLogger, DropsLinesWhenNoFileCanBeOpened)
{
    QTemporaryDir folder;
    // A plain file named logs stands where the directory must go, so no log file can be opened.
    QFile blocker(folder.filePath("logs"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    writeLines(optionsIn(folder.path()), 3);
    // The three lines are dropped without the blocking file being written to.
    EXPECT_EQ(QFileInfo(folder.filePath("logs")).size(), 0);
}
