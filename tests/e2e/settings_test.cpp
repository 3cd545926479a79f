#include "e2e_support.h"
#include "qt_printers.h"
#include "registry/package_registry.h"
#include "runner/interactive_run.h"
#include "runner/zentor_runner.h"
#include "scratch_database.h"
#include "util/repository_url_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zentor::support {
namespace {

const QString defaults = "There are 1 value(s) for LoggingRules:\n"
                         "- *.debug=false\n"
                         "There are 0 value(s) for RepositoryUrl:\n"
                         "StderrLogLevel: warning\n"
                         "DumpJsonInputOutput: false\n";

// Binds a socket of the local domain at a short path, whose length such an
// address bounds, and moves it to the path; 0 when done, as mkfifo answers.
int bindSocket(const QString& shortPath, const QByteArray& path)
{
    const QByteArray bound = QFile::encodeName(shortPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (bound.size() >= qsizetype(sizeof address.sun_path))
        return -1;
    std::copy(bound.cbegin(), bound.cend(), address.sun_path);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const int done = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(socket);
    return done == 0 ? ::rename(bound.constData(), path.constData()) : done;
}

class Settings : public ::testing::Test {
protected:
    Settings()
    {
        QDir().mkpath(withRegistry.path());
        EXPECT_TRUE(registry::PackageRegistry::create(withRegistry.filePath("zentor.registry"), "win32-release-amd64"));
    }

    RunResult run(const QTemporaryDir& installation, const QStringList& arguments) const
    {
        return runner.run(QStringList{"--installdir", installation.path()} + arguments);
    }

    ZentorRunner runner;
    QTemporaryDir withRegistry;
    QTemporaryDir withoutRegistry;
};

TEST_F(Settings, GetConfigListsEverySettingWithItsDefault)
{
    const RunResult plain = run(withoutRegistry, {"get-config"});
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.standardOutput, defaults);

    const RunResult json = run(withRegistry, {"--format", "json", "get-config"});
    EXPECT_EQ(json.exitCode, 0);
    const auto pair = [](const QString& key, const QJsonValue& value) {
        const bool list = value.isArray();
        return QJsonObject{{"method", list ? "comment-pair-stringlist" : "comment-pair"},
                           {"data", QJsonObject{{"first", key}, {"second", value}}}};
    };
    EXPECT_EQ(jsonMessages(json.standardOutput),
              (QVector<QJsonObject>{pair("LoggingRules", QJsonArray{"*.debug=false"}),
                                    pair("RepositoryUrl", QJsonArray{}), pair("StderrLogLevel", "warning"),
                                    pair("DumpJsonInputOutput", "false")}));
}

// Each setting goes to the storage chosen: the configuration file with
// "global", else the registry; a value in the registry hides the file's.
TEST_F(Settings, SetConfigWritesTheChosenStorage)
{
    const struct {
        QStringList setting;
        QString shown;
    } cases[] = {
        {.setting = {"LoggingRules", "a.debug=true", "b.info=false"},
         .shown = "There are 2 value(s) for LoggingRules:\n- a.debug=true\n- b.info=false\n"},
        {.setting = {"RepositoryUrl", "http://a.example/x", "b.example"},
         .shown = "There are 2 value(s) for RepositoryUrl:\n- http://a.example/x/\n- http://b.example/\n"},
        // A ":" and an "@" in the path are address, not login.
        {.setting = {"RepositoryUrl", "https://repo.example/v/a:b@c/", "https://repo.example/pkgs/v1:stable@latest/"},
         .shown = "There are 2 value(s) for RepositoryUrl:\n- https://repo.example/v/a:b@c/\n"
                  "- https://repo.example/pkgs/v1:stable@latest/\n"},
        {.setting = {"StderrLogLevel", "info", "debug"}, .shown = "StderrLogLevel: info\n"},
        {.setting = {"DumpJsonInputOutput", "true"}, .shown = "DumpJsonInputOutput: true\n"},
    };
    for (const auto& each : cases) {
        const QString key = each.setting.first();
        SCOPED_TRACE(each.setting.join(' ').toStdString());

        ASSERT_EQ(run(withRegistry, QStringList{"set-config"} + each.setting).exitCode, 0);
        EXPECT_EQ(run(withRegistry, {"get-config", key}).standardOutput, each.shown);
        EXPECT_NE(run(withoutRegistry, {"get-config", key}).standardOutput, each.shown);

        const RunResult global = run(withoutRegistry, QStringList{"set-config", "--global"} + each.setting);
        EXPECT_EQ(global.exitCode, 0) << global.standardError.toStdString();
        EXPECT_EQ(run(withoutRegistry, {"get-config", key}).standardOutput, each.shown);
    }

    ASSERT_EQ(run(withRegistry, {"set-config", "RepositoryUrl", "https://registry.example/"}).exitCode, 0);
    ASSERT_EQ(run(withoutRegistry, {"set-config", "--global", "RepositoryUrl", "https://file.example/"}).exitCode, 0);
    EXPECT_EQ(run(withRegistry, {"get-config", "RepositoryUrl"}).standardOutput,
              "There are 1 value(s) for RepositoryUrl:\n- https://registry.example/\n");
    EXPECT_EQ(run(withRegistry, {"-c", "RepositoryUrl=https://override.example/", "get-config", "RepositoryUrl"})
                  .standardOutput,
              "There are 1 value(s) for RepositoryUrl:\n- https://override.example/\n");
}

// Unset, a list stored in the registry leaves the file's to show through,
// and one stored in the file the default.
TEST_F(Settings, UnsetListsFallBackToTheNextSource)
{
    const struct {
        QString name;
        QString inFile;
        QString inRegistry;
        QString shownFromTheFile;
        QString shownByDefault;
    } cases[] = {
        {.name = "RepositoryUrl", .inFile = "https://file.example/", .inRegistry = "https://registry.example/",
         .shownFromTheFile = "There are 1 value(s) for RepositoryUrl:\n- https://file.example/\n",
         .shownByDefault = "There are 0 value(s) for RepositoryUrl:\n"},
        {.name = "LoggingRules", .inFile = "file.debug=true", .inRegistry = "registry.debug=true",
         .shownFromTheFile = "There are 1 value(s) for LoggingRules:\n- file.debug=true\n",
         .shownByDefault = "There are 1 value(s) for LoggingRules:\n- *.debug=false\n"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name.toStdString());
        ASSERT_EQ(run(withoutRegistry, {"set-config", "--global", each.name, each.inFile}).exitCode, 0);
        ASSERT_EQ(run(withRegistry, {"set-config", each.name, each.inRegistry}).exitCode, 0);

        EXPECT_EQ(run(withRegistry, {"set-config", each.name, "--unset"}).exitCode, 0);
        EXPECT_EQ(run(withRegistry, {"get-config", each.name}).standardOutput, each.shownFromTheFile);
        EXPECT_EQ(run(withoutRegistry, {"set-config", "--global", each.name, "--unset"}).exitCode, 0);
        EXPECT_EQ(run(withRegistry, {"get-config", each.name}).standardOutput, each.shownByDefault);
        QFile config(configFilePath(runner));
        ASSERT_TRUE(config.open(QIODevice::ReadOnly));
        EXPECT_FALSE(config.readAll().contains(each.name.toUtf8()));
    }
}

// Refused requests change nothing; an unknown key and a storage that is not
// there are told to the front end, bad values are logged.
TEST_F(Settings, RefusesUnknownKeysAndBadValues)
{
    const struct {
        QStringList arguments;
        QString output;
        QString logged;
    } cases[] = {
        {.arguments = {"get-config", "NoSuchSetting"},
         .output = "Warning: The key 'NoSuchSetting' is not recognized.\n", .logged = ""},
        {.arguments = {"get-config", "repositoryurl"},
         .output = "Warning: The key 'repositoryurl' is not recognized.\n", .logged = ""},
        {.arguments = {"set-config", "--global", "NoSuchSetting", "x"},
         .output = "Warning: The key 'NoSuchSetting' is not recognized.\n", .logged = ""},
        {.arguments = {"set-config", "--global", "StderrLogLevel", "--unset"}, .output = "", .logged = ""},
        {.arguments = {"set-config", "--global", "StderrLogLevel", "loud"}, .output = "",
         .logged = "Invalid log level configuration string: \"loud\""},
        {.arguments = {"set-config", "--global", "DumpJsonInputOutput", "True"}, .output = "",
         .logged = "Invalid argument value: \"True\""},
        {.arguments = {"set-config", "--global", "DumpJsonInputOutput", "true", "false"}, .output = "",
         .logged = "Too many arguments for the value"},
        {.arguments = {"set-config", "--global", "DumpJsonInputOutput", "--unset"}, .output = "",
         .logged = "Too many arguments for the value"},
        {.arguments = {"set-config", "--global", "RepositoryUrl", "https://fine.example/", " "},
         .output = "Warning: The repository URL \" \" is not a valid address; nothing was stored. It is a value given "
                   "to set-config RepositoryUrl: "
                   + util::repositoryUrlMend() + ".\n",
         .logged = "URL \" \" is not valid"},
        {.arguments = {"set-config", "StderrLogLevel", "info"},
         .output = "Warning: Registry is not available.\n" + emptyInstallationWarning(withoutRegistry.path()),
         .logged = ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.arguments.join(' ').toStdString());
        const RunResult result = run(withoutRegistry, each.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.standardOutput, each.output);
        EXPECT_TRUE(result.standardError.contains(each.logged)) << result.standardError.toStdString();
        EXPECT_FALSE(QFile::exists(configFilePath(runner)));
    }
    EXPECT_EQ(run(withoutRegistry, {"get-config"}).standardOutput, defaults);
}

// A folder that is no installation, because it is not there or is a file,
// is named as every command that needs an installation names it: get-config
// would otherwise show the configuration file's values as if they were the
// installation's. A folder without a registry shows them, as before.
TEST_F(Settings, GetConfigOfAFolderThatIsNotThereFails)
{
    const QString missing = withoutRegistry.filePath("mistyped");
    const QString file = withoutRegistry.filePath("a-file");
    writeFile(file, "not a folder");
    const struct {
        const char* name;
        QString installDir;
        QString told;
    } cases[] = {
        {.name = "missing", .installDir = missing,
         .told = "\"" + missing + "\" does not exist. Name the installation with --installdir, or make one with init."},
        {.name = "below a file", .installDir = file + "/installation",
         .told = "\"" + file + "/installation\" does not exist. Name the installation with --installdir, or make one "
                 "with init."},
        {.name = "a file", .installDir = file,
         .told = "\"" + file + "\" is not a folder. Name the installation with --installdir, or make one with init."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        for (const QStringList& arguments : {QStringList{"get-config"}, QStringList{"get-config", "RepositoryUrl"}}) {
            const RunResult plain = runner.run(QStringList{"--installdir", each.installDir} + arguments);
            EXPECT_EQ(plain.exitCode, 1);
            EXPECT_EQ(plain.standardOutput, "Warning: " + each.told + "\n");
            const RunResult json =
                runner.run(QStringList{"--format", "json", "--installdir", each.installDir} + arguments);
            EXPECT_EQ(json.exitCode, 1);
            EXPECT_EQ(jsonWarnings(json), QStringList{each.told});
        }
    }
    const RunResult existing = run(withoutRegistry, {"get-config"});
    EXPECT_EQ(existing.exitCode, 0);
    EXPECT_EQ(existing.standardOutput, defaults);
}

// A repository URL is taken as it is typed: one that reads as a URL only
// once repaired (into another server, or none) or completed is refused in
// either storage and for a run alike, with its cause and how to write it,
// and nothing is stored.
TEST_F(Settings, RefusesRepositoryUrlsThatReadOnlyOnceRepaired)
{
    ASSERT_EQ(run(withRegistry, {"set-config", "RepositoryUrl", "https://registry.example/"}).exitCode, 0);
    ASSERT_EQ(run(withRegistry, {"set-config", "--global", "RepositoryUrl", "https://file.example/"}).exitCode, 0);
    QFile config(configFilePath(runner));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const QByteArray configured = config.readAll();
    config.close();

    const QString notAnAddress = "is not a valid address";
    const struct {
        QString broken;
        QString shown;
        QString fault;
    } cases[] = {
        {.broken = "http://host:8O80/",
         .shown = "http://***/",
         .fault = notAnAddress + ": its port is not a number from 0 to 65535 in digits alone"},
        {.broken = "http://exa mple.com/",
         .shown = "http://exa mple.com/",
         .fault = notAnAddress + ": its host holds a blank, which no host name holds"},
        {.broken = "http://[::1", .shown = "http://[::1", .fault = notAnAddress},
        {.broken = "http://", .shown = "http://", .fault = notAnAddress},
        {.broken = "http//repo.example/r/",
         .shown = "http//repo.example/r/",
         .fault = notAnAddress + ": it begins with \"http//\" and not with \"http://\" and a host, and a scheme's name "
                                 "is never taken for a host"},
        {.broken = "http\uFF1A//repo.example/r/",
         .shown = "http\uFF1A//repo.example/r/",
         .fault = notAnAddress + ": its host holds \"\uFF1A\" (U+FF1A), which IDNA does not take in a host name"},
        {.broken = "http%3A//repo.example/r/",
         .shown = "http%3A//repo.example/r/",
         .fault = notAnAddress + ": its path begins with \"//\", which some readers of URLs take for the start of a "
                                 "host"},
        {.broken = "\u180Ehttp://repo.example/r/",
         .shown = "\\u180ehttp://repo.example/r/",
         .fault = notAnAddress + ": it holds a character that is not seen as itself (U+180E)"},
        {.broken = "ht\u00ADtp://repo.example/r/",
         .shown = "ht\\xadtp://repo.example/r/",
         .fault = notAnAddress + ": it holds a character that is not seen as itself (U+00AD)"},
        {.broken = "https://repo.example/r/\u00A0x/",
         .shown = "https://repo.example/r/\\xa0x/",
         .fault = notAnAddress + ": it holds a blank other than the ASCII one (U+00A0), which looks like a blank and "
                                 "is another character"},
        {.broken = "//repo.example/r/",
         .shown = "//repo.example/r/",
         .fault = "is not a valid address: its path begins with \"//\", which some readers of URLs take for the "
                  "start of a host"},
        {.broken = "file://repo.example/r/",
         .shown = "file://repo.example/r/",
         .fault = "is not a valid address: a file URL names a file of this machine, with no host "
                  "(\"file:///srv/varo/\")"},
    };
    for (const auto& each : cases) {
        for (const QStringList& storage : {QStringList{}, QStringList{"--global"}}) {
            SCOPED_TRACE((each.broken + " " + storage.join(' ')).toStdString());
            const RunResult refused = run(withRegistry, QStringList{"set-config", "RepositoryUrl",
                                                                    "https://fine.example/", each.broken}
                                                            + storage);
            EXPECT_EQ(refused.exitCode, 1);
            EXPECT_EQ(refused.standardOutput, "Warning: The repository URL \"" + each.shown + "\" " + each.fault
                                                  + "; nothing was stored. It is a value given to set-config "
                                                    "RepositoryUrl: "
                                                  + util::repositoryUrlMend() + ".\n");
        }
        const RunResult overridden = run(withRegistry, {"-c", "RepositoryUrl=" + each.broken, "update"});
        EXPECT_EQ(overridden.exitCode, 1);
        EXPECT_TRUE(overridden.standardError.startsWith(
            "The repository URL \"" + each.shown + "\" " + each.fault
            + "; nothing was done. It is the value of RepositoryUrl given with -c: "))
            << overridden.standardError.toStdString();
    }
    EXPECT_EQ(run(withRegistry, {"get-config", "RepositoryUrl"}).standardOutput,
              "There are 1 value(s) for RepositoryUrl:\n- https://registry.example/\n");
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_EQ(config.readAll(), configured);
}

// While another process holds the registry's write lock, a write waits for
// it, says so, and is made once the lock is released.
TEST_F(Settings, AWriteWaitsForAnotherProcesssLock)
{
    ASSERT_EQ(run(withRegistry, {"set-config", "StderrLogLevel", "info"}).exitCode, 0);
    const QString sqlite3 = QStandardPaths::findExecutable("sqlite3");
    ASSERT_FALSE(sqlite3.isEmpty()) << "the sqlite3 tool is missing (build.sh installs it)";
    QProcess holder;
    holder.start(sqlite3, {withRegistry.filePath("zentor.registry")});
    ASSERT_TRUE(holder.waitForStarted());
    holder.write("BEGIN IMMEDIATE;\nSELECT 'locked';\n");
    QByteArray answer;
    while (!answer.contains("locked") && holder.waitForReadyRead(60'000))
        answer += holder.readAllStandardOutput();
    ASSERT_TRUE(answer.contains("locked")) << holder.readAllStandardError().toStdString();

    const QString waitingText = "Waiting for another program to release the registry…\n";
    auto waiting = runner.start({"--installdir", withRegistry.path(), "set-config", "StderrLogLevel", "debug"});
    EXPECT_EQ(waiting->waitForText(waitingText), waitingText);
    EXPECT_TRUE(waiting->stillRunsAfter(0));
    holder.write("ROLLBACK;\n");
    holder.closeWriteChannel();
    EXPECT_TRUE(holder.waitForFinished());

    const RunResult written = waiting->finish();
    EXPECT_EQ(written.exitCode, 0) << written.standardError.toStdString();
    EXPECT_EQ(written.standardOutput, waitingText);
    EXPECT_EQ(run(withRegistry, {"get-config", "StderrLogLevel"}).standardOutput, "StderrLogLevel: debug\n");
}

// A write that the registry refuses is told by the front end, not again on
// standard error, where the statement's own words are; the stored value
// stays.
TEST_F(Settings, AWriteThatTheRegistryRefusesIsReported)
{
    ASSERT_EQ(run(withRegistry, {"set-config", "StderrLogLevel", "info"}).exitCode, 0);
    zentor::testing::ScratchDatabase::attach(withRegistry.filePath("zentor.registry"))
        .exec("CREATE TRIGGER refuse_settings BEFORE DELETE ON settings "
              "BEGIN SELECT RAISE(ABORT, 'settings are kept as they are'); END;");

    const RunResult refused = run(withRegistry, {"set-config", "StderrLogLevel", "debug"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.standardOutput,
              "Warning: Failed to save setting \"StderrLogLevel\" to the registry (the registry refused the change).\n");
    EXPECT_TRUE(refused.standardError.contains("settings are kept as they are")) << refused.standardError.toStdString();
    EXPECT_FALSE(refused.standardError.contains("Failed to save setting")) << refused.standardError.toStdString();
    EXPECT_EQ(run(withRegistry, {"get-config", "StderrLogLevel"}).standardOutput, "StderrLogLevel: info\n");
}

// A hand-edited configuration file is UTF-8: a login before a fullwidth "@"
// is known as one and shown and logged without its password, and a path
// outside ASCII reads as typed, listed percent-encoded as set-config stores
// it. The password holds a "-", which no random part of a temporary
// folder's name that the output shows does.
TEST_F(Settings, AHandEditedConfigurationFileIsReadAsUtf8)
{
    writeConfigFile(runner, "[General]\nLoggingRules=*.debug=true\n"
                            "RepositoryUrl=http://alice:pass-word\xEF\xBC\xA0" "127.0.0.1:9/v/, http://127.0.0.1:9/f\xC3\xBCr/\n");
    const QString listed = QString::fromUtf8("There are 2 value(s) for RepositoryUrl:\n- http://***\uFF20127.0.0.1:9/v/\n"
                                             "- http://127.0.0.1:9/f%C3%BCr/\n");

    const RunResult shown = run(withoutRegistry, {"--format", "plain", "get-config", "RepositoryUrl"});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.standardOutput, listed);
    const RunResult update = run(withRegistry, {"--format", "plain", "update"});
    EXPECT_EQ(update.exitCode, 1);
    for (const QString& text : {update.standardOutput, update.standardError, QString::fromUtf8(logsOf(runner))})
        EXPECT_FALSE(text.contains("pass-word")) << text.toStdString();

    const RunResult set = run(withoutRegistry, {"set-config", "RepositoryUrl", "--global", "http://127.0.0.1:9/f\u00FCr/"});
    EXPECT_EQ(set.exitCode, 0) << set.standardError.toStdString();
    EXPECT_TRUE(contentOf(configFilePath(runner)).contains("RepositoryUrl=http://127.0.0.1:9/f%C3%BCr/\n"))
        << contentOf(configFilePath(runner)).toStdString();
}

// get-config lists each repository URL stored by hand in the configuration
// file or by an older version in the registry as a run reads it: a URL as
// typed as the URL that is requested, any other as it is stored, and never
// as a URL reader would repair it (a blank in the host made it
// "http://http//exa mple.com/r/", a URL without a scheme "file://…"); each
// with its login hidden.
TEST_F(Settings, GetConfigListsRepositoryUrlsAsTheyAreStored)
{
    const struct {
        QString stored;
        QString listed;
    } values[] = {
        {.stored = "http://exa mple.com/r/", .listed = "http://exa mple.com/r/"},
        {.stored = "http://alice:secret@exa mple.com/r/", .listed = "http://***@exa mple.com/r/"},
        {.stored = "HTTP://Repo.Example:80/r/", .listed = "http://repo.example:80/r/"},
        {.stored = "//repo.example/varo/", .listed = "//repo.example/varo/"},
        {.stored = "//alice:secret@repo.example/varo/", .listed = "***@repo.example/varo/"},
        {.stored = "repo.example/varo", .listed = "http://repo.example/varo"},
        {.stored = "http://alice:secret", .listed = "http://***"},
        {.stored = "http://alice:secret@repo.example/varo/", .listed = "http://***@repo.example/varo/"},
    };
    QByteArray configured = "[General]\nRepositoryUrl=";
    QString listed = QStringLiteral("There are %1 value(s) for RepositoryUrl:\n").arg(std::size(values));
    auto registry = zentor::testing::ScratchDatabase::attach(withRegistry.filePath("zentor.registry"));
    for (const auto& each : values) {
        configured += each.stored.toUtf8() + (&each == std::end(values) - 1 ? "\n" : ", ");
        listed += "- " + each.listed + "\n";
        registry.exec("INSERT INTO settings (key, value) VALUES ('RepositoryUrl', '" + each.stored + "')");
    }
    writeConfigFile(runner, configured);

    for (const QTemporaryDir* installation : {&withoutRegistry, &withRegistry}) {
        const RunResult shown = run(*installation, {"--format", "plain", "get-config", "RepositoryUrl"});
        EXPECT_EQ(shown.exitCode, 0);
        EXPECT_EQ(shown.standardOutput.toStdString(), listed.toStdString());
        EXPECT_FALSE((shown.standardOutput + shown.standardError).contains("secret"));
    }
}

TEST_F(Settings, AConfigurationFileThatCannotBeReadIsReportedAndTheCommandRuns)
{
    writeConfigFile(runner, "not an ini line\n");
    const RunResult damaged = run(withoutRegistry, {"get-config", "StderrLogLevel"});
    EXPECT_EQ(damaged.exitCode, 0);
    EXPECT_EQ(damaged.standardOutput,
              "Warning: Error reading configuration file. Line 1 of \"" + configFilePath(runner)
                  + "\" (\"not an ini line\") is neither a setting (\"key=value\"), a section (\"[General]\") nor a "
                    "comment (a line that starts with \";\"): start it with \";\" to keep it as a comment, or remove "
                    "it; nothing is written to the file until then.\nStderrLogLevel: warning\n");

    // No regular file: a folder, and a pipe, at which a reader would wait for
    // a writer for good, also where a link leads to it, and a link that
    // leads nowhere. Each is refused at once, named with why, and stays as
    // it was; no folder is made for what a link names.
    QFile::remove(configFilePath(runner));
    const QString shownPath = configFilePath(runner);
    const QByteArray path = QFile::encodeName(shownPath);
    const QTemporaryDir elsewhere;
    const QByteArray pipeElsewhere = QFile::encodeName(elsewhere.filePath("pipe"));
    const QString missing = elsewhere.filePath("missing/zentor.config");
    ASSERT_EQ(::mkfifo(pipeElsewhere.constData(), 0600), 0);
    const QString linkRefused = "(\"" + shownPath + "\" is a link (to \"%1\"), and the configuration file is "
                                "written through no link nor put in its place: change the file it leads to by hand, or "
                                "put the file itself at \"" + shownPath + "\")";
    const struct {
        const char* name;
        std::function<int()> make;
        mode_t type;
        QString why;
        QString notSaved;
    } unreadable[] = {
        {.name = "a folder", .make = [&] { return ::mkdir(path.constData(), 0700); }, .type = S_IFDIR,
         .why = "\"" + shownPath + "\" is a folder, not a file.",
         .notSaved = "(\"" + shownPath + "\" is a folder, not a file)"},
        {.name = "a pipe", .make = [&] { return ::mkfifo(path.constData(), 0600); }, .type = S_IFIFO,
         .why = "\"" + shownPath + "\" is a pipe, not a file.",
         .notSaved = "(\"" + shownPath + "\" is a pipe, not a file)"},
        {.name = "a socket", .make = [&] { return bindSocket(elsewhere.filePath("socket"), path); }, .type = S_IFSOCK,
         .why = "\"" + shownPath + "\" is a socket, not a file.",
         .notSaved = "(\"" + shownPath + "\" is a socket, not a file)"},
        {.name = "a link to a pipe",
         .make = [&] { return ::symlink(pipeElsewhere.constData(), path.constData()); },
         .type = S_IFLNK,
         .why = "\"" + shownPath + "\" is a link to \"" + elsewhere.filePath("pipe") + "\", which is a pipe, not a file.",
         .notSaved = linkRefused.arg(elsewhere.filePath("pipe"))},
        {.name = "a link that leads nowhere",
         .make = [&] { return ::symlink(QFile::encodeName(missing).constData(), path.constData()); },
         .type = S_IFLNK,
         .why = "\"" + shownPath + "\" is a link to \"" + missing
                + "\", which cannot be opened: No such file or directory.",
         .notSaved = linkRefused.arg(missing)},
    };
    for (const auto& each : unreadable) {
        SCOPED_TRACE(each.name);
        ASSERT_EQ(each.make(), 0);
        const QString warning = "Warning: Failed to access configuration file. " + each.why + "\n";
        const RunResult read = run(withoutRegistry, {"get-config", "StderrLogLevel"});
        EXPECT_EQ(read.exitCode, 0);
        EXPECT_EQ(read.standardOutput, warning + "StderrLogLevel: warning\n");
        const RunResult written = run(withoutRegistry, {"set-config", "--global", "StderrLogLevel", "info"});
        EXPECT_EQ(written.exitCode, 1);
        EXPECT_EQ(written.standardOutput, warning + "Warning: Failed to save setting \"StderrLogLevel\" to the "
                                                    "configuration file \""
                                              + shownPath + "\" " + each.notSaved + ".\n");
        struct stat status {};
        ASSERT_EQ(::lstat(path.constData(), &status), 0);
        EXPECT_EQ(status.st_mode & S_IFMT, each.type);
        ASSERT_EQ(::remove(path.constData()), 0);
    }
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(missing).path()));
}

// A configuration file that is a link is read where it leads, and never
// written through: set-config --global says why and what to do, and the
// link and the file it leads to stay as they were.
TEST_F(Settings, AConfigurationFileThatIsALinkIsReadAndNeverWrittenThrough)
{
    const QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("zentor.config");
    writeFile(target, "; mine\n[General]\nStderrLogLevel=info\n");
    ASSERT_TRUE(QDir().mkpath(applicationDataDirectory(runner)));
    ASSERT_TRUE(QFile::link(target, configFilePath(runner)));

    EXPECT_EQ(run(withoutRegistry, {"get-config", "StderrLogLevel"}).standardOutput, "StderrLogLevel: info\n");
    const RunResult written = run(withoutRegistry, {"set-config", "--global", "StderrLogLevel", "debug"});
    EXPECT_EQ(written.exitCode, 1);
    EXPECT_TRUE(written.standardOutput.contains("\" is a link (to \"" + target + "\"), and the configuration file is "
                                                "written through no link"))
        << written.standardOutput.toStdString();
    EXPECT_EQ(QFileInfo(configFilePath(runner)).symLinkTarget(), target);
    EXPECT_EQ(contentOf(target), "; mine\n[General]\nStderrLogLevel=info\n");
}

// A "#" line, a byte order mark, a quote left open or a "\" at a line's end,
// a key that reads as a setting's that it does not show, bytes that are not
// UTF-8, a section other than "[General]" or an escape that drops text,
// which do not read as they look (the quote and the "\" take the lines after
// them for part of the value), is named with its line and what to do, once,
// by every command on every front end, and set-config --global writes
// nothing there until it is mended: the user's file stays as it is, and no
// login is kept for a URL that it did not take. Mended, the file takes the
// change in a line of its own and keeps every other byte.
TEST_F(Settings, AFaultyLineIsNamedOnceByEveryCommandAndTheFileKept)
{
    const QByteArray settings = "[General]\nLoggingRules=zentor.*.debug=true\nRepositoryUrl=http://a.example/r/\n";
    const struct {
        const char* name;
        QByteArray content;
        QString named;
        QByteArray mended;
    } cases[] = {
        {.name = "a # line", .content = "# http://alice:s3cr3tpw@a.example/r/\n" + settings,
         .named = "Line 1 of \"" + configFilePath(runner) + "\" (\"# http://",
         .mended = "; http://alice:s3cr3tpw@a.example/r/\n" + settings},
        {.name = "a byte order mark", .content = "\xEF\xBB\xBF" + settings,
         .named = "\"" + configFilePath(runner) + "\" begins with a byte order mark, which its reader takes for part "
                  "of line 1 (\"[General]\"): save the file as UTF-8 without one; nothing is written to the file "
                  "until then.",
         .mended = settings},
        {.name = "a quote left open",
         .content = "[General]\nRepositoryUrl=\"http://a.example/r/\nLoggingRules=zentor.*.debug=true\n",
         .named = "Line 2 of \"" + configFilePath(runner) + "\" (\"RepositoryUrl=\"http://a.example/r/\") opens a double "
                  "quote that it does not close, and its reader takes what follows, the lines after it too, for part "
                  "of the value: close the quote on that line, or put a \"\\\" before a quote that belongs to the "
                  "value; nothing is written to the file until then.",
         .mended = "[General]\nRepositoryUrl=\"http://a.example/r/\"\nLoggingRules=zentor.*.debug=true\n"},
        {.name = "a line ended by a \\",
         .content = "[General]\nLoggingRules=zentor.*.debug=true\\\nRepositoryUrl=http://alice:s3cr3tpw@a.example/r/\n",
         .named = "Line 2 of \"" + configFilePath(runner) + "\" (\"LoggingRules=zentor.*.debug=true\\\") ends with a "
                  "\"\\\", which its reader drops and takes for joining the next line to this one, losing what that "
                  "line says: remove the \"\\\", or write \"\\\\\" for one that belongs to the value; nothing is "
                  "written to the file until then, and no login written in it is used.",
         .mended = settings},
        {.name = "a key that reads as another",
         .content = "[General]\nLoggingRules=zentor.*.debug=true\nRepository%55rl=http://a.example/r/\n",
         .named = "Line 3 of \"" + configFilePath(runner) + "\" (\"Repository%55rl=http://a.example/r/\") has a key "
                  "with a character other than ASCII letters, digits, \"_\", \"-\" and \".\", which its reader does "
                  "not read as written (\"/\" and \"\\\" part a group of settings, \"%\" begins a character's "
                  "code), here \"RepositoryUrl\" that it is not written as: write the key as the setting is named "
                  "(DumpJsonInputOutput, LoggingRules, RepositoryUrl or StderrLogLevel), or remove the line; "
                  "nothing is written to the file until then.",
         .mended = settings},
        {.name = "a padded section and an escape that drops text",
         .content = "[ General ]\nLoggingRules=zentor.*.debug=true\n"
                    "RepositoryUrl=http://alice:s3cr3tpw@127.0.0.1\\@a.example/r/\n",
         .named = "Line 1 of \"" + configFilePath(runner) + "\" (\"[ General ]\") is a section that its reader takes "
                  "for \"[General]\" as it is not written: write it as \"[General]\"; nothing is written to the file "
                  "until then, and no login written in it is used. Neither do these lines read as they look: 3.",
         .mended = settings},
        {.name = "bytes that are not UTF-8", .content = "[General]\nLoggingRules=zentor.*.debug=true\xA0\nRepositoryUrl=http://a.example/r/\n",
         .named = "Line 2 of \"" + configFilePath(runner) + "\" (\"LoggingRules=zentor.*.debug=true\uFFFD\") holds "
                  "bytes that are not UTF-8",
         .mended = settings},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        writeConfigFile(runner, each.content);
        const QString warning = "Error reading configuration file. " + each.named;

        const RunResult plain = run(withoutRegistry, {"get-config", "RepositoryUrl"});
        EXPECT_EQ(plain.exitCode, 0);
        EXPECT_TRUE(plain.standardOutput.startsWith("Warning: " + warning)) << plain.standardOutput.toStdString();
        EXPECT_EQ(plain.standardOutput.count("Error reading configuration file."), 1);
        EXPECT_FALSE(plain.standardOutput.contains("s3cr3tpw")) << plain.standardOutput.toStdString();
        for (const QStringList& command : {QStringList{"get-config", "RepositoryUrl"}, QStringList{"search"},
                                           QStringList{"update"}}) {
            SCOPED_TRACE(command.join(' ').toStdString());
            const RunResult json = run(withoutRegistry, QStringList{"--format", "json"} + command);
            const QStringList named = jsonWarnings(json).filter("Error reading configuration file.");
            ASSERT_EQ(named.size(), 1) << json.standardOutput.toStdString();
            EXPECT_TRUE(named.first().startsWith(warning)) << json.standardOutput.toStdString();
        }

        for (const QStringList& change : {QStringList{"StderrLogLevel", "info"},
                                          QStringList{"RepositoryUrl", "http://bob:s3cr3tpw@b.example/r/"}}) {
            const RunResult refused = run(withoutRegistry, QStringList{"set-config", "--global"} + change);
            EXPECT_EQ(refused.exitCode, 1);
            EXPECT_TRUE(refused.standardOutput.startsWith("Warning: " + warning))
                << refused.standardOutput.toStdString();
            EXPECT_TRUE(refused.standardOutput.contains("(it cannot be read cleanly, and is not written over).\n"))
                << refused.standardOutput.toStdString();
            EXPECT_EQ(contentOf(configFilePath(runner)), each.content);
            EXPECT_FALSE(QFile::exists(applicationDataDirectory(runner) + "/zentor.credentials"));
        }

        writeConfigFile(runner, each.mended);
        const RunResult stored = run(withoutRegistry, {"set-config", "--global", "StderrLogLevel", "info"});
        EXPECT_EQ(stored.exitCode, 0) << stored.standardOutput.toStdString();
        EXPECT_EQ(stored.standardOutput, "");
        EXPECT_EQ(contentOf(configFilePath(runner)), each.mended + "StderrLogLevel=info\n");
        EXPECT_EQ(run(withoutRegistry, {"get-config"}).standardOutput,
                  "There are 1 value(s) for LoggingRules:\n- zentor.*.debug=true\n"
                  "There are 1 value(s) for RepositoryUrl:\n- http://a.example/r/\n"
                  "StderrLogLevel: info\nDumpJsonInputOutput: false\n");
    }
}

// A repository URL that the file's reader loses to its fault (a byte order
// mark before it makes its key another) leaves update without one: the
// fault, named as the run begins, is why.
TEST_F(Settings, UpdateWithoutARepositoryNamesTheFaultOfTheConfigurationFile)
{
    writeConfigFile(runner, "\xEF\xBB\xBFRepositoryUrl=http://a.example/r/\n");
    const RunResult update = run(withRegistry, {"update"});
    EXPECT_EQ(update.exitCode, 1);
    EXPECT_EQ(update.standardOutput.toStdString(),
              ("Warning: Error reading configuration file. \""
               + configFilePath(runner)
               + "\" begins with a byte order mark, which its reader takes for part of line 1 "
                 "(\"RepositoryUrl=http://a.example/r/\"): save the file as UTF-8 without one; nothing is written "
                 "to the file until then.\nWarning: No repository URLs are set.\n")
                  .toStdString());

    writeConfigFile(runner, "[General]\n");
    EXPECT_EQ(run(withRegistry, {"update"}).standardOutput, "Warning: No repository URLs are set.\n");
}

} // namespace
} // namespace zentor::support
