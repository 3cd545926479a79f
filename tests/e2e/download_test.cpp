#include "e2e_support.h"
#include "foreign_locks.h"
#include "qt_printers.h"
#include "repository_suite.h"
#include "runner/interactive_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace zentor::support {
namespace {

// "download" puts package files into the working directory and installs
// nothing; names come from what update stored, URLs are fetched as given.
class DownloadCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        repository.publish({.name = "app", .dependencies = {"lib"}, .files = {{"InstallDirectory/app/app.txt", "app"}}});
        repository.publish({.name = "lib", .files = {{"InstallDirectory/lib/lib.txt", "lib"}}});
        installation.initWithRepositories({repository.url()});
        const RunResult update = installation.run({"update"});
        ASSERT_EQ(update.exitCode, 0) << update.standardOutput.toStdString();
    }

    QString downloaded(const QString& name) const
    {
        return QDir(runner.workingDirectory()).filePath(PackageRepository::fileName(name, "1.0.0"));
    }
    QByteArray contentOf(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString fileUrl(const QString& name) const { return repository.url() + PackageRepository::fileName(name, "1.0.0"); }
    QStringList workingDirectoryEntries() const
    {
        return QDir(runner.workingDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // The entries with the part file of a download of the file shown as
    // ".<name>.<part>": its digits are drawn at random.
    QStringList entriesWithPartsOf(const QString& name) const
    {
        const QRegularExpression part("^\\." + QRegularExpression::escape(name) + "\\.[0-9a-f]{16}\\.part$");
        QStringList entries = workingDirectoryEntries();
        for (QString& entry : entries) {
            if (part.match(entry).hasMatch())
                entry = "." + name + ".<part>";
        }
        return entries;
    }

    PackageRepository repository;
    ZentorRunner runner;
    RepositoryInstallation installation{runner};
};

TEST_F(DownloadCommand, FetchesNamedPackagesAndUrlsIntoTheWorkingDirectory)
{
    const Snapshot before = installationSnapshot(runner, installation.installDir());
    // A name given twice and a URL that a name already fetches are fetched once.
    const RunResult result = installation.run({"download", "lib", fileUrl("app"), "app", "lib"});
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
    EXPECT_EQ(linesStartingWith(result.standardOutput, "Warning:"), QStringList()) << result.standardOutput.toStdString();

    QStringList comments = linesStartingWith(result.standardOutput, "Downloaded");
    comments.sort();
    EXPECT_EQ(comments, QStringList({"Downloaded 'app' as '" + downloaded("app") + "'.",
                                     "Downloaded 'lib' as '" + downloaded("lib") + "'."}))
        << result.standardOutput.toStdString();
    for (const QString name : {"app", "lib"}) {
        EXPECT_EQ(contentOf(downloaded(name)), repository.file(name, "1.0.0")) << name.toStdString();
        EXPECT_EQ(repository.downloads(name, "1.0.0"), 1) << name.toStdString();
    }
    EXPECT_EQ(workingDirectoryEntries(), QStringList({"app_1.0.0_any.zentor", "lib_1.0.0_any.zentor"}));
    // Nothing installed, nothing recorded.
    EXPECT_EQ(differences(before, installationSnapshot(runner, installation.installDir())), QStringList());
}

TEST_F(DownloadCommand, AUrlIsShownByItsTextAndSavedUnderItsLastSegment)
{
    const RunResult result = installation.run({"--format", "json", "download", fileUrl("lib")});
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
    const QVector<QJsonObject> messages = jsonMessages(result.standardOutput);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.back(), jsonComment("Downloaded '" + fileUrl("lib") + "' as '" + downloaded("lib") + "'."));
    QVector<int> progress;
    for (const QJsonObject& message : messages) {
        if (message["method"] == "progress")
            progress << message["data"].toObject()["percents"].toInt();
    }
    ASSERT_FALSE(progress.isEmpty()) << result.standardOutput.toStdString();
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(contentOf(downloaded("lib")), repository.file("lib", "1.0.0"));
}

// A transfer that goes silent part way is asked again from its first byte:
// the progress shown stays where the first attempt took it until the second
// gets further, and never goes back, beside another download too.
TEST_F(DownloadCommand, ProgressNeverGoesBackWhenATransferStartsOver)
{
    // Large enough for the network layer to report it in several pieces.
    QByteArray noise(1 << 20, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    repository.publish({.name = "big", .files = {{"InstallDirectory/big/noise.bin", noise}}});
    ASSERT_EQ(installation.run({"update"}).exitCode, 0);
    const QByteArray file = repository.file("big", "1.0.0");
    repository.scriptFile("big", "1.0.0",
                          {test::HttpResponse::stalled(file, file.size() - 1),
                           test::HttpResponse::trickled(file, file.size() / 10 + 1, 50)});
    const RunResult result = installation.run({"--format", "json", "download", "big", "app"},
                                              {.environment = {{"ZENTOR_TEST_TRANSFER_TIMEOUT_MS", "1000"}}});
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
    EXPECT_EQ(jsonWarnings(result), QStringList()) << result.standardOutput.toStdString();
    EXPECT_EQ(repository.downloads("big", "1.0.0"), 2);
    QVector<int> progress;
    for (const QString& percent : jsonProgress(result).split(' '))
        progress << percent.toInt();
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << jsonProgress(result).toStdString();
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(contentOf(downloaded("big")), file);
}

// An unknown name stops the command before anything is fetched, URLs included.
TEST_F(DownloadCommand, AnUnknownNameFetchesNothing)
{
    const RunResult result = installation.run({"download", "app", "ghost", fileUrl("lib"), "phantom"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "Warning: Unknown packages: ghost, phantom\n");
    EXPECT_EQ(repository.downloads("app", "1.0.0") + repository.downloads("lib", "1.0.0"), 0);
    EXPECT_TRUE(workingDirectoryEntries().isEmpty());
}

// A registry that an earlier version's update filled may offer versions that
// the package check refuses: a download of the name fetches the offer that
// install would take, the newest version that the check accepts, and a name
// with no such offer is unknown, with why.
TEST_F(DownloadCommand, TakesTheOfferThatInstallTakes)
{
    repository.publish({.name = "lib", .version = "2.0.0", .files = {{"InstallDirectory/lib/lib.txt", "lib 2"}}});
    ASSERT_EQ(installation.run({"update"}).exitCode, 0);
    storeOfferedVersionAs(installation.installDir(), "lib", "2.0.0", "2.0.0.0");
    storeOfferedVersionAs(installation.installDir(), "app", "1.0.0", "1.0");

    const RunResult lib = installation.run({"--format", "plain", "download", "lib"});
    EXPECT_EQ(lib.exitCode, 0) << lib.standardOutput.toStdString();
    EXPECT_EQ(repository.downloads("lib", "2.0.0"), 0);
    EXPECT_EQ(repository.downloads("lib", "1.0.0"), 1);
    EXPECT_EQ(contentOf(downloaded("lib")), repository.file("lib", "1.0.0"));

    const RunResult app = installation.run({"--format", "plain", "download", "app"});
    EXPECT_EQ(app.exitCode, 1);
    EXPECT_EQ(app.standardOutput,
              "Warning: Unknown packages: app\nWarning: " + refusedOfferWarning("app", "1.0") + "\n");
    EXPECT_EQ(repository.downloads("app", "1.0.0"), 0);
}

// Without a registry neither command can look anything up.
TEST(FetchCommands, NeedARegistry)
{
    ZentorRunner runner;
    QTemporaryDir empty;
    for (const QStringList& command : {QStringList{"download", "app"}, QStringList{"self-upgrade"}}) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const RunResult result = runner.run(QStringList{"--installdir", empty.path()} + command);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.standardOutput, "Warning: Registry is not available.\n" + emptyInstallationWarning(empty.path()));
    }
    EXPECT_TRUE(QDir(runner.workingDirectory()).isEmpty());
    EXPECT_TRUE(QDir(empty.path()).isEmpty());
}

// Single failures are reported; the command ends when the last download has
// ended, also when none could start, and its status says only that it tried.
TEST_F(DownloadCommand, FailuresAreWarningsAndTheCommandStillEnds)
{
    const QString missing = repository.url() + "missing_1.0.0_any.zentor";
    const QString inTheWay = "Warning: Cannot write \"" + downloaded("lib") + "\": File exists.";
    const QString mirrored = repository.url() + "mirror/" + PackageRepository::fileName("app", "1.0.0");
    const struct {
        const char* what;
        QStringList arguments;
        QStringList warnings;
    } cases[] = {
        {.what = "a missing file", .arguments = {"download", missing},
         .warnings = {"Warning: Failed to download '" + missing + "': DownloadError.",
                      "Warning: Error transferring " + missing + " - server replied: 404 Not Found."}},
        {.what = "a file that cannot be written, alone", .arguments = {"download", "lib"},
         .warnings = {"Warning: Failed to download 'lib': FileError.", inTheWay}},
        {.what = "a file that cannot be written beside a good one", .arguments = {"download", "lib", "app"},
         .warnings = {"Warning: Failed to download 'lib': FileError.", inTheWay}},
        {.what = "a file that another download of the run saves", .arguments = {"download", fileUrl("app"), mirrored},
         .warnings = {"Warning: Failed to download '" + mirrored + "': FileError.",
                      "Warning: Cannot save " + mirrored + ": \"app_1.0.0_any.zentor\" is saved by another download "
                          "of this run, from " + fileUrl("app") + "."}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        QDir(runner.workingDirectory()).removeRecursively();
        QDir().mkpath(runner.workingDirectory());
        // A folder where the file would go.
        QDir().mkpath(downloaded("lib"));
        const RunResult result = installation.run(each.arguments);
        EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(linesStartingWith(result.standardOutput, "Warning:"), each.warnings)
            << result.standardOutput.toStdString();
        EXPECT_TRUE(QFileInfo(downloaded("lib")).isDir());
    }
    EXPECT_EQ(contentOf(downloaded("app")), repository.file("app", "1.0.0"));
}

// The user's own file of a downloaded file's name, or a link of that name,
// stays unless a download replaces it; a link is never written through.
TEST_F(DownloadCommand, AFileOfTheSameNameGoesOnlyWhenReplacedAndALinkIsNotFollowed)
{
    QTemporaryDir elsewhere;
    const QString theirs = elsewhere.filePath("theirs.txt");
    QFile target(theirs);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly) && target.write("theirs") == 6);
    target.close();
    const QString mine = QDir(runner.workingDirectory()).filePath("notes.txt");
    ASSERT_TRUE(QFile::copy(theirs, mine));
    ASSERT_TRUE(QFile::link(theirs, downloaded("lib")));

    // The repository has no notes.txt: the download fails.
    const RunResult failed = installation.run({"download", repository.url() + "notes.txt"});
    EXPECT_EQ(failed.exitCode, 0) << failed.standardOutput.toStdString();
    EXPECT_EQ(contentOf(mine), "theirs");

    const RunResult replaced = installation.run({"download", "lib"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.standardOutput.toStdString();
    EXPECT_EQ(linesStartingWith(replaced.standardOutput, "Warning:"), QStringList());
    EXPECT_FALSE(QFileInfo(downloaded("lib")).isSymLink());
    EXPECT_EQ(contentOf(downloaded("lib")), repository.file("lib", "1.0.0"));
    EXPECT_EQ(contentOf(theirs), "theirs");
    EXPECT_EQ(workingDirectoryEntries(), QStringList({"lib_1.0.0_any.zentor", "notes.txt"}));
}

// A download killed at any place of its own leaves nothing under the file's
// name, and a file of the user's there as it was: only its part file, whose
// hidden name no one takes for a package. The next download of the file
// removes that and puts the file in place.
TEST_F(DownloadCommand, AKilledDownloadLeavesNoFileUnderItsNameAndTheNextOneTidiesUp)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    const QByteArray file = repository.file("lib", "1.0.0");
    const QString name = PackageRepository::fileName("lib", "1.0.0");
    const QString part = "." + name + ".<part>";
    for (const QString place : {"download-started", "download-progress:2", "download-written"}) {
        for (const bool usersFile : {false, true}) {
            SCOPED_TRACE((place + (usersFile ? " over the user's file" : "")).toStdString());
            QDir(runner.workingDirectory()).removeRecursively();
            QDir().mkpath(runner.workingDirectory());
            if (usersFile)
                writeFile(downloaded("lib"), "mine");
            // In pieces further apart than the network layer's reports of
            // progress (a tenth of a second): it reports several times.
            repository.scriptFile("lib", "1.0.0", {test::HttpResponse::trickled(file, file.size() / 3 + 1, 150)});

            const RunResult killed =
                installation.run({"download", "lib"}, {.environment = {{"ZENTOR_TEST_STOP_AT", place}}});
            ASSERT_TRUE(killed.crashed) << killed.standardOutput.toStdString();
            EXPECT_EQ(entriesWithPartsOf(name), usersFile ? QStringList({part, name}) : QStringList{part});
            EXPECT_EQ(contentOf(downloaded("lib")), usersFile ? "mine" : "");

            repository.scriptFile("lib", "1.0.0", {test::HttpResponse::ok(file)});
            const RunResult next = installation.run({"download", "lib"});
            EXPECT_EQ(next.exitCode, 0) << next.standardOutput.toStdString();
            EXPECT_EQ(workingDirectoryEntries(), QStringList{name});
            EXPECT_EQ(contentOf(downloaded("lib")), file);
        }
    }
}

// A download killed once its part file is made, before it holds it locked
// and marked, leaves nothing: the file takes its name only once it is both,
// where an unmarked part file, which no later download takes for its own,
// stayed for good. A file of the user's under the download's name stays.
TEST_F(DownloadCommand, AKillBeforeThePartFileIsMarkedLeavesNoneOfIt)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    const QString name = PackageRepository::fileName("lib", "1.0.0");
    writeFile(downloaded("lib"), "mine");

    const RunResult killed =
        installation.run({"download", "lib"}, {.environment = {{"ZENTOR_TEST_STOP_AT", "marked-file-made"}}});
    ASSERT_TRUE(killed.crashed) << killed.standardOutput.toStdString();
    EXPECT_EQ(workingDirectoryEntries(), QStringList{name});
    EXPECT_EQ(contentOf(downloaded("lib")), "mine");

    const RunResult next = installation.run({"download", "lib"});
    EXPECT_EQ(next.exitCode, 0) << next.standardOutput.toStdString();
    EXPECT_EQ(workingDirectoryEntries(), QStringList{name});
    EXPECT_EQ(contentOf(downloaded("lib")), repository.file("lib", "1.0.0"));
}

// A limit on the size of the files that a run may write (ulimit -f) fails a
// write past it as any failed write, instead of ending the run without a
// word and leaving its part file behind (or an init's registry under way,
// after "Initialized install dir.").
TEST_F(DownloadCommand, AFileSizeLimitFailsTheWriteInsteadOfTheRun)
{
    QRandomGenerator random(7);
    QByteArray content(4 * 1024 * 1024, '\0');
    for (char& byte : content)
        byte = char(random.bounded(256));
    repository.publish({.name = "big", .files = {{"InstallDirectory/big/random", content}}});
    ASSERT_EQ(installation.run({"update"}).exitCode, 0);

    const RunResult download = installation.run({"download", "big"}, {.fileSizeLimit = 2 * 1024 * 1024});
    EXPECT_FALSE(download.crashed) << download.standardError.toStdString();
    EXPECT_EQ(download.exitCode, 0) << download.standardOutput.toStdString();
    EXPECT_TRUE(download.standardOutput.endsWith("Warning: Error transferring " + repository.url() +
                                                 PackageRepository::fileName("big", "1.0.0") +
                                                 " - Can't write data to file.\n"))
        << download.standardOutput.toStdString();
    EXPECT_EQ(workingDirectoryEntries(), QStringList());

    const QString fresh = QDir(runner.workingDirectory()).filePath("fresh");
    const RunResult init = runner.run({"--installdir", fresh, "init"}, {.fileSizeLimit = 4096});
    EXPECT_FALSE(init.crashed) << init.standardError.toStdString();
    EXPECT_EQ(init.exitCode, 1) << init.standardOutput.toStdString();
    EXPECT_TRUE(init.standardOutput.endsWith("Failed to create registry.\n")) << init.standardOutput.toStdString();
    EXPECT_FALSE(QFileInfo::exists(fresh));
}

// A part file is open to its owner alone until it has its own name, and
// gets its mode only then: whatever the place a download is killed at,
// another user of the machine can open, and so lock, none of what it left,
// and root's next download goes on. A kill between the name and the mode
// leaves the whole file, owner-only, which the next download replaces.
TEST_F(DownloadCommand, NoKilledDownloadLeavesAFileThatAnotherUserCanHold)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's process takes root to start";
    openWayFor(runner.workingDirectory());
    const QByteArray file = repository.file("lib", "1.0.0");
    const QString name = PackageRepository::fileName("lib", "1.0.0");
    const QString part = "." + name + ".<part>";
    const struct {
        const char* place;
        QStringList left;
        QByteArray content;
    } cases[] = {
        {.place = "download-started", .left = {part}, .content = ""},
        {.place = "download-progress:2", .left = {part}, .content = ""},
        {.place = "download-written", .left = {part}, .content = ""},
        {.place = "replacement-named", .left = {name}, .content = file},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.place);
        QDir(runner.workingDirectory()).removeRecursively();
        QDir().mkpath(runner.workingDirectory());
        openWayFor(runner.workingDirectory());
        repository.scriptFile("lib", "1.0.0", {test::HttpResponse::trickled(file, file.size() / 3 + 1, 150)});

        const RunResult killed =
            installation.run({"download", "lib"}, {.environment = {{"ZENTOR_TEST_STOP_AT", each.place}}});
        ASSERT_TRUE(killed.crashed) << killed.standardOutput.toStdString();
        EXPECT_EQ(entriesWithPartsOf(name), each.left);
        EXPECT_EQ(contentOf(downloaded("lib")), each.content);
        for (const QString& entry : workingDirectoryEntries())
            EXPECT_EQ(QFileInfo(QDir(runner.workingDirectory()).filePath(entry)).permissions() & 0x0FFF,
                      QFileDevice::ReadUser | QFileDevice::WriteUser)
                << entry.toStdString();

        const ForeignLocks other({.trees = {runner.workingDirectory()}});
        ASSERT_TRUE(other.isHolding());
        // The folder, where it may open it; nothing in it.
        for (const QString& held : other.held())
            EXPECT_EQ(held, runner.workingDirectory());
        EXPECT_EQ(other.closed().size(), each.left.size()) << other.closed().join(' ').toStdString();
        repository.scriptFile("lib", "1.0.0", {test::HttpResponse::ok(file)});
        const RunResult next = installation.run({"download", "lib"});
        EXPECT_EQ(next.exitCode, 0) << next.standardOutput.toStdString();
        EXPECT_EQ(linesStartingWith(next.standardOutput, "Warning:"), QStringList()) << next.standardOutput.toStdString();
        EXPECT_EQ(workingDirectoryEntries(), QStringList{name});
        EXPECT_EQ(contentOf(downloaded("lib")), file);
        EXPECT_EQ(QFileInfo(downloaded("lib")).permissions() & 0x0FFF,
                  QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
}

// Earlier versions gave a part file its mode a moment before its name, and
// a kill between the two left one that any user could open and hold locked,
// stopping every later download of the file for good with "another run is
// downloading it". A lock on a file that others may open proves no run at
// work: the file goes, whoever holds it. One that only its owner may open
// and that a lock holds is another run's download under way: the download
// fails, naming the process.
TEST_F(DownloadCommand, OnlyALockThatAnotherUserCouldNotTakeStopsTheDownload)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's process takes root to start";
    openWayFor(runner.workingDirectory());
    const QString name = PackageRepository::fileName("lib", "1.0.0");
    const QString leftover = "." + name + ".0123456789abcdef.part";
    const QString leftoverPath = QDir(runner.workingDirectory()).filePath(leftover);
    const QString busy = "Warning: Cannot write \"" + downloaded("lib") + "\": another run is downloading it (process "
                         + QString::number(::getpid()) + " holds \"" + leftover + "\").";
    const struct {
        const char* what;
        QFileDevice::Permissions mode;
        bool heldByTheOtherUser;
        QStringList warnings;
    } cases[] = {
        {.what = "open to others, held by the other user",
         .mode = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther,
         .heldByTheOtherUser = true, .warnings = {}},
        {.what = "owner-only, held by a run of root's", .mode = QFileDevice::ReadUser | QFileDevice::WriteUser,
         .heldByTheOtherUser = false, .warnings = {"Warning: Failed to download 'lib': FileError.", busy}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        QDir(runner.workingDirectory()).removeRecursively();
        QDir().mkpath(runner.workingDirectory());
        openWayFor(runner.workingDirectory());
        writeFile(leftoverPath, "half");
        const QByteArray native = QFile::encodeName(leftoverPath);
        ASSERT_EQ(::setxattr(native.constData(), "user.zentor.temporary", QFile::encodeName(leftover).constData(),
                             size_t(QFile::encodeName(leftover).size()), 0),
                  0);
        ASSERT_TRUE(QFile::setPermissions(leftoverPath, each.mode));
        std::optional<ForeignLocks> other;
        QFile own(leftoverPath);
        if (each.heldByTheOtherUser) {
            other.emplace(ForeignTargets{.files = {leftoverPath}});
            ASSERT_EQ(other->held(), QStringList{leftoverPath});
        } else {
            ASSERT_TRUE(own.open(QIODevice::ReadOnly));
            ASSERT_EQ(::flock(own.handle(), LOCK_EX | LOCK_NB), 0);
        }

        const RunResult result = installation.run({"download", "lib"});

        EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
        EXPECT_EQ(linesStartingWith(result.standardOutput, "Warning:"), each.warnings)
            << result.standardOutput.toStdString();
        if (each.warnings.isEmpty()) {
            EXPECT_EQ(workingDirectoryEntries(), QStringList{name});
            EXPECT_EQ(contentOf(downloaded("lib")), repository.file("lib", "1.0.0"));
        } else {
            EXPECT_EQ(workingDirectoryEntries(), QStringList{leftover});
            EXPECT_EQ(contentOf(leftoverPath), "half");
        }
    }
}

// A file name as long as the system takes one is saved under it: the part
// file's name holds as much of it as fits, where the download of a name of
// more than 232 bytes failed with "File name too long"; the part file that a
// kill leaves goes with the next download of that file.
TEST_F(DownloadCommand, AFileNameAsLongAsTheSystemTakesIsSavedUnderIt)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    // 255 bytes, in characters of one, two and three bytes.
    const QString longest = QString(100, 'l') + QString(50, QChar(0xE9)) + QString(16, QChar(0x20AC)) + ".zentor";
    ASSERT_EQ(QFile::encodeName(longest).size(), 255);
    const QString fileUrl = repository.url() + QString::fromLatin1(QUrl::toPercentEncoding(longest));
    repository.publishFile({.name = "long", .listedFile = longest}, repository.file("lib", "1.0.0"));
    ASSERT_EQ(installation.run({"update"}).exitCode, 0);
    const QString saved = QDir(runner.workingDirectory()).filePath(longest);

    for (const QStringList& download : {QStringList{"download", "long"}, QStringList{"download", fileUrl}}) {
        SCOPED_TRACE(download.last().toStdString());
        const RunResult killed =
            installation.run(download, {.environment = {{"ZENTOR_TEST_STOP_AT", "download-started"}}});
        ASSERT_TRUE(killed.crashed) << killed.standardOutput.toStdString();
        ASSERT_EQ(workingDirectoryEntries().size(), 1);
        EXPECT_TRUE(workingDirectoryEntries().first().startsWith("." + longest.left(100)));

        const RunResult result = installation.run(download);
        EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
        EXPECT_EQ(linesStartingWith(result.standardOutput, "Warning:"), QStringList())
            << result.standardOutput.toStdString();
        EXPECT_EQ(workingDirectoryEntries(), QStringList{longest});
        EXPECT_EQ(contentOf(saved), repository.file("lib", "1.0.0"));
        ASSERT_TRUE(QFile::remove(saved));
    }
}

// A file of the user's beside the download stays, whatever its name: one
// that earlier versions gave their part files, and one of the shape of this
// version's, which the program did not make.
TEST_F(DownloadCommand, TheUsersOwnPartFilesStay)
{
    const QString name = PackageRepository::fileName("lib", "1.0.0");
    const QString linked = "." + name + ".fedcba9876543210.part";
    const QStringList users{"." + name + ".0123456789abcdef.part", "." + name + ".part", linked, "saved"};
    for (const QString& user : users.mid(0, 2))
        writeFile(QDir(runner.workingDirectory()).filePath(user), "mine");
    // A part file that a kill left, bearing the program's mark, which the
    // user kept under a name of their own: a file of two names is no longer
    // the program's alone.
    const QByteArray kept = QFile::encodeName(QDir(runner.workingDirectory()).filePath("saved"));
    writeFile(QFile::decodeName(kept), "mine");
    ASSERT_EQ(::setxattr(kept.constData(), "user.zentor.temporary", QFile::encodeName(linked).constData(),
                         size_t(QFile::encodeName(linked).size()), 0),
              0);
    ASSERT_EQ(::link(kept.constData(), QFile::encodeName(QDir(runner.workingDirectory()).filePath(linked)).constData()), 0);

    const RunResult result = installation.run({"download", "lib"});

    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
    EXPECT_EQ(linesStartingWith(result.standardOutput, "Warning:"), QStringList()) << result.standardOutput.toStdString();
    EXPECT_EQ(contentOf(downloaded("lib")), repository.file("lib", "1.0.0"));
    QStringList expected = users + QStringList{name};
    expected.sort();
    EXPECT_EQ(workingDirectoryEntries(), expected);
    for (const QString& user : users)
        EXPECT_EQ(contentOf(QDir(runner.workingDirectory()).filePath(user)), "mine") << user.toStdString();
}

// A file that earlier versions kept aside takes its name back only while
// nothing stands there: a link that comes and goes at the name, over and
// over, is never written through.
TEST_F(DownloadCommand, AFileKeptAsideNeverGoesBackThroughALink)
{
    QTemporaryDir elsewhere;
    const QByteArray victim = QFile::encodeName(elsewhere.filePath("victim"));
    const QByteArray target = QFile::encodeName(downloaded("lib"));
    const QString kept = QDir(runner.workingDirectory()).filePath("." + PackageRepository::fileName("lib", "1.0.0")
                                                                   + ".kept-a1B2c3");
    repository.scriptFile("lib", "1.0.0", {test::HttpResponse::withStatus(404)});
    std::atomic<bool> stop = false;
    std::thread flipper([&] {
        while (!stop) {
            ::symlink(victim.constData(), target.constData());
            ::unlink(target.constData());
        }
    });
    for (int round = 0; round < 60 && !QFileInfo::exists(elsewhere.filePath("victim")); ++round) {
        if (!QFileInfo::exists(kept))
            writeFile(kept, "mine");
        EXPECT_EQ(installation.run({"download", "lib"}).exitCode, 0);
    }
    stop = true;
    flipper.join();
    EXPECT_FALSE(QFileInfo::exists(elsewhere.filePath("victim")));
}

// Ctrl-C stops the downloads under way: their part files go, nothing is left
// under their names but the user's own file, as it was, and the command fails.
TEST_F(DownloadCommand, CtrlCRemovesWhatTheDownloadsWroteAndFails)
{
    for (const QString name : {"app", "lib"})
        repository.scriptFile(name, "1.0.0", {test::HttpResponse::stalled(repository.file(name, "1.0.0"), 100)});
    writeFile(downloaded("app"), "mine");

    const auto run = runner.start(installation.at({"download", "app", "lib"}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return repository.downloads("app", "1.0.0") == 1 && repository.downloads("lib", "1.0.0") == 1; },
        60'000));
    run->interrupt();
    const RunResult result = run->finish();

    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(result.exitCode, 1);
    QStringList warnings = linesStartingWith(result.standardOutput, "Warning:");
    warnings.sort();
    EXPECT_EQ(warnings, QStringList({"Warning: Failed to download 'app': Aborted.",
                                     "Warning: Failed to download 'lib': Aborted."}))
        << result.standardOutput.toStdString();
    EXPECT_EQ(workingDirectoryEntries(), QStringList{PackageRepository::fileName("app", "1.0.0")});
    EXPECT_EQ(contentOf(downloaded("app")), "mine");
}

// The front end answers the credential questions as soon as they come, ahead
// of them, or never (its input closed): the download goes on, or fails alone.
TEST_F(DownloadCommand, TakesCredentialsFromTheFrontEndOrFailsWithoutThem)
{
    repository.requireCredentials("user", "secret", "shop");
    const QStringList arguments = installation.at({"--format", "json", "download", "lib"});

    const auto zentor = runner.start(arguments);
    ASSERT_TRUE(zentor->answerInput("username", "user"));
    ASSERT_TRUE(zentor->answerInput("password", "secret"));
    const RunResult atOnce = zentor->finish();
    EXPECT_EQ(atOnce.exitCode, 0);
    EXPECT_EQ(jsonWarnings(atOnce), QStringList()) << atOnce.standardOutput.toStdString();
    EXPECT_EQ(contentOf(downloaded("lib")), repository.file("lib", "1.0.0"));
    ASSERT_TRUE(QFile::remove(downloaded("lib")));

    // Questions are numbered from 1043 on.
    const RunResult ahead = runner.run(arguments, {.stdinData = "{\"reply\":{\"id\":1043,\"text\":\"user\"}}\n"
                                                                "{\"reply\":{\"id\":1044,\"text\":\"secret\"}}\n"});
    EXPECT_EQ(ahead.exitCode, 0);
    EXPECT_EQ(jsonWarnings(ahead), QStringList()) << ahead.standardOutput.toStdString();
    EXPECT_EQ(contentOf(downloaded("lib")), repository.file("lib", "1.0.0"));
    ASSERT_TRUE(QFile::remove(downloaded("lib")));

    const RunResult never = runner.run(arguments);
    EXPECT_EQ(never.exitCode, 0);
    EXPECT_FALSE(never.timedOut);
    EXPECT_EQ(jsonWarnings(never),
              QStringList({"Failed to download 'lib': Unknown.",
                           givenUpWithoutStoredLogin(QUrl(repository.url() + PackageRepository::fileName("lib", "1.0.0")))
                               + "."}))
        << never.standardOutput.toStdString();
    EXPECT_TRUE(workingDirectoryEntries().isEmpty());
}

} // namespace
} // namespace zentor::support
