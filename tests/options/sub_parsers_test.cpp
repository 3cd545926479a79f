/*
 * Runs parseArguments over tables of command lines and checks either the exact error alternative
 * it returns or the option record it builds for each command. Error rows go to the shared
 * expectParseErrors helper. The locked-files-action test inspects the UsageError text by hand,
 * because its list of supported words has no fixed order. The record test compares the command
 * variant's active index before the whole value. The names helper turns plain strings into the
 * PackageName vectors the expected records hold.
 */
#include "parse_test_support.h"
#include "util/repository_url_check.h"

#include <QSet>

#include <gtest/gtest.h>

namespace zentor::options {
namespace {

// Wraps each text in a PackageName in input order, keeping duplicates; an empty list gives an
// empty vector.
QVector<PackageName> names(const QStringList& texts)
{
    QVector<PackageName> result;
    for (const QString& text : texts)
        result.append(PackageName(text));
    return result;
}

// Both the error alternative and its payload must match exactly. The rows show that subcommand
// words match case-sensitively ('Install' is rejected). Any empty or blank --restart-ui value is
// an IncorrectKeyValueError keyed "restart-ui". calculate uninstall with only --upgrade still
// counts as having no packages. An empty name to set-config or get-config is keyed "name".
TEST(SubParsers, ReportTheirUsageErrors)
{
    const QString badUrl = "The URL 'http://[bad' is not valid. It is a URL only once repaired: " + util::repositoryUrlMend() + ".";
    // Most rows give just enough valid input to reach the one check they target, such as the
    // package "x" before a bad option or --installdir before a bad --arch.
    const ErrorCase cases[] = {
        {.arguments = {"run-actions"}, .expected = UsageError{"No subcommand given."}},
        {.arguments = {"run-actions", "install"}, .expected = UsageError{"No package names given."}},
        {.arguments = {"run-actions", "remove", "x"},
         .expected = UsageError{"Unsupported 'run-actions' subcommand: 'remove'."}},
        {.arguments = {"run-actions", "Install", "x"},
         .expected = UsageError{"Unsupported 'run-actions' subcommand: 'Install'."}},
        {.arguments = {"install"}, .expected = UsageError{"No packages to install given."}},
        {.arguments = {"install", "a", "http://[bad"}, .expected = UsageError{badUrl}},
        // The package check comes before the option checks.
        {.arguments = {"install", "http://[bad", "--locked-files-action", "stop", "--restart-ui="},
         .expected = UsageError{badUrl}},
        {.arguments = {"install", "x", "--restart-ui="}, .expected = IncorrectKeyValueError{"restart-ui", ""}},
        {.arguments = {"install", "x", "--restart-ui", "   "}, .expected = IncorrectKeyValueError{"restart-ui", "   "}},
        {.arguments = {"uninstall"}, .expected = UsageError{"No packages to uninstall given."}},
        {.arguments = {"uninstall", "x", "--restart-ui="}, .expected = IncorrectKeyValueError{"restart-ui", ""}},
        {.arguments = {"upgrade", "foo"}, .expected = UsageError{"Unexpected arguments: upgrade foo."}},
        {.arguments = {"upgrade", "a", "b"}, .expected = UsageError{"Unexpected arguments: upgrade a b."}},
        {.arguments = {"upgrade", "--restart-ui="}, .expected = IncorrectKeyValueError{"restart-ui", ""}},
        {.arguments = {"download"}, .expected = UsageError{"No packages to download specified."}},
        {.arguments = {"download", "http://[bad"}, .expected = UsageError{badUrl}},
        {.arguments = {"calculate"}, .expected = UsageError{"No 'calculate' subcommand given."}},
        {.arguments = {"calculate", "remove", "x"},
         .expected = UsageError{"Unsupported 'calculate' subcommand: 'remove'."}},
        {.arguments = {"calculate", "upgrade", "x"},
         .expected = UsageError{"This command does not expect package names."}},
        {.arguments = {"calculate", "install"}, .expected = UsageError{"No packages given."}},
        {.arguments = {"calculate", "uninstall", "--upgrade"}, .expected = UsageError{"No packages given."}},
        {.arguments = {"set-config"}, .expected = IncorrectKeyValueError{"name", ""}},
        {.arguments = {"set-config", "", "v"}, .expected = IncorrectKeyValueError{"name", ""}},
        {.arguments = {"set-config", "RepositoryUrl"}, .expected = MissingValueError{"RepositoryUrl"}},
        {.arguments = {"set-config", "RepositoryUrl", "a", "--unset"},
         .expected = UsageError{"Don't pass any values when deleting a value."}},
        {.arguments = {"set-config", "RepositoryUrl", "a", ""},
         .expected = UsageError{"set-config can't contain empty values"}},
        {.arguments = {"get-config", ""}, .expected = IncorrectKeyValueError{"name", ""}},
        {.arguments = {"init", "--installdir", "d", "--arch="},
         .expected = UsageError{"Architecture string cannot be empty."}},
        {.arguments = {"init", "--installdir", "d", "--arch", "any"},
         .expected = UsageError{"Architecture string cannot be 'any'."}},
        {.arguments = {"reset-registry", "--arch="}, .expected = UsageError{"Architecture string cannot be empty."}},
        {.arguments = {"reset-registry", "--arch", "any"},
         .expected = UsageError{"Architecture string cannot be 'any'."}},
        {.arguments = {"show"}, .expected = UsageError{"No package name given."}},
        {.arguments = {"show", "a", "b"},
         .expected = UsageError{"Specifying more than one package name is not yet supported."}},
        {.arguments = {"history", "x"}, .expected = UsageError{"Unexpected arguments found."}},
        {.arguments = {"self-upgrade", "x"}, .expected = UsageError{"Unexpected arguments found."}},
    };
    // The rows are parsed and compared by the helper from parse_test_support.h, not by a loop
    // here.
    expectParseErrors(cases);
}

// Every pairing of three commands with four words must fail with a UsageError that names the
// rejected word and lists the supported ones. "Abort" is rejected while "abort" is listed, so the
// match is case-sensitive, and an empty word is rejected too.
TEST(SubParsers, RejectLockedFilesActionWordsOutsideTheTableNamingTheSupportedOnes)
{
    // Iterating by value turns each literal into a QString, so the concatenations below build
    // QStrings.
    for (const QString command : {"install", "uninstall", "upgrade"}) {
        for (const QString word : {"stop", "Abort", "ask", ""}) {
            SCOPED_TRACE((command + " " + word).toStdString());
            QStringList arguments{command, "--locked-files-action", word};
            // upgrade rejects extra arguments, while install and uninstall fail without a package
            // name, so only those two get "x". Either way the option check is the one that can
            // fail.
            if (command != "upgrade")
                arguments << "x";
            const auto result = parseArguments(arguments);
            // An ASSERT here returns from the whole test, so the first failing pairing ends it;
            // SCOPED_TRACE names that pairing.
            ASSERT_FALSE(result.has_value());
            const auto* usage = std::get_if<UsageError>(&result.error());
            ASSERT_NE(usage, nullptr);

            // The supported words come out of a hash table, in no fixed order.
            const QString prefix = "Unexpected locked files action: " + word + ". Supported actions: ";
            ASSERT_TRUE(usage->message.startsWith(prefix)) << usage->message.toStdString();
            ASSERT_TRUE(usage->message.endsWith('.'));
            // Strips the prefix and the final dot. For "stop", in one possible order, the message
            // ends "Supported actions: abort, ignore, postpone, terminate." and this leaves
            // "abort, ignore, postpone, terminate".
            const QString list = usage->message.mid(prefix.size()).chopped(1);
            const QStringList words = list.split(", ");
            // As sets, any order passes, but the words must be exactly these four.
            EXPECT_EQ(QSet<QString>(words.begin(), words.end()),
                      (QSet<QString>{"abort", "ignore", "postpone", "terminate"}));
        }
    }
}

// One command line and the CommandOptions value that parsing it must produce.
struct RecordCase {
    QStringList arguments;
    CommandOptions expected;
};

// --skip-actions "a,,b" drops the empty item, while --run-only-actions "x, y" keeps the leading
// space of " y". An empty --skip-actions= is accepted and leaves the list empty. Extra arguments
// after get-config, init, search and show are ignored. The first search argument becomes the
// pattern even when empty.
TEST(SubParsers, BuildTheOptionRecordOfEachCommand)
{
    using Calculate = CalculateOptions::Subcommand;
    using Settings = SettingsOptions;
    // install sorts its arguments. file: and http(s) URLs and the absolute path "/abs/c.zentor"
    // become URLs, the path through QUrl::fromLocalFile, with their original texts kept alongside.
    // "a", "C:\\pkgs\\b.zentor" and "Foo:bar" stay names. uninstall and download keep URL-looking
    // arguments apart differently: uninstall treats them as names. --restart-ui is split like a
    // shell line, so the quoted path with a space stays one word. calculate uninstall ignores
    // --upgrade, and init accepts "ANY", which differs from the rejected "any".
    const RecordCase cases[] = {
        {.arguments = {"run-actions", "install", "a", "b", "--skip-actions", "a,,b", "--run-only-actions", "x, y"},
         .expected = ActionsOptions{.subcommand = ActionsOptions::Subcommand::Install,
                                    .packages = names({"a", "b"}),
                                    .runOnlyActions = {"x", " y"},
                                    .skipActions = {"a", "b"}}},
        {.arguments = {"run-actions", "uninstall", "--all-packages"},
         .expected = ActionsOptions{.subcommand = ActionsOptions::Subcommand::Uninstall, .allPackages = true}},
        {.arguments = {"run-actions", "install", "p", "--all-packages", "--skip-actions="},
         .expected = ActionsOptions{.packages = names({"p"}), .allPackages = true}},
        {.arguments =
             {"install", "a", "file:///srv/x.zentor", "C:\\pkgs\\b.zentor", "/abs/c.zentor",
              "https://repo.example/d.zentor", "Foo:bar"},
         .expected = InstallOptions{.packageNames = names({"a", "C:\\pkgs\\b.zentor", "Foo:bar"}),
                                    .packageUrls = {QUrl("file:///srv/x.zentor"), QUrl::fromLocalFile("/abs/c.zentor"),
                                                    QUrl("https://repo.example/d.zentor")},
                                    .packageUrlTexts = {"file:///srv/x.zentor", "/abs/c.zentor",
                                                        "https://repo.example/d.zentor"}}},
        {.arguments =
             {"install", "x", "--upgrade", "--skip-all-actions", "--no-signature-check", "--locked-files-action",
              "ignore", "--restart-ui", "\"/opt/my ui/ui\" --restart now", "--run-only-actions", "win-service"},
         .expected = InstallOptions{.packageNames = names({"x"}),
                                    .skipAllActions = true,
                                    .noSignatureCheck = true,
                                    .upgrade = true,
                                    .runOnlyActions = {"win-service"},
                                    .lockedFilesAction = LockedFilesAction::Ignore,
                                    .restartUiCommand = {"/opt/my ui/ui", "--restart", "now"}}},
        {.arguments =
             {"uninstall", "http://h/a.zentor", "b", "--cleanup-installdir", "--locked-files-action", "postpone"},
         .expected = UninstallOptions{.packageNames = names({"http://h/a.zentor", "b"}),
                                      .cleanupInstallDir = true,
                                      .lockedFilesAction = LockedFilesAction::Postpone}},
        {.arguments = {"uninstall", "b", "--skip-all-actions", "--skip-actions", "x", "--restart-ui", "ui"},
         .expected = UninstallOptions{.packageNames = names({"b"}),
                                      .skipAllActions = true,
                                      .skipActions = {"x"},
                                      .restartUiCommand = {"ui"}}},
        {.arguments = {"upgrade"}, .expected = UpgradeOptions{}},
        {.arguments = {"upgrade", "--no-signature-check", "--locked-files-action", "terminate", "--skip-all-actions"},
         .expected = UpgradeOptions{.skipAllActions = true,
                                    .noSignatureCheck = true,
                                    .lockedFilesAction = LockedFilesAction::Terminate}},
        {.arguments = {"download", "name1", "http://h/a.zentor", "name2"},
         .expected =
             DownloadOptions{.packageUrls = {QUrl("http://h/a.zentor")}, .packageNames = names({"name1", "name2"})}},
        {.arguments = {"calculate", "install", "x", "y"},
         .expected = CalculateOptions{.subcommand = Calculate::Install, .packages = names({"x", "y"})}},
        {.arguments = {"calculate", "install", "x", "--upgrade"},
         .expected = CalculateOptions{.subcommand = Calculate::InstallUpgrade, .packages = names({"x"})}},
        {.arguments = {"calculate", "uninstall", "x", "--upgrade"},
         .expected = CalculateOptions{.subcommand = Calculate::Uninstall, .packages = names({"x"})}},
        {.arguments = {"calculate", "upgrade", "--with-empty"},
         .expected = CalculateOptions{.subcommand = Calculate::Upgrade, .withEmpty = true}},
        {.arguments = {"set-config", "RepositoryUrl", "a", "b"},
         .expected = Settings{Settings::ModifyOption{
             .scope = Settings::Scope::Registry, .name = "RepositoryUrl", .values = {"a", "b"}}}},
        {.arguments = {"set-config", "--global", "LoggingRules", "x"},
         .expected = Settings{
             Settings::ModifyOption{.scope = Settings::Scope::Global, .name = "LoggingRules", .values = {"x"}}}},
        {.arguments = {"set-config", "RepositoryUrl", "--unset"},
         .expected = Settings{Settings::ModifyOption{.name = "RepositoryUrl", .unset = true}}},
        {.arguments = {"get-config"}, .expected = Settings{Settings::PrintAllOptions{}}},
        {.arguments = {"get-config", "LoggingRules", "ignored"},
         .expected = Settings{Settings::PrintOption{"LoggingRules"}}},
        {.arguments = {"init", "--installdir", "d"}, .expected = InitOptions{}},
        {.arguments = {"init", "--installdir", "d", "--arch", "ANY", "ignored"}, .expected = InitOptions{"ANY"}},
        {.arguments = {"reset-registry"}, .expected = ResetRegistryOptions{}},
        {.arguments = {"reset-registry", "--arch", "win32-release-amd64"},
         .expected = ResetRegistryOptions{"win32-release-amd64"}},
        {.arguments = {"search"}, .expected = SearchOptions{}},
        {.arguments = {"search", ""}, .expected = SearchOptions{.regexp = ""}},
        {.arguments = {"search", "a", "b", "--installed"}, .expected = SearchOptions{.regexp = "a", .installed = true}},
        {.arguments = {"show", "a", "--files"}, .expected = ShowOptions{"a", true}},
        {.arguments = {"history"}, .expected = HistoryOptions{}},
        {.arguments = {"history", "--last"}, .expected = HistoryOptions{true}},
        {.arguments = {"self-upgrade", "--no-signature-check"}, .expected = SelfUpgradeOptions{true}},
        {.arguments = {"check", "x"}, .expected = CheckOptions{}},
        {.arguments = {"update", "x"}, .expected = UpdateOptions{}},
        {.arguments = {"continue-postponed", "x"}, .expected = ContinuePostponedOptions{}},
    };
    for (const RecordCase& testCase : cases) {
        SCOPED_TRACE(joined(testCase.arguments));
        const auto result = parseArguments(testCase.arguments);
        // Ends the test on the first command line that fails to parse, printing its error, since
        // the lines below dereference the result.
        ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(result.error());
        // Checking the index first reports a wrong command alternative on its own, where
        // operator== alone would only say the records differ.
        EXPECT_EQ(result->command.index(), testCase.expected.index());
        EXPECT_TRUE(result->command == testCase.expected);
    }
}

} // namespace
} // namespace zentor::options
