#include "e2e_support.h"
#include "private_mounts.h"
#include "qt_printers.h"
#include "runner/zentor_runner.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextCodec>

#include <gtest/gtest.h>

namespace zentor::support {
namespace {

const QString helpHint = "Try '" + ZentorRunner::programPath() + " --help' for more information.\n";

std::string joined(const QStringList& arguments)
{
    return arguments.join(' ').toStdString();
}

class CommandLine : public ::testing::Test {
protected:
    ZentorRunner runner;
};

TEST_F(CommandLine, HelpDescribesTheProgramAndListsEveryCommand)
{
    for (const QString help : {"--help", "-h"}) {
        const RunResult result = runner.run({help});
        ASSERT_FALSE(result.crashed);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(result.standardOutput.startsWith("Usage: " + ZentorRunner::programPath() + " [options] command\n"))
            << result.standardOutput.toStdString();

        // The help text wraps long lines; compare with the white space folded.
        const QString text = result.standardOutput.simplified();
        const QStringList expected = {
            "Varo5 Package Manager - Varo Package Management and Installation Utility.",
            "-c <key=value> Supply or override a configuration option.",
            "--format <format> Output format, either \"json\" for programmatic run, \"plain\" for plain-text "
            "human-readable or \"ansi\" for fancy output.",
            "--installdir <path> Installation directory path. Current directory used if not set.",
            "--tempdir <path> Temporary directory path. A subdirectory of installation directory is used if not set.",
            "command Command to execute. Can be one of:"
            " - calculate: Calculate and print possible scenario for package manipulation commands."
            " - check: Check validity of files, services, drivers and registry values and determine if repair is "
            "required."
            " - continue-postponed: Continue previous operation which was postponed."
            " - download: Download a package by name or URL into current directory."
            " - get-config: Print a zentor configuration option value. Lists all, if no option name provided."
            " - history: Prints out install/uninstall/upgrade operations history."
            " - init: Initialise the installation directory."
            " - install: Install packages from repository or file."
            " - reset-registry: Create or reset installation registry database."
            " - run-actions: Run install or uninstall actions for installed packages."
            " - search: Search packages in local registry cache."
            " - self-upgrade: Upgrade Varo Package Manager."
            " - set-config: Modify a configuration option value."
            " - show: Output package information."
            " - uninstall: Uninstall packages."
            " - update: Download up-do-date information about available packages."
            " - upgrade: Upgrade installation to up-to-date packages.",
        };
        for (const QString& line : expected)
            EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\nin:\n" << result.standardOutput.toStdString();
        EXPECT_EQ(result.standardError, "");
    }
}

TEST_F(CommandLine, VersionPrintsNameAndVersionEvenWithHelp)
{
    for (const QStringList& arguments : {QStringList{"--version"}, QStringList{"-v"}, QStringList{"--help", "--version"},
                                         QStringList{"install", "x", "--version"}}) {
        SCOPED_TRACE(joined(arguments));
        const RunResult result = runner.run(arguments);
        ASSERT_FALSE(result.crashed);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardOutput, "Varo5 Package Manager 0.80.0\n");
    }
}

TEST_F(CommandLine, EachCommandsHelpShowsItsUsageAndOnlyItsOwnOptions)
{
    const QStringList commandOptions = {
        "--global", "--unset", "--run-only-actions", "--skip-actions", "--all-packages", "--skip-all-actions",
        "--no-signature-check", "--upgrade", "--locked-files-action", "--restart-ui", "--cleanup-installdir",
        "--with-empty", "--last", "--arch", "--installed", "--files"};
    const QStringList packageStepOptions = {"--skip-all-actions", "--run-only-actions", "--skip-actions",
                                            "--locked-files-action", "--restart-ui"};
    const struct {
        QString command;
        QString usage;
        QStringList options;
    } cases[] = {
        {.command = "run-actions", .usage = "run-actions subcmd packages...",
         .options = {"--run-only-actions", "--skip-actions", "--all-packages"}},
        {.command = "install", .usage = "install [install_options] packages...",
         .options = packageStepOptions + QStringList{"--no-signature-check", "--upgrade"}},
        {.command = "uninstall", .usage = "uninstall packages...",
         .options = packageStepOptions + QStringList{"--cleanup-installdir"}},
        {.command = "upgrade", .usage = "", .options = packageStepOptions + QStringList{"--no-signature-check"}},
        {.command = "download", .usage = "download packages...", .options = {}},
        {.command = "calculate", .usage = "calculate subcmd packages...", .options = {"--upgrade", "--with-empty"}},
        {.command = "set-config", .usage = "set-config name value", .options = {"--global", "--unset"}},
        {.command = "get-config", .usage = "get-config [name]", .options = {}},
        {.command = "init", .usage = "init", .options = {"--arch"}},
        {.command = "reset-registry", .usage = "reset-registry", .options = {"--arch"}},
        {.command = "search", .usage = "search regexp", .options = {"--installed"}},
        {.command = "show", .usage = "show package", .options = {"--files"}},
        {.command = "history", .usage = "history", .options = {"--last"}},
        {.command = "self-upgrade", .usage = "self-upgrade", .options = {"--no-signature-check"}},
        {.command = "check", .usage = "check", .options = {}},
        {.command = "update", .usage = "update", .options = {}},
        {.command = "continue-postponed", .usage = "continue-postponed", .options = {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.command.toStdString());
        const RunResult result = runner.run({testCase.command, "--help"});
        ASSERT_FALSE(result.crashed);
        EXPECT_EQ(result.exitCode, 0);

        const QString usageLine = result.standardOutput.section('\n', 0, 0);
        const QString expectedUsage = "Usage: " + ZentorRunner::programPath() + " [options]";
        EXPECT_EQ(usageLine, testCase.usage.isEmpty() ? expectedUsage : expectedUsage + " " + testCase.usage);

        const QSet<QString> expectedOptions(testCase.options.begin(), testCase.options.end());
        for (const QString& option : commandOptions) {
            const bool shown = result.standardOutput.contains(QRegularExpression("\\s" + option + "\\s"));
            EXPECT_EQ(shown, expectedOptions.contains(option)) << option.toStdString();
        }
        // The global options stay.
        EXPECT_TRUE(result.standardOutput.contains("--installdir <path>"));
    }
}

TEST_F(CommandLine, ParseErrorsArePrintedByKindWithTheHelpHint)
{
    const struct {
        QStringList arguments;
        QString message;
    } cases[] = {
        {.arguments = {}, .message = "No command given."},
        {.arguments = {"--format", "json"}, .message = "No command given."},
        {.arguments = {"foo", "--help"}, .message = "No such command: 'foo'."},
        {.arguments = {"install"}, .message = "No packages to install given."},
        {.arguments = {"upgrade", "foo"}, .message = "Unexpected arguments: upgrade foo."},
        {.arguments = {"calculate", "upgrade", "x"}, .message = "This command does not expect package names."},
        {.arguments = {"-c", "a", "check"}, .message = "Configuration override 'a' is malformed."},
        {.arguments = {"set-config", "RepositoryUrl"}, .message = "No value given to \"RepositoryUrl\"."},
        {.arguments = {"--format", "JSON", "check"}, .message = "Incorrect value given to \"format\": \"JSON\"."},
        {.arguments = {"-c", "=x", "check"}, .message = "Incorrect value given to \"c\": \"=x\"."},
        {.arguments = {"install", "x", "--restart-ui="}, .message = "Incorrect value given to \"restart-ui\": \"\"."},
        {.arguments = {"set-config"}, .message = "Incorrect value given to \"name\": \"\"."},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(joined(testCase.arguments));
        const RunResult result = runner.run(testCase.arguments);
        ASSERT_FALSE(result.crashed) << result.standardError.toStdString();
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.standardError, testCase.message + "\n" + helpHint);
        EXPECT_EQ(result.standardOutput, "");
    }
}

// A URL with its login, typed where the command line wants something else:
// the message that names it, on standard error, shows it without the login.
TEST_F(CommandLine, AMisplacedUrlIsNamedWithoutItsLogin)
{
    const QString url = "http://alice:secret@127.0.0.1:9/p.zentor";
    const QString shown = "http://***@127.0.0.1:9/p.zentor";
    const struct {
        QStringList arguments;
        QString message;
    } cases[] = {
        {.arguments = {"upgrade", url}, .message = "Unexpected arguments: upgrade " + shown + "."},
        {.arguments = {"upgrade", "x", "\u00A0" + url},
         .message = "Unexpected arguments: upgrade x \u00A0" + shown + "."},
        {.arguments = {"calculate", url}, .message = "Unsupported 'calculate' subcommand: '" + shown + "'."},
        {.arguments = {"run-actions", url}, .message = "Unsupported 'run-actions' subcommand: '" + shown + "'."},
        {.arguments = {url, "upgrade"}, .message = "No such command: '" + shown + "'."},
        {.arguments = {"-c", "RepositoryUrl:" + url, "check"},
         .message = "Configuration override '***@127.0.0.1:9/p.zentor' is malformed."},
        {.arguments = {"-c", "=" + url, "check"}, .message = "Incorrect value given to \"c\": \"=" + shown + "\"."},
        {.arguments = {"--format", url, "check"}, .message = "Incorrect value given to \"format\": \"" + shown + "\"."},
        {.arguments = {"install", "x", "--locked-files-action", url},
         .message = "Unexpected locked files action: " + shown + ". Supported actions: "},
        {.arguments = {"set-config", url}, .message = "No value given to \"" + shown + "\"."},
        // Typed where a folder goes, a URL is refused as no folder.
        {.arguments = {"--installdir", url, "--tempdir", url, "check"},
         .message = "Incorrect value given to \"installdir\": \"" + shown + "\".\nIt is a URL, not a folder: "},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(joined(testCase.arguments));
        const RunResult result = runner.run(testCase.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.standardError.startsWith(testCase.message)) << result.standardError.toStdString();
        EXPECT_TRUE(result.standardError.endsWith(helpHint)) << result.standardError.toStdString();
        EXPECT_FALSE(result.standardError.contains("secret") || result.standardError.contains("alice"));
        EXPECT_EQ(result.standardOutput, "");
    }
}

// The parser's own report of an unknown option, or of a missing or unexpected
// value, repeats the option as typed: a URL typed as an option, after "--"
// or after a single "-", where each letter is an option of its own, is
// repeated with its login hidden, and none of its letters. So it is after a
// command's arguments, and beside help or version with no command.
TEST_F(CommandLine, ASyntaxErrorOfTheParserRepeatsNoLogin)
{
    const QString password = "S3kr1t";
    const struct {
        QString argument;
        QString message;
        QStringList before = {"install", "x"};
    } cases[] = {
        {.argument = "--http://bob:" + password + "@127.0.0.1:9/",
         .message = "Unknown option 'http://***@127.0.0.1:9/'."},
        {.argument = "--http://bob:" + password + "@127.0.0.1:9/?a=b",
         .message = "Unknown option 'http://***@127.0.0.1:9/?a'."},
        {.argument = "-http://bob:" + password + "@127.0.0.1:9/",
         .message = "Unknown options: t, t, p, :, /, /, *, *, *, @, 1, 2, 7, ., 0, ., 0, ., 1, :, 9, /."},
        // Hidden whole (its port is no number), the argument is refused
        // again for what it then says.
        {.argument = "-http://bob:" + password + "@127.0.0.1:9c", .message = "Unknown options: t, t, p, :, /, /, *, *, *."},
        {.argument = "-vhttp://bob:" + password + "@h/?v=x", .message = "Unexpected value after '-vhttp://***@h/?v'."},
        {.argument = "--help=http://bob:" + password + "@127.0.0.1:9/", .message = "Unexpected value after '--help'."},
        // The parser takes an option's name up to its "=", which may end a
        // password.
        {.argument = "--http://bob:" + password + "=x@127.0.0.1:9/", .message = "Unknown option 'http://***'."},
        {.argument = "--http://bob:" + password + "=x@127.0.0.1:9/",
         .message = "Unknown option 'http://***'.",
         .before = {"--help"}},
        {.argument = "--http://bob:" + password + "=x@127.0.0.1:9/",
         .message = "Unknown option 'http://***'.",
         .before = {"update", "--help"}},
        // The settings commands read their word back when their options are added.
        {.argument = "--http://bob:" + password + "@127.0.0.1:9/",
         .message = "Unknown option 'http://***@127.0.0.1:9/'.",
         .before = {"set-config"}},
        {.argument = "--http://bob:" + password + "@127.0.0.1:9/",
         .message = "Unknown option 'http://***@127.0.0.1:9/'.",
         .before = {"--help"}},
        {.argument = "-http://bob:" + password + "@127.0.0.1:9/",
         .message = "Unknown options: t, t, p, :, /, /, *, *, *, @, 1, 2, 7, ., 0, ., 0, ., 1, :, 9, /.",
         .before = {"--version"}},
        {.argument = "-vhttp://bob:" + password + "@h/?v=x",
         .message = "Unexpected value after '-vhttp://***@h/?v'.",
         .before = {"-h"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE((testCase.before.join(' ') + ' ' + testCase.argument).toStdString());
        const RunResult result = runner.run(testCase.before + QStringList{testCase.argument});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.standardError.toStdString(),
                  ("Varo5 Package Manager: " + testCase.message + "\n").toStdString());
        EXPECT_EQ(result.standardOutput, "");
    }
}

// A folder's value that reads as a URL with a login, in any shape, is
// refused as the command line is read: nothing is made below the working
// folder (where the value, joined with it, once made
// "<cwd>/http:/alice:PW@127.0.0.1:9/v/" and a lock file in it), and no log
// line of a run with every line written, nor the terminal, holds the
// password.
TEST_F(CommandLine, AFolderThatReadsAsAUrlIsRefusedBeforeAnythingIsMade)
{
    const QString password = "k9zqv7mw";
    const QString base = "http://alice:" + password + "@127.0.0.1:9/v/";
    QStringList shapes{base, "https://alice:" + password + "@host/v/", "http:/alice:" + password + "@127.0.0.1:9/v/",
                       "alice:" + password + "@127.0.0.1:9/v/", "file:///alice:" + password + "@h/v/"};
    for (const QString at : {"%40", "%2540", "\uFF20", "\uFE6B", "\u24D0", "%u0040"})
        shapes << QString(base).replace("@", at);
    for (const QString colon : {"%3A", "\uFF1A"})
        shapes << QString(base).replace("alice:", "alice" + colon);
    const struct {
        QString option;
        QStringList command;
    } places[] = {
        {.option = "--installdir", .command = {"init"}},
        {.option = "--installdir", .command = {"install", "x"}},
        {.option = "--tempdir", .command = {"install", "x"}},
        {.option = "--tempdir", .command = {"check"}},
    };
    for (const QString& shape : std::as_const(shapes)) {
        for (const auto& [option, command] : places) {
            SCOPED_TRACE((option + " " + shape + " " + command.join(' ')).toStdString());
            const RunResult result =
                runner.run(QStringList{"-c", "LoggingRules=*.debug=true", option, shape} + command);
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_TRUE(result.standardError.startsWith("Incorrect value given to \"" + option.mid(2) + "\": \""))
                << result.standardError.toStdString();
            EXPECT_TRUE(result.standardError.contains("It is a URL, not a folder: give the path of a folder"))
                << result.standardError.toStdString();
            EXPECT_FALSE(result.standardError.contains(password)) << result.standardError.toStdString();
            EXPECT_EQ(QDir(runner.workingDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                      QStringList());
        }
    }
    EXPECT_FALSE(QString::fromUtf8(logsOf(runner)).contains(password));
}

// Encodes the arguments of the processes started meanwhile as Latin-1, so
// that a test can hand the program bytes that are no UTF-8.
class Latin1Arguments {
public:
    Latin1Arguments() : previous(QTextCodec::codecForLocale())
    {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    }
    ~Latin1Arguments() { QTextCodec::setCodecForLocale(previous); }
    Latin1Arguments(const Latin1Arguments&) = delete;
    Latin1Arguments& operator=(const Latin1Arguments&) = delete;

private:
    QTextCodec* previous;
};

// A directory argument whose bytes are no text in the program's (UTF-8)
// locale would come out of decoding renamed: it is refused, nothing is made
// under either name, and an installation that stands at the renamed path
// is neither changed nor taken for the run's temporary directory. The
// arguments are read as the bytes the program received, whether /proc is
// mounted or not.
void expectDirectoryArgumentsThatAreNoTextRefused(const ZentorRunner& runner, const RunOptions& options)
{
    const QString notText = QString::fromLatin1("\xff\xfe");
    const QString decoded(2, QChar::ReplacementCharacter);
    const QTemporaryDir scratch;
    const QString standing = scratch.filePath(decoded);
    ASSERT_EQ(runner.run({"--installdir", standing, "init"}).exitCode, 0);
    const struct {
        QStringList arguments;
        QString message;
    } cases[] = {
        {.arguments = {"--installdir", notText, "init"},
         .message = "Incorrect value given to \"installdir\": \"" + decoded + "\"."},
        {.arguments = {"--installdir=" + scratch.filePath(notText), "init"},
         .message = "Incorrect value given to \"installdir\": \"" + standing + "\"."},
        {.arguments = {"--installdir", scratch.filePath("install"), "--tempdir", notText, "init"},
         .message = "Incorrect value given to \"tempdir\": \"" + decoded + "\"."},
        {.arguments = {"--installdir", scratch.filePath(notText), "set-config", "StderrLogLevel", "info"},
         .message = "Incorrect value given to \"installdir\": \"" + standing + "\"."},
        {.arguments = {"--installdir", scratch.filePath("install"), "--tempdir", scratch.filePath(notText), "check"},
         .message = "Incorrect value given to \"tempdir\": \"" + standing + "\"."},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(joined(testCase.arguments));
        RunResult result;
        {
            const Latin1Arguments latin1;
            result = runner.run(testCase.arguments, options);
        }
        ASSERT_FALSE(result.crashed) << result.standardError.toStdString();
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.standardError, testCase.message + "\n" + helpHint);
        EXPECT_EQ(result.standardOutput, "");
    }
    EXPECT_TRUE(QDir(runner.workingDirectory()).isEmpty());
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{decoded});
    EXPECT_EQ(QDir(standing).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"zentor.registry", "zentor.registry.readable"}));
    EXPECT_EQ(runner.run({"--installdir", standing, "get-config", "StderrLogLevel"}).standardOutput,
              "StderrLogLevel: warning\n");
}

TEST_F(CommandLine, RefusesADirectoryArgumentThatIsNoText)
{
    expectDirectoryArgumentsThatAreNoTextRefused(runner, {});
}

TEST_F(CommandLine, RefusesADirectoryArgumentThatIsNoTextWithoutProc)
{
    if (const QString why = PrivateMounts::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    if (!ZentorRunner::runsWithoutProc())
        GTEST_SKIP() << "a sanitizer build cannot run where /proc is not mounted";
    expectDirectoryArgumentsThatAreNoTextRefused(runner, PrivateMounts().withoutProc().options());
}

// Any other argument whose bytes are no text in the locale is refused too,
// before anything is read or stored: decoded, a file repository's URL named
// the folder of the other name, whose list update then read, and set-config
// stored that URL; a package name would be another name. Whether /proc is
// mounted or not.
void expectArgumentsThatAreNoTextRefused(const ZentorRunner& runner, const RunOptions& options)
{
    const QString notText = QString::fromLatin1("\xff\xfe");
    const QString decoded(2, QChar::ReplacementCharacter);
    const QTemporaryDir scratch;
    // A file repository at the decoded name, which offers a package.
    ASSERT_TRUE(QDir().mkpath(scratch.filePath(decoded)));
    QFile list(scratch.filePath(decoded + "/zentor-metadata.json"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(R"({"packages":[{"name":"lib","version":"1.0.0","architecture":"any","filename":"lib.zentor",)"
               R"("title":{"en":"lib"},"description":{"en":""},"dependencies":[]}]})");
    list.close();
    const QString install = scratch.filePath("install");
    ASSERT_EQ(runner.run({"--installdir", install, "init"}).exitCode, 0);
    const QString url = "file://" + scratch.filePath(notText) + "/";
    const QString shownUrl = "file://" + scratch.filePath(decoded) + "/";
    const QString refused = "The argument \"%1\" holds bytes that are no text in the locale's encoding (UTF-8): it "
                            "would be read as another text than the one given.";
    const struct {
        QStringList arguments;
        QString shown;
    } cases[] = {
        {.arguments = {"-c", "RepositoryUrl=" + url, "update"}, .shown = "RepositoryUrl=" + shownUrl},
        {.arguments = {"set-config", "RepositoryUrl", url}, .shown = shownUrl},
        {.arguments = {"install", "li" + notText}, .shown = "li" + decoded},
        {.arguments = {"search", "--", notText}, .shown = decoded},
        {.arguments = {"install", "--run-only-actions=" + notText, "lib"}, .shown = "--run-only-actions=" + decoded},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(joined(testCase.arguments));
        RunResult result;
        {
            const Latin1Arguments latin1;
            result = runner.run(QStringList{"--installdir", install} + testCase.arguments, options);
        }
        ASSERT_FALSE(result.crashed) << result.standardError.toStdString();
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.standardError, refused.arg(testCase.shown) + "\n" + helpHint);
        EXPECT_EQ(result.standardOutput, "");
    }
    EXPECT_EQ(runner.run({"--installdir", install, "--format", "plain", "get-config", "RepositoryUrl"}).standardOutput,
              "There are 0 value(s) for RepositoryUrl:\n");
    EXPECT_EQ(runner.run({"--installdir", install, "search"}).standardOutput, "No package matched the criteria.\n");
}

TEST_F(CommandLine, RefusesEveryArgumentThatIsNoText)
{
    expectArgumentsThatAreNoTextRefused(runner, {});
}

TEST_F(CommandLine, RefusesEveryArgumentThatIsNoTextWithoutProc)
{
    if (const QString why = PrivateMounts::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    if (!ZentorRunner::runsWithoutProc())
        GTEST_SKIP() << "a sanitizer build cannot run where /proc is not mounted";
    expectArgumentsThatAreNoTextRefused(runner, PrivateMounts().withoutProc().options());
}

// "/.." is "/": the registry is made, and found again, in the clean path.
TEST_F(CommandLine, AnInstallationDirectoryThroughTheRootsParentIsCleaned)
{
    const QTemporaryDir scratch;
    const QString throughParent = "/.." + scratch.filePath("install");
    const RunResult init = runner.run({"--installdir", throughParent, "init"});
    EXPECT_EQ(init.exitCode, 0) << init.standardError.toStdString();
    EXPECT_EQ(init.standardOutput, "Initialized install dir.\nRegistry created.\n");
    EXPECT_TRUE(QFile::exists(scratch.filePath("install/zentor.registry")));

    for (const QString& directory : {throughParent, "/../.." + scratch.filePath("install/../install")}) {
        SCOPED_TRACE(directory.toStdString());
        const RunResult search = runner.run({"--installdir", directory, "search"});
        EXPECT_EQ(search.exitCode, 0) << search.standardError.toStdString();
        EXPECT_EQ(search.standardOutput, "No package matched the criteria.\n");
    }
}

TEST_F(CommandLine, SyntaxErrorsOfTheStrictPassEndTheRunWithoutTheHint)
{
    const struct {
        QStringList arguments;
        QString message;
    } cases[] = {
        {.arguments = {"install", "x", "--files"}, .message = "Unknown option 'files'."},
        {.arguments = {"check", "--format"}, .message = "Missing value after '--format'."},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(joined(testCase.arguments));
        const RunResult result = runner.run(testCase.arguments);
        ASSERT_FALSE(result.crashed);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.standardError.contains(testCase.message)) << result.standardError.toStdString();
        EXPECT_FALSE(result.standardError.contains("Try '"));
    }
}

} // namespace
} // namespace zentor::support
