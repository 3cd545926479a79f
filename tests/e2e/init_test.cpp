#include "acl_entries.h"
#include "e2e_support.h"
#include "op/installation_lock.h"
#include "registry/package_registry.h"
#include "registry_fill.h"
#include "runner/interactive_run.h"
#include "runner/zentor_runner.h"
#include "util/architecture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace zentor::support {
namespace {

const QString alreadyExists = "Warning: Failed to init. Root install directory already exists.\n";
const QString notEmpty = "Warning: Failed to init: the install directory is not empty.\n";
const QString initialized = "Initialized install dir.\nRegistry created.\n";

class Init : public ::testing::Test {
protected:
    RunResult init(const QString& directory, const QStringList& extra = {}, const RunOptions& options = {}) const
    {
        return runner.run(QStringList{"--installdir", directory, "init"} + extra, options);
    }

    // An init paused at the place, sent the signal there and let go on.
    RunResult interruptedAt(const QString& directory, const QString& place, int signal,
                            QMap<QString, QString> environment = {}) const
    {
        environment.insert("ZENTOR_TEST_PAUSE_AT", place);
        const auto running = runner.start({"--installdir", directory, "init"}, {.environment = environment});
        if (!QTest::qWaitFor([&] { return isStopped(running->processId()); }, 60'000)
            || ::kill(pid_t(running->processId()), signal) != 0 || ::kill(pid_t(running->processId()), SIGCONT) != 0)
            ADD_FAILURE() << "the run was not stopped at " << place.toStdString();
        return running->finish();
    }

    static QString registryPath(const QString& directory) { return directory + "/zentor.registry"; }

    static QString architectureOf(const QString& directory)
    {
        const auto opened = registry::PackageRegistry::open(registryPath(directory));
        return opened ? opened->architecture() : "<no registry>";
    }

    QString programFiles() const { return runner.systemRoot() + "/ProgramFiles"; }

    ZentorRunner runner;
    QTemporaryDir scratch;
    const RunOptions reuseEmpty{.environment = {{"ZENTOR_RELAX_INSTALLDIR_CHECKS", "reuse-empty"}}};
};

TEST_F(Init, CreatesTheDirectoryWithItsParentsAndAnEmptyRegistry)
{
    const QString directory = scratch.filePath("a/b/install");
    const RunResult result = init(directory);
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(result.standardOutput, initialized);
    EXPECT_EQ(architectureOf(directory), util::nativeArchitecture());
}

TEST_F(Init, RecordsTheArchitectureGiven)
{
    const QString directory = scratch.filePath("install");
    ASSERT_EQ(init(directory, {"--arch", "win32-debug-amd64"}).exitCode, 0);
    EXPECT_EQ(architectureOf(directory), "win32-debug-amd64");
}

TEST_F(Init, ResolvesARelativeDirectoryAgainstTheWorkingDirectory)
{
    const RunResult result = init("relative/install", {}, {.workingDirectory = scratch.path()});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_TRUE(QFile::exists(registryPath(scratch.filePath("relative/install"))));
}

TEST_F(Init, SpeaksJson)
{
    const RunResult json = runner.run({"--format", "json", "--installdir", scratch.filePath("install"), "init"});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(jsonMessages(json.standardOutput),
              (QVector<QJsonObject>{jsonComment("Initialized install dir."), jsonComment("Registry created.")}));
}

// An existing path is refused; with reuse-empty an empty directory is taken,
// hidden entries not counting.
TEST_F(Init, TakesAnExistingPathOnlyWhenItIsAnEmptyDirectoryAndReuseIsAllowed)
{
    const QString empty = scratch.filePath("empty");
    ASSERT_TRUE(QDir().mkpath(empty));
    const QString hiddenOnly = scratch.filePath("hidden-only");
    ASSERT_TRUE(QDir().mkpath(hiddenOnly + "/.cache"));
    const QString withEntries = scratch.filePath("with-entries");
    ASSERT_TRUE(QDir().mkpath(withEntries + "/bin"));
    const QString file = scratch.filePath("file");
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));

    struct Case {
        QString path;
        bool reuse;
        int exitCode;
        QString output;
    };
    const Case cases[] = {
        {.path = empty,
         .reuse = false,
         .exitCode = 1,
         .output = alreadyExists.chopped(1) + " \"" + empty + "\" is empty, as an init cut short leaves it: remove it "
                   "and run init again, or run init with ZENTOR_RELAX_INSTALLDIR_CHECKS=reuse-empty to take it as it "
                   "is.\n"},
        {.path = hiddenOnly, .reuse = false, .exitCode = 1, .output = alreadyExists},
        {.path = file, .reuse = false, .exitCode = 1, .output = alreadyExists},
        {.path = withEntries, .reuse = true, .exitCode = 1, .output = notEmpty},
        {.path = file, .reuse = true, .exitCode = 1, .output = notEmpty},
        {.path = hiddenOnly, .reuse = true, .exitCode = 0, .output = initialized},
        {.path = empty, .reuse = true, .exitCode = 0, .output = initialized},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE((each.path + (each.reuse ? " reuse-empty" : "")).toStdString());
        const RunResult result = init(each.path, {}, each.reuse ? reuseEmpty : RunOptions{});
        EXPECT_EQ(result.exitCode, each.exitCode);
        EXPECT_EQ(result.standardOutput, each.output);
        EXPECT_EQ(QFile::exists(registryPath(each.path)), each.exitCode == 0);
    }
}

// A folder that stood there is held as the runs that change an installation
// hold theirs: while another run holds it, init makes no registry there.
TEST_F(Init, MakesNoRegistryInAFolderThatAnotherRunHolds)
{
    const QString standing = scratch.filePath("standing");
    ASSERT_TRUE(QDir().mkpath(standing));
    {
        const auto held = op::InstallationLock::acquire(standing, nullptr);
        ASSERT_TRUE(held) << held.error().toStdString();
        const RunResult refused = init(standing, {}, reuseEmpty);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.standardOutput,
                  "Warning: Another run of the package manager is using \"" + standing + "\", aborting.\n");
        EXPECT_FALSE(QFile::exists(registryPath(standing)));
    }
    EXPECT_EQ(init(standing, {}, reuseEmpty).standardOutput, initialized);
}

// An empty directory that its owner may not write either: not restricted,
// and nobody else can change it meanwhile.
QString unrestrictedDirectory(const QTemporaryDir& scratch)
{
    const QString directory = scratch.filePath("unrestricted");
    EXPECT_TRUE(QDir().mkpath(directory));
    EXPECT_TRUE(QFile::setPermissions(directory, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser
                                                     | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                     | QFile::ExeOther));
    return directory;
}

// The directory gets the rights of the Program Files folder.
TEST_F(Init, RestrictsTheDirectoryLikeProgramFiles)
{
    ASSERT_TRUE(QDir().mkpath(programFiles()));
    ASSERT_TRUE(QFile::setPermissions(programFiles(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                          | QFile::ReadGroup | QFile::ExeGroup));
    const QString unrestricted = unrestrictedDirectory(scratch);

    const RunResult result = init(unrestricted, {}, reuseEmpty);
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(QFileInfo(unrestricted).permissions(), QFileInfo(programFiles()).permissions());
    EXPECT_EQ(QFileInfo(unrestricted).ownerId(), QFileInfo(programFiles()).ownerId());
}

// Others could put what they like into it before its rights change.
TEST_F(Init, RefusesADirectoryThatEveryoneMayWrite)
{
    const QString open = scratch.filePath("open");
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_TRUE(QFile::setPermissions(open, QFileDevice::Permissions(0x7777)));

    const RunResult result = init(open, {}, reuseEmpty);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "Warning: The installation directory \"" + open + "\" is not safe: \"" + open
                                         + "\" is writable by everyone, aborting.\n");
    EXPECT_EQ(QFileInfo(open).permissions(), QFileDevice::Permissions(0x7777));
    EXPECT_FALSE(QFile::exists(registryPath(open)));
}

TEST_F(Init, FailsWithoutARegistryWhenTheRightsCannotBeRestricted)
{
    // A file where the Program Files folder should be: its rights cannot be read.
    ASSERT_TRUE(QFile(programFiles()).open(QIODevice::WriteOnly));
    const QString unrestricted = unrestrictedDirectory(scratch);

    const RunResult result = init(unrestricted, {}, reuseEmpty);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "Warning: Failed to restrict the installation directory.\n");
    EXPECT_FALSE(QFile::exists(registryPath(unrestricted)));
    // It stood there before the run: the run did not make it.
    EXPECT_TRUE(QFileInfo(unrestricted).isDir());
}

TEST_F(Init, FailsWhenTheDirectoryCannotBeCreated)
{
    const QString file = scratch.filePath("file");
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    const RunResult result = init(file + "/install");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput,
              "Warning: Failed to init: failed to create the install dir. \"" + file + "\" cannot be opened: Not a "
              "directory.\n");
}

// The folders made below one whose default access control list lets
// another user write take that list: init refuses its folder once made, says
// why, and takes away every folder it made, not the one that stood there.
TEST_F(Init, RemovesTheFoldersItMadeWhenItRefusesThem)
{
    const QString open = scratch.filePath("open");
    ASSERT_TRUE(QDir().mkpath(open));
    addAclEntries(open, "u:65534:rwx", true);

    const RunResult result = init(open + "/a/b/install");

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "Warning: Failed to init: failed to create the install dir. \"" + open
                                         + "/a/b/install\" lets user 65534 write what is made in it through its "
                                           "default ACL.\n");
    EXPECT_TRUE(QFileInfo(open).isDir());
    EXPECT_EQ(QDir(open).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// An init killed once it made its folder leaves it empty, and one killed
// while it builds the registry leaves the registry under construction alone
// ("zentor.registry.new"): init run again says what the folder is after its
// refusal of an existing path, with what to do, and so do check (which needs
// repair) and every command that needs the registry, after its own words;
// with reuse-empty, init takes that folder as the empty one it is. A folder
// that also holds anything else is not taken for one.
TEST_F(Init, AFolderThatAKilledInitLeftIsNamedAndCanBeReused)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    const struct {
        const char* place;
        QStringList left;
        QString what;
    } cases[] = {
        {.place = "init-folder-made", .left = {}, .what = "is empty, as an init cut short leaves it"},
        {.place = "registry-built",
         .left = {"zentor.registry.new"},
         .what = "holds no registry, only the one that an init cut short was making"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.place);
        const QString directory = scratch.filePath(QString(each.place) + "/install");
        ASSERT_TRUE(init(directory, {}, {.environment = {{"ZENTOR_TEST_STOP_AT", each.place}}}).crashed);
        const auto entries = [&directory] {
            return QDir(directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        };
        ASSERT_EQ(entries(), each.left);
        const QString named = "\"" + directory + "\" " + each.what + ": remove it and run init again, or run init "
                              "with ZENTOR_RELAX_INSTALLDIR_CHECKS=reuse-empty to take it as it is.";

        const RunResult again = init(directory);
        EXPECT_EQ(again.exitCode, 1);
        EXPECT_EQ(again.standardOutput, alreadyExists.chopped(1) + " " + named + "\n");
        const RunResult check = runner.run({"--installdir", directory, "check"});
        EXPECT_EQ(check.exitCode, 0);
        EXPECT_EQ(check.standardOutput,
                  "Warning: " + named + "\nRepairMode: Full\nThere are 0 value(s) for Packages:\n");
        const QString unavailable = "Warning: Registry is not available.\n";
        const struct {
            QStringList arguments;
            QString said;
        } needingTheRegistry[] = {
            {.arguments = {"set-config", "StderrLogLevel", "info"}, .said = unavailable},
            {.arguments = {"install", "x"}, .said = unavailable},
            {.arguments = {"uninstall", "x"}, .said = unavailable},
            {.arguments = {"upgrade"}, .said = unavailable},
            {.arguments = {"continue-postponed"}, .said = unavailable},
            {.arguments = {"self-upgrade"}, .said = unavailable},
            {.arguments = {"show", "x"}, .said = unavailable},
            {.arguments = {"calculate", "install", "x"}, .said = unavailable},
            {.arguments = {"download", "x"}, .said = unavailable},
            {.arguments = {"search"}, .said = unavailable + "Warning: Failed to search the list of available packages.\n"},
            {.arguments = {"history"}, .said = unavailable + "Warning: Failed to load history.\n"},
            {.arguments = {"run-actions", "install", "x"}, .said = "Warning: Registry is not available\n"},
            {.arguments = {"update"}, .said = "Warning: Failed to update the list of available packages.\n"},
        };
        for (const auto& command : needingTheRegistry) {
            SCOPED_TRACE(command.arguments.join(' ').toStdString());
            const RunResult result = runner.run(QStringList{"--installdir", directory} + command.arguments);
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.standardOutput, command.said + "Warning: " + named + "\n");
        }
        EXPECT_EQ(entries(), each.left);

        writeFile(directory + "/mine.txt", "mine");
        EXPECT_EQ(init(directory).standardOutput, alreadyExists);
        EXPECT_TRUE(runner.run({"--installdir", directory, "check"})
                        .standardOutput.startsWith("Warning: \"" + directory + "\" holds no registry: it is no "
                                                   "installation."));
        EXPECT_EQ(init(directory, {}, reuseEmpty).standardOutput, notEmpty);
        ASSERT_TRUE(QFile::remove(directory + "/mine.txt"));

        const RunResult reused = init(directory, {}, reuseEmpty);
        EXPECT_EQ(reused.exitCode, 0) << reused.standardOutput.toStdString();
        EXPECT_EQ(reused.standardOutput, initialized);
        // The folder stood there: init held it, with the runs' lock file.
        EXPECT_EQ(entries(), QStringList({"zentor.lock", "zentor.registry", "zentor.registry.readable"}));
        EXPECT_EQ(architectureOf(directory), util::nativeArchitecture());
    }
}

// A command that names no installation directory takes the current one:
// an empty one is named as that, with what to do, not as a folder that an
// init cut short left, which nobody should remove.
TEST_F(Init, AnEmptyCurrentDirectoryIsNamedAsThat)
{
    const QString current = scratch.filePath("current");
    ASSERT_TRUE(QDir().mkpath(current));
    const QString named = "Warning: \"" + current + "\", the current directory, is empty: it holds no installation. "
                          "Name the installation with --installdir, or run init with "
                          "ZENTOR_RELAX_INSTALLDIR_CHECKS=reuse-empty to make one there.\n";
    const QString unavailable = "Warning: Registry is not available.\n";
    const struct {
        QStringList arguments;
        QString said;
    } commands[] = {
        {.arguments = {"show", "x"}, .said = unavailable},
        {.arguments = {"download", "x"}, .said = unavailable},
        {.arguments = {"install", "x"}, .said = unavailable},
        {.arguments = {"set-config", "StderrLogLevel", "info"}, .said = unavailable},
        {.arguments = {"history"}, .said = unavailable + "Warning: Failed to load history.\n"},
        {.arguments = {"check"}, .said = {}},
        {.arguments = {"--installdir", current, "search"},
         .said = unavailable + "Warning: Failed to search the list of available packages.\n"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.arguments.join(' ').toStdString());
        const RunResult result = runner.run(command.arguments, {.workingDirectory = current});
        if (command.arguments.first() == "check")
            EXPECT_TRUE(result.standardOutput.startsWith(named + "RepairMode: Full\n"))
                << result.standardOutput.toStdString();
        else
            EXPECT_EQ(result.standardOutput, command.said + named);
    }
    EXPECT_TRUE(QDir(current).isEmpty());

    const RunResult made = runner.run({"init"}, {.environment = reuseEmpty.environment, .workingDirectory = current});
    EXPECT_EQ(made.exitCode, 0) << made.standardOutput.toStdString();
    EXPECT_EQ(runner.run({"check"}, {.workingDirectory = current}).standardOutput, "RepairMode: None\n");
}

// Ctrl-C (a SIGINT) or a SIGTERM that comes while init works ends the run
// with what it made taken away, as a failure's is: the folder, once it is
// made, and the registry too, once that is there; the run ends with 1 and
// says so. An init run again then starts afresh.
TEST_F(Init, AnInterruptedInitTakesAwayWhatItMade)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    const struct {
        const char* place;
        int signal;
        QString output;
    } cases[] = {
        {.place = "init-folder-made", .signal = SIGINT, .output = "Warning: Failed to init: interrupted by SIGINT.\n"},
        {.place = "init-folder-made", .signal = SIGTERM, .output = "Warning: Failed to init: interrupted by SIGTERM.\n"},
        {.place = "registry-built",
         .signal = SIGINT,
         .output = initialized + "Warning: Failed to init: interrupted by SIGINT.\n"},
        {.place = "registry-built",
         .signal = SIGTERM,
         .output = initialized + "Warning: Failed to init: interrupted by SIGTERM.\n"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(QString("%1 at %2").arg(each.signal).arg(each.place).toStdString());
        const QString around = scratch.filePath(QString("%1-%2").arg(each.place).arg(each.signal));
        const QString directory = around + "/made/install";
        ASSERT_TRUE(QDir().mkpath(around));
        const RunResult result = interruptedAt(directory, each.place, each.signal);

        EXPECT_FALSE(result.crashed) << result.standardError.toStdString();
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.standardOutput, each.output);
        EXPECT_EQ(QDir(around).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        const RunResult again = init(directory);
        EXPECT_EQ(again.exitCode, 0) << again.standardOutput.toStdString();
        EXPECT_EQ(again.standardOutput, initialized);
    }
}

// A Ctrl-C or a SIGTERM that comes once init's work is done, while the
// program ends, is held until it has ended: the run ends as done, where it
// was killed by it and the next init said only "already exists".
TEST_F(Init, ASignalAfterItsWorkIsDoneEndsTheRunAsDone)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const QString directory = scratch.filePath(QString("done-%1/install").arg(signal));
        const RunResult result = interruptedAt(directory, "run-over", signal);

        EXPECT_FALSE(result.crashed) << result.standardError.toStdString();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardOutput, initialized);
        EXPECT_EQ(architectureOf(directory), util::nativeArchitecture());
    }
}

// In a folder that stood there before (reuse-empty), an interrupted init
// takes away the registry it made, and the folder stays, with the lock file
// that init held it by, which the next init takes for nothing.
TEST_F(Init, AnInterruptedInitOfAFolderThatStoodThereKeepsTheFolder)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    const QString directory = scratch.filePath("standing");
    ASSERT_TRUE(QDir().mkpath(directory));
    const RunResult result =
        interruptedAt(directory, "registry-built", SIGINT, {{"ZENTOR_RELAX_INSTALLDIR_CHECKS", "reuse-empty"}});

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.standardOutput.endsWith("Warning: Failed to init: interrupted by SIGINT.\n"))
        << result.standardOutput.toStdString();
    EXPECT_TRUE(QFileInfo(directory).isDir());
    EXPECT_EQ(QDir(directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"zentor.lock"});
    EXPECT_EQ(init(directory, {}, reuseEmpty).standardOutput, initialized);
}

class ResetRegistry : public ::testing::Test {
protected:
    RunResult reset(const QStringList& extra = {}) const
    {
        return runner.run(QStringList{"--installdir", installation.path(), "reset-registry"} + extra);
    }

    QString registryPath() const { return installation.filePath("zentor.registry"); }

    // A registry that records one installed package.
    void installOnePackage() const
    {
        auto created = registry::PackageRegistry::create(registryPath(), "win32-debug-amd64");
        ASSERT_TRUE(created);
        ASSERT_TRUE(created->registerInstalledPackage(testing::sampleInstalledPackage("tool")));
    }

    std::size_t installedCount() const
    {
        const auto opened = registry::PackageRegistry::open(registryPath());
        return opened ? opened->findPackageIds("tool", registry::PackageFilter::Installed).size() : 0;
    }

    ZentorRunner runner;
    QTemporaryDir installation;
};

TEST_F(ResetRegistry, ReplacesTheRegistryByAnEmptyOne)
{
    installOnePackage();
    ASSERT_EQ(installedCount(), 1u);

    const RunResult result = reset();
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(result.standardOutput, "Registry reset.\n");
    EXPECT_EQ(installedCount(), 0u);
    const auto opened = registry::PackageRegistry::open(registryPath());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->architecture(), util::nativeArchitecture());
    // The lock file that the reset held the installation by, the registry
    // with its write-ahead log and the log's index, and its copy for other
    // users, nothing else.
    EXPECT_EQ(QDir(installation.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"zentor.lock", "zentor.registry", "zentor.registry-shm", "zentor.registry-wal",
                           "zentor.registry.readable"}));
}

// Without a registry it makes none, and names an empty folder, and one that
// holds only what an init cut short left, as every command does: an empty
// current directory as that, a folder that holds anything else not at all.
TEST_F(ResetRegistry, CreatesNothingWithoutARegistryAndNamesTheFolder)
{
    const QString notFound = "Warning: Registry file not found. The installation directory must be properly "
                             "initialized.\n";
    const QString folder = installation.path();
    const struct {
        const char* what;
        QStringList held;
        QString workingDirectory;
        QStringList arguments;
        QString named;
    } cases[] = {
        {.what = "empty",
         .held = {},
         .workingDirectory = {},
         .arguments = {"--installdir", folder},
         .named = emptyInstallationWarning(folder)},
        {.what = "the current directory, empty",
         .held = {},
         .workingDirectory = folder,
         .arguments = {},
         .named = "Warning: \"" + folder + "\", the current directory, is empty: it holds no installation. Name the "
                  "installation with --installdir, or run init with ZENTOR_RELAX_INSTALLDIR_CHECKS=reuse-empty to "
                  "make one there.\n"},
        {.what = "an init cut short",
         .held = {"zentor.registry.new"},
         .workingDirectory = {},
         .arguments = {"--installdir", folder},
         .named = "Warning: \"" + folder + "\" holds no registry, only the one that an init cut short was making: "
                  "remove it and run init again, or run init with ZENTOR_RELAX_INSTALLDIR_CHECKS=reuse-empty to take "
                  "it as it is.\n"},
        {.what = "someone's files",
         .held = {"notes.txt"},
         .workingDirectory = {},
         .arguments = {"--installdir", folder},
         .named = {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        for (const QString& name : each.held)
            writeFile(installation.filePath(name), "x");
        const RunResult result =
            runner.run(each.arguments + QStringList{"reset-registry"}, {.workingDirectory = each.workingDirectory});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.standardOutput, notFound + each.named);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), each.held);
        for (const QString& name : each.held)
            ASSERT_TRUE(QFile::remove(installation.filePath(name)));
    }
}

// A package that an earlier version let take a name of the package
// manager's own files would lose that file to the new registry, or stop its
// making half-way: the reset stops before it changes anything, and names the
// package and the file, in the text and the JSON front end.
TEST_F(ResetRegistry, StopsAtAPackageThatHoldsANameOfItsOwnFiles)
{
    for (const QString& name : {QStringLiteral("zentor.registry.new"), QStringLiteral("zentor.registry.new-wal"),
                                QStringLiteral(".zentor.registry.zentor-unfinished-Ab12Cd"),
                                QStringLiteral("tool/.zentor-link-Ab12Cd")}) {
        SCOPED_TRACE(name.toStdString());
        registry::InstalledPackage package = testing::sampleInstalledPackage("tool");
        package.files.push_back({name, types::DirectoryKey::InstallDirectory, false});
        {
            auto created = registry::PackageRegistry::create(registryPath(), "win32-debug-amd64");
            ASSERT_TRUE(created);
            ASSERT_TRUE(created->registerInstalledPackage(package));
        }
        const QString file = installation.filePath(name);
        writeFile(file, "the package's");
        const QString said = "The registry is not reset: the package \"tool\" installed \"" + file
                             + "\", where the package manager keeps files of its own. Uninstall the package, then "
                               "run reset-registry again.";

        const RunResult text = reset();
        EXPECT_EQ(text.exitCode, 1);
        EXPECT_EQ(text.standardOutput, "Warning: " + said + "\n");
        const RunResult json = reset({"--format", "json"});
        EXPECT_EQ(json.exitCode, 1);
        EXPECT_EQ(jsonMessages(json.standardOutput), QVector<QJsonObject>{jsonComment(said, true)});

        EXPECT_EQ(installedCount(), 1u);
        EXPECT_EQ(contentOf(file), "the package's");
        ASSERT_TRUE(QFile::remove(file));
    }
}

TEST_F(ResetRegistry, NeedsAnInstallationDirectory)
{
    const QString file = installation.filePath("file");
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    for (const QString& path : {file, installation.filePath("missing")}) {
        const RunResult result = runner.run({"--installdir", path, "reset-registry"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.standardOutput, "Warning: Install directory doesn't exist.\n");
    }
}

// The new registry is built beside the old one; when that fails, the old one
// and what it records stay, and the failure says why in the database's words.
TEST_F(ResetRegistry, AFailedResetKeepsTheOldRegistry)
{
    installOnePackage();
    // SQLite cannot make the new file's journal where a folder has its name.
    ASSERT_TRUE(QDir().mkpath(registryPath() + ".new-journal"));

    const RunResult result = runner.run({"--format", "json", "--installdir", installation.path(), "reset-registry"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(jsonMessages(result.standardOutput),
              (QVector<QJsonObject>{jsonComment("Failed to run creation queries: unable to open database file.", true),
                                    jsonComment("Failed to create registry.")}));
    EXPECT_EQ(installedCount(), 1u);
    EXPECT_FALSE(QFile::exists(registryPath() + ".new"));
}

} // namespace
} // namespace zentor::support
