#include "log_files.h"
#include "logging/log_file_family.h"
#include "qt_printers.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(LogFileFamily, NamesAFileAfterItsTimeAndAvoidsTakenNames)
{
    QTemporaryDir folder;
    LogOptions options;
    options.directory = folder.path();
    options.fileNamePrefix = "zentor-";
    const LogFileFamily family(options);
    const QDateTime openedAt(QDate(2026, 12, 13), QTime(10, 50, 31));
    const QString logs = folder.filePath("logs");

    const QString first = family.makeFileName(openedAt);
    EXPECT_EQ(first, logs + "/zentor-2026-12-13_10-50-31.log");
    EXPECT_TRUE(QFileInfo(logs).isDir());
    makeFile(first, openedAt);
    EXPECT_EQ(family.makeFileName(openedAt), logs + "/zentor-2026-12-13_10-50-31_1.log");
    makeFile(logs + "/zentor-2026-12-13_10-50-31_1.log", openedAt);
    EXPECT_EQ(family.makeFileName(openedAt), logs + "/zentor-2026-12-13_10-50-31_2.log");
}

TEST(LogFileFamily, CategoryPrefixNamesItsOwnFiles)
{
    QTemporaryDir folder;
    LogOptions options;
    options.directory = folder.path();
    options.fileNamePrefix = "zentor.io.";
    EXPECT_EQ(QFileInfo(LogFileFamily(options).makeFileName(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)))).fileName(),
              "zentor.io.2026-01-02_03-04-05.log");
}
