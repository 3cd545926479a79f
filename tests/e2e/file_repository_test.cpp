// A file repository whose folder another user owns (uid 65534), in a folder
// of that user's: whatever that user puts in it or in its place, root's runs
// read nothing of the machine but the regular files below that folder, and a
// FIFO holds no run.
#include "e2e_support.h"
#include "foreign_locks.h"
#include "other_user.h"
#include "repository_suite.h"
#include "runner/interactive_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <csignal>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace zentor::support {
namespace {

const QString secretText = "root-only-secret";

class FileRepository : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "another user's process takes root to start";
        ASSERT_TRUE(QDir().mkpath(folder()));
        ASSERT_TRUE(QDir().mkpath(secrets()));
        ASSERT_EQ(::chmod(QFile::encodeName(secrets()).constData(), 0700), 0);
        giveToOtherUser(shared());
        giveToOtherUser(folder());
        openWayFor(folder());
        ASSERT_EQ(installation.run({"init"}).exitCode, 0);
        ASSERT_EQ(installation.run({"set-config", "RepositoryUrl", folder() + "/"}).exitCode, 0);
    }

    // The other user's, as is the repository's folder in it.
    QString shared() const { return runner.workingDirectory() + "/shared"; }
    QString folder() const { return shared() + "/repo"; }
    // Root's alone.
    QString secrets() const { return runner.workingDirectory() + "/secrets"; }

    static void giveToOtherUser(const QString& path)
    {
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), otherUser, otherUser), 0) << path.toStdString();
    }

    // A file that root writes, and then gives to the other user when it lies
    // in the repository's folder.
    void write(const QString& path, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(bytes);
        file.close();
        if (path.startsWith(folder() + "/"))
            giveToOtherUser(path);
        else
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    }

    // A hard link that root makes in the repository's folder, as the other
    // user could where the machine lets users link files they do not own
    // (fs.protected_hardlinks 0).
    void hardLink(const QString& target, const QString& name) const
    {
        const QString link = folder() + "/" + name;
        QFile::remove(link);
        ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0)
            << link.toStdString();
    }

    // Nobody but root may read it.
    QString cannotRead() const
    {
        return "\"" + folder() + "/\" belongs to user " + QString::number(otherUser)
               + ", who could not read this file: it is neither theirs nor readable by everyone; it is not read.";
    }

    // What the other user does in the repository's folder, or in another.
    void asOtherUser(const QString& script, const QString& where = {}) const
    {
        const QString other = QString::number(otherUser);
        const RunResult done = runner.run(
            {"--reuid", other, "--regid", other, "--clear-groups", "/bin/sh", "-c", "cd \"$0\" && " + script,
             where.isEmpty() ? folder() : where},
            {.program = "setpriv"});
        ASSERT_EQ(done.exitCode, 0) << done.standardError.toStdString();
    }

    static QByteArray list(const QMap<QString, QString>& locations)
    {
        QJsonArray packages;
        for (auto each = locations.cbegin(); each != locations.cend(); ++each)
            packages.append(QJsonObject{
                {"name", each.key()}, {"version", "1.0.0"}, {"architecture", "any"}, {"filename", each.value()}});
        return QJsonDocument(QJsonObject{{"packages", packages}}).toJson();
    }

    RunResult zentor(const QStringList& arguments) const
    {
        return installation.run(QStringList{"--format", "plain"} + arguments);
    }

    // Nothing that root alone may read reaches what others read, nor the
    // terminal.
    void expectNoSecretOut(const QStringList& said) const
    {
        QStringList places = said;
        places << QString::fromUtf8(contentOf(installation.installDir() + "/zentor.registry.readable"));
        for (const QString& entry : QDir(runner.workingDirectory()).entryList(QDir::Files))
            places << QString::fromUtf8(contentOf(runner.workingDirectory() + "/" + entry));
        for (const QString& place : std::as_const(places))
            EXPECT_FALSE(place.contains(secretText) || place.contains("secret-tool")) << place.toStdString();
    }

    const ZentorRunner runner;
    const RepositoryInstallation installation{runner};
};

// A location that climbs out of the folder is left out as the list is read;
// one that is a link out of it, or lies behind one, one that is a FIFO, and
// a hard link to a file that the folder's owner could not read fail their
// downloads at once, with why, and leave no file; a link that stays inside
// is followed, a hard link to a file that everyone may read is read, and
// the regular files install.
TEST_F(FileRepository, APackageIsReadOnlyAsARegularFileBelowItsFolder)
{
    const QByteArray good = buildPackageFile({.name = "good"});
    write(folder() + "/pool/good_1.0.0_any.zentor", good);
    write(secrets() + "/good.zentor", good);
    write(folder() + "/zentor-metadata.json", list({{"good", "pool/good_1.0.0_any.zentor"},
                                                     {"inner", "inner.zentor"},
                                                     {"climber", "../../../../../../../etc/shadow"},
                                                     {"linked", "linked.zentor"},
                                                     {"behind", "out/behind.zentor"},
                                                     {"fifo", "fifo.zentor"},
                                                     {"rootonly", "rootonly.zentor"},
                                                     {"everyones", "everyones.zentor"}}));
    asOtherUser("ln -s pool/good_1.0.0_any.zentor inner.zentor && ln -s '" + secrets()
                + "/good.zentor' linked.zentor && ln -s '" + secrets() + "' out && mkfifo fifo.zentor");
    write(secrets() + "/behind.zentor", good);
    hardLink(secrets() + "/good.zentor", "rootonly.zentor");
    write(runner.workingDirectory() + "/everyones.zentor", good);
    ASSERT_EQ(::chmod(QFile::encodeName(runner.workingDirectory() + "/everyones.zentor").constData(), 0644), 0);
    hardLink(runner.workingDirectory() + "/everyones.zentor", "everyones.zentor");

    const RunResult update = zentor({"update"});
    EXPECT_EQ(update.exitCode, 0) << update.standardOutput.toStdString();
    EXPECT_EQ(linesStartingWith(update.standardOutput, "Warning:"),
              QStringList{"Warning: The package list of file://" + folder() + "/ offers climber in version 1.0.0 from "
                          "the location \"../../../../../../../etc/shadow\", which climbs above the repository's folder "
                          "(package 2); it is left out."});

    const QString leadsOut =
        " - a link or \"..\" on its way leads out of \"" + folder() + "/\", the folder it is read from; it is not read.";
    const struct {
        QString name;
        QString failure = {}; // empty: downloaded
    } downloads[] = {
        {.name = "inner"},
        {.name = "linked", .failure = "file://" + folder() + "/linked.zentor" + leadsOut},
        {.name = "behind", .failure = "file://" + folder() + "/out/behind.zentor" + leadsOut},
        {.name = "fifo",
         .failure = "file://" + folder()
                    + "/fifo.zentor - it is no regular file (a FIFO, a device or a folder); it is not read."},
        {.name = "rootonly", .failure = "file://" + folder() + "/rootonly.zentor - " + cannotRead()},
        {.name = "everyones"},
    };
    QStringList said{update.standardOutput, update.standardError};
    for (const auto& each : downloads) {
        SCOPED_TRACE(each.name.toStdString());
        const RunResult download = zentor({"download", each.name});
        said << download.standardOutput << download.standardError;
        EXPECT_FALSE(download.timedOut);
        const QString saved = runner.workingDirectory() + "/" + QFileInfo(each.name).fileName() + ".zentor";
        if (each.failure.isEmpty()) {
            EXPECT_EQ(contentOf(saved), good);
            continue;
        }
        EXPECT_TRUE(download.standardOutput.contains("Warning: Error transferring " + each.failure))
            << download.standardOutput.toStdString();
        EXPECT_FALSE(QFileInfo::exists(saved)) << saved.toStdString();
    }
    const RunResult install = zentor({"install", "good"});
    EXPECT_EQ(install.exitCode, 0) << install.standardOutput.toStdString();
    expectNoSecretOut(said);
}

// Root's own repository with folders in it where others may put names: a
// hard link there to a file of root's alone is not read, whether the folder
// is another user's or one where everyone may write; root's own hard link
// in a folder only root writes is read, as is a link to a file everyone may
// read.
TEST_F(FileRepository, AFileIsReadOnlyWhereWhoeverCouldNameItCouldReadIt)
{
    const QString roots = runner.workingDirectory() + "/roots";
    for (const char* below : {"drop", "open", "own"})
        ASSERT_TRUE(QDir().mkpath(roots + "/" + QString(below)));
    for (const QString& shut : {roots, roots + "/drop", roots + "/own"})
        ASSERT_EQ(::chmod(QFile::encodeName(shut).constData(), 0755), 0);
    giveToOtherUser(roots + "/drop");
    ASSERT_EQ(::chmod(QFile::encodeName(roots + "/open").constData(), 01777), 0);
    const QByteArray good = buildPackageFile({.name = "good"});
    write(secrets() + "/good.zentor", good);
    write(runner.workingDirectory() + "/everyones.zentor", good);
    ASSERT_EQ(::chmod(QFile::encodeName(runner.workingDirectory() + "/everyones.zentor").constData(), 0644), 0);
    const struct {
        QString name;
        QString location;
        QString target;
        QString failure = {}; // empty: downloaded
    } downloads[] = {
        {.name = "drop", .location = "drop/planted.zentor", .target = secrets() + "/good.zentor",
         .failure = "\"" + roots + "/drop/\" belongs to user " + QString::number(otherUser)
                    + ", who could not read this file: it is neither theirs nor readable by everyone; it is not read."},
        {.name = "open", .location = "open/planted.zentor", .target = secrets() + "/good.zentor",
         .failure = "other users than its owner may write in \"" + roots
                    + "/open/\", where it lies, and it is not readable by everyone; it is not read."},
        {.name = "own", .location = "own/kept.zentor", .target = secrets() + "/good.zentor"},
        {.name = "everyones", .location = "drop/everyones.zentor",
         .target = runner.workingDirectory() + "/everyones.zentor"},
    };
    QMap<QString, QString> locations;
    for (const auto& each : downloads) {
        locations.insert(each.name, each.location);
        ASSERT_EQ(::link(QFile::encodeName(each.target).constData(),
                         QFile::encodeName(roots + "/" + each.location).constData()),
                  0);
    }
    write(roots + "/zentor-metadata.json", list(locations));
    ASSERT_EQ(installation.run({"set-config", "RepositoryUrl", roots + "/"}).exitCode, 0);
    const RunResult update = zentor({"update"});
    ASSERT_EQ(update.exitCode, 0) << update.standardOutput.toStdString();

    for (const auto& each : downloads) {
        SCOPED_TRACE(each.name.toStdString());
        const RunResult download = zentor({"download", each.name});
        EXPECT_FALSE(download.timedOut);
        const QString saved = runner.workingDirectory() + "/" + QFileInfo(each.location).fileName();
        if (each.failure.isEmpty()) {
            EXPECT_EQ(contentOf(saved), good) << download.standardOutput.toStdString();
            continue;
        }
        EXPECT_TRUE(download.standardOutput.contains("Warning: Error transferring file://" + roots + "/"
                                                     + each.location + " - " + each.failure))
            << download.standardOutput.toStdString();
        EXPECT_FALSE(QFileInfo::exists(saved)) << saved.toStdString();
    }
}

// The list itself is read as a package file is: a link out of the folder
// fails the repository, and so do a FIFO and a hard link to root's file, at
// once; what root alone may read reaches neither the registry's readable
// copy nor the terminal.
TEST_F(FileRepository, ItsListIsReadOnlyAsARegularFileBelowItsFolder)
{
    write(secrets() + "/list.json", list({{"secret-tool", secretText + ".zentor"}}));
    const struct {
        const char* what;
        QString script;
        QString cause;
        bool linkedByRoot = false;
    } cases[] = {
        {.what = "a link out",
         .script = "ln -s '" + secrets() + "/list.json' zentor-metadata.json",
         .cause = "a link or \"..\" on its way leads out of \"" + folder() + "/\", the folder it is read from; it is "
                  "not read."},
        {.what = "a link that climbs out",
         .script = "ln -s ../secrets/list.json zentor-metadata.json",
         .cause = "a link or \"..\" on its way leads out of \"" + folder() + "/\", the folder it is read from; it is "
                  "not read."},
        {.what = "a FIFO",
         .script = "mkfifo zentor-metadata.json",
         .cause = "it is no regular file (a FIFO, a device or a folder); it is not read."},
        {.what = "a hard link to root's file", .script = "true", .cause = cannotRead(), .linkedByRoot = true},
    };
    QStringList said;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        asOtherUser("rm -f zentor-metadata.json && " + each.script);
        if (each.linkedByRoot)
            hardLink(secrets() + "/list.json", "zentor-metadata.json");
        const RunResult update = zentor({"update"});
        said << update.standardOutput << update.standardError;
        EXPECT_FALSE(update.timedOut);
        EXPECT_EQ(update.exitCode, 1);
        EXPECT_EQ(linesStartingWith(update.standardOutput, "Warning:"),
                  (QStringList{"Warning: Failed to update repository cache.",
                               "Warning: Error transferring file://" + folder() + "/zentor-metadata.json - "
                                   + each.cause}));
        EXPECT_EQ(installation.offeredPackages(), QStringList());
    }
    expectNoSecretOut(said);
}

// The way to the folder is judged as the run sets up: a link on it is
// followed only where nobody else could have put it there or swap it, and
// one that the other user could is refused, named, for the list and the
// packages alike. A link of root's in a folder of root's alone is followed.
TEST_F(FileRepository, ALinkOnTheWayToItsFolderIsFollowedOnlyWhereNobodyElseCouldPutIt)
{
    const QByteArray good = buildPackageFile({.name = "good"});
    write(folder() + "/good.zentor", good);
    write(folder() + "/zentor-metadata.json", list({{"good", "good.zentor"}}));
    write(secrets() + "/good.zentor", secretText.toUtf8());
    write(secrets() + "/zentor-metadata.json", list({{"secret-tool", secretText + ".zentor"}}));
    ASSERT_EQ(zentor({"update"}).exitCode, 0);
    const QString alias = runner.workingDirectory() + "/alias";
    const struct {
        const char* what;
        QString otherUserScript = {};
        bool rootsLinkInItsPlace = false; // to the secrets
        QString url = {};      // RepositoryUrl, when another than the folder's
        QString fault = {};    // empty: read
    } cases[] = {
        {.what = "the other user's link in its place",
         .otherUserScript = "mv repo repo.real && ln -s '" + secrets() + "' repo",
         .fault = "\"" + folder() + "\" is a link that user 65534 can change"},
        {.what = "root's link in the other user's folder",
         .otherUserScript = "mv repo repo.real",
         .rootsLinkInItsPlace = true,
         .fault = "\"" + folder() + "\" is a link in \"" + shared() + "\", which belongs to user 65534"},
        {.what = "root's link in root's folder", .url = alias + "/"},
    };
    ASSERT_EQ(::symlink(QFile::encodeName(folder()).constData(), QFile::encodeName(alias).constData()), 0);
    QStringList said;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        if (!each.url.isEmpty()) {
            ASSERT_EQ(zentor({"set-config", "RepositoryUrl", each.url}).exitCode, 0);
            ASSERT_EQ(zentor({"update"}).exitCode, 0);
        }
        const QString read = each.url.isEmpty() ? folder() + "/" : each.url;
        if (!each.otherUserScript.isEmpty())
            asOtherUser(each.otherUserScript, shared());
        if (each.rootsLinkInItsPlace) {
            ASSERT_EQ(::symlink(QFile::encodeName(secrets()).constData(), QFile::encodeName(folder()).constData()), 0);
        }

        const RunResult download = zentor({"download", "good"});
        const RunResult update = zentor({"update"});
        said << download.standardOutput << download.standardError << update.standardOutput << update.standardError;
        const QString saved = runner.workingDirectory() + "/good.zentor";
        if (each.fault.isEmpty()) {
            EXPECT_EQ(contentOf(saved), good);
            EXPECT_EQ(update.exitCode, 0) << update.standardOutput.toStdString();
            EXPECT_EQ(installation.offeredPackages(), QStringList{"good 1.0.0 any good.zentor"});
            continue;
        }
        EXPECT_FALSE(QFileInfo::exists(saved));
        const QString refused = " - its folder is not read: " + each.fault + ".";
        EXPECT_TRUE(download.standardOutput.contains("Warning: Error transferring file://" + read + "good.zentor"
                                                     + refused))
            << download.standardOutput.toStdString();
        EXPECT_EQ(update.exitCode, 1);
        EXPECT_EQ(linesStartingWith(update.standardOutput, "Warning:"),
                  (QStringList{"Warning: Failed to update repository cache.",
                               "Warning: Error transferring file://" + read + "zentor-metadata.json" + refused}));
        asOtherUser("rm -f repo && mv repo.real repo", shared());
    }
    expectNoSecretOut(said);
}

// The folder is opened once, as the run sets up, and read by that descriptor:
// the other user, who may change the folder that holds it, swaps it for a
// link to root's secrets while a download is under way, and the download
// still copies the package from the folder that the run opened.
TEST_F(FileRepository, AFolderSwappedForALinkDuringARunIsNotFollowed)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    const QByteArray good = buildPackageFile({.name = "good"});
    write(folder() + "/good.zentor", good);
    write(folder() + "/zentor-metadata.json", list({{"good", "good.zentor"}}));
    write(secrets() + "/good.zentor", secretText.toUtf8());
    ASSERT_EQ(zentor({"update"}).exitCode, 0);

    const auto paused = runner.start(installation.at({"--format", "plain", "download", "good"}),
                                     {.environment = {{"ZENTOR_TEST_PAUSE_AT", "download-started"}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return isStopped(paused->processId()); }, 60'000));
    asOtherUser("mv repo repo.old && ln -s '" + secrets() + "' repo", shared());
    ASSERT_EQ(::kill(pid_t(paused->processId()), SIGCONT), 0);
    const RunResult download = paused->finish();

    EXPECT_EQ(download.exitCode, 0) << download.standardOutput.toStdString();
    EXPECT_EQ(contentOf(runner.workingDirectory() + "/good.zentor"), good);
    expectNoSecretOut({download.standardOutput, download.standardError});
}

} // namespace
} // namespace zentor::support
