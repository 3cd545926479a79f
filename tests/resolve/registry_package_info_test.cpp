#include "resolve/registry_package_info.h"

#include "calculation_fixture.h"
#include "failing_reads.h"
#include "message_capture.h"
#include "registry_fill.h"

#include <gtest/gtest.h>

using zentor::PackageName;
using zentor::step::CalculateStep;
using zentor::step::calc_impl::PackageInfoResult;
using zentor::step::calc_impl::DependentsResult;
using zentor::step::hlp::queryRegistryDependents;
using zentor::step::hlp::queryRegistryPackageInfo;
using zentor::testing::sorted;

using zentor::testing::Plan;

namespace {

class RegistryPackageInfoTest : public zentor::testing::CalculationTest {
protected:
    PackageInfoResult query(const QString& name) { return queryRegistryPackageInfo(registry, PackageName(name)); }
    DependentsResult dependents(const QString& name) { return queryRegistryDependents(registry, PackageName(name)); }

    // Leaves the package record without its title row, so that it no longer loads.
    void breakRecord(int packageId)
    {
        db.exec(QStringLiteral("DELETE FROM titles WHERE package_id = %1").arg(packageId));
    }
};

} // namespace

TEST_F(RegistryPackageInfoTest, UnknownNameHasNeitherPartAndIsNoError)
{
    const PackageInfoResult info = query("nobody");
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->installed);
    EXPECT_FALSE(info->repository);
}

TEST_F(RegistryPackageInfoTest, InstalledAndOfferedGivesBothPartsWithTheNewestOfferedEvenWhenOlder)
{
    install("tool", "3.0.0", {"libc", "libm"}, 5000);
    offer("tool", "1.5.0", {"old-dep"}, {.download = 10, .install = 20});
    offer("tool", "2.0.0", {"new-dep"}, {.download = 30, .install = std::nullopt});
    offer("tool", "1.9.0");

    const PackageInfoResult info = query("tool");
    ASSERT_TRUE(info);
    ASSERT_TRUE(info->installed);
    EXPECT_EQ(info->installed->version, "3.0.0");
    EXPECT_EQ(QStringList(info->installed->dependencies.cbegin(), info->installed->dependencies.cend()),
              QStringList({"libc", "libm"}));
    EXPECT_EQ(info->installed->installedSize, 5000);
    ASSERT_TRUE(info->repository);
    EXPECT_EQ(info->repository->version, "2.0.0");
    EXPECT_EQ(sorted(info->repository->dependencies), QStringList{"new-dep"});
    EXPECT_EQ(info->repository->downloadSize, 30);
    EXPECT_EQ(info->repository->installSize, -1);
}

// The entry the download takes (findNewestPackageId): a release above its
// pre-releases, pre-releases by their precedence, other texts by their numbers.
TEST_F(RegistryPackageInfoTest, NewestOfferedVersionAsTheDownloadRanksItFirstOfEqualsWins)
{
    struct Case {
        QString first;
        QString second;
        QString chosen;
        qint64 chosenDownloadSize;
    };
    // The download size tells which of two equal texts was taken. A version
    // that the package check refuses is never taken: its file would not
    // install. Without another, nothing offered can be installed (chosen
    // empty).
    const Case cases[] = {
        {.first = "1.9.0", .second = "1.10.0", .chosen = "1.10.0", .chosenDownloadSize = 2},
        {.first = "1.10.0", .second = "1.9.0", .chosen = "1.10.0", .chosenDownloadSize = 1},
        {.first = "2.0.0", .second = "2.0.0", .chosen = "2.0.0", .chosenDownloadSize = 1},
        {.first = "1.2", .second = "1.2.0", .chosen = "1.2.0", .chosenDownloadSize = 2},
        {.first = "1.2.0.0", .second = "1.2.0", .chosen = "1.2.0", .chosenDownloadSize = 2},
        {.first = "1.2.0", .second = "01.3.0", .chosen = "1.2.0", .chosenDownloadSize = 1},
        {.first = "1.10", .second = "1.0.0-01", .chosen = "", .chosenDownloadSize = 0},
        {.first = "1.2.3-beta", .second = "1.2.3", .chosen = "1.2.3", .chosenDownloadSize = 2},
        {.first = "1.2.3", .second = "1.2.3-beta", .chosen = "1.2.3", .chosenDownloadSize = 1},
        {.first = "2.0.0-alpha", .second = "2.0.0-beta", .chosen = "2.0.0-beta", .chosenDownloadSize = 2},
        {.first = "2.0.0-rc.10", .second = "2.0.0-rc.2", .chosen = "2.0.0-rc.10", .chosenDownloadSize = 1},
        {.first = "1.0.0+build.2", .second = "1.0.0", .chosen = "1.0.0", .chosenDownloadSize = 2},
        {.first = "1.0.0", .second = "2.0.0-Alpha", .chosen = "1.0.0", .chosenDownloadSize = 1},
    };
    int round = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("pkg%1").arg(++round);
        offer(name, c.first, {}, {.download = 1});
        offer(name, c.second, {}, {.download = 2});
        const PackageInfoResult info = query(name);
        ASSERT_TRUE(info) << c.first.toStdString();
        if (c.chosen.isEmpty()) {
            EXPECT_FALSE(info->repository) << c.first.toStdString();
            continue;
        }
        ASSERT_TRUE(info->repository) << c.first.toStdString();
        EXPECT_EQ(info->repository->version, c.chosen) << c.first.toStdString() << " " << c.second.toStdString();
        EXPECT_EQ(info->repository->downloadSize, c.chosenDownloadSize) << c.first.toStdString();
    }
}

// A dependent is an installed package whose own record lists the name: an
// offered version that lists it says nothing of the version installed, which
// a removal of the name would otherwise take away with it.
TEST_F(RegistryPackageInfoTest, DependentsAreTheInstalledPackagesWhoseOwnRecordListsTheName)
{
    install("base");
    install("app", "1.0.0", {"base"});
    offer("app", "2.0.0", {"base"});
    install("viewer", "1.0.0");
    offer("viewer", "2.0.0", {"base"});
    offer("plugin", "1.0.0", {"base", "app"});
    offer("unrelated");

    const DependentsResult ofBase = dependents("base");
    ASSERT_TRUE(ofBase);
    EXPECT_EQ(sorted(*ofBase), QStringList({"app"}));
    const DependentsResult ofUnrelated = dependents("unrelated");
    ASSERT_TRUE(ofUnrelated);
    EXPECT_TRUE(ofUnrelated->isEmpty());
}

// More records list the name than one read of listed ids takes, so that the
// registry is read whole: still only the installed packages that list it are
// its dependents, not every installed package.
TEST_F(RegistryPackageInfoTest, DependentsOfANameThatVeryManyRecordsListAreStillOnlyThoseThatListIt)
{
    install("base");
    install("app", "1.0.0", {"base"});
    install("viewer", "1.0.0");
    const int offered = offer("plugin", "1.0.0", {"base"});
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i <= %1) "
                           "INSERT INTO dependencies (package_id, dependency_name) SELECT %2, 'base' FROM n")
                .arg(QString::number(zentor::registry::maxListedPackages), QString::number(offered)));

    const DependentsResult ofBase = dependents("base");
    ASSERT_TRUE(ofBase);
    EXPECT_EQ(sorted(*ofBase), QStringList({"app"}));
}

TEST_F(RegistryPackageInfoTest, TwoInstalledEntriesOfOneNameAreACorruptedDatabase)
{
    install("twice", "1.0.0");
    install("twice", "2.0.0");
    const PackageInfoResult info = query("twice");
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error(), CalculateStep::Error::CurruptedDatabase);
}

TEST_F(RegistryPackageInfoTest, RecordsThatDoNotLoadAreACorruptedDatabase)
{
    install("base");
    const int dependent = install("app", "1.0.0", {"base"});
    breakRecord(dependent);
    const int offered = offer("broken", "1.0.0");
    breakRecord(offered);

    const MessageCapture log;
    // The installed package itself still reads; only its dependents do not.
    EXPECT_TRUE(query("base"));
    const DependentsResult withDependent = dependents("base");
    ASSERT_FALSE(withDependent);
    EXPECT_EQ(withDependent.error(), CalculateStep::Error::CurruptedDatabase);
    EXPECT_TRUE(log.contains(QtWarningMsg, "Registry does not contain info about a dependent package."));

    const PackageInfoResult withOffered = query("broken");
    ASSERT_FALSE(withOffered);
    EXPECT_EQ(withOffered.error(), CalculateStep::Error::CurruptedDatabase);
    EXPECT_TRUE(log.contains(QtWarningMsg, "Registry does not contain info about a cached package."));
}

// A read that stops part way (a corrupt page, a lock not waited out) must
// not pass for the registry's answer: a package's dependencies, or a
// package's dependents, would come out short.
TEST_F(RegistryPackageInfoTest, ARegistryThatCannotBeReadToTheEndIsACorruptedDatabase)
{
    install("base");
    install("app", "1.0.0", {"base", "failing"});
    zentor::testing::failReadingRows(db, "dependencies", "dependency_name", "failing");

    const MessageCapture log;
    const PackageInfoResult app = query("app");
    ASSERT_FALSE(app);
    EXPECT_EQ(app.error(), CalculateStep::Error::CurruptedDatabase);
    const DependentsResult ofBase = dependents("base");
    ASSERT_FALSE(ofBase);
    EXPECT_EQ(ofBase.error(), CalculateStep::Error::CurruptedDatabase);
    EXPECT_EQ(log.texts(QtWarningMsg).filter("Registry could not be read:").filter("integer overflow").size(), 2)
        << log.texts(QtWarningMsg).join(" | ").toStdString();
}

TEST_F(RegistryPackageInfoTest, OnlyAConstraintOnTheNewestOfferedVersionIsUnsupported)
{
    offerConstrained("strict", zentor::types::DependencyOperator::GreaterOrEqual, "2.0.0");
    offer("strict", "1.0.0");
    offerConstrained("lenient", zentor::types::DependencyOperator::GreaterOrEqual, "1.0.0");
    offer("lenient", "2.0.0");
    zentor::registry::InstalledPackage installed = zentor::testing::sampleInstalledPackage("local");
    installed.properties.dependencies = {{"runtime", zentor::types::DependencyOperator::Less, "9"}};
    ASSERT_TRUE(registry.registerInstalledPackage(installed));

    const MessageCapture log;
    const PackageInfoResult strict = query("strict");
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error(), CalculateStep::Error::UnsupportedFeatures);
    EXPECT_TRUE(log.contains(QtInfoMsg, "Constrained dependencies not supported: strict 2.0.0 needs a range of "
                                        "versions of runtime"));

    EXPECT_TRUE(query("lenient"));
    EXPECT_TRUE(query("local"));
}
