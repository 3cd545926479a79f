#include "child_report.h"
#include "foreign_locks.h"
#include "message_capture.h"
#include "other_user.h"
#include "qt_printers.h"
#include "restricted_folders.h"
#include "scoped_environment.h"
#include "util/directory_rights.h"
#include "util/working_directories.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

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
        {.elevated = true, .temp = open, .install = restricted,
         .error = notRestricted + " \"" + open + "\" can be written by other users."},
        {.elevated = true, .temp = restricted, .install = open + "/not-yet-made",
         .error = notRestricted + " \"" + open + "/not-yet-made\" does not exist and \"" + open
                  + "\", where it would be made, can be written by other users; make it first, or choose a folder "
                    "only you may write."},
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

namespace {

// What installationChangeRefusal answers the other user, asked in a child
// process that runs as that user: its text, or "none".
QString refusalForOtherUser(const QString& installDirectory, const QString& tempDirectory)
{
    return QString::fromUtf8(zentor::support::reportOfChild([&] {
        if (!zentor::support::becomeOtherUser())
            return QByteArray("not the other user");
        return installationChangeRefusal(installDirectory, tempDirectory).value_or(QStringLiteral("none")).toUtf8();
    }));
}

void makeFolder(const QString& path, uid_t owner)
{
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), owner, owner), 0);
}

void makeRegistry(const QString& installDirectory, uid_t owner)
{
    const QString path = installDirectory + "/zentor.registry";
    QFile registry(path);
    ASSERT_TRUE(registry.open(QIODevice::WriteOnly));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), owner, owner), 0);
}

} // namespace

// The first of the installation directory, its registry and the temporary
// directory (or the folder it would be made in) that the user may not write
// is named, the temporary directory as what it is; what is the user's own
// refuses nothing.
TEST(InstallationChangeRefusal, NamesTheFirstEntryThatRefusesTheUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's process takes root to start";
    QTemporaryDir scratch;
    zentor::support::openWayFor(scratch.path());
    const uid_t other = zentor::support::otherUser;
    const QString roots = scratch.filePath("roots");
    const QString users = scratch.filePath("users");
    const QString usersWithRootsRegistry = scratch.filePath("users-with-roots-registry");
    makeFolder(roots, 0);
    makeRegistry(roots, 0);
    makeFolder(users, other);
    makeRegistry(users, other);
    makeFolder(usersWithRootsRegistry, other);
    makeRegistry(usersWithRootsRegistry, 0);
    const auto refusal = [](const QString& installation, const QString& entry) {
        return "User 65534 may not change the installation in \"" + installation + "\": \"" + entry
               + "\" cannot be written (Permission denied).";
    };
    const struct {
        const char* name;
        QString installation;
        QString temporary;
        QString answer;
    } cases[] = {
        {.name = "root's installation", .installation = roots, .temporary = roots + "/tmp",
         .answer = refusal(roots, roots)},
        {.name = "root's registry in the user's folder", .installation = usersWithRootsRegistry,
         .temporary = users + "/tmp", .answer = refusal(usersWithRootsRegistry, usersWithRootsRegistry + "/zentor.registry")},
        // The installation is the user's own: the temporary directory is
        // what refuses them, and it is named so.
        {.name = "a temporary directory to be made in root's folder", .installation = users,
         .temporary = roots + "/new/tmp",
         .answer = "The temporary directory \"" + roots + "/new/tmp\" cannot be used: \"" + roots
                   + "\" cannot be written (Permission denied), aborting."},
        {.name = "root's temporary directory", .installation = users, .temporary = roots,
         .answer = "The temporary directory \"" + roots + "\" cannot be used: \"" + roots
                   + "\" cannot be written (Permission denied), aborting."},
        {.name = "root's installation with the user's temporary directory", .installation = roots,
         .temporary = users + "/tmp", .answer = refusal(roots, roots)},
        {.name = "no temporary directory", .installation = users, .temporary = {}, .answer = "none"},
        {.name = "all the user's own", .installation = users, .temporary = users + "/tmp", .answer = "none"},
        {.name = "nothing there yet", .installation = users + "/new", .temporary = users + "/new/tmp",
         .answer = "none"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(refusalForOtherUser(test.installation, test.temporary), test.answer);
        EXPECT_EQ(installationChangeRefusal(test.installation, test.temporary), std::nullopt);
    }
}
