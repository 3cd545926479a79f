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
        // The root is its own parent, and every user sees the one clean path.
        {{"--installdir", "/../srv/varo", "check"}, "/srv/varo", "/srv/varo/tmp"},
        {{"--installdir", "/..", "--tempdir", "/../../t/../tmp/u/", "check"}, "/", "/tmp/u"},
        {{"--installdir", "/srv/../../..x", "check"}, "/..x", "/..x/tmp"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(joined(testCase.arguments));
        const auto result = parseArguments(testCase.arguments);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->installDir, testCase.installDir);
        EXPECT_EQ(result->tempDir, testCase.tempDir);
    }
}

// Runs empty parts of their temporary folder: it never shares a place with
// the packages' files, however links lead there.
TEST(RootParser, RefusesATemporaryFolderThatOverlapsTheInstallation)
{
    QTemporaryDir scratch;
    const QString base = QFileInfo(scratch.path()).canonicalFilePath();
    const QString install = base + "/install";
    ASSERT_TRUE(QDir().mkpath(install + "/bin"));
    ASSERT_TRUE(QFile::link(install + "/bin", base + "/to-bin"));
    ASSERT_TRUE(QFile::link(install, base + "/to-install"));
    const struct {
        const char* name;
        QString tempDir;
        bool refused;
    } cases[] = {
        {"the installation directory", install, true},
        {"above it", base, true},
        {"among the packages' files", install + "/bin/t", true},
        {"a folder not there yet among them", install + "/new/t", true},
        {"a link into the packages' files", base + "/to-bin", true},
        {"the installation through a link", base + "/to-install/", true},
        {"its own reserved folder", install + "/tmp", false},
        {"below its reserved folder", install + "/tmp/run", false},
        {"its reserved folder through a link", base + "/to-install/tmp", false},
        {"elsewhere", base + "/elsewhere", false},
        {"beside it, sharing the name's start", base + "/install-tmp", false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto result = parseArguments({"--installdir", install, "--tempdir", testCase.tempDir, "check"});
        if (testCase.refused) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), ParseError(IncorrectKeyValueError{"tempdir", QDir::cleanPath(testCase.tempDir)}));
        } else {
            EXPECT_TRUE(result.has_value());
        }
    }
}

// The tests run in a UTF-8 locale, as the program's users do: bytes that are
// no UTF-8 would come out of decoding as replacement characters.
TEST(RootParser, RefusesADirectoryThatDecodingWouldRename)
{
    const QByteArray notText("\xff\xfe");
    const QString decoded = QString::fromUtf8(notText);
    ASSERT_EQ(decoded, QString(2, QChar::ReplacementCharacter));
    const struct {
        QList<QByteArray> arguments;
        std::optional<ParseError> expected;
    } cases[] = {
        {{"zentor", "--installdir", notText, "check"}, IncorrectKeyValueError{"installdir", decoded}},
        {{"zentor", "--installdir=/srv/" + notText, "check"}, IncorrectKeyValueError{"installdir", "/srv/" + decoded}},
        {{"zentor", "--tempdir", notText, "--installdir", "/srv", "check"}, IncorrectKeyValueError{"tempdir", decoded}},
        // The installation directory is looked at first.
        {{"zentor", "--tempdir", notText, "--installdir", notText, "check"}, IncorrectKeyValueError{"installdir", decoded}},
        // Text that holds a replacement character of its own is taken as it is.
        {{"zentor", "--installdir", "/srv/v\xc3\xa4r\xef\xbf\xbd", "check"}, std::nullopt},
        // Only directories are refused for it.
        {{"zentor", "-c", "Key=" + notText, "check"}, std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(QString::fromUtf8(testCase.arguments.join(' ')).toStdString());
        const auto result = parseEncoded(testCase.arguments);
        if (testCase.expected) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), *testCase.expected);
        } else {
            EXPECT_TRUE(result.has_value());
        }
    }
    const auto accepted = parseEncoded({"zentor", "--installdir", "/srv/v\xc3\xa4r", "check"});
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(accepted->installDir, QString::fromUtf8("/srv/v\xc3\xa4r"));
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
