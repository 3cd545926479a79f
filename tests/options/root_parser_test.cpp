#include "parse_test_support.h"

#include "io/standard_streams.h"
#include "scoped_environment.h"
#include "util/repository_url_check.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zentor::options {
namespace {

TEST(RootParser, ReportsTheFirstProblemInCheckOrder)
{
    // What a refused repository URL adds: which value it is, and how to write it.
    const QString overrideMend = " It is the value of RepositoryUrl given with -c: " + util::repositoryUrlMend() + ".";
    // What a folder's refusal adds.
    const QString notAFolder = "It is a URL, not a folder: give the path of a folder (a repository's URL and its "
                               "login are set with \"set-config RepositoryUrl <URL>\").";
    const ErrorCase cases[] = {
        {.arguments = {}, .expected = UsageError{"No command given."}},
        {.arguments = {"--format", "json"}, .expected = UsageError{"No command given."}},
        {.arguments = {"-c", "a=b"}, .expected = UsageError{"No command given."}},
        {.arguments = {"foo"}, .expected = UsageError{"No such command: 'foo'."}},
        // An unknown word wins over help: help would describe nothing.
        {.arguments = {"foo", "--help"}, .expected = UsageError{"No such command: 'foo'."}},
        {.arguments = {""}, .expected = UsageError{"No such command: ''."}},
        {.arguments = {"Install", "x"}, .expected = UsageError{"No such command: 'Install'."}},
        // The first pass does not know the command's options, so a value given
        // apart from its option before the command word is taken for it.
        {.arguments = {"--locked-files-action", "abort", "install", "x"},
         .expected = UsageError{"No such command: 'abort'."}},
        // The second pass knows the command's options: the parser's own faults.
        {.arguments = {"install", "x", "--files"}, .expected = SyntaxError{"Unknown option 'files'."}},
        {.arguments = {"install", "x", "--http://alice:secret@host/"},
         .expected = SyntaxError{"Unknown option 'http://***@host/'."}},
        // The parser takes the name of an option up to its "=", where a
        // password may end; help describes nothing then.
        {.arguments = {"update", "--http://bob:k9zqv7mw=x@h/"}, .expected = SyntaxError{"Unknown option 'http://***'."}},
        {.arguments = {"update", "--http://bob:k9zqv7mw=x@h/", "--help"},
         .expected = SyntaxError{"Unknown option 'http://***'."}},
        {.arguments = {"--help", "--http://bob:k9zqv7mw=x@h/"}, .expected = SyntaxError{"Unknown option 'http://***'."}},
        {.arguments = {"check", "--format"}, .expected = SyntaxError{"Missing value after '--format'."}},
        {.arguments = {"--format", "JSON", "install", "x"}, .expected = IncorrectKeyValueError{"format", "JSON"}},
        {.arguments = {"--format=xml", "install", "x"}, .expected = IncorrectKeyValueError{"format", "xml"}},
        {.arguments = {"-c", "a", "install", "x"}, .expected = UsageError{"Configuration override 'a' is malformed."}},
        {.arguments = {"-c", "=x", "install", "x"}, .expected = IncorrectKeyValueError{"c", "=x"}},
        {.arguments = {"-c", "a=1", "-c", "b", "-c", "=c", "install", "x"},
         .expected = UsageError{"Configuration override 'b' is malformed."}},
        // Only the first of several problems is reported.
        {.arguments = {"--format", "xml", "-c", "a", "install"}, .expected = IncorrectKeyValueError{"format", "xml"}},
        {.arguments = {"-c", "a", "install"}, .expected = UsageError{"Configuration override 'a' is malformed."}},
        // A repository URL is checked as set-config checks it, its login hidden.
        {.arguments = {"-c", "RepositoryUrl=http://alice:secret@host:8O80/v/", "update"},
         .expected = UsageError{"The repository URL \"http://***/v/\" is not a valid address: its port is not a "
                                "number from 0 to 65535 in digits alone; nothing was done."
                                + overrideMend}},
        {.arguments = {"-c", "RepositoryUrl=https://alice:secret\uFF20host/v/", "update"},
         .expected = UsageError{"The repository URL \"https://***\uFF20host/v/\" holds a login that cannot be told "
                                "apart from the address; nothing was done."
                                   + overrideMend}},
        {.arguments = {"-c", "RepositoryUrl=http://host:8O80/", "update"},
         .expected = UsageError{"The repository URL \"http://***/\" is not a valid address: its port is not a number "
                                "from 0 to 65535 in digits alone; nothing was done."
                                + overrideMend}},
        {.arguments = {"-c", "RepositoryUrl=http//repo.example/r/", "update"},
         .expected = UsageError{"The repository URL \"http//repo.example/r/\" is not a valid address: it begins with "
                                "\"http//\" and not with \"http://\" and a host, and a scheme's name is never taken "
                                "for a host; nothing was done."
                                + overrideMend}},
        // A folder that reads as a URL is refused before anything is made.
        {.arguments = {"--tempdir", "http://alice:PW@127.0.0.1:9/v/", "install", "x"},
         .expected = IncorrectKeyValueError{"tempdir", "http://***@127.0.0.1:9/v/", notAFolder}},
        {.arguments = {"--installdir=https://alice:PW@h/i/", "init"},
         .expected = IncorrectKeyValueError{"installdir", "https://***@h/i/", notAFolder}},
        {.arguments = {"--installdir", "alice:PW@127.0.0.1/i/", "init"},
         .expected = IncorrectKeyValueError{"installdir", "***@127.0.0.1/i/", notAFolder}},
        {.arguments = {"--installdir", "/srv/x/http:/alice:PW@127.0.0.1/i/", "init"},
         .expected = IncorrectKeyValueError{"installdir", "***@127.0.0.1/i/", notAFolder}},
        {.arguments = {"--installdir", "C:/varo", "init"}, .expected = IncorrectKeyValueError{"installdir", "C:/varo", notAFolder}},
        {.arguments = {"-c", "RepositoryUrl=https://repo.example/", "-c", "RepositoryUrl=", "install", "x"},
         .expected = UsageError{"The repository URL \"\" is not a valid address; nothing was done." + overrideMend}},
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
        {.arguments = {"update"}, .expected = terminalDefault},
        {.arguments = {"--format=", "update"}, .expected = terminalDefault},
        {.arguments = {"--format", "ansi", "update"}, .expected = OutputFormat::AnsiText},
        {.arguments = {"--format", "plain", "update"}, .expected = OutputFormat::PlainText},
        {.arguments = {"update", "--format", "json"}, .expected = OutputFormat::Json},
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
    const auto result = parseArguments({"-c", "a=1", "-c", "empty=", "-c", "eq=b=c", "-c", " spaced = v ", "-c",
                                        "RepositoryUrl=https://u:p@repo.example/v1:stable@latest/", "check", "-c",
                                        "a=2"});
    ASSERT_TRUE(result.has_value());
    const QMap<QString, QVariant> expected{{"a", QString("2")},
                                           {"empty", QString("")},
                                           {"eq", QString("b=c")},
                                           {" spaced ", QString(" v ")},
                                           {"RepositoryUrl", QString("https://u:p@repo.example/v1:stable@latest/")}};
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
        {.arguments = {"check"}, .installDir = current, .tempDir = current + "/tmp"},
        {.arguments = {"--installdir", "sub", "check"}, .installDir = current + "/sub",
         .tempDir = current + "/sub/tmp"},
        {.arguments = {"--installdir", "sub/../other/./", "check"}, .installDir = current + "/other",
         .tempDir = current + "/other/tmp"},
        {.arguments = {"--installdir", elsewhere, "check"}, .installDir = elsewhere, .tempDir = elsewhere + "/tmp"},
        {.arguments = {"--installdir", elsewhere, "--tempdir", "t", "check"}, .installDir = elsewhere,
         .tempDir = current + "/t"},
        {.arguments = {"--tempdir", "/var/tmp/zentor", "check"}, .installDir = current, .tempDir = "/var/tmp/zentor"},
        {.arguments = {"--installdir", elsewhere, "--tempdir=", "check"}, .installDir = elsewhere,
         .tempDir = elsewhere + "/tmp"},
        // The root is its own parent, and every user sees the one clean path.
        {.arguments = {"--installdir", "/../srv/varo", "check"}, .installDir = "/srv/varo", .tempDir = "/srv/varo/tmp"},
        {.arguments = {"--installdir", "/..", "--tempdir", "/../../t/../tmp/u/", "check"}, .installDir = "/",
         .tempDir = "/tmp/u"},
        {.arguments = {"--installdir", "/srv/../../..x", "check"}, .installDir = "/..x", .tempDir = "/..x/tmp"},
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
// the packages' files, however links lead there, in the installation or in
// the device-metadata folder that the machine's installations share. The
// refusal says why, with the folders as they lie on disk.
TEST(RootParser, RefusesATemporaryFolderThatOverlapsTheInstallation)
{
    const ScopedSystemRoot systemRoot;
    const QString store = QFileInfo(systemRoot.path()).canonicalFilePath() + "/DeviceMetadataStore";
    ASSERT_TRUE(QDir().mkpath(store));
    QTemporaryDir scratch;
    const QString base = QFileInfo(scratch.path()).canonicalFilePath();
    const QString install = base + "/install";
    ASSERT_TRUE(QDir().mkpath(install + "/bin"));
    ASSERT_TRUE(QFile::link(install + "/bin", base + "/to-bin"));
    ASSERT_TRUE(QFile::link(install, base + "/to-install"));
    ASSERT_TRUE(QFile::link(store, base + "/to-store"));
    const auto within = [&install](const QString& tempDir) {
        return "The temporary directory \"" + tempDir + "\" lies in the installation directory \"" + install
               + "\", where only \"" + install + "/tmp\" may hold it.";
    };
    const auto amongDevices = [&store](const QString& tempDir) {
        return "The temporary directory \"" + tempDir + "\" lies in the device-metadata folder \"" + store
               + "\", where packages' files are installed.";
    };
    const struct {
        const char* name;
        QString tempDir;
        QString refusal{}; // none: accepted
    } cases[] = {
        {.name = "the installation directory", .tempDir = install,
         .refusal = "The temporary directory \"" + install + "\" is the installation directory."},
        {.name = "above it", .tempDir = base,
         .refusal = "The temporary directory \"" + base + "\" holds the installation directory \"" + install + "\"."},
        {.name = "among the packages' files", .tempDir = install + "/bin/t", .refusal = within(install + "/bin/t")},
        {.name = "a folder not there yet among them", .tempDir = install + "/new/t",
         .refusal = within(install + "/new/t")},
        {.name = "a link into the packages' files", .tempDir = base + "/to-bin", .refusal = within(install + "/bin")},
        {.name = "the installation through a link", .tempDir = base + "/to-install/",
         .refusal = "The temporary directory \"" + install + "\" is the installation directory."},
        {.name = "its own reserved folder", .tempDir = install + "/tmp"},
        {.name = "below its reserved folder", .tempDir = install + "/tmp/run"},
        {.name = "its reserved folder through a link", .tempDir = base + "/to-install/tmp"},
        {.name = "elsewhere", .tempDir = base + "/elsewhere"},
        {.name = "beside it, sharing the name's start", .tempDir = base + "/install-tmp"},
        {.name = "the device-metadata folder", .tempDir = store,
         .refusal = "The temporary directory \"" + store + "\" is the device-metadata folder, where packages' files "
                    "are installed."},
        {.name = "a folder not there yet in it", .tempDir = store + "/work", .refusal = amongDevices(store + "/work")},
        {.name = "the device-metadata folder through a link", .tempDir = base + "/to-store/t",
         .refusal = amongDevices(store + "/t")},
        {.name = "beside the device-metadata folder", .tempDir = store + "-beside"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto result = parseArguments({"--installdir", install, "--tempdir", testCase.tempDir, "check"});
        if (!testCase.refusal.isEmpty()) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), ParseError(IncorrectKeyValueError{"tempdir", QDir::cleanPath(testCase.tempDir),
                                                                        testCase.refusal}));
        } else {
            EXPECT_TRUE(result.has_value());
        }
    }
}

// The tests run in a UTF-8 locale, as the program's users do: bytes that are
// no UTF-8 would come out of decoding as replacement characters.
TEST(RootParser, RefusesAnArgumentThatDecodingWouldChange)
{
    const QByteArray notText("\xff\xfe");
    const QString decoded = QString::fromUtf8(notText);
    ASSERT_EQ(decoded, QString(2, QChar::ReplacementCharacter));
    const struct {
        QList<QByteArray> arguments;
        std::optional<ParseError> expected;
    } cases[] = {
        {.arguments = {"zentor", "--installdir", notText, "check"},
         .expected = IncorrectKeyValueError{"installdir", decoded}},
        {.arguments = {"zentor", "--installdir=/srv/" + notText, "check"},
         .expected = IncorrectKeyValueError{"installdir", "/srv/" + decoded}},
        {.arguments = {"zentor", "--tempdir", notText, "--installdir", "/srv", "check"},
         .expected = IncorrectKeyValueError{"tempdir", decoded}},
        // The installation directory is looked at first.
        {.arguments = {"zentor", "--tempdir", notText, "--installdir", notText, "check"},
         .expected = IncorrectKeyValueError{"installdir", decoded}},
        // Text that holds a replacement character of its own is taken as it is.
        {.arguments = {"zentor", "--installdir", "/srv/v\xc3\xa4r\xef\xbf\xbd", "check"}, .expected = std::nullopt},
        // Any other argument too: a value, a URL or a name would be read as
        // another text.
        {.arguments = {"zentor", "-c", "Key=" + notText, "check"},
         .expected = UsageError{"The argument \"Key=" + decoded
                                + "\" holds bytes that are no text in the locale's encoding (UTF-8): it would be read "
                                  "as another text than the one given."}},
        {.arguments = {"zentor", "--installdir", "/srv", "install", "li" + notText},
         .expected = UsageError{"The argument \"li" + decoded
                                + "\" holds bytes that are no text in the locale's encoding (UTF-8): it would be read "
                                  "as another text than the one given."}},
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
