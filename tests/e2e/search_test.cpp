#include "e2e_support.h"
#include "query_registry.h"
#include "runner/zentor_runner.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zentor::support {
namespace {

using Rows = QVector<QPair<QString, QString>>;

const Rows installedFoobar{{"Title", "Foo Bar tool"}, {"Version", "1.0.0"}, {"Description", "Finds things."},
                           {"Is installed", "Yes"}, {"Installed size", "4096"}, {"Depends", "lib-a, lib-b >= 2"}};
// The title of the locale that sorts first; no English description gives an empty one.
const Rows alpha{{"Title", "Alfa"}, {"Version", "2.0.0"}, {"Description", ""}, {"Is installed", "Yes"},
                 {"Installed size", "100"}};
const Rows offeredFoobar{{"Title", "foobar tool"},     {"Version", "1.1.0"},      {"Description", "Offered foobar."},
                         {"Is installed", "No"},       {"Download size", "2048"}, {"Install size", "8192"},
                         {"Depends", "lib-a, lib-b >= 2"}};
const Rows libA{{"Title", "lib-a tool"},    {"Version", "1.0.0"},      {"Description", "Offered lib-a."},
                {"Is installed", "No"},     {"Download size", "2048"}, {"Install size", "8192"},
                {"Depends", "lib-b"}};
const Rows libB{{"Title", "lib-b tool"},    {"Version", "2.0.0"},      {"Description", "Offered lib-b."},
                {"Is installed", "No"},     {"Download size", "2048"}, {"Install size", "8192"},
                {"Depends", "lib-a"}};
const Rows gamma{{"Title", "gamma tool"},     {"Version", "3.0.0"},   {"Is installed", "No"},
                 {"Download size", "-1"},     {"Install size", "-1"}, {"Depends", "missing-lib"}};

class Search : public ::testing::Test {
protected:
    RunResult search(const QStringList& arguments) const
    {
        return runner.run(QStringList{"--installdir", registry.installDir(), "search"} + arguments);
    }

    ZentorRunner runner;
    QueryRegistry registry;
};

// Tables come in package id order; the offer of the installed version is
// shown once, as installed, while a newer offer has a table of its own.
TEST_F(Search, ShowsMatchingInstalledAndOfferedPackages)
{
    const QString everything = plainTable("foobar", installedFoobar) + plainTable("alpha", alpha)
                               + plainTable("foobar", offeredFoobar) + plainTable("lib-a", libA)
                               + plainTable("lib-b", libB) + plainTable("gamma", gamma);
    const struct {
        QStringList arguments;
        QString output;
    } cases[] = {
        {{}, everything},
        {{""}, everything},
        // Case-insensitive, anywhere in the name, a title or a description of any locale.
        {{"FOO"}, plainTable("foobar", installedFoobar) + plainTable("alpha", alpha) + plainTable("foobar", offeredFoobar)},
        {{"^lib-"}, plainTable("lib-a", libA) + plainTable("lib-b", libB)},
        {{"foo", "--installed"}, plainTable("foobar", installedFoobar) + plainTable("alpha", alpha)},
        {{"nothing like this"}, "No package matched the criteria.\n"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.arguments.join(' ').toStdString());
        const RunResult result = search(each.arguments);
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        EXPECT_EQ(result.standardOutput, each.output);
    }
}

TEST_F(Search, SpeaksJson)
{
    const RunResult result = runner.run({"--format", "json", "--installdir", registry.installDir(), "search", "gamma|alp"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(jsonMessages(result.standardOutput),
              (QVector<QJsonObject>{jsonTable("alpha", alpha), jsonTable("gamma", gamma)}));
}

TEST_F(Search, RefusesAnInvalidExpression)
{
    const RunResult result = search({"lib-[a"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "Warning: Regular expression is invalid.\n");
}

TEST_F(Search, NeedsARegistry)
{
    const QTemporaryDir empty;
    const RunResult result = runner.run({"--installdir", empty.path(), "search"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput,
              "Warning: Registry is not available.\nWarning: Failed to search the list of available packages.\n");
}

} // namespace
} // namespace zentor::support
