// A package of 10,009 files and its dependency, stopped at many places of
// its install, upgrade and the removal of its dependency. It takes minutes,
// so it runs only when asked for: ZENTOR_LARGE_KILL_CHECK=1.
#include "installation_agreement.h"
#include "package_commands.h"

#include <QFile>

#include <gtest/gtest.h>

namespace zentor::support {
namespace {

// 10,009 files are spread over the folders d0 to d99 by file % 100. Since 10,009 = 100 × 100 + 9,
// the folders d0 to d8 hold 101 files each and the rest hold 100; file 10008, for example, lands
// as d8/f10008.txt.
constexpr int fileCount = 10'009;

PublishedPackage bigPackage(const QString& version)
{
    // Each version depends on zt-lib, links current to d0 and has one debug-message action. Its
    // file contents carry the version, so files left over from the other version show up as
    // disagreements.
    PublishedPackage big{.name = "zt-big", .version = version, .dependencies = {"zt-lib"},
                         .symlinks = {{"InstallDirectory/zt-big/current", "d0"}},
                         .actionsJson = R"([{"action": "debug-message", "text": "big"}])"};
    for (int file = 0; file < fileCount; ++file)
        big.files.insert(QStringLiteral("InstallDirectory/zt-big/d%1/f%2.txt").arg(file % 100).arg(file),
                         QStringLiteral("zt-big %1 file %2").arg(version).arg(file).toUtf8());
    return big;
}

// The dependency holds a single file, so the removal of zt-lib moves 10,009 + 1 = 10,010 files,
// the last place listed for it.
const PublishedPackage lib{.name = "zt-lib", .files = {{"InstallDirectory/zt-lib/lib.txt", "zt-lib 1.0.0"}}};

struct Place {
    QStringList command;
    QString place;
    // Installed before: the lib, and the big package's version or none.
    QString installedBig;
};

class LargePackageKill : public PackageCommands {
protected:
    void SetUp() override
    {
#ifndef ZENTOR_STOP_POINTS
        // GTEST_SKIP returns from SetUp, so without stop points nothing below it runs, and neither
        // does the base class's SetUp.
        GTEST_SKIP() << "the program has no stop points in this build";
#endif
        if (qgetenv("ZENTOR_LARGE_KILL_CHECK") != "1")
            GTEST_SKIP() << "set ZENTOR_LARGE_KILL_CHECK=1 to run it";
        PackageCommands::SetUp();
    }

    // The package file is built once and served again and again.
    void offer(const PublishedPackage& listing, const QByteArray& file)
    {
        // The listing only reaches the installation's registry through the update that follows.
        repository.publishFile(listing, file);
        ASSERT_EQ(zentor({"update"}).exitCode, 0);
    }

    // Brings the installation to the state the place starts from.
    void startFrom(const QString& installedBig)
    {
        // Whatever the previous place left registered is cleared by uninstalling zt-lib before the
        // next start.
        if (!agreement.registered().isEmpty()) {
            ASSERT_EQ(zentor({"uninstall", "zt-lib"}).exitCode, 0);
        }
        // With 2.0.0 withdrawn, installing zt-big takes 1.0.0. 2.0.0 is offered again only
        // afterwards, for the upgrade to find.
        repository.withdraw("zt-big", "2.0.0");
        offer(big1, big1File);
        ASSERT_EQ(zentor({"install", "zt-lib"}).exitCode, 0);
        if (!installedBig.isEmpty()) {
            ASSERT_EQ(zentor({"install", "zt-big"}).exitCode, 0);
        }
        offer(big2, big2File);
    }

    // Members are initialised in declaration order, so each package file is built after its
    // listing, and both are built once for the whole loop.
    PublishedPackage big1 = bigPackage("1.0.0");
    PublishedPackage big2 = bigPackage("2.0.0");
    QByteArray big1File = buildPackageFile(big1);
    QByteArray big2File = buildPackageFile(big2);
    InstallationAgreement agreement{installation.installDir()};
};

TEST_F(LargePackageKill, EveryPlaceLeavesTheRegistryAndTheDiskInAgreement)
{
    publish(lib);
    for (const PublishedPackage& published : {lib, big1, big2})
        agreement.published(published);
    QVector<Place> places;
    for (const QString place : {"journal-written:1", "file-moved:1", "file-moved:2500", "file-moved:5000",
                                "file-moved:10009", "before-commit", "change-committed"})
        places.append({{"install", "zt-big"}, place, {}});
    // The place 20018 is 2 × 10,009, and 10010 is one past fileCount.
    for (const QString place : {"file-moved:1", "file-moved:5000", "file-moved:10009", "journal-written:2",
                                "file-moved:10010", "file-moved:15000", "file-moved:20018", "before-commit",
                                "change-committed"})
        places.append({{"upgrade"}, place, "1.0.0"});
    for (const QString place : {"file-moved:1", "file-moved:5000", "change-committed:1", "file-moved:10010"})
        places.append({{"uninstall", "zt-lib"}, place, "1.0.0"});

    for (const Place& place : places) {
        SCOPED_TRACE((place.command.join(' ') + " at " + place.place).toStdString());
        startFrom(place.installedBig);
        // ZENTOR_TEST_STOP_AT kills the run at the named place, so crashed must be true.
        const RunResult killed = zentor(place.command, "json", {.environment = {{"ZENTOR_TEST_STOP_AT", place.place}}});
        EXPECT_TRUE(killed.crashed);
        const RunResult check = zentor({"check"}, "plain");
        // The check must finish or undo the killed run without asking for repair.
        EXPECT_TRUE(check.standardOutput.endsWith("RepairMode: None\n")) << check.standardOutput.toStdString();
        EXPECT_EQ(agreement.disagreements().join('\n'), "");
        EXPECT_EQ(temporaryEntries().join(' '), "");
        // Progress goes to standard output because the loop takes minutes: the place, the check's
        // first line, and what ended up registered.
        std::cout << place.command.join(' ').toStdString() << " at " << place.place.toStdString() << ": "
                  << check.standardOutput.section('\n', 0, 0).toStdString() << " -> "
                  << agreement.registered().join(", ").toStdString() << std::endl;
        // Repeating the command after recovery must succeed and keep the agreement.
        const RunResult again = zentor(place.command);
        EXPECT_EQ(again.exitCode, 0) << again.standardOutput.toStdString();
        EXPECT_EQ(agreement.disagreements().join('\n'), "");
    }
}

} // namespace
} // namespace zentor::support
