#include "e2e_support.h"
#include "repository_suite.h"
#include "runner/zentor_runner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace zentor::support {
namespace {

class Logging : public ::testing::Test {
protected:
    QString dataDirectory() const { return applicationDataDirectory(runner); }

    QStringList logFiles() const
    {
        return QDir(dataDirectory() + "/logs").entryList({"zentor-*.log"}, QDir::Files, QDir::Name);
    }

    ZentorRunner runner;
};

TEST_F(Logging, ARunWritesATimeStampedFileInTheDataDirectory)
{
    // A refused value is logged as a critical message.
    const RunResult result = runner.run({"set-config", "--global", "DumpJsonInputOutput", "True"});
    ASSERT_EQ(result.exitCode, 1);

    const QStringList files = logFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QRegularExpression(R"(^zentor-\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.log$)").match(files[0]).hasMatch())
        << files[0].toStdString();
    QFile log(dataDirectory() + "/logs/" + files[0]);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString line = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} C zentor\.settings: Invalid argument value: "True" Should be one of: \(.*\)\n$)")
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
    runner.run({"set-config", "--global", "DumpJsonInputOutput", "True"});

    const QStringList files = logFiles();
    EXPECT_EQ(files.size(), 15);
    EXPECT_FALSE(files.contains("zentor-2026-01-06_00-00-00.log"));
    EXPECT_TRUE(files.contains("zentor-2026-01-07_00-00-00.log"));
}

TEST_F(Logging, AnUnknownStandardErrorLevelIsReportedAndWarningUsed)
{
    writeConfigFile(runner, "[General]\nStderrLogLevel=loud\n");

    const RunResult result = runner.run({"set-config", "--global", "DumpJsonInputOutput", "True"});
    EXPECT_TRUE(result.standardError.contains("Invalid log level configuration string: \"loud\""))
        << result.standardError.toStdString();
    EXPECT_TRUE(result.standardError.contains("C zentor.settings: Invalid argument value:"));
}

// The level of standard error is read before the overrides and the
// registry's settings count: they change what get-config shows, not what the
// run writes to standard error. Only the configuration file's level does.
TEST_F(Logging, OnlyTheConfigurationFileSetsTheStandardErrorLevel)
{
    const RepositoryInstallation installation(runner);
    installation.initWithRepositories({});
    ASSERT_EQ(installation.run({"set-config", "StderrLogLevel", "debug"}).exitCode, 0);
    const QStringList showLevel{"--format", "plain", "-c", "LoggingRules=zentor.main.debug=true", "get-config",
                                "StderrLogLevel"};
    const QString debugLine = "D zentor.main: Starting";

    const struct {
        const char* source;
        QByteArray configFile;
        QStringList arguments;
        bool debugOnStandardError;
    } cases[] = {
        {.source = "an override", .configFile = "", .arguments = QStringList{"-c", "StderrLogLevel=debug"} + showLevel,
         .debugOnStandardError = false},
        {.source = "the registry", .configFile = "", .arguments = installation.at(showLevel),
         .debugOnStandardError = false},
        {.source = "the configuration file", .configFile = "[General]\nStderrLogLevel=debug\n",
         .arguments = showLevel, .debugOnStandardError = true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.source);
        writeConfigFile(runner, each.configFile);
        const RunResult result = runner.run(each.arguments);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardOutput, "StderrLogLevel: debug\n");
        EXPECT_EQ(result.standardError.contains(debugLine), each.debugOnStandardError)
            << result.standardError.toStdString();
    }
}

// A URL with its login typed where a setting's name or value goes: the
// warning and the log lines that name it show it without the login.
TEST_F(Logging, AMisplacedUrlIsLoggedWithoutItsLogin)
{
    const QString url = "http://alice:secret@127.0.0.1:9/";
    const QString shown = "http://***@127.0.0.1:9/";
    const struct {
        QStringList arguments;
        QString said;
    } cases[] = {
        {.arguments = {"set-config", "--global", url, "x"},
         .said = "Warning: The key '" + shown + "' is not recognized.\n"},
        {.arguments = {"get-config", url}, .said = "Warning: The key '" + shown + "' is not recognized.\n"},
        {.arguments = {"set-config", "--global", "StderrLogLevel", url},
         .said = "W zentor.util: Invalid log level configuration string: \"" + shown + "\"\n"},
        {.arguments = {"set-config", "--global", "DumpJsonInputOutput", url},
         .said = "C zentor.settings: Invalid argument value: \"" + shown + "\" Should be one of:"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.arguments.join(' ').toStdString());
        const RunResult result = runner.run(QStringList{"--format", "plain"} + each.arguments);
        const QString said = result.standardOutput + result.standardError;
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(said.contains(each.said)) << said.toStdString();
        EXPECT_FALSE(said.contains("secret") || said.contains("alice")) << said.toStdString();
    }
    QString logged;
    for (const QString& name : logFiles()) {
        QFile log(dataDirectory() + "/logs/" + name);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        logged += QString::fromUtf8(log.readAll());
    }
    EXPECT_TRUE(logged.contains(shown)) << logged.toStdString();
    EXPECT_FALSE(logged.contains("secret") || logged.contains("alice")) << logged.toStdString();
}

} // namespace
} // namespace zentor::support
