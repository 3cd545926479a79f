#include "message_capture.h"
#include "qt_printers.h"
#include "restricted_folders.h"
#include "scoped_environment.h"
#include "util/directory_rights.h"
#include "util/working_directories.h"

#include <gtest/gtest.h>
#include <memory>

using namespace zentor::util;

namespace {

const QString checkFailed = QStringLiteral("Failed to check working directories restricted status.");
const QString notRestricted = QStringLiteral("A working directory is not restricted, aborting.");
const QString noAccess = QStringLiteral("Wouldn't be able to access a working directory.");

struct RecordingFrontEnd {
    void printWarning(const QString& text) { warnings.append(text); }
    QStringList warnings;
};

} // namespace

TEST(WorkingDirectoriesError, DecidesByElevationAndBothResults)
{
    const struct {
        std::optional<bool> install;
        std::optional<bool> temp;
        bool elevated;
        QString error;
    } cases[] = {
        {.install = std::nullopt, .temp = true, .elevated = true, .error = checkFailed},
        {.install = true, .temp = std::nullopt, .elevated = false, .error = checkFailed},
        {.install = true, .temp = true, .elevated = true, .error = {}},
        {.install = true, .temp = false, .elevated = true, .error = notRestricted},
        {.install = false, .temp = true, .elevated = true, .error = notRestricted},
        {.install = false, .temp = false, .elevated = true, .error = notRestricted},
        {.install = true, .temp = true, .elevated = false, .error = noAccess},
        {.install = true, .temp = false, .elevated = false, .error = {}},
        {.install = false, .temp = true, .elevated = false, .error = {}},
        {.install = false, .temp = false, .elevated = false, .error = {}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(workingDirectoriesError(test.install, test.temp, test.elevated), test.error)
            << test.install.value_or(-1) << " " << test.temp.value_or(-1) << " " << test.elevated;
    }
}

TEST(CheckWorkingDirectoriesRestricted, WarnsTheFrontEndAndReturnsTheError)
{
    RestrictedFolders folders;
    ASSERT_EQ(isDirectoryRestricted(folders.restrictedPath()), true);
    const QString restricted = folders.restrictedPath();
    const QString open = folders.openPath();
    const struct {
        bool elevated;
        QString temp;
        QString install;
        QString error;
    } cases[] = {
        {.elevated = true, .temp = restricted + "/temp-not-yet-made", .install = restricted, .error = {}},
        {.elevated = true, .temp = open, .install = restricted, .error = notRestricted},
        {.elevated = false, .temp = restricted, .install = restricted, .error = noAccess},
        {.elevated = false, .temp = open, .install = restricted, .error = {}},
    };
    for (const auto& test : cases) {
        ScopedElevation elevation(test.elevated);
        auto frontEnd = std::make_shared<RecordingFrontEnd>();
        MessageCapture capture;
        EXPECT_EQ(checkWorkingDirectoriesRestricted(frontEnd, test.temp, test.install), test.error);
        EXPECT_EQ(frontEnd->warnings, test.error.isEmpty() ? QStringList() : QStringList{test.error});
        EXPECT_TRUE(capture.contains(QtDebugMsg, "InstallDirectory restricted:  valid= true  value="));
        EXPECT_TRUE(capture.contains(QtDebugMsg, "Temp dir restricted:  valid= true  value="));
    }
}
