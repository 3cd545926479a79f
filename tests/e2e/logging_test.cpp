#include "runner/zentor_runner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <unistd.h>

namespace zentor::support {
namespace {

class Logging : public ::testing::Test {
protected:
    // CI runs as root, and an elevated run keeps its files in the machine-wide directory.
    QString dataDirectory() const
    {
        const QString base = ::geteuid() == 0 ? runner.systemDataDirectory() : runner.dataHome();
        return base + "/Hemlund/Varo5 Package Manager";
    }

    QStringList logFiles() const
    {
        return QDir(dataDirectory() + "/logs").entryList({"zentor-*.log"}, QDir::Files, QDir::Name);
    }

    ZentorRunner runner;
};

TEST_F(Logging, ARunWritesATimeStampedFileInTheDataDirectory)
{
    const RunResult result = runner.run({"get-config"});
    ASSERT_TRUE(result.crashed);

    const QStringList files = logFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QRegularExpression(R"(^zentor-\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.log$)").match(files[0]).hasMatch())
        << files[0].toStdString();
    QFile log(dataDirectory() + "/logs/" + files[0]);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString line = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} F zentor\.main: Operation not created\.\n$)")
                    .match(line)
                    .hasMatch())
        << line.toStdString();
}

TEST_F(Logging, KeepsTheFifteenNewestLogFiles)
{
    QDir().mkpath(dataDirectory() + "/logs");
    const QDateTime old = QDateTime::currentDateTime().addDays(-30);
    for (int day = 1; day <= 20; ++day) {
        QFile file(dataDirectory() + QStringLiteral("/logs/zentor-2026-01-%1_00-00-00.log").arg(day, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.setFileTime(old.addDays(day), QFileDevice::FileModificationTime);
    }
    runner.run({"get-config"});

    const QStringList files = logFiles();
    EXPECT_EQ(files.size(), 15);
    EXPECT_FALSE(files.contains("zentor-2026-01-06_00-00-00.log"));
    EXPECT_TRUE(files.contains("zentor-2026-01-07_00-00-00.log"));
}

TEST_F(Logging, AnUnknownStandardErrorLevelIsReportedAndWarningUsed)
{
    QDir().mkpath(dataDirectory());
    QFile config(dataDirectory() + "/zentor.config");
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[General]\nStderrLogLevel=loud\n");
    config.close();

    const RunResult result = runner.run({"get-config"});
    EXPECT_TRUE(result.standardError.contains("Invalid log level configuration string: \"loud\""))
        << result.standardError.toStdString();
    EXPECT_TRUE(result.standardError.contains("F zentor.main: Operation not created."));
}

} // namespace
} // namespace zentor::support
