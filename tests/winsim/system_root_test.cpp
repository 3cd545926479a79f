/*
 * Tests how the simulated system root and the application data location are chosen. systemRoot
 * reads ZENTOR_SYSTEM_ROOT and keeps that value until resetSystemRoot. Without a non-empty
 * variable it falls back to a system folder inside the data location, which is the user's or the
 * machine's by elevation. Tests end with a reset so later ones read the variable again.
 */
#include "winsim/data_location.h"
#include "qt_printers.h"
#include "scoped_environment.h"
#include "winsim/elevation.h"
#include "winsim/system_root.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace zentor::winsim;

TEST(SystemRoot, IsTheVariableKeptUntilReset)
{
    ScopedEnvironmentVariable first("ZENTOR_SYSTEM_ROOT", QByteArray("/tmp/first-root"));
    resetSystemRoot();
    EXPECT_EQ(systemRoot(), "/tmp/first-root");

    ScopedEnvironmentVariable second("ZENTOR_SYSTEM_ROOT", QByteArray("/tmp/second-root"));
    // Changing the variable alone has no effect; the kept value stays until the next reset.
    EXPECT_EQ(systemRoot(), "/tmp/first-root");
    resetSystemRoot();
    EXPECT_EQ(systemRoot(), "/tmp/second-root");
    resetSystemRoot();
}

TEST(ApplicationDataLocation, IsMachineWideForAnElevatedProcess)
{
    ScopedApplicationData data;
    {
        ScopedElevation ordinary(false);
        EXPECT_EQ(applicationDataLocation(), data.userDirectory());
    }
    {
        ScopedElevation elevated(true);
        EXPECT_EQ(applicationDataLocation(), data.machineDirectory());
    }
    // Asking for the location did not create the user's directory.
    EXPECT_FALSE(QFileInfo::exists(data.userDirectory()));
}

TEST(SystemRoot, DefaultsToSystemFolderOfTheDataDirectory)
{
    ScopedApplicationData data;
    for (const bool elevated : {false, true}) {
        // An unset and an empty variable both count as absent.
        for (const auto& unset : {std::optional<QByteArray>(), std::optional<QByteArray>("")}) {
            ScopedEnvironmentVariable variable("ZENTOR_SYSTEM_ROOT", unset);
            ScopedElevation elevation(elevated);
            resetSystemRoot();
            const QString expected = elevated ? data.machineDirectory() : data.userDirectory();
            EXPECT_EQ(applicationDataLocation(), expected);
            EXPECT_EQ(systemRoot(), expected + "/system") << "elevated " << elevated;
        }
    }
    resetSystemRoot();
}

TEST(Elevation, FollowsTheOverrideThenTheEffectiveUser)
{
    const bool real = isElevated();
    {
        ScopedElevation elevated(true);
        EXPECT_TRUE(isElevated());
    }
    {
        ScopedElevation ordinary(false);
        EXPECT_FALSE(isElevated());
    }
    // Once both scopes have ended, the answer is the one from before them.
    EXPECT_EQ(isElevated(), real);
}
