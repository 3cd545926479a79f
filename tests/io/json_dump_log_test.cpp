/*
 * Checks JsonDumpLog. When the base directory holds a logs folder, it opens a file named after the
 * start time and writes each document as an indented block after a timestamp with milliseconds,
 * marking input documents with <input>. The file is readable and writable by its owner only.
 * Without that folder nothing is opened and nothing is created.
 */
#include "io/json_dump_log.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(JsonDumpLog, WritesTimedIndentedEntriesIntoAnOwnerOnlyFile)
{
    QTemporaryDir base;
    ASSERT_TRUE(QDir(base.path()).mkdir("logs"));
    const QDateTime start(QDate(2024, 5, 6), QTime(7, 8, 9));
    {
        zentor::io::JsonDumpLog log(base.path(), start);
        ASSERT_TRUE(log.isOpen());
        EXPECT_EQ(log.fileName(), base.path() + "/logs/json-2024-05-06_07-08-09.log");
        // Passing false marks output and true marks input; the expected text shows keys written in
        // sorted order, data before method.
        log.dump(QJsonDocument::fromJson(R"({"method":"progress","data":{"percents":5}})"), false);
        log.dump(QJsonDocument::fromJson(R"({"reply":{"id":1043,"text":"r"}})"), true);
    }
    QFile file(base.path() + "/logs/json-2024-05-06_07-08-09.log");
    EXPECT_EQ(QFileInfo(file).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString time = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})";
    const QRegularExpression expected(
        "^" + time + R"( \{
    "data": \{
        "percents": 5
    \},
    "method": "progress"
\}

)" + time + R"( <input> \{
    "reply": \{
        "id": 1043,
        "text": "r"
    \}
\}

$)");
    EXPECT_TRUE(expected.match(QString::fromUtf8(file.readAll())).hasMatch());
}

TEST(JsonDumpLog, WithoutTheLogsFolderNothingIsDumped)
{
    QTemporaryDir base;
    // The base directory has no logs folder, so opening fails.
    zentor::io::JsonDumpLog log(base.path(), QDateTime::currentDateTime());
    EXPECT_FALSE(log.isOpen());
    log.dump(QJsonDocument::fromJson("{}"), false);
    EXPECT_TRUE(QDir(base.path()).isEmpty());
}

} // namespace
