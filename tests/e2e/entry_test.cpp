#include "e2e_support.h"
#include "runner/zentor_runner.h"

#include <QFile>
#include <QTemporaryDir>

#include <QtGlobal>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zentor::support {
namespace {

class Entry : public ::testing::Test {
protected:
    ZentorRunner runner;
};

// The commands that change an installation need its registry: without one
// they say so, fail and leave nothing behind.
TEST_F(Entry, APackageCommandWithoutARegistryFails)
{
    QTemporaryDir scratch;
    const QString installDir = scratch.filePath("none");
    const QStringList commands[] = {
        {"install", "a"}, {"uninstall", "a"},
        {"upgrade"}, {"continue-postponed"},
    };
    for (const QStringList& arguments : commands) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const RunResult result = runner.run(QStringList{"--format", "plain", "--installdir", installDir} + arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_FALSE(result.crashed);
        EXPECT_TRUE(result.standardOutput.contains("Registry is not available.")) << result.standardOutput.toStdString();
        EXPECT_FALSE(QFile::exists(installDir));
    }
}

// The operation runs from the event loop, and its outcome is the exit status.
TEST_F(Entry, TheOperationsOutcomeIsTheExitStatus)
{
    const struct {
        QStringList arguments;
        int exitCode;
    } cases[] = {
        {.arguments = {"get-config"}, .exitCode = 0},
        {.arguments = {"get-config", "NoSuchSetting"}, .exitCode = 1},
        {.arguments = {"history"}, .exitCode = 1},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.arguments.join(' ').toStdString());
        const RunResult result = runner.run(each.arguments);
        EXPECT_FALSE(result.crashed) << result.standardError.toStdString();
        EXPECT_EQ(result.exitCode, each.exitCode);
    }
}

// The run's start and end are logged; a repository URL among the arguments
// is logged as typed with its login hidden.
TEST_F(Entry, LogsTheStartWithoutLoginsAndTheExitStatus)
{
    writeConfigFile(runner, "[General]\nStderrLogLevel=debug\n");

    const RunResult result = runner.run({"-c", "LoggingRules=*.debug=false;zentor.main.debug=true", "-c",
                                         "RepositoryUrl=https://user:secret@repo.example/", "get-config", "Unknown"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(result.standardError.contains("secret")) << result.standardError.toStdString();
    EXPECT_TRUE(result.standardError.contains(
        "D zentor.main: Starting (\"" + ZentorRunner::programPath()
        + "\", \"-c\", \"LoggingRules=*.debug=false;zentor.main.debug=true\", \"-c\", "
          "\"RepositoryUrl=https://***@repo.example/\", \"get-config\", \"Unknown\")\n"))
        << result.standardError.toStdString();
    EXPECT_TRUE(result.standardError.contains("D zentor.main: Exiting with 1\n"));
}

TEST_F(Entry, InitNeedsAnInstallationDirectoryUnlessReusingTheCurrentOneIsAllowed)
{
    for (const QStringList& arguments : {QStringList{"init", "--arch", "win32-release-amd64"},
                                         QStringList{"init"}, QStringList{"init", "--installdir="}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const RunResult refused = runner.run(arguments);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.standardError, "Installation directory option must be set.\nTry '"
                                             + ZentorRunner::programPath() + " --help' for more information.\n");
    }

    for (const QString value : {"reuse-empty", "all", "keep-rights,reuse-empty"}) {
        SCOPED_TRACE(value.toStdString());
        const QTemporaryDir current;
        const RunResult allowed = runner.run({"init"}, {.environment = {{"ZENTOR_RELAX_INSTALLDIR_CHECKS", value}},
                                                        .workingDirectory = current.path()});
        EXPECT_EQ(allowed.exitCode, 0);
        EXPECT_TRUE(allowed.standardError.startsWith("Using current working directory as installation directory\n"))
            << allowed.standardError.toStdString();
        EXPECT_EQ(allowed.standardOutput, "Initialized install dir.\nRegistry created.\n");
        EXPECT_TRUE(QFile::exists(current.filePath("zentor.registry")));
    }
}

TEST_F(Entry, RunsWithoutTheCallersZentorVariables)
{
    qputenv("ZENTOR_RELAX_INSTALLDIR_CHECKS", "all");
    const RunResult result = runner.run({"init"});
    qunsetenv("ZENTOR_RELAX_INSTALLDIR_CHECKS");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.standardError.startsWith("Installation directory option must be set.\n"));
}

// A front end that goes away while the program writes to it must not kill the
// program with SIGPIPE: the write fails and the program ends normally.
TEST_F(Entry, SurvivesStdoutWhoseReaderHasGone)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    const std::string program = ZentorRunner::programPath().toStdString();
    std::vector<std::string> argumentTexts{program, "--help"};
    std::vector<std::string> environmentTexts;
    for (const QString& variable : runner.environment().toStringList())
        environmentTexts.push_back(variable.toStdString());
    const auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> result;
        for (std::string& text : texts)
            result.push_back(text.data());
        result.push_back(nullptr);
        return result;
    };
    std::vector<char*> argv = pointers(argumentTexts);
    std::vector<char*> envp = pointers(environmentTexts);

    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    ASSERT_EQ(spawned, 0);

    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(WIFSIGNALED(status)) << "signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status));
}

} // namespace
} // namespace zentor::support
