#include "parse_test_support.h"

#include <QSet>

#include <gtest/gtest.h>

namespace zentor::options {
namespace {

QVector<PackageName> names(const QStringList& texts)
{
    QVector<PackageName> result;
    for (const QString& text : texts)
        result.append(PackageName(text));
    return result;
}

TEST(SubParsers, ReportTheirUsageErrors)
{
    const ErrorCase cases[] = {
        {{"run-actions"}, UsageError{"No subcommand given."}},
        {{"run-actions", "install"}, UsageError{"No package names given."}},
        {{"run-actions", "remove", "x"}, UsageError{"Unsupported 'run-actions' subcommand: 'remove'."}},
        {{"run-actions", "Install", "x"}, UsageError{"Unsupported 'run-actions' subcommand: 'Install'."}},

        {{"install"}, UsageError{"No packages to install given."}},
        {{"install", "a", "//[bad"}, UsageError{"The URL '//[bad' is not valid."}},
        // The package check comes before the option checks.
        {{"install", "//[bad", "--locked-files-action", "stop", "--restart-ui="},
         UsageError{"The URL '//[bad' is not valid."}},
        {{"install", "x", "--restart-ui="}, IncorrectKeyValueError{"restart-ui", ""}},
        {{"install", "x", "--restart-ui", "   "}, IncorrectKeyValueError{"restart-ui", "   "}},
        {{"uninstall"}, UsageError{"No packages to uninstall given."}},
        {{"uninstall", "x", "--restart-ui="}, IncorrectKeyValueError{"restart-ui", ""}},
        {{"upgrade", "foo"}, UsageError{"Unexpected arguments: upgrade foo."}},
        {{"upgrade", "a", "b"}, UsageError{"Unexpected arguments: upgrade a b."}},
        {{"upgrade", "--restart-ui="}, IncorrectKeyValueError{"restart-ui", ""}},
        {{"download"}, UsageError{"No packages to download specified."}},
        {{"download", "//[bad"}, UsageError{"The URL '//[bad' is not valid."}},

        {{"calculate"}, UsageError{"No 'calculate' subcommand given."}},
        {{"calculate", "remove", "x"}, UsageError{"Unsupported 'calculate' subcommand: 'remove'."}},
        {{"calculate", "upgrade", "x"}, UsageError{"This command does not expect package names."}},
        {{"calculate", "install"}, UsageError{"No packages given."}},
        {{"calculate", "uninstall", "--upgrade"}, UsageError{"No packages given."}},

        {{"set-config"}, IncorrectKeyValueError{"name", ""}},
        {{"set-config", "", "v"}, IncorrectKeyValueError{"name", ""}},
        {{"set-config", "RepositoryUrl"}, MissingValueError{"RepositoryUrl"}},
        {{"set-config", "RepositoryUrl", "a", "--unset"}, UsageError{"Don't pass any values when deleting a value."}},
        {{"set-config", "RepositoryUrl", "a", ""}, UsageError{"set-config can't contain empty values"}},
        {{"get-config", ""}, IncorrectKeyValueError{"name", ""}},

        {{"init", "--installdir", "d", "--arch="}, UsageError{"Architecture string cannot be empty."}},
        {{"init", "--installdir", "d", "--arch", "any"}, UsageError{"Architecture string cannot be 'any'."}},
        {{"reset-registry", "--arch="}, UsageError{"Architecture string cannot be empty."}},
        {{"reset-registry", "--arch", "any"}, UsageError{"Architecture string cannot be 'any'."}},

        {{"show"}, UsageError{"No package name given."}},
        {{"show", "a", "b"}, UsageError{"Specifying more than one package name is not yet supported."}},
        {{"history", "x"}, UsageError{"Unexpected arguments found."}},
        {{"self-upgrade", "x"}, UsageError{"Unexpected arguments found."}},
    };
    expectParseErrors(cases);
}

TEST(SubParsers, RejectLockedFilesActionWordsOutsideTheTableNamingTheSupportedOnes)
{
    for (const QString command : {"install", "uninstall", "upgrade"}) {
        for (const QString word : {"stop", "Abort", "ask", ""}) {
            SCOPED_TRACE((command + " " + word).toStdString());
            QStringList arguments{command, "--locked-files-action", word};
            if (command != "upgrade")
                arguments << "x";
            const auto result = parseArguments(arguments);
            ASSERT_FALSE(result.has_value());
            const auto* usage = std::get_if<UsageError>(&result.error());
            ASSERT_NE(usage, nullptr);

            // The supported words come out of a hash table, in no fixed order.
            const QString prefix = "Unexpected locked files action: " + word + ". Supported actions: ";
            ASSERT_TRUE(usage->message.startsWith(prefix)) << usage->message.toStdString();
            ASSERT_TRUE(usage->message.endsWith('.'));
            const QString list = usage->message.mid(prefix.size()).chopped(1);
            const QStringList words = list.split(", ");
            EXPECT_EQ(QSet<QString>(words.begin(), words.end()),
                      (QSet<QString>{"abort", "ignore", "postpone", "terminate"}));
        }
    }
}

struct RecordCase {
    QStringList arguments;
    CommandOptions expected;
};

TEST(SubParsers, BuildTheOptionRecordOfEachCommand)
{
    using Calculate = CalculateOptions::Subcommand;
    using Settings = SettingsOptions;
    const RecordCase cases[] = {
        {{"run-actions", "install", "a", "b", "--skip-actions", "a,,b", "--run-only-actions", "x, y"},
         ActionsOptions{.subcommand = ActionsOptions::Subcommand::Install,
                        .packages = names({"a", "b"}),
                        .runOnlyActions = {"x", " y"},
                        .skipActions = {"a", "b"}}},
        {{"run-actions", "uninstall", "--all-packages"},
         ActionsOptions{.subcommand = ActionsOptions::Subcommand::Uninstall, .allPackages = true}},
        {{"run-actions", "install", "p", "--all-packages", "--skip-actions="},
         ActionsOptions{.packages = names({"p"}), .allPackages = true}},

        {{"install", "a", "file:///srv/x.zentor", "C:\\pkgs\\b.zentor", "/abs/c.zentor", "c:/pkgs/d.zentor",
          "Foo:bar"},
         InstallOptions{.packageNames = names({"a", "C:\\pkgs\\b.zentor", "Foo:bar"}),
                        .packageUrls = {QUrl("file:///srv/x.zentor"), QUrl::fromLocalFile("/abs/c.zentor"),
                                        QUrl("c:/pkgs/d.zentor")}}},
        {{"install", "x", "--upgrade", "--skip-all-actions", "--no-signature-check", "--locked-files-action",
          "ignore", "--restart-ui", "\"/opt/my ui/ui\" --restart now", "--run-only-actions", "win-service"},
         InstallOptions{.packageNames = names({"x"}),
                        .skipAllActions = true,
                        .noSignatureCheck = true,
                        .upgrade = true,
                        .runOnlyActions = {"win-service"},
                        .lockedFilesAction = LockedFilesAction::Ignore,
                        .restartUiCommand = {"/opt/my ui/ui", "--restart", "now"}}},

        {{"uninstall", "http://h/a.zentor", "b", "--cleanup-installdir", "--locked-files-action", "postpone"},
         UninstallOptions{.packageNames = names({"http://h/a.zentor", "b"}),
                          .cleanupInstallDir = true,
                          .lockedFilesAction = LockedFilesAction::Postpone}},
        {{"uninstall", "b", "--skip-all-actions", "--skip-actions", "x", "--restart-ui", "ui"},
         UninstallOptions{.packageNames = names({"b"}),
                          .skipAllActions = true,
                          .skipActions = {"x"},
                          .restartUiCommand = {"ui"}}},

        {{"upgrade"}, UpgradeOptions{}},
        {{"upgrade", "--no-signature-check", "--locked-files-action", "terminate", "--skip-all-actions"},
         UpgradeOptions{.skipAllActions = true,
                        .noSignatureCheck = true,
                        .lockedFilesAction = LockedFilesAction::Terminate}},

        {{"download", "name1", "http://h/a.zentor", "name2"},
         DownloadOptions{.packageUrls = {QUrl("http://h/a.zentor")}, .packageNames = names({"name1", "name2"})}},

        {{"calculate", "install", "x", "y"}, CalculateOptions{.subcommand = Calculate::Install, .packages = names({"x", "y"})}},
        {{"calculate", "install", "x", "--upgrade"},
         CalculateOptions{.subcommand = Calculate::InstallUpgrade, .packages = names({"x"})}},
        {{"calculate", "uninstall", "x", "--upgrade"},
         CalculateOptions{.subcommand = Calculate::Uninstall, .packages = names({"x"})}},
        {{"calculate", "upgrade", "--with-empty"}, CalculateOptions{.subcommand = Calculate::Upgrade, .withEmpty = true}},

        {{"set-config", "RepositoryUrl", "a", "b"},
         Settings{Settings::ModifyOption{.scope = Settings::Scope::Registry, .name = "RepositoryUrl", .values = {"a", "b"}}}},
        {{"set-config", "--global", "LoggingRules", "x"},
         Settings{Settings::ModifyOption{.scope = Settings::Scope::Global, .name = "LoggingRules", .values = {"x"}}}},
        {{"set-config", "RepositoryUrl", "--unset"},
         Settings{Settings::ModifyOption{.name = "RepositoryUrl", .unset = true}}},
        {{"get-config"}, Settings{Settings::PrintAllOptions{}}},
        {{"get-config", "LoggingRules", "ignored"}, Settings{Settings::PrintOption{"LoggingRules"}}},

        {{"init", "--installdir", "d"}, InitOptions{}},
        {{"init", "--installdir", "d", "--arch", "ANY", "ignored"}, InitOptions{"ANY"}},
        {{"reset-registry"}, ResetRegistryOptions{}},
        {{"reset-registry", "--arch", "win32-release-amd64"}, ResetRegistryOptions{"win32-release-amd64"}},

        {{"search"}, SearchOptions{}},
        {{"search", ""}, SearchOptions{.regexp = ""}},
        {{"search", "a", "b", "--installed"}, SearchOptions{.regexp = "a", .installed = true}},
        {{"show", "a", "--files"}, ShowOptions{"a", true}},
        {{"history"}, HistoryOptions{}},
        {{"history", "--last"}, HistoryOptions{true}},
        {{"self-upgrade", "--no-signature-check"}, SelfUpgradeOptions{true}},
        {{"check", "x"}, CheckOptions{}},
        {{"update", "x"}, UpdateOptions{}},
        {{"continue-postponed", "x"}, ContinuePostponedOptions{}},
    };
    for (const RecordCase& testCase : cases) {
        SCOPED_TRACE(joined(testCase.arguments));
        const auto result = parseArguments(testCase.arguments);
        ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(result.error());
        EXPECT_EQ(result->command.index(), testCase.expected.index());
        EXPECT_TRUE(result->command == testCase.expected);
    }
}

} // namespace
} // namespace zentor::options
