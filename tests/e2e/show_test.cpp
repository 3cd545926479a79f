#include "e2e_support.h"
#include "failing_reads.h"
#include "package_commands.h"
#include "qt_printers.h"
#include "query_registry.h"
#include "runner/zentor_runner.h"
#include "scratch_database.h"

#include <QJsonArray>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zentor::support {
namespace {

using Rows = QVector<QPair<QString, QString>>;

class Show : public ::testing::Test {
protected:
    RunResult show(const QStringList& arguments, const QString& format = "plain") const
    {
        return runner.run(QStringList{"--format", format, "--installdir", registry.installDir(), "show"} + arguments);
    }

    ZentorRunner runner;
    QueryRegistry registry;
};

Rows rowsOf(const QJsonObject& tableMessage)
{
    Rows rows;
    for (const QJsonValue& row : tableMessage["data"]["table"].toArray())
        rows.append({row["key"].toString(), row["value"].toString()});
    return rows;
}

// The installed record comes first: its version and size, the first offer's
// version, and every package needed on the way through the offers.
TEST_F(Show, AnInstalledPackageThatIsAlsoOffered)
{
    for (const bool files : {false, true}) {
        SCOPED_TRACE(files ? "with files" : "without files");
        const RunResult result = show(files ? QStringList{"foobar", "--files"} : QStringList{"foobar"}, "json");
        EXPECT_EQ(result.exitCode, 0);
        const QVector<QJsonObject> messages = jsonMessages(result.standardOutput);
        ASSERT_EQ(messages.size(), 1) << result.standardOutput.toStdString();
        EXPECT_EQ(messages[0]["data"]["title"].toString(), "foobar");

        Rows rows = rowsOf(messages[0]);
        ASSERT_GE(rows.size(), 7);
        // The packages needed on the way come in the order of a hash set.
        EXPECT_EQ(rows[6].first, "Depends (all)");
        const QStringList needed = rows[6].second.split(", ");
        EXPECT_EQ(QSet<QString>(needed.begin(), needed.end()), (QSet<QString>{"lib-a", "lib-b"}));
        rows.remove(6);
        Rows expected{{"Name", "foobar"}, {"Title", "Foo Bar tool"}, {"Version", "1.0.0"}, {"Repo Version", "1.1.0"},
                      {"Size", "4096"},   {"Depends (direct)", "lib-a, lib-b"}};
        if (files)
            expected.append(qMakePair(QString("Files"), QString("InstallDirectory/foobar/bin/foobar, InstallDirectory/foobar/current")));
        EXPECT_EQ(rows, expected);
    }
}

TEST_F(Show, TellsWhatIsMissingBeforeTheTable)
{
    const struct {
        QStringList arguments;
        QString output;
    } cases[] = {
        // Only offered: no size and no files; the cycle lib-a, lib-b ends the walk.
        {.arguments = {"lib-a", "--files"},
         .output = "Warning: Failed to retrieve package install information.\n"
                       + plainTable("lib-a", {{"Name", "lib-a"}, {"Title", "lib-a tool"}, {"Version", "1.0.0"},
                                              {"Repo Version", "1.0.0"}, {"Depends (direct)", "lib-b"},
                                              {"Depends (all)", "lib-b"}})},
        // Only installed: the walk takes the installed record, as install
        // does, and finds nothing that it needs.
        {.arguments = {"alpha"},
         .output =
             "Warning: Failed to retrieve repository package information.\n"
                 + plainTable("alpha", {{"Name", "alpha"}, {"Title", "Alfa"}, {"Version", "2.0.0"}, {"Size", "100"}})},
        // A dependency that nobody offers drops the whole list of all dependencies.
        {.arguments = {"gamma"},
         .output = "Warning: Failed to retrieve package install information.\n"
                   "Warning: Can't find package: 'missing-lib'.\n"
                       + plainTable("gamma", {{"Name", "gamma"}, {"Title", "gamma tool"}, {"Version", "3.0.0"},
                                              {"Repo Version", "3.0.0"}, {"Depends (direct)", "missing-lib"}})},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.arguments.join(' ').toStdString());
        const RunResult result = show(each.arguments);
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        EXPECT_EQ(result.standardOutput, each.output);
    }
}

TEST_F(Show, FailsForAnUnknownNameOrWithoutARegistry)
{
    // Names are matched exactly.
    const RunResult unknown = show({"FOOBAR"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.standardOutput, "Warning: Package not found.\n");

    const QTemporaryDir empty;
    const RunResult noRegistry = runner.run({"--installdir", empty.path(), "show", "foobar"});
    EXPECT_EQ(noRegistry.exitCode, 1);
    EXPECT_EQ(noRegistry.standardOutput, "Warning: Registry is not available.\n" + emptyInstallationWarning(empty.path()));
}

// A record that does not load is named with the reason.
TEST_F(Show, SaysWhyARecordCannotBeRead)
{
    {
        const testing::ScratchDatabase db = testing::ScratchDatabase::attach(registry.installDir() + "/zentor.registry");
        db.exec("INSERT INTO installed_info(package_id, installed_date, installed_reason, installed_size) "
                "VALUES (1, '2024-01-01T00:00:00', 'ManualInstallation', 1)");
        db.exec("INSERT INTO titles(package_id) VALUES (2)");
    }
    const RunResult installation = show({"foobar"});
    EXPECT_EQ(installation.exitCode, 0);
    EXPECT_TRUE(installation.standardOutput.startsWith(
        "Warning: Failed to retrieve package install information.\n"
        "Warning: The registry's record 1 of foobar cannot be read: the registry holds 2 installation records for "
        "it, where one belongs.\n"))
        << installation.standardOutput.toStdString();

    const RunResult record = show({"alpha"});
    EXPECT_EQ(record.exitCode, 1);
    EXPECT_EQ(record.standardOutput, "Warning: Failed to retrieve package information.\n"
                                     "Warning: The registry's record 2 of alpha cannot be read: the registry holds 2 "
                                     "title records for it, where one belongs.\n");
}

// A record read part way is no record: foobar's dependencies would show
// lib-a alone.
TEST_F(Show, FailsWhenTheRegistryCannotBeReadToTheEnd)
{
    testing::failReadingRows(testing::ScratchDatabase::attach(registry.installDir() + "/zentor.registry"),
                             "dependencies", "dependency_name", "lib-b");
    const RunResult result = show({"foobar"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "Warning: Failed to retrieve package information.\n");
    EXPECT_TRUE(result.standardError.contains("integer overflow")) << result.standardError.toStdString();
}

// An installation changed by the package commands: what show says of a
// package is of the version installed, or else of the one install takes, and
// "Repo Version" is the version install or upgrade takes.
class ShowAfterPackageCommands : public PackageCommands {
protected:
    PublishedPackage tool(const QString& version, const QString& title) const
    {
        return {.name = "tool", .version = version, .title = title, .dependencies = {"lib"},
                .files = {{"InstallDirectory/tool/" + version + ".txt", "tool " + version.toUtf8()}}};
    }

    void SetUp() override
    {
        PackageCommands::SetUp();
        if (IsSkipped())
            return;
        publish({.name = "lib", .files = {{"InstallDirectory/lib/lib.txt", "lib"}}});
    }

    // The table show prints, compared as text so that a difference reads as one.
    std::string show(const QString& name) const
    {
        return zentor({"show", name}, "plain").standardOutput.toStdString();
    }

    // The names of show's "Depends (all)" row; none without the row.
    QSet<QString> allDependencies(const QString& name) const
    {
        const RunResult shown = zentor({"show", name});
        EXPECT_EQ(shown.exitCode, 0) << shown.standardError.toStdString();
        const QVector<QJsonObject> messages = jsonMessages(shown.standardOutput);
        if (messages.isEmpty())
            return {};
        for (const auto& [key, value] : rowsOf(messages.last())) {
            if (key == "Depends (all)") {
                const QStringList names = value.split(", ");
                return QSet<QString>(names.begin(), names.end());
            }
        }
        return {};
    }

    // The dependencies that `calculate install` finds installed, brings or
    // does not know.
    QSet<QString> calculatedDependencies(const QString& name) const
    {
        const RunResult calculated = zentor({"calculate", "install", name});
        EXPECT_EQ(calculated.exitCode, 0) << calculated.standardError.toStdString();
        QSet<QString> names;
        for (const QJsonObject& message : jsonMessages(calculated.standardOutput)) {
            const QString list = message["data"]["first"].toString();
            if (list == "Already installed dependencies" || list == "Need to install dependencies"
                || list == "Unknown dependencies") {
                for (const QString& each : message["data"]["second"].toString().split(", "))
                    names.insert(each);
            }
        }
        return names;
    }
};

TEST_F(ShowAfterPackageCommands, AfterAnUpgradeItShowsTheVersionThatIsInstalled)
{
    publish(tool("1.0.0", "Tool One"));
    ASSERT_EQ(zentor({"install", "tool"}).exitCode, 0);
    publish(tool("2.0.0", "Tool Two"));
    ASSERT_EQ(zentor({"upgrade"}).exitCode, 0);
    ASSERT_EQ(installed(), (QStringList{"lib 1.0.0 DependencyInstallation", "tool 2.0.0 ManualInstallation"}));

    EXPECT_EQ(show("tool"), plainTable("tool", {{"Name", "tool"},
                                                {"Title", "Tool Two"},
                                                {"Version", "2.0.0"},
                                                {"Repo Version", "2.0.0"},
                                                {"Size", "10"},
                                                {"Depends (direct)", "lib"},
                                                {"Depends (all)", "lib"}})
                                .toStdString());
}

TEST_F(ShowAfterPackageCommands, BeforeAnInstallItShowsTheVersionThatInstallTakes)
{
    publish(tool("1.0.0", "Tool One"));
    publish(tool("1.1.0", "Tool One One"));

    EXPECT_EQ(show("tool"), "Warning: Failed to retrieve package install information.\n"
                                + plainTable("tool", {{"Name", "tool"},
                                                      {"Title", "Tool One One"},
                                                      {"Version", "1.1.0"},
                                                      {"Repo Version", "1.1.0"},
                                                      {"Depends (direct)", "lib"},
                                                      {"Depends (all)", "lib"}})
                                      .toStdString());
    ASSERT_EQ(zentor({"install", "tool"}).exitCode, 0);
    EXPECT_EQ(installed(), (QStringList{"lib 1.0.0 DependencyInstallation", "tool 1.1.0 ManualInstallation"}));
}

// The walk through the dependencies follows, at every name, the version
// that install takes, published after an older one that needs less: the
// names it lists are the packages that install then brings.
TEST_F(ShowAfterPackageCommands, WalksTheDependenciesOfTheVersionsThatInstallTakes)
{
    publish(tool("1.0.0", "Tool One"));
    PublishedPackage toolTwo = tool("2.0.0", "Tool Two");
    toolTwo.dependencies << "extra";
    publish(toolTwo);
    publish({.name = "lib", .version = "2.0.0", .dependencies = {"deep"},
             .files = {{"InstallDirectory/lib/lib.txt", "lib 2"}}});
    publish({.name = "extra", .files = {{"InstallDirectory/extra/extra.txt", "extra"}}});
    publish({.name = "deep", .files = {{"InstallDirectory/deep/deep.txt", "deep"}}});

    const RunResult shown = zentor({"show", "tool"}, "json");
    ASSERT_EQ(shown.exitCode, 0) << shown.standardError.toStdString();
    const QVector<QJsonObject> messages = jsonMessages(shown.standardOutput);
    ASSERT_FALSE(messages.isEmpty());
    const Rows rows = rowsOf(messages.last());
    ASSERT_EQ(rows.size(), 6) << shown.standardOutput.toStdString();
    EXPECT_EQ(rows[2], qMakePair(QString("Version"), QString("2.0.0")));
    EXPECT_EQ(rows[4], qMakePair(QString("Depends (direct)"), QString("lib, extra")));
    EXPECT_EQ(rows[5].first, "Depends (all)");
    const QStringList all = rows[5].second.split(", ");
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()), (QSet<QString>{"lib", "extra", "deep"}));

    ASSERT_EQ(zentor({"install", "tool"}).exitCode, 0);
    EXPECT_EQ(installed(), (QStringList{"deep 1.0.0 DependencyInstallation", "extra 1.0.0 DependencyInstallation",
                                        "lib 2.0.0 DependencyInstallation", "tool 2.0.0 ManualInstallation"}));
}

// Installed before the update that brought the version offered now: the
// installed version, and the offered one.
TEST_F(ShowAfterPackageCommands, APackageInstalledBeforeTheLastUpdateShowsBothVersions)
{
    publish(tool("1.0.0", "Tool One"));
    ASSERT_EQ(zentor({"install", "tool"}).exitCode, 0);
    repository.withdraw("tool", "1.0.0");
    publish(tool("1.1.0", "Tool One One"));

    EXPECT_EQ(show("tool"), plainTable("tool", {{"Name", "tool"},
                                                {"Title", "Tool One"},
                                                {"Version", "1.0.0"},
                                                {"Repo Version", "1.1.0"},
                                                {"Size", "10"},
                                                {"Depends (direct)", "lib"},
                                                {"Depends (all)", "lib"}})
                                .toStdString());
}

// A registry that an earlier version's update filled may hold offers of
// versions that the package check refuses (update leaves such entries out
// now): show, calculate and install pass them over, as they would a file
// that cannot be installed, and say why. An offer of another version of the
// name is taken as ever.
TEST_F(ShowAfterPackageCommands, OffersOfVersionsThatThePackageCheckRefusesAreToldNotTaken)
{
    publish(tool("1.0.0", "Tool One"));
    publish(tool("2.0.0", "Tool Two"));
    publish({.name = "odd", .files = {{"InstallDirectory/odd/odd.txt", "odd"}}});
    storeOfferedVersionAs(installation.installDir(), "tool", "2.0.0", "2.0.0.0");
    storeOfferedVersionAs(installation.installDir(), "odd", "1.0.0", "1.0");
    const QString toolRefused = refusedOfferWarning("tool", "2.0.0.0");
    const QString oddRefused = refusedOfferWarning("odd", "1.0");

    EXPECT_EQ(show("tool"), "Warning: " + toolRefused.toStdString()
                                + "\nWarning: Failed to retrieve package install information.\n"
                                + plainTable("tool", {{"Name", "tool"},
                                                      {"Title", "Tool One"},
                                                      {"Version", "1.0.0"},
                                                      {"Repo Version", "1.0.0"},
                                                      {"Depends (direct)", "lib"},
                                                      {"Depends (all)", "lib"}})
                                      .toStdString());
    const RunResult odd = zentor({"show", "odd"});
    EXPECT_EQ(odd.exitCode, 0);
    EXPECT_EQ(jsonWarnings(odd), QStringList({"Failed to retrieve repository package information.", oddRefused,
                                              "Failed to retrieve package install information.",
                                              "Failed to get package information for: 'odd'."}))
        << odd.standardOutput.toStdString();
    EXPECT_FALSE(odd.standardOutput.contains("Repo Version")) << odd.standardOutput.toStdString();

    EXPECT_EQ(zentor({"calculate", "install", "odd"}, "plain").standardOutput,
              "Unknown packages: odd\nWarning: " + oddRefused + "\nNothing to report.\n");
    EXPECT_EQ(jsonWarnings(zentor({"calculate", "install", "odd"})), QStringList{oddRefused});
    const RunResult refused = zentor({"install", "odd"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(jsonWarnings(refused), QStringList({"The following packages are unknown: odd, aborting.", oddRefused}))
        << refused.standardOutput.toStdString();
    EXPECT_EQ(repository.downloads("odd", "1.0.0"), 0);

    ASSERT_EQ(zentor({"install", "tool"}).exitCode, 0);
    EXPECT_EQ(installed(), (QStringList{"lib 1.0.0 DependencyInstallation", "tool 1.0.0 ManualInstallation"}));
    EXPECT_EQ(repository.downloads("tool", "2.0.0"), 0);
}

// Beside 1.0.0 a list offers newer semantic versions that no package's
// meta/package can hold: update leaves them out, each named, and show,
// calculate and install take 1.0.0 at once, not only once the list changes.
TEST_F(ShowAfterPackageCommands, BesideVersionsThatThePackageCheckRefusesTheOneItTakesIsOffered)
{
    const QStringList refused{"2.0.0+build.5", "1.0.0+b1", "1.0.0-RC.1", "2.0.0-Alpha", "2.0.0-a-b", "2.0.0-rc.1+x"};
    publish(tool("1.0.0", "Tool One"));
    for (const QString& version : refused)
        repository.publish(tool(version, "Tool " + version));

    const RunResult update = zentor({"update"});
    ASSERT_EQ(update.exitCode, 0) << update.standardOutput.toStdString();
    QStringList told;
    for (qsizetype place = 0; place < refused.size(); ++place)
        told << "The package list of " + repository.url() + " offers tool in version " + refused[place]
                    + ", which the package check refuses (package " + QString::number(place + 3)
                    + "); it is left out.";
    EXPECT_EQ(jsonWarnings(update), told) << update.standardOutput.toStdString();

    EXPECT_EQ(show("tool"), "Warning: Failed to retrieve package install information.\n"
                                + plainTable("tool", {{"Name", "tool"},
                                                      {"Title", "Tool One"},
                                                      {"Version", "1.0.0"},
                                                      {"Repo Version", "1.0.0"},
                                                      {"Depends (direct)", "lib"},
                                                      {"Depends (all)", "lib"}})
                                      .toStdString());
    EXPECT_TRUE(zentor({"calculate", "install", "tool"}, "plain")
                    .standardOutput.startsWith("Can install packages: tool\nNeed to install dependencies: lib\n"
                                               "Download size: "));
    ASSERT_EQ(zentor({"install", "tool"}).exitCode, 0);
    EXPECT_EQ(installed(), (QStringList{"lib 1.0.0 DependencyInstallation", "tool 1.0.0 ManualInstallation"}));
    for (const QString& version : refused)
        EXPECT_EQ(repository.downloads("tool", version), 0) << version.toStdString();
}

// widget 1.9.0 is installed with what it needs, libextra; 1.10.0, which
// needs libcore instead, is offered, and wrap needs widget. Install keeps
// the installed widget and brings no libcore: the walk follows the
// installed version at an installed name, also once no repository offers
// that name any more, so that "Depends (all)" names what calculate and
// install take, and agrees with "Depends (direct)".
TEST_F(ShowAfterPackageCommands, AtAnInstalledNameTheWalkFollowsTheInstalledVersion)
{
    const auto package = [](const QString& name, const QString& version, const QStringList& dependencies) {
        return PublishedPackage{.name = name, .version = version, .dependencies = dependencies,
                                .files = {{"InstallDirectory/" + name + "/" + version + ".txt", name.toUtf8()}}};
    };
    publish(package("libextra", "1.0.0", {}));
    publish(package("widget", "1.9.0", {"libextra"}));
    ASSERT_EQ(zentor({"install", "widget"}).exitCode, 0);
    publish(package("libcore", "1.0.0", {}));
    publish(package("widget", "1.10.0", {"libcore"}));
    publish(package("wrap", "1.0.0", {"widget"}));

    EXPECT_EQ(show("widget"), plainTable("widget", {{"Name", "widget"},
                                                    {"Title", "widget"},
                                                    {"Version", "1.9.0"},
                                                    {"Repo Version", "1.10.0"},
                                                    {"Size", "6"},
                                                    {"Depends (direct)", "libextra"},
                                                    {"Depends (all)", "libextra"}})
                                  .toStdString());
    const struct {
        QString name;
        QSet<QString> all;
    } walks[] = {
        {.name = "widget", .all = {"libextra"}},
        {.name = "wrap", .all = {"widget", "libextra"}},
    };
    const auto walkAgreesWithTheCalculation = [&] {
        for (const auto& walk : walks) {
            SCOPED_TRACE(walk.name.toStdString());
            EXPECT_EQ(allDependencies(walk.name), walk.all);
            EXPECT_EQ(calculatedDependencies(walk.name), walk.all);
        }
    };
    walkAgreesWithTheCalculation();

    ASSERT_EQ(zentor({"install", "wrap"}).exitCode, 0);
    EXPECT_EQ(installed(), (QStringList{"libextra 1.0.0 DependencyInstallation", "widget 1.9.0 ManualInstallation",
                                        "wrap 1.0.0 ManualInstallation"}));

    // No repository offers widget any more: it is still installed, and
    // still what wrap needs.
    repository.withdraw("widget", "1.9.0");
    repository.withdraw("widget", "1.10.0");
    publish(package("other", "1.0.0", {}));
    walkAgreesWithTheCalculation();
    EXPECT_FALSE(QString::fromStdString(show("wrap")).contains("Warning")) << show("wrap");
}

} // namespace
} // namespace zentor::support
