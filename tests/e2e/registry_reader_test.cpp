#include "package_commands.h"
#include "registry_reader.h"
#include "scratch_database.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace zentor::support {
namespace {

const QString waitingText = "Waiting for another program to release the registry…";

// The journal mode that the registry file's header records: 1 for the
// rollback journal, 2 for write-ahead logging.
int journalFormat(const QString& registry)
{
    QFile file(registry);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = file.read(20);
    return header.size() == 20 && header[18] == header[19] ? header[18] : 0;
}

// Root's installation, readable by every local user as an installation
// under /opt is, and a reader of another user on its registry.
class AnotherUsersReader : public PackageCommands {
protected:
    void SetUp() override
    {
        PackageCommands::SetUp();
        if (IsSkipped())
            return;
        if (::geteuid() != 0)
            GTEST_SKIP() << "the reader is another user's process, which only root can start";
        openToOtherUsers(installation.installDir());
    }

    QString registry() const { return installPath("zentor.registry"); }

    // What the other user's zentor answers, for each read-only command.
    void expectOtherUsersCommandsToRead() const
    {
        for (const QStringList& arguments : {QStringList{"search"}, QStringList{"show", "app"},
                                             QStringList{"history"}, QStringList{"get-config", "RepositoryUrl"}}) {
            SCOPED_TRACE(arguments.join(' ').toStdString());
            const RunResult result = otherUser.run(installation.at(QStringList{"--format", "plain"} + arguments));
            EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
            EXPECT_FALSE(result.standardOutput.contains("Registry is not available"));
        }
    }

    OtherUserRuns otherUser{runner};
};

// The other user holds a read transaction on the registry, takes it again
// between root's commands, and reads all along; each of root's commands
// that write the registry goes on at once and does its work. Readers and
// the writer do not wait for each other, so no command says it waits.
TEST_F(AnotherUsersReader, HoldsUpNoneOfRootsWrites)
{
    publish(withTool({.name = "app"}));
    RegistryReader reader(registry());

    struct Step {
        const char* name;
        QStringList arguments;
        std::function<void()> before{};
        // "name version" of each installed package, as the reader sees it
        // after the command, each on a line of its own.
        QString installedAfter;
    };
    const Step steps[] = {
        {.name = "install", .arguments = {"install", "app"}, .installedAfter = "app 1.0.0\n"},
        {.name = "set-config", .arguments = {"set-config", "StderrLogLevel", "info"}, .installedAfter = "app 1.0.0\n"},
        {.name = "update",
         .arguments = {"update"},
         .before = [&] { repository.publish(withTool({.name = "app", .version = "2.0.0"})); },
         .installedAfter = "app 1.0.0\n"},
        {.name = "upgrade", .arguments = {"upgrade"}, .installedAfter = "app 2.0.0\n"},
        {.name = "uninstall", .arguments = {"uninstall", "app"}, .installedAfter = ""},
    };
    const QString installedQuery = "SELECT name || ' ' || version FROM packages WHERE type = 'installed';";
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.before)
            step.before();
        const std::optional<int> held = reader.hold();
        ASSERT_TRUE(held) << reader.errors().toStdString();
        const std::optional<QString> installedBefore = reader.query(installedQuery);
        ASSERT_TRUE(installedBefore);

        const RunResult result = zentor(step.arguments, "plain");
        EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
        EXPECT_FALSE(result.timedOut);
        EXPECT_FALSE(result.standardOutput.contains(waitingText)) << result.standardOutput.toStdString();

        // Inside its transaction the reader still reads what it read before.
        EXPECT_EQ(reader.query("SELECT count(*) FROM packages;"), QString::number(*held) + "\n");
        EXPECT_EQ(reader.query(installedQuery), installedBefore);
        reader.release();
        EXPECT_EQ(reader.query(installedQuery), step.installedAfter);
    }
    EXPECT_EQ(zentor({"get-config", "StderrLogLevel"}, "plain").standardOutput, "StderrLogLevel: info\n");

    // Root's runs left the write-ahead log and its index, as the registry
    // is, for the other user's readers; the registry is sound.
    for (const QString& file : {registry() + "-wal", registry() + "-shm"}) {
        SCOPED_TRACE(file.toStdString());
        const QFileInfo written(file);
        ASSERT_TRUE(written.exists());
        EXPECT_EQ(written.permissions(), QFileInfo(registry()).permissions());
        EXPECT_EQ(written.ownerId(), QFileInfo(registry()).ownerId());
    }
    EXPECT_EQ(reader.query("PRAGMA integrity_check;"), "ok\n");
    expectOtherUsersCommandsToRead();
}

// A registry still in the rollback journal, as an older program left it: the
// other user's reads leave it so, and a reader that holds it when root's run
// opens it is not waited for: the run goes on in the rollback journal. The
// next run of root's that finds it free switches it.
TEST_F(AnotherUsersReader, ARollbackRegistryIsSwitchedByRootsFirstRunThatFindsItFree)
{
    publish(withTool({.name = "app"}));
    ASSERT_EQ(zentor({"install", "app"}, "plain").exitCode, 0);
    testing::ScratchDatabase::attach(registry()).exec("PRAGMA journal_mode = DELETE;");
    ASSERT_EQ(journalFormat(registry()), 1);

    expectOtherUsersCommandsToRead();
    EXPECT_EQ(journalFormat(registry()), 1);

    RegistryReader reader(registry());
    ASSERT_TRUE(reader.hold()) << reader.errors().toStdString();
    const RunResult held = zentor({"search", "app"}, "plain");
    EXPECT_EQ(held.exitCode, 0) << held.standardError.toStdString();
    EXPECT_TRUE(held.standardOutput.contains("app")) << held.standardOutput.toStdString();
    EXPECT_EQ(journalFormat(registry()), 1);

    reader.release();
    const RunResult free = zentor({"search", "app"}, "plain");
    EXPECT_EQ(free.exitCode, 0) << free.standardError.toStdString();
    EXPECT_EQ(journalFormat(registry()), 2);
    ASSERT_TRUE(reader.hold()) << reader.errors().toStdString();
    const RunResult uninstalled = zentor({"uninstall", "app"}, "plain");
    EXPECT_EQ(uninstalled.exitCode, 0) << uninstalled.standardOutput.toStdString();
    reader.release();
    EXPECT_EQ(reader.query("SELECT count(*) FROM packages WHERE type = 'installed';"), "0\n");
}

} // namespace
} // namespace zentor::support
