// The next run undoes what a run cut short left in the installation journal,
// and nothing else: rows that no run of the installation wrote, planted by
// whoever could write to the registry, and files put where moved files were.
#include "package_commands.h"
#include "qt_printers.h"
#include "scratch_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace zentor::support {
namespace {

const PublishedPackage solo{.name = "solo",
                            .files = {{"InstallDirectory/solo/a.txt", "solo a"},
                                      {"InstallDirectory/solo/b.txt", "solo b"},
                                      {"InstallDirectory/solo/c.txt", "solo c"}}};

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QString regularRepairOf(const QString& package)
{
    return "RepairMode: Regular\nThere are 1 value(s) for Packages:\n- " + package + "\n";
}

class JournalTrust : public PackageCommands {
protected:
    // Written as an attacker writes it: straight into the registry's table.
    void plant(const QJsonObject& content) const
    {
        const QJsonObject entry{{"moves", content.value("moves").toArray()},
                                {"linksMade", content.value("linksMade").toArray()},
                                {"linksRemoved", content.value("linksRemoved").toArray()},
                                {"foldersMade", content.value("foldersMade").toArray()}};
        const testing::ScratchDatabase db = testing::ScratchDatabase::attach(installPath("zentor.registry"));
        QSqlQuery insert(db.database());
        ASSERT_TRUE(insert.prepare("insert into installation_journal (format, package_name, content) "
                                   "values (1, 'solo', :content)"));
        insert.bindValue(":content", QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact)));
        ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
    }

    int plantedEntry() const
    {
        const testing::ScratchDatabase db = testing::ScratchDatabase::attach(installPath("zentor.registry"));
        return db.scalar("select max(entry_id) from installation_journal")->toInt();
    }
};

// One row moves a root-only file from another folder into the installation,
// the next makes a link in it to a script of another user's: root's next
// check does neither, says once of each row that it is forgotten (on the
// front end alone: standard error does not repeat it on a terminal), and
// finds nothing else to repair; the package commands work again. Judging
// the rows makes nothing of the machine either (the device-metadata store,
// among whose places the rows are looked for, stays unmade).
TEST_F(JournalTrust, PlantedRowsAreForgottenAndTouchNothing)
{
    publish(solo);
    ASSERT_EQ(zentor({"install", "solo"}).exitCode, 0);
    QTemporaryDir rootsFolder;
    const QString secret = rootsFolder.filePath("secret.txt");
    writeFile(secret, "root's");
    ASSERT_TRUE(QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner));
    const QFileDevice::Permissions secretPermissions = QFile(secret).permissions();
    QTemporaryDir usersFolder;
    const QString script = usersFolder.filePath("script.sh");
    writeFile(script, "#!/bin/sh\necho mine\n");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(usersFolder.path()).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chown(QFile::encodeName(script).constData(), 65534, 65534), 0);
    }
    plant({{"moves", QJsonArray{QJsonObject{{"from", installPath("solo")},
                                            {"to", rootsFolder.path()},
                                            {"paths", QJsonArray{"secret.txt"}}}}}});
    const int moveRow = plantedEntry();
    plant({{"linksRemoved", QJsonArray{QJsonObject{{"path", installPath("solo/tool")}, {"target", script}}}}});
    const int linkRow = plantedEntry();

    Snapshot machine;
    addSystemRoot(machine, runner);

    const RunResult check = zentor({"check"}, "plain");
    EXPECT_EQ(check.exitCode, 0);
    const QString forgotten = "Warning: The installation journal's entry %1 for solo names \"%2\", which lies outside "
                              "the installation and its temporary folder: the entry is forgotten, and what it changed "
                              "stays as it is.\n";
    EXPECT_EQ(check.standardOutput.toStdString(),
              (forgotten.arg(linkRow).arg(script) + forgotten.arg(moveRow).arg(secret) + "RepairMode: None\n")
                  .toStdString());
    EXPECT_FALSE(check.standardError.contains("outside")) << check.standardError.toStdString();
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "RepairMode: None\n");

    Snapshot machineAfter;
    EXPECT_EQ(differences(machine, addSystemRoot(machineAfter, runner)), QStringList{});
    EXPECT_EQ(contentOf(secret), "root's");
    EXPECT_EQ(QFileInfo(secret).permissions(), secretPermissions);
    EXPECT_FALSE(QFileInfo::exists(installPath("solo/secret.txt")));
    EXPECT_FALSE(QFileInfo(installPath("solo/tool")).isSymLink());
    EXPECT_EQ(contentOf(script), "#!/bin/sh\necho mine\n");
    EXPECT_EQ(contentOf(installPath("solo/a.txt")), "solo a");
    EXPECT_EQ(zentor({"uninstall", "solo"}).exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(installPath("solo/a.txt")));
}

// A row planted as above meets an install first: the install says once that
// it forgets it, and goes on.
TEST_F(JournalTrust, AnInstallForgetsAPlantedRowAndGoesOn)
{
    publish(solo);
    publish({.name = "other", .files = {{"InstallDirectory/other/o.txt", "other"}}});
    ASSERT_EQ(zentor({"install", "solo"}).exitCode, 0);
    QTemporaryDir elsewhere;
    plant({{"foldersMade", QJsonArray{elsewhere.path()}}});
    const int row = plantedEntry();

    const RunResult install = zentor({"install", "other"}, "plain");
    EXPECT_EQ(install.exitCode, 0) << install.standardOutput.toStdString();
    EXPECT_EQ(install.standardOutput.count("the entry is forgotten"), 1) << install.standardOutput.toStdString();
    EXPECT_TRUE(install.standardOutput.contains(
        QString("The installation journal's entry %1 for solo names \"%2\", which lies outside the installation")
            .arg(row)
            .arg(elsewhere.path())))
        << install.standardOutput.toStdString();
    EXPECT_TRUE(QFileInfo(elsewhere.path()).isDir());
    EXPECT_EQ(contentOf(installPath("other/o.txt")), "other");
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "RepairMode: None\n");
}

// A row that names a link with a control character, as no run names one, is
// told once, before it is forgotten, and the link stays; the row written
// before it (a folder made in the package's folder) is undone as ever.
TEST_F(JournalTrust, ARowThatNamesNoPlainPlaceIsToldOnceAndForgotten)
{
    publish(solo);
    ASSERT_EQ(zentor({"install", "solo"}).exitCode, 0);
    const QString made = installPath("solo/made");
    ASSERT_TRUE(QDir().mkpath(made));
    const QString odd = installPath("solo/li\x01" "b");
    ASSERT_TRUE(QFile::link("a.txt", odd));
    plant({{"foldersMade", QJsonArray{made}}});
    plant({{"linksMade", QJsonArray{QJsonObject{{"path", odd}, {"target", "a.txt"}}}}});
    const int forgotten = plantedEntry();

    const RunResult check = zentor({"check"}, "plain");
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.standardOutput.toStdString(),
              QString("Warning: The installation journal's entry %1 for solo names \"%2\", which is no plain place: "
                      "the entry is forgotten, and what it changed stays as it is.\nWarning: Interrupted run undone: "
                      "solo.\nRepairMode: None\n")
                  .arg(forgotten)
                  .arg(installPath("solo/li\\x01" "b"))
                  .toStdString());
    EXPECT_FALSE(check.standardError.contains("no plain place")) << check.standardError.toStdString();
    EXPECT_EQ(QFileInfo(odd).symLinkTarget(), installPath("solo/a.txt"));
    EXPECT_FALSE(QFileInfo::exists(made));
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "RepairMode: None\n");
    EXPECT_EQ(contentOf(installPath("solo/a.txt")), "solo a");
}

// check stopped as a kill stops it once it told of a row that it forgets,
// before the row went: the next check tells it again, and it goes then.
TEST_F(JournalTrust, ARowToldButNotYetForgottenIsToldAgain)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    publish(solo);
    ASSERT_EQ(zentor({"install", "solo"}).exitCode, 0);
    QTemporaryDir elsewhere;
    plant({{"foldersMade", QJsonArray{elsewhere.path()}}});
    const QString told = QString("The installation journal's entry %1 for solo names \"%2\", which lies outside the "
                                 "installation and its temporary folder: the entry is forgotten, and what it changed "
                                 "stays as it is.")
                             .arg(plantedEntry())
                             .arg(elsewhere.path());

    const RunResult killed = zentor({"check"}, "json", stoppingAt("forgotten-entries-told"));
    ASSERT_TRUE(killed.crashed) << killed.standardOutput.toStdString();
    EXPECT_EQ(jsonWarnings(killed), QStringList{told});

    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "Warning: " + told + "\nRepairMode: None\n");
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "RepairMode: None\n");
    EXPECT_TRUE(QFileInfo(elsewhere.path()).isDir());
}

class JournalTrustAfterAKill : public StoppablePackageCommands {};

// The install is stopped after its first file moved into place, and a file
// of someone else's takes that file's place before the next run: the next
// run leaves it there and asks for it to be moved away; once it is, the
// install is undone.
TEST_F(JournalTrustAfterAKill, AFileInPlaceOfAMovedOneIsNotMovedBack)
{
    publish(solo);
    const RunResult killed = zentor({"install", "solo"}, "json", {.environment = {{"ZENTOR_TEST_STOP_AT", "file-moved:1"}}});
    ASSERT_TRUE(killed.crashed) << killed.standardOutput.toStdString();
    QString moved;
    for (const QString file : {"a.txt", "b.txt", "c.txt"}) {
        if (QFileInfo::exists(installPath("solo/" + file)))
            moved = installPath("solo/" + file);
    }
    ASSERT_FALSE(moved.isEmpty());
    ASSERT_TRUE(QFile::remove(moved));
    writeFile(moved, "someone else's");

    const RunResult check = zentor({"check"}, "plain");
    EXPECT_TRUE(check.standardOutput.startsWith("Warning: Failed to undo an interrupted run of solo: \"" + moved +
                                                "\" is not the file that was moved there from \""))
        << check.standardOutput.toStdString();
    EXPECT_TRUE(check.standardOutput.endsWith(regularRepairOf("solo"))) << check.standardOutput.toStdString();
    EXPECT_EQ(contentOf(moved), "someone else's");

    ASSERT_TRUE(QFile::remove(moved));
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "Warning: Interrupted run undone: solo.\nRepairMode: None\n");
    EXPECT_FALSE(QFileInfo::exists(installPath("solo")));
    EXPECT_EQ(zentor({"install", "solo"}).exitCode, 0);
    EXPECT_EQ(contentOf(installPath("solo/a.txt")), "solo a");
}

// An install stopped after its first file moved into place leaves files in
// its temporary folder; a run given another one refuses to undo it, names the
// folder that holds them and says which run to make: check keeps its answer
// and exit status, a package command fails. The run made as it says undoes
// the install.
TEST_F(JournalTrustAfterAKill, ARunGivenAnotherTemporaryFolderSaysWhichToGive)
{
    publish(solo);
    const QString installationsOwn = QDir::cleanPath(installPath("tmp"));
    const QString elsewhere = QDir::cleanPath(installPath("../elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QStringList withElsewhere{"--tempdir", elsewhere};
    const struct {
        const char* what;
        QStringList killedWith = {};
        QString killedIn;
        QStringList refusedWith = {};
        QString refusedIn;
        QString remedy;
    } cases[] = {
        {.what = "killed in the installation's own, refused in another",
         .killedIn = installationsOwn,
         .refusedWith = withElsewhere,
         .refusedIn = elsewhere,
         .remedy = "Run the command again without --tempdir."},
        {.what = "killed in another, refused in the installation's own",
         .killedWith = withElsewhere,
         .killedIn = elsewhere,
         .refusedIn = installationsOwn,
         .remedy = "Run the command again with --tempdir \"" + elsewhere + "\"."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const RunResult killed = zentor(each.killedWith + QStringList{"install", "solo"}, "json",
                                        {.environment = {{"ZENTOR_TEST_STOP_AT", "file-moved:1"}}});
        ASSERT_TRUE(killed.crashed) << killed.standardOutput.toStdString();

        const QRegularExpression refusal(
            "^Warning: Failed to undo an interrupted run of solo: the installation journal's entry \\d+ for solo "
            "names \"" + QRegularExpression::escape(each.killedIn) + "/[^\"]+\", which lies in \""
            + QRegularExpression::escape(each.killedIn) + "\", the temporary folder of an interrupted run, not in \""
            + QRegularExpression::escape(each.refusedIn) + "\", the one this run was given\\. "
            + QRegularExpression::escape(each.remedy) + "\n");
        const RunResult check = zentor(each.refusedWith + QStringList{"check"}, "plain");
        EXPECT_EQ(check.exitCode, 0);
        EXPECT_TRUE(refusal.match(check.standardOutput).hasMatch()) << check.standardOutput.toStdString();
        EXPECT_TRUE(check.standardOutput.endsWith(regularRepairOf("solo"))) << check.standardOutput.toStdString();
        const RunResult uninstall = zentor(each.refusedWith + QStringList{"uninstall", "solo"}, "plain");
        EXPECT_EQ(uninstall.exitCode, 1);
        EXPECT_TRUE(refusal.match(uninstall.standardOutput).hasMatch()) << uninstall.standardOutput.toStdString();
        // The stopped run's files wait in its folder for the run given it.
        EXPECT_NE(entriesBelow(each.killedIn).join(' '), "");

        EXPECT_EQ(zentor(each.killedWith + QStringList{"check"}, "plain").standardOutput,
                  "Warning: Interrupted run undone: solo.\nRepairMode: None\n");
        EXPECT_EQ(entriesBelow(each.killedIn).join(' '), "");
        EXPECT_FALSE(QFileInfo::exists(installPath("solo")));
        EXPECT_EQ(installed(), QStringList());
    }
}

} // namespace
} // namespace zentor::support
