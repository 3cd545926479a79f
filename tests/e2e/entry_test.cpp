#include "runner/zentor_runner.h"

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

const QString operationNotCreated = "Operation not created.";

class Entry : public ::testing::Test {
protected:
    ZentorRunner runner;
};

// Every command word that parses reaches the operation set-up; without an
// operation for it the run ends there.
TEST_F(Entry, AWellFormedCommandGoesOnToTheOperationSetUp)
{
    const QStringList commands[] = {
        {"run-actions", "install", "a"}, {"install", "a"}, {"uninstall", "a"}, {"set-config", "k", "v"},
        {"get-config"}, {"calculate", "upgrade"}, {"update"}, {"init", "--installdir", "d"},
        {"reset-registry"}, {"download", "a"}, {"search"}, {"upgrade"}, {"check"}, {"show", "a"},
        {"history"}, {"self-upgrade"}, {"continue-postponed"},
    };
    for (const QStringList& arguments : commands) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const RunResult result = runner.run(arguments);
        EXPECT_TRUE(result.crashed);
        EXPECT_FALSE(result.timedOut);
        EXPECT_TRUE(result.standardError.contains(operationNotCreated)) << result.standardError.toStdString();
        EXPECT_FALSE(result.standardError.contains("Try '"));
    }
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
        const RunResult allowed = runner.run({"init"}, {.environment = {{"ZENTOR_RELAX_INSTALLDIR_CHECKS", value}}});
        EXPECT_TRUE(allowed.standardError.startsWith("Using current working directory as installation directory\n"))
            << allowed.standardError.toStdString();
        EXPECT_TRUE(allowed.standardError.contains(operationNotCreated));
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
