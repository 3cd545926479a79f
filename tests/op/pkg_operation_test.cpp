#include "pkg_operation_fixture.h"
#include "qt_printers.h"

#include <QFile>

#include <gtest/gtest.h>

namespace zentor::test {
namespace {



class PkgOperationRuns : public PkgOperationTest {};

TEST_F(PkgOperationRuns, InstallsWithDependenciesAndCountsProgressInWholeUnits)
{
    offer({.name = "lib"});
    offer({.name = "app", .depends = {"lib"}});

    EXPECT_EQ(install({"app"}), true);

    EXPECT_EQ(installed(), (QStringList{"app 1.0.0 ManualInstallation", "lib 1.0.0 DependencyInstallation"}));
    EXPECT_TRUE(QFile::exists(installPath("app/1.0.0.txt")));
    EXPECT_TRUE(QFile::exists(installPath("lib/1.0.0.txt")));
    // Two packages: 4 x 2 + 1 (install actions) + 1 (clean-up) = 10 units.
    EXPECT_EQ(progress(), (QList<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(tempEntries(), QStringList{});

    const op::HistoryRecord history = lastHistory();
    EXPECT_EQ(history.operation, "install");
    EXPECT_EQ(history.packages, "app");
    EXPECT_EQ(history.frontend, "");
    EXPECT_EQ(history.success, 1);
    EXPECT_EQ(history.error, std::nullopt);
    EXPECT_EQ(history.rebootRequired, 0);
    EXPECT_TRUE(history.ended.has_value());
}

TEST_F(PkgOperationRuns, OnePackageProgressesBySixths)
{
    offer({.name = "app"});
    EXPECT_EQ(install({"app"}), true);
    EXPECT_EQ(progress(), (QList<int>{16, 33, 50, 66, 83, 100}));

    io->clearCalls();
    EXPECT_EQ(uninstall({"app"}), true);
    EXPECT_EQ(progress(), (QList<int>{33, 66, 100}));
    EXPECT_EQ(installed(), QStringList{});
    EXPECT_FALSE(QFile::exists(installPath("app/1.0.0.txt")));
}

} // namespace
} // namespace zentor::test
