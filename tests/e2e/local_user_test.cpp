#include "acl_entries.h"
#include "foreign_locks.h"
#include "link_swapper.h"
#include "other_user.h"
#include "package_commands.h"

#include "qt_printers.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace zentor::support {
namespace {

void giveToOtherUser(const QString& path)
{
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), otherUser, otherUser), 0) << path.toStdString();
}

void setMode(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t modeOf(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

// Root's installation next to a folder that every local user may add to, as
// /tmp is: "shared", sticky and root's. The other user keeps a link there,
// "x", that leads wherever they like.
class WorkingFolderSafety : public LibInstalled {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a local user's files need root to make";
        LibInstalled::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(QDir().mkpath(shared()));
        setMode(shared(), 01777);
        ASSERT_TRUE(QDir().mkpath(rootOnly()));
        setMode(rootOnly(), 0700);
    }

    QString around(const QString& relative) const
    {
        return QFileInfo(installation.installDir()).path() + "/" + relative;
    }
    QString shared(const QString& relative = {}) const
    {
        return relative.isEmpty() ? around("shared") : around("shared/" + relative);
    }
    // A folder of root's that only root may enter.
    QString rootOnly() const { return around("root-only"); }

    // The other user's link shared/x to the target.
    void plantLink(const QString& target) const
    {
        ASSERT_TRUE(QFile::link(target, shared("x")));
        giveToOtherUser(shared("x"));
    }

    static QString refusal(const QString& folder, const QString& path, const QString& why)
    {
        return "The " + folder + " \"" + path + "\" is not safe: \"" + path + "\" " + why + ", aborting.";
    }
};

// Every command that writes where it works is refused before it touches
// anything when another user can change where its folder leads; nothing of
// the installation, the folders around it or the runs' own changes.
TEST_F(WorkingFolderSafety, ACommandWhoseFolderAnotherUserCanChangeIsRefusedAtStart)
{
    publish({.name = "other", .files = {{"InstallDirectory/other/other.txt", "other"}}});
    const QString link = shared("x");
    const QString linkRefusal = "is a link that user 65534 can change";
    const struct {
        const char* name;
        QString target{}; // of the link; empty: no link
        QStringList arguments;
        QString workingDirectory{};
        QString refusal;
    } cases[] = {
        {.name = "install with the temporary directory", .target = rootOnly(),
         .arguments = installation.at({"--tempdir", link, "install", "other"}),
         .refusal = refusal("temporary directory", link, linkRefusal)},
        {.name = "upgrade with the temporary directory", .target = rootOnly(),
         .arguments = installation.at({"--tempdir", link, "upgrade"}),
         .refusal = refusal("temporary directory", link, linkRefusal)},
        {.name = "uninstall in the installation directory", .target = installation.installDir(),
         .arguments = {"--installdir", link, "uninstall", "lib"},
         .refusal = refusal("installation directory", link, linkRefusal)},
        {.name = "check of the installation directory", .target = installation.installDir(),
         .arguments = {"--installdir", link, "check"},
         .refusal = refusal("installation directory", link, linkRefusal)},
        {.name = "run-actions in the installation directory", .target = installation.installDir(),
         .arguments = {"--installdir", link, "run-actions", "install", "lib"},
         .refusal = refusal("installation directory", link, linkRefusal)},
        {.name = "init of a new installation directory", .target = rootOnly() + "/new",
         .arguments = {"--installdir", link, "init"},
         .refusal = refusal("installation directory", link, linkRefusal)},
        {.name = "reset-registry of the installation directory", .target = installation.installDir(),
         .arguments = {"--installdir", link, "reset-registry"},
         .refusal = refusal("installation directory", link, linkRefusal)},
        {.name = "update of the installation's registry", .target = installation.installDir(),
         .arguments = {"--installdir", link, "update"},
         .refusal = refusal("installation directory", link, linkRefusal)},
        {.name = "set-config in the installation's registry", .target = installation.installDir(),
         .arguments = {"--installdir", link, "set-config", "RepositoryUrl", "http://127.0.0.1:1/"},
         .refusal = refusal("installation directory", link, linkRefusal)},
        {.name = "a temporary directory that is the shared folder itself",
         .arguments = installation.at({"--tempdir", shared(), "install", "other"}),
         .refusal = refusal("temporary directory", shared(), "is writable by everyone")},
        {.name = "download into the shared folder", .arguments = installation.at({"download", "other"}),
         .workingDirectory = shared(), .refusal = refusal("download directory", shared(), "is writable by everyone")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        if (!test.target.isEmpty())
            plantLink(test.target);
        const QStringList before = everything();

        const RunResult result = runner.run(QStringList{"--format", "json"} + test.arguments,
                                            {.workingDirectory = test.workingDirectory});

        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(jsonWarnings(result), QStringList{test.refusal}) << result.standardOutput.toStdString();
        EXPECT_EQ(everything(), before);
        EXPECT_EQ(QDir(rootOnly()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QFile::remove(link);
    }
    EXPECT_EQ(installed(), QStringList{"lib 1.0.0 ManualInstallation"});
}

// Root's package commands judge a temporary directory that does not exist
// yet by the folder it would be made in: the shared folder, which everyone
// may write, refuses it. They say which folder and why, in every front end,
// and make nothing; once root has made it (mode 0755), the same command goes
// on.
TEST_F(WorkingFolderSafety, AMissingTemporaryDirectoryInASharedFolderIsRefusedWithWhy)
{
    publish({.name = "other", .files = {{"InstallDirectory/other/other.txt", "other"}}});
    const QString missing = shared("new");
    const QString refusal = "A working directory is not restricted, aborting. \"" + missing
                            + "\" does not exist and \"" + shared()
                            + "\", where it would be made, can be written by other users; make it first, or choose a "
                              "folder only you may write.";
    const struct {
        const char* name;
        QStringList arguments;
        QString format;
    } cases[] = {
        {.name = "install", .arguments = {"install", "other"}, .format = "json"},
        {.name = "uninstall", .arguments = {"uninstall", "lib"}, .format = "json"},
        {.name = "upgrade", .arguments = {"upgrade"}, .format = "json"},
        {.name = "install in plain text", .arguments = {"install", "other"}, .format = "plain"},
    };
    const QStringList before = everything();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const RunResult result = zentor(QStringList{"--tempdir", missing} + test.arguments, test.format);
        EXPECT_EQ(result.exitCode, 1);
        if (test.format == "json")
            EXPECT_EQ(jsonWarnings(result), QStringList{refusal}) << result.standardOutput.toStdString();
        else
            EXPECT_EQ(result.standardOutput, "Warning: " + refusal + "\n");
        EXPECT_EQ(everything(), before);
    }

    ASSERT_TRUE(QDir().mkdir(missing));
    const RunResult made = zentor({"--tempdir", missing, "install", "other"});
    EXPECT_EQ(made.exitCode, 0) << made.standardOutput.toStdString();
    EXPECT_EQ(installed(), (QStringList{"lib 1.0.0 ManualInstallation", "other 1.0.0 ManualInstallation"}));
}

// Root's folders whose access control lists name the other user; their
// modes show each list's mask as the group's rights, root's group
// seemingly. A run whose folder lies below one that lets that user write,
// or whose folder lets them write what the run makes in it, is refused at
// start, before it touches anything; a list whose mask keeps them from
// writing stands in no run's way. The other user's own process shows what
// each list lets it do.
TEST_F(WorkingFolderSafety, AFolderWhoseACLLetsAnotherUserWriteIsRefusedAtStart)
{
    publish({.name = "other", .files = {{"InstallDirectory/other/other.txt", "other"}}});
    const QString open = around("acl-open");
    const QString defaults = around("acl-default");
    const QString masked = around("acl-masked");
    for (const QString& folder : {open, defaults, masked}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        openWayFor(folder);
    }
    addAclEntries(open, "u:65534:rwx");
    addAclEntries(defaults, "u:65534:rwx", true);
    addAclEntries(masked, "u:65534:rwx,m::r-x");
    ASSERT_EQ(modeOf(open), 0775u);
    ASSERT_EQ(runAsOtherUser({"mkdir", open + "/theirs"}).exitCode, 0);
    ASSERT_TRUE(QDir(open).rmdir("theirs"));
    ASSERT_NE(runAsOtherUser({"mkdir", masked + "/theirs"}).exitCode, 0);
    const auto refusal = [](const QString& folder, const QString& path, const QString& entry, const QString& why) {
        return "The " + folder + " \"" + path + "\" is not safe: \"" + entry + "\" " + why + ", aborting.";
    };
    const struct {
        const char* name;
        QStringList arguments;
        QString refusal;
    } cases[] = {
        {.name = "upgrade with a temporary directory below the open folder",
         .arguments = installation.at({"--tempdir", open + "/zt", "upgrade"}),
         .refusal = refusal("temporary directory", open + "/zt", open, "is writable by user 65534 through its ACL")},
        {.name = "init of an installation directory below the open folder",
         .arguments = {"--installdir", open + "/new", "init"},
         .refusal = refusal("installation directory", open + "/new", open, "is writable by user 65534 through its ACL")},
        {.name = "install with the temporary directory whose default ACL names the other user",
         .arguments = installation.at({"--tempdir", defaults, "install", "other"}),
         .refusal = refusal("temporary directory", defaults, defaults,
                            "lets user 65534 write what is made in it through its default ACL")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const QStringList before = everything();

        const RunResult result = runner.run(QStringList{"--format", "json"} + test.arguments);

        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(jsonWarnings(result), QStringList{test.refusal}) << result.standardOutput.toStdString();
        EXPECT_EQ(everything(), before);
    }

    const RunResult masking = zentor({"--tempdir", masked + "/zt", "install", "other"});
    EXPECT_EQ(masking.exitCode, 0) << masking.standardOutput.toStdString();
    EXPECT_EQ(installed(), (QStringList{"lib 1.0.0 ManualInstallation", "other 1.0.0 ManualInstallation"}));
}

// The shared folder of root's, sticky, whose access control list lets the
// other user write as its mode lets everyone: the sticky bit keeps that user
// from renaming or removing what root makes there either way, so a run whose
// folders lie below it goes on, and its folder is root's to the end.
TEST_F(WorkingFolderSafety, AStickyFolderOnTheWayPassesWhateverItsACLLetsOthersWrite)
{
    publish({.name = "other", .files = {{"InstallDirectory/other/other.txt", "other"}}});
    addAclEntries(shared(), "u:65534:rwx,g:100:rwx");
    ASSERT_EQ(modeOf(shared()), 01777u);
    const QString temporary = shared("zt");
    ASSERT_TRUE(QDir().mkpath(temporary));

    const RunResult result = zentor({"--tempdir", temporary, "install", "other"});

    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
    EXPECT_EQ(installed(), (QStringList{"lib 1.0.0 ManualInstallation", "other 1.0.0 ManualInstallation"}));
    ASSERT_TRUE(QFileInfo(temporary).isDir());
    EXPECT_NE(runAsOtherUser({"mv", temporary, shared("theirs")}).exitCode, 0);
    EXPECT_TRUE(QFileInfo(temporary).isDir());
}

// The other user exchanges their link to root's temporary directory with a
// folder of their own, over and over. A run given the link is refused
// whatever it finds there at the moment; a run given root's own folder
// installs the publisher's files, and the user's folder stays as it was.
TEST_F(WorkingFolderSafety, ALinkSwappedOverAndOverNeitherPassesNorRedirectsARun)
{
    publish({.name = "tool", .files = {{"InstallDirectory/tool/bin/tool.exe", "the publisher's"}}});
    const QString rootsTemporary = around("root-temp");
    ASSERT_TRUE(QDir().mkpath(rootsTemporary));
    plantLink(rootsTemporary);
    const QString theirs = shared("theirs");
    writeFile(theirs + "/zentor-unpacked/tool_1.0.0_any.zentor/data/InstallDirectory/tool/bin/tool.exe", "the user's");
    for (const QString& path : {theirs, theirs + "/zentor-unpacked", theirs + "/zentor-unpacked/tool_1.0.0_any.zentor"})
        giveToOtherUser(path);
    Snapshot theirsBefore;
    theirsBefore.addTree("theirs", theirs);
    LinkSwapper swapper(shared(), {{"x", "theirs"}});
    ASSERT_TRUE(swapper.isRunning());

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const RunResult refused = zentor({"--tempdir", shared("x"), "install", "tool"});
        EXPECT_EQ(refused.exitCode, 1);
        ASSERT_EQ(jsonWarnings(refused).size(), 1) << refused.standardOutput.toStdString();
        const QString warning = jsonWarnings(refused).first();
        EXPECT_TRUE(warning.startsWith("The temporary directory \"" + shared("x") + "\" is not safe: "))
            << warning.toStdString();

        const RunResult installedRun = zentor({"--tempdir", rootsTemporary, "install", "tool"});
        ASSERT_EQ(installedRun.exitCode, 0) << installedRun.standardOutput.toStdString();
        EXPECT_EQ(contentOf(installPath("tool/bin/tool.exe")), "the publisher's");
        EXPECT_EQ(QFileInfo(installPath("tool/bin/tool.exe")).ownerId(), 0u);
        const RunResult uninstall = zentor({"--tempdir", rootsTemporary, "uninstall", "tool"});
        ASSERT_EQ(uninstall.exitCode, 0) << uninstall.standardOutput.toStdString();
    }
    EXPECT_GT(swapper.stop(), 0);
    Snapshot theirsAfter;
    theirsAfter.addTree("theirs", QFileInfo(shared("x")).isSymLink() ? shared("theirs") : shared("x"));
    EXPECT_EQ(differences(theirsBefore, theirsAfter), QStringList());
}

// A local user who may not change root's installation may still look at it.
TEST_F(WorkingFolderSafety, AnotherUserStillSearchesRootsInstallation)
{
    const QString home = around("home-of-other-user");
    ASSERT_TRUE(QDir().mkpath(home));
    giveToOtherUser(home);
    // The test's own folders, private to root, let the user pass for a while.
    QList<QPair<QString, mode_t>> passable;
    const QString installationFolder = QFileInfo(installation.installDir()).path();
    for (QString folder = installationFolder; folder != "/"; folder = QFileInfo(folder).path()) {
        if ((modeOf(folder) & 0001) == 0) {
            passable.append({folder, modeOf(folder)});
            setMode(folder, modeOf(folder) | 0001);
        }
    }

    const RunResult result = runner.run(
        {"--reuid=65534", "--regid=65534", "--clear-groups", ZentorRunner::programPath(), "--format", "plain",
         "--installdir", installation.installDir(), "search", "--installed"},
        {.environment = {{"HOME", home}, {"XDG_DATA_HOME", home + "/data"}}, .workingDirectory = home,
         .program = "/usr/bin/setpriv"});

    for (const auto& [folder, mode] : passable)
        setMode(folder, mode);
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(result.standardError.toStdString(), "");
    EXPECT_TRUE(result.standardOutput.contains("lib")) << result.standardOutput.toStdString();
}

// Root looks into an installation that the other user owns, where that user
// has put a pipe in the place of the registry or of a file that SQLite keeps
// beside it: the query ends at once and says which file is not a regular
// one; the pipe taken away, it answers again. A pipe that comes and goes
// there, faster than a check before the opening can see, holds no query
// either.
TEST_F(LibInstalled, RootsQueryOfAnotherUsersInstallationEndsWhateverStandsAtItsRegistryFiles)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a local user's files need root to make";
    QDirIterator entries(installation.installDir(), QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        giveToOtherUser(entries.next());
    giveToOtherUser(installation.installDir());
    openWayFor(installation.installDir());
    const QStringList search{"search", "--installed"};
    for (const QString name : {"zentor.registry-journal", "zentor.registry-wal", "zentor.registry-shm",
                               "zentor.registry"}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = installPath(name);
        const bool registry = name == "zentor.registry";
        if (registry) {
            ASSERT_EQ(runAsOtherUser({"mv", path, path + ".away"}).exitCode, 0);
        }
        ASSERT_EQ(runAsOtherUser({"mkfifo", path}).exitCode, 0);

        const RunResult held = zentor(search, "plain");

        EXPECT_FALSE(held.timedOut);
        EXPECT_EQ(held.exitCode, 1);
        EXPECT_TRUE(held.standardError.contains("The registry is not opened: " + path + " is not a regular file."))
            << held.standardError.toStdString();
        EXPECT_TRUE(held.standardOutput.contains("Registry is not available.")) << held.standardOutput.toStdString();
        ASSERT_EQ(runAsOtherUser({"rm", path}).exitCode, 0);
        if (registry) {
            ASSERT_EQ(runAsOtherUser({"mv", path + ".away", path}).exitCode, 0);
        }
        const RunResult answered = zentor(search, "plain");
        EXPECT_EQ(answered.exitCode, 0) << answered.standardError.toStdString();
        EXPECT_TRUE(answered.standardOutput.contains("lib")) << answered.standardOutput.toStdString();
    }

    ASSERT_EQ(runAsOtherUser({"mkfifo", installPath("pipe")}).exitCode, 0);
    LinkSwapper flipper(installation.installDir(), {{"zentor.registry-journal", "pipe"}}, LinkSwapper::Alone::Moves);
    ASSERT_TRUE(flipper.isRunning());
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const std::unique_ptr<InteractiveRun> query = start(search, "plain");
        // Its end comes in moments; a query still running by then waits on the pipe.
        if (query->stillRunsAfter(30'000)) {
            ADD_FAILURE() << "the query is held";
            break;
        }
        EXPECT_FALSE(query->finish().crashed);
    }
    EXPECT_GT(flipper.stop(), 0);
}

// Started with an umask that lets everyone write, a run still makes nothing
// that another user could change: folders 0755, files 0644, executables
// 0755, whatever modes the package asks for.
TEST_F(PackageCommands, UnderAnOpenUmaskWhatARunMakesIsWritableByItsOwnerOnly)
{
    publish({.name = "tool", .editPayload = [](test::PayloadBuilder& payload) {
                 payload.dataFile("InstallDirectory/tool/bin/tool.exe", "#!/bin/sh\n").mode(0777);
                 payload.dataFile("InstallDirectory/tool/readme.txt", "read me").mode(0666);
             }});
    QDir(installPath("tmp")).removeRecursively();
    const QString fresh = QFileInfo(installation.installDir()).path() + "/fresh";

    const mode_t previous = ::umask(0);
    const RunResult install = zentor({"install", "tool"});
    const RunResult init = runner.run({"--installdir", fresh, "init"});
    ::umask(previous);

    ASSERT_EQ(install.exitCode, 0) << install.standardOutput.toStdString();
    ASSERT_EQ(init.exitCode, 0) << init.standardOutput.toStdString();
    const struct {
        QString path;
        mode_t mode;
    } made[] = {
        {.path = installPath("tool"), .mode = 0755},
        {.path = installPath("tool/bin"), .mode = 0755},
        {.path = installPath("tool/bin/tool.exe"), .mode = 0755},
        {.path = installPath("tool/readme.txt"), .mode = 0644},
        {.path = installPath("tmp"), .mode = 0755},
        {.path = fresh, .mode = 0755},
        // The registry is its owner's alone; others read its copy.
        {.path = fresh + "/zentor.registry", .mode = 0600},
        {.path = fresh + "/zentor.registry.readable", .mode = 0644},
    };
    for (const auto& entry : made)
        EXPECT_EQ(modeOf(entry.path), entry.mode) << entry.path.toStdString();
    const QDir logs(applicationDataDirectory(runner) + "/logs");
    for (const QString& name : logs.entryList({"zentor-*.log"}, QDir::Files))
        EXPECT_EQ(modeOf(logs.filePath(name)), 0644u) << name.toStdString();
}

// Root's run whose data directory comes from a folder that another user
// owns (XDG_DATA_DIRS kept from that user's session, as su without "-" or
// sudo -E keep it): that user has planted links at the names of the next
// minutes' log files, and settings of their own.
class UntrustedDataFolder : public PackageCommands {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a local user's files need root to make";
        PackageCommands::SetUp();
        if (IsSkipped())
            return;
        writeFile(victim(), "root's own\n");
        writeFile(data() + "/zentor.config", "[General]\nRepositoryUrl=http://127.0.0.1:9/theirs/\n");
        ASSERT_TRUE(QDir().mkpath(data() + "/logs"));
        const QDateTime now = QDateTime::currentDateTime();
        for (int second = -5; second < 300; ++second) {
            const QString time = now.addSecs(second).toString("yyyy-MM-dd_HH-mm-ss");
            for (const QString& name : {"zentor-" + time + ".log", "json-" + time + ".log"})
                ASSERT_TRUE(QFile::link(victim(), data() + "/logs/" + name));
        }
        QDirIterator entries(theirs(), QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext())
            giveToOtherUser(entries.next());
        giveToOtherUser(theirs());
        theirsBefore.addTree("theirs", theirs());
    }

    QString theirs() const { return area.filePath("theirs"); }
    QString data() const { return theirs() + "/Hemlund/Varo5 Package Manager"; }
    QString victim() const { return area.filePath("victim"); }
    RunOptions fromTheirFolder(const QString& systemRoot) const
    {
        return {.environment = {{"XDG_DATA_DIRS", theirs()}, {"ZENTOR_SYSTEM_ROOT", systemRoot}}};
    }
    void expectTheirFolderAsItWas() const
    {
        Snapshot theirsAfter;
        theirsAfter.addTree("theirs", theirs());
        EXPECT_EQ(differences(theirsBefore, theirsAfter), QStringList());
        EXPECT_EQ(contentOf(victim()), "root's own\n");
    }

    QTemporaryDir area;
    Snapshot theirsBefore;
};

TEST_F(UntrustedDataFolder, RootNeitherLogsNorTakesSettingsThere)
{
    const QString warning = "The application data folder \"" + data() + "\" is not safe: \"" + theirs()
        + "\" belongs to user 65534; not using it: no log file, no configuration file.";
    const QString fresh = QFileInfo(installation.installDir()).path() + "/fresh";

    const RunResult init = runner.run({"--installdir", fresh, "init"}, fromTheirFolder(runner.systemRoot()));
    const RunResult settings = zentor({"-c", "DumpJsonInputOutput=true", "get-config", "RepositoryUrl"}, "json",
                                      fromTheirFolder(runner.systemRoot()));
    const RunResult global = zentor({"set-config", "--global", "StderrLogLevel", "info"}, "json",
                                    fromTheirFolder(runner.systemRoot()));

    EXPECT_EQ(init.exitCode, 0) << init.standardOutput.toStdString();
    for (const RunResult* result : {&init, &settings, &global})
        EXPECT_EQ(result->standardError.count(warning), 1) << result->standardError.toStdString();
    EXPECT_EQ(settings.exitCode, 0);
    EXPECT_FALSE(settings.standardOutput.contains("theirs")) << settings.standardOutput.toStdString();
    EXPECT_EQ(global.exitCode, 1);
    EXPECT_TRUE(global.standardOutput.contains("the application data folder is not used"))
        << global.standardOutput.toStdString();
    expectTheirFolderAsItWas();
}

// Root's run that kept another user's XDG_DATA_DIRS naming a folder that is
// missing in a folder that everyone may add to, as /tmp is; that user flips
// the name between absent and a tree of their own that holds their settings.
// Whatever a run meets there, it never takes their settings nor makes
// anything in their tree: it uses a folder that it made there itself, or
// says that the folder is not safe and uses none. The folder root made ends
// the flips, so it goes after each run.
TEST_F(UntrustedDataFolder, ANameFlippedInASharedFolderNeverLendsRootTheirSettings)
{
    const QString shared = area.filePath("shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    setMode(shared, 01777);
    openWayFor(shared);
    const QString away = shared + "/away";
    writeFile(away + "/Hemlund/Varo5 Package Manager/zentor.config",
              "[General]\nRepositoryUrl=http://127.0.0.1:9/theirs/\n");
    for (const QString& path : {away, away + "/Hemlund", away + "/Hemlund/Varo5 Package Manager",
                                away + "/Hemlund/Varo5 Package Manager/zentor.config"})
        giveToOtherUser(path);
    Snapshot awayBefore;
    awayBefore.addTree("theirs", away);
    const RunOptions fromTheName{
        .environment = {{"XDG_DATA_DIRS", shared + "/x"}, {"ZENTOR_SYSTEM_ROOT", runner.systemRoot()}}};
    ASSERT_TRUE(QDir().mkpath(area.filePath("no-installation")));
    const QStringList getConfig{"--installdir", area.filePath("no-installation"), "get-config", "RepositoryUrl"};
    LinkSwapper flipper(shared, {{"x", "away"}}, LinkSwapper::Alone::Moves);
    ASSERT_TRUE(flipper.isRunning());

    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const RunResult result = runner.run(getConfig, fromTheName);

        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        EXPECT_FALSE(result.standardOutput.contains("theirs")) << result.standardError.toStdString();
        const bool refused = result.standardError.contains(
            "The application data folder \"" + shared + "/x/Hemlund/Varo5 Package Manager\" is not safe: ");
        const bool rootsOwn = QFileInfo(shared + "/x").ownerId() == 0;
        EXPECT_NE(refused, rootsOwn) << result.standardError.toStdString();
        if (rootsOwn) {
            ASSERT_TRUE(QDir(shared + "/x").removeRecursively());
        }
    }
    EXPECT_GT(flipper.stop(), 0);
    Snapshot awayAfter;
    awayAfter.addTree("theirs", QFileInfo::exists(away) ? away : shared + "/x");
    EXPECT_EQ(differences(awayBefore, awayAfter), QStringList());
}

// Without a system root of its own the run finds none: the action that
// needs the machine fails, rather than change the one in their folder.
TEST_F(UntrustedDataFolder, TheSimulatedMachineThereIsNotUsed)
{
    publish({.name = "setter", .actionsJson = R"([{"action": "win-registry", "entry": "HKLM/SOFTWARE/Hemlund",
                                                   "key": "Setter", "value": 1, "type": "REG_DWORD"}])"});

    const RunResult install = zentor({"install", "setter"}, "plain", fromTheirFolder(""));

    EXPECT_TRUE(install.standardOutput.contains("Failed to run install action \"win-registry\" for package \"setter\""))
        << install.standardOutput.toStdString();
    EXPECT_TRUE(install.standardError.contains("; no simulated machine is used from there either"))
        << install.standardError.toStdString();
    expectTheirFolderAsItWas();
}

} // namespace
} // namespace zentor::support
