#include "e2e_support.h"
#include "qt_printers.h"
#include "registry_reader.h"
#include "repository_login.h"

#include <gtest/gtest.h>

#include <unistd.h>

// A login typed into a package argument, whatever its shape and whichever
// command takes it: no message, log line or history row keeps it.
namespace zentor::support {
namespace {

// Each command shows the argument as typed with its login hidden, or refuses
// a URL whose login a reader may take for part of its address; nothing of
// the login reaches the logs of runs with every line written, the history
// that the other user reads, or any file they may read.
TEST_F(RepositoryLogin, APackageArgumentKeepsItsLoginOutOfEveryRecord)
{
    installation.initWithRepositories({repository.url()});
    ASSERT_EQ(installation.run({"update"}).exitCode, 0);
    const QString notSupported = "Warning: Installing from URLs or files is not supported: %1, aborting.\n";
    const QString unknown = "Warning: The following packages are unknown: %1, aborting.\n";
    const QString tangled = "The URL '%1' is not valid. It holds a login that cannot be told apart from the address.\n";
    const struct {
        QStringList command;
        int exitCode;
        QString shown;
    } cases[] = {
        {.command = {"uninstall", "https://alice:secret@repo.example/pkgs/tool.zentor"},
         .exitCode = 1,
         .shown = unknown.arg("https://***@repo.example/pkgs/tool.zentor")},
        {.command = {"uninstall", "alice:secret@repo.example/tool"},
         .exitCode = 1,
         .shown = unknown.arg("***@repo.example/tool")},
        {.command = {"install", "lib", "https://alice:secret@repo.example/pkgs/tool.zentor"},
         .exitCode = 1,
         .shown = notSupported.arg("https://***@repo.example/pkgs/tool.zentor")},
        {.command = {"install", "ftp://alice:secret@127.0.0.1/tool.zentor"},
         .exitCode = 1,
         .shown = "The URL 'ftp://***@127.0.0.1/tool.zentor' is not valid. Its scheme is none of http, https and "
                  "file.\n"},
        {.command = {"install", "Alice:secret\uFF20repo.example/tool"},
         .exitCode = 1,
         .shown = unknown.arg("***\uFF20repo.example/tool")},
        {.command = {"install", "https://alice:#secret@127.0.0.1/tool.zentor"},
         .exitCode = 1,
         .shown = tangled.arg("https://***@127.0.0.1/tool.zentor")},
        {.command = {"install", "http://alice:secret@127.0.0.1:8O80/tool.zentor"},
         .exitCode = 1,
         .shown = "The URL 'http://***/tool.zentor' is not valid. Its port is not a number from 0 to 65535 in digits "
                  "alone.\n"},
        // Judged and hidden as a reader takes it: without the blanks around
        // it, decoded until a reading changes nothing, and with what a person
        // takes for an "@".
        {.command = {"install", "lib", "\u00A0https://alice:secret@127.0.0.1:9/p_1.0.0_any.zentor"},
         .exitCode = 1,
         .shown = unknown.arg("\u00A0https://***@127.0.0.1:9/p_1.0.0_any.zentor")},
        {.command = {"install", "lib", "http://alice:secret%2540127.0.0.1:9/x.zentor"},
         .exitCode = 1,
         .shown = tangled.arg("http://***%2540127.0.0.1:9/x.zentor")},
        {.command = {"install", "http://alice:secret\u24D0127.0.0.1:9/x.zentor"},
         .exitCode = 1,
         .shown = tangled.arg("http://***\u24D0127.0.0.1:9/x.zentor")},
        {.command = {"download", "http://alice:secret://x@127.0.0.1/tool.zentor"},
         .exitCode = 1,
         .shown = tangled.arg("http://***@127.0.0.1/tool.zentor")},
        {.command = {"download", "Alice:secret@127.0.0.1/tool"},
         .exitCode = 1,
         .shown = "Warning: Unknown packages: ***@127.0.0.1/tool\n"},
        {.command = {"show", "https://alice:secret@repo.example/tool"},
         .exitCode = 1,
         .shown = "Warning: Package not found.\n"},
        {.command = {"calculate", "install", "alice:secret\uFE6Bhost/tool"},
         .exitCode = 0,
         .shown = "Unknown packages: ***\uFE6Bhost/tool\n"},
        {.command = {"run-actions", "install", "alice:secret@host"},
         .exitCode = 0,
         .shown = "Starting install-actions for: ***@host\n"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.command.join(' ').toStdString());
        const RunResult run = installation.run(allLogging + QStringList{"--format", "plain"} + each.command);
        const QString said = run.standardOutput + run.standardError;
        EXPECT_EQ(run.exitCode, each.exitCode) << said.toStdString();
        EXPECT_TRUE(said.contains(each.shown)) << said.toStdString();
        EXPECT_FALSE(said.contains(password) || said.contains(user)) << said.toStdString();
    }
    const QString logged = logs();
    EXPECT_FALSE(logged.contains(password) || logged.contains(user)) << logged.toStdString();
    if (::geteuid() != 0)
        GTEST_SKIP() << "the other user's runs take root";
    const RunResult history = OtherUserRuns(runner).run(installation.at({"--format", "plain", "history"}));
    EXPECT_EQ(history.exitCode, 0) << history.standardError.toStdString();
    EXPECT_TRUE(history.standardOutput.contains("packages: https://***@repo.example/pkgs/tool.zentor"))
        << history.standardOutput.toStdString();
    EXPECT_FALSE(history.standardOutput.contains(password) || history.standardOutput.contains(user))
        << history.standardOutput.toStdString();
    expectNoTraceOfTheLoginForOtherUsers();
}

// A URL that reads only once repaired is refused as it was typed, not as
// the URL that the repair made of it ("http://http//[::1").
TEST_F(RepositoryLogin, ARefusedPackageUrlIsShownAsTyped)
{
    installation.initWithRepositories({repository.url()});
    const RunResult run = installation.run({"--format", "plain", "install", "http://[::1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_TRUE(run.standardError.startsWith("The URL 'http://[::1' is not valid. It is a URL only once repaired: "))
        << run.standardError.toStdString();
}

} // namespace
} // namespace zentor::support
