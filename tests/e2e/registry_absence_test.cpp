#include "e2e_support.h"
#include "runner/zentor_runner.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace zentor::support {
namespace {

const QString nameAnInstallation = "Name the installation with --installdir, or make one with init.";

// A command that needs the registry and finds none says which folder it
// looked in and why, after its own words that the registry is not
// available: a mistyped or relative --installdir, a current directory that
// is no installation, a registry that cannot be read. check says so before
// its answer, in the text and the JSON front end.
TEST(RegistryAbsence, NamesTheFolderAndWhy)
{
    ZentorRunner runner;
    QTemporaryDir scratch;
    const QString folder = scratch.filePath("folder");
    const struct {
        const char* what;
        std::function<void()> prepare;
        QStringList arguments;
        QString cause;
    } cases[] = {
        {.what = "a mistyped --installdir",
         .prepare = [] {},
         .arguments = {"--installdir", scratch.filePath("instal")},
         .cause = "\"" + scratch.filePath("instal") + "\" does not exist. " + nameAnInstallation},
        {.what = "a relative --installdir, from the current directory",
         .prepare = [] {},
         .arguments = {"--installdir", "install"},
         .cause = "\"" + folder + "/install\" does not exist. " + nameAnInstallation},
        {.what = "a current directory that holds other files",
         .prepare = [&] { writeFile(folder + "/notes.txt", "x"); },
         .arguments = {},
         .cause = "\"" + folder + "\", the current directory, holds no registry: it is no installation. "
                  + nameAnInstallation},
        {.what = "a damaged registry",
         .prepare = [&] { writeFile(folder + "/zentor.registry", "no database"); },
         .arguments = {},
         .cause = "\"" + folder + "\" holds a registry that cannot be read."},
        {.what = "a folder in the registry's place",
         .prepare = [&] { ASSERT_TRUE(QDir().mkpath(folder + "/zentor.registry")); },
         .arguments = {},
         .cause = "\"" + folder + "\" holds a registry that cannot be read: \"" + folder
                  + "/zentor.registry\" is not a regular file."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        ASSERT_TRUE(QDir(folder).removeRecursively() && QDir().mkpath(folder));
        each.prepare();
        const RunOptions inFolder{.workingDirectory = folder};

        const RunResult show = runner.run(each.arguments + QStringList{"show", "x"}, inFolder);
        EXPECT_EQ(show.exitCode, 1);
        EXPECT_EQ(show.standardOutput, "Warning: Registry is not available.\nWarning: " + each.cause + "\n");
        const RunResult shownInJson =
            runner.run(QStringList{"--format", "json"} + each.arguments + QStringList{"show", "x"}, inFolder);
        EXPECT_EQ(jsonWarnings(shownInJson), QStringList({"Registry is not available.", each.cause}));

        const RunResult check = runner.run(each.arguments + QStringList{"check"}, inFolder);
        EXPECT_EQ(check.exitCode, 0);
        EXPECT_EQ(check.standardOutput,
                  "Warning: " + each.cause + "\nRepairMode: Full\nThere are 0 value(s) for Packages:\n");
        const RunResult checkedInJson =
            runner.run(QStringList{"--format", "json"} + each.arguments + QStringList{"check"}, inFolder);
        EXPECT_EQ(jsonWarnings(checkedInJson), QStringList{each.cause});
    }
}

} // namespace
} // namespace zentor::support
