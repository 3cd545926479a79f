#include "parse_test_support.h"

#include "io/standard_streams.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zentor::options {
namespace {

TEST(RootParser, ReportsTheFirstProblemInCheckOrder)
{
    const ErrorCase cases[] = {
        {{}, UsageError{"No command given."}},
        {{"--format", "json"}, UsageError{"No command given."}},
        {{"-c", "a=b"}, UsageError{"No command given."}},
        {{"foo"}, UsageError{"No such command: 'foo'."}},
        // An unknown word wins over help: help would describe nothing.
        {{"foo", "--help"}, UsageError{"No such command: 'foo'."}},
        {{""}, UsageError{"No such command: ''."}},
        {{"Install", "x"}, UsageError{"No such command: 'Install'."}},
        // The first pass does not know the command's options, so a value given
        // apart from its option before the command word is taken for it.
        {{"--locked-files-action", "abort", "install", "x"}, UsageError{"No such command: 'abort'."}},
        {{"--format", "JSON", "install", "x"}, IncorrectKeyValueError{"format", "JSON"}},
        {{"--format=xml", "install", "x"}, IncorrectKeyValueError{"format", "xml"}},
        {{"-c", "a", "install", "x"}, UsageError{"Configuration override 'a' is malformed."}},
        {{"-c", "=x", "install", "x"}, IncorrectKeyValueError{"c", "=x"}},
        {{"-c", "a=1", "-c", "b", "-c", "=c", "install", "x"}, UsageError{"Configuration override 'b' is malformed."}},
        // Only the first of several problems is reported.
        {{"--format", "xml", "-c", "a", "install"}, IncorrectKeyValueError{"format", "xml"}},
        {{"-c", "a", "install"}, UsageError{"Configuration override 'a' is malformed."}},
    };
    expectParseErrors(cases);
}

TEST(RootParser, ReadsTheFormatWordOrFallsBackToTheTerminalDefault)
{
    const OutputFormat terminalDefault = io::isStdoutTerminal() ? OutputFormat::AnsiText : OutputFormat::PlainText;
    const struct {
        QStringList arguments;
        OutputFormat expected;
    } cases[] = {
        {{"update"}, terminalDefault},
        {{"--format=", "update"}, terminalDefault},
        {{"--format", "ansi", "update"}, OutputFormat::AnsiText},
        {{"--format", "plain", "update"}, OutputFormat::PlainText},
        {{"update", "--format", "json"}, OutputFormat::Json},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(joined(testCase.arguments));
        const auto result = parseArguments(testCase.arguments);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->format, testCase.expected);
    }
}

TEST(RootParser, CollectsConfigurationOverridesUntrimmedLastOneWinning)
{
    const auto result = parseArguments(
        {"-c", "a=1", "-c", "empty=", "-c", "eq=b=c", "-c", " spaced = v ", "check", "-c", "a=2"});
    ASSERT_TRUE(result.has_value());
    const QMap<QString, QVariant> expected{
        {"a", QString("2")}, {"empty", QString("")}, {"eq", QString("b=c")}, {" spaced ", QString(" v ")}};
    EXPECT_EQ(result->configOverrides, expected);
    // An empty value overrides: it must not look like an absent one.
    EXPECT_FALSE(result->configOverrides.value("empty").isNull());
    EXPECT_EQ(result->configOverrides.value("empty").userType(), QMetaType::QString);
}

TEST(RootParser, ResolvesDirectoriesAgainstTheCurrentDirectory)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString current = QDir::currentPath();
    const QString elsewhere = QDir(scratch.path()).absoluteFilePath("install");

    const struct {
        QStringList arguments;
        QString installDir;
        QString tempDir;
    } cases[] = {
        {{"check"}, current, current + "/tmp"},
        {{"--installdir", "sub", "check"}, current + "/sub", current + "/sub/tmp"},
        {{"--installdir", "sub/../other/./", "check"}, current + "/other", current + "/other/tmp"},
        {{"--installdir", elsewhere, "check"}, elsewhere, elsewhere + "/tmp"},
        {{"--installdir", elsewhere, "--tempdir", "t", "check"}, elsewhere, current + "/t"},
        {{"--tempdir", "/var/tmp/zentor", "check"}, current, "/var/tmp/zentor"},
        {{"--installdir", elsewhere, "--tempdir=", "check"}, elsewhere, elsewhere + "/tmp"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(joined(testCase.arguments));
        const auto result = parseArguments(testCase.arguments);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->installDir, testCase.installDir);
        EXPECT_EQ(result->tempDir, testCase.tempDir);
    }
}

TEST(RootParser, AcceptsACommandFlagBeforeTheCommandWordAndOptionsAfterItsArguments)
{
    const auto flagFirst = parseArguments({"--upgrade", "install", "x"});
    ASSERT_TRUE(flagFirst.has_value());
    EXPECT_TRUE(std::get<InstallOptions>(flagFirst->command).upgrade);

    const auto valueWithEquals = parseArguments({"--locked-files-action=abort", "install", "x", "--format", "json"});
    ASSERT_TRUE(valueWithEquals.has_value());
    EXPECT_EQ(std::get<InstallOptions>(valueWithEquals->command).lockedFilesAction, LockedFilesAction::Abort);
    EXPECT_EQ(valueWithEquals->format, OutputFormat::Json);
}

} // namespace
} // namespace zentor::options
