#include "e2e_support.h"
#include "repository_suite.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zentor::support {
namespace {

// Installed: app 1.0.0 (needs lib), lib 1.0.0, tools 1.0.0 (needs app; no
// repository offers it). Offered: the main repository (see
// startRepositories; sizes 10 and 100 times the package's number).
class CalculateCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        installation.initWithRepositories({server->url("/main/").toString()});
        ASSERT_EQ(installation.run({"update"}).exitCode, 0);
        installation.install("app", "1.0.0", {"lib"}, 1000);
        installation.install("lib", "1.0.0", {}, 100);
        installation.install("tools", "1.0.0", {"app"}, 50);
    }

    RunResult calculate(const QStringList& arguments) const
    {
        return installation.run(QStringList{"calculate"} + arguments);
    }

    ZentorRunner runner;
    std::unique_ptr<test::BackgroundServer> server = startRepositories();
    RepositoryInstallation installation{runner};
};

QJsonObject jsonPair(const QString& first, const QString& second)
{
    return {{"method", "comment-pair"}, {"data", QJsonObject{{"first", first}, {"second", second}}}};
}

TEST_F(CalculateCommand, PrintsEachPlanInPlainText)
{
    const struct {
        QStringList arguments;
        QString output;
    } cases[] = {
        {.arguments = {"install", "viewer", "editor", "app"},
         .output = "Can install packages: editor\n"
                   "Cannot, with unknown dependencies: viewer\n"
                   "Already installed: app\n"
                   "Already installed dependencies: lib\n"
                   "Need to install dependencies: codec\n"
                   "Unknown dependencies: ghost\n"
                   // editor (6) and codec (4); app and lib as installed.
                   "Download size: 100\n"
                   "Install size: 1000\n"
                   "Installed size: 1100\n"},
        // The installed app, lib and the named editor, each at its newest offer.
        {.arguments = {"install", "--upgrade", "editor"},
         .output = "Can install packages: app, codec, editor, lib\n"
                   "Cannot, with unknown dependencies: tools\n"
                   "Download size: 140\n"
                   "Install size: 300\n"
                   "Can remove packages: app, lib\n"},
        {.arguments = {"uninstall", "lib"},
         .output = "Can remove packages: lib\n"
                   "Need to remove dependent: app, tools\n"},
        {.arguments = {"uninstall", "ghost", "codec", "tools"},
         .output = "Unknown packages: ghost\n"
                   "Can remove packages: tools\n"
                   "Not installed: codec\n"},
        {.arguments = {"upgrade"},
         .output = "Can install packages: app, codec, lib\n"
                   "Cannot, with unknown dependencies: tools\n"
                   "Download size: 80\n"
                   "Install size: -300\n"
                   "Can remove packages: app, lib\n"},
        {.arguments = {"install", "ghost"}, .output = "Unknown packages: ghost\nNothing to report.\n"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.arguments.join(' ').toStdString());
        const RunResult result = calculate(each.arguments);
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        EXPECT_EQ(result.standardOutput, each.output);
    }
}

TEST_F(CalculateCommand, SpeaksJson)
{
    const RunResult result = installation.run({"--format", "json", "calculate", "uninstall", "lib"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(jsonMessages(result.standardOutput),
              (QVector<QJsonObject>{jsonPair("Can remove packages", "lib"), jsonPair("Need to remove dependent", "app, tools")}));

    const RunResult unknown = installation.run({"--format", "json", "calculate", "install", "ghost"});
    EXPECT_EQ(unknown.exitCode, 0);
    EXPECT_EQ(jsonMessages(unknown.standardOutput),
              (QVector<QJsonObject>{jsonPair("Unknown packages", "ghost"), jsonComment("Nothing to report.")}));
}

TEST_F(CalculateCommand, WithEmptyPrintsEveryRow)
{
    const RunResult result = calculate({"--with-empty", "install", "app"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "Unknown packages - <null>\n"
                                     "Can install packages - <null>\n"
                                     "Cannot, with unknown dependencies - <null>\n"
                                     "Already installed: app\n"
                                     "Already installed dependencies: lib\n"
                                     "Need to install dependencies - <null>\n"
                                     "Unknown dependencies - <null>\n"
                                     "Download size: 0\n"
                                     "Install size: 0\n"
                                     "Installed size: 1100\n"
                                     "Can remove packages - <null>\n"
                                     "Need to remove dependent - <null>\n"
                                     "Not installed - <null>\n");
}

// A failure says what it means where its name alone does not; standard
// error does not say it again.
TEST_F(CalculateCommand, FailuresEndWithStatusOne)
{
    const QString unsupported = "UnsupportedFeatures: an offered package that the plan needs depends on a range of "
                                "versions of another (as \"lib >= 2.0\"), which cannot be installed.\n";
    const RunResult constrained = calculate({"install", "strict"});
    EXPECT_EQ(constrained.exitCode, 1);
    EXPECT_EQ(constrained.standardOutput, "Warning: Failed to calculate: " + unsupported);
    EXPECT_EQ(constrained.standardError, "");
    const RunResult installed = installation.run({"--format", "plain", "install", "strict"});
    EXPECT_EQ(installed.exitCode, 1);
    EXPECT_TRUE(installed.standardOutput.contains("Failed on calculation. Error: " + unsupported))
        << installed.standardOutput.toStdString();
    EXPECT_EQ(installed.standardError, "");

    installation.install("lib", "1.0.1", {}, 100);
    const RunResult corrupted = calculate({"uninstall", "lib"});
    EXPECT_EQ(corrupted.exitCode, 1);
    EXPECT_EQ(corrupted.standardOutput, "Warning: Failed to calculate: CurruptedDatabase\n");

    QTemporaryDir empty;
    const RunResult withoutRegistry = runner.run({"--installdir", empty.path(), "calculate", "upgrade"});
    EXPECT_EQ(withoutRegistry.exitCode, 1);
    EXPECT_EQ(withoutRegistry.standardOutput,
              "Warning: Registry is not available.\n" + emptyInstallationWarning(empty.path()));
}

} // namespace
} // namespace zentor::support
