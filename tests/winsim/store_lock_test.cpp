// The lock file of every store of the simulated machine, and the store's
// folder around it: a change takes the lock only on a file of its own that
// no other user can open, in a folder nobody else may change.
#include "message_capture.h"
#include "file_modes.h"
#include "other_user.h"
#include "qt_printers.h"
#include "scoped_environment.h"
#include "winsim/driver_store.h"
#include "winsim/named_event.h"
#include "winsim/registry_store.h"
#include "winsim/service_store.h"
#include "winsim/stand_in_control.h"
#include "winsim/store_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace zentor::winsim;
using zentor::support::otherUser;
using zentor::support::modeOf;
using zentor::support::setMode;

namespace {

// Changes the owner of the path itself rather than a link's target. Changing ownership needs
// privileges, which is why only needsRoot cases call this.
void giveToOtherUser(const QString& path)
{
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), otherUser, otherUser), 0) << path.toStdString();
}

// Creates an empty file, then sets its mode explicitly so the result does not depend on the umask.
void writeFile(const QString& path, mode_t mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.close();
    setMode(path, mode);
}

// Lists hidden and system entries too, so a lock file or temporary left behind shows up in
// comparisons.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// One change of each store, in its own folder of the system root.
struct Store {
    const char* name;
    QString folder;
    // Performs one change of the store. Only the drivers store uses the driver package path; the
    // other changes ignore it.
    std::function<bool(const QString& inf)> change;
};

// Each change creates something new in a fresh system root and reports through has_value whether
// it was done.
const Store stores[] = {
    {.name = "registry",
     .folder = "registry",
     .change = [](const QString&) { return createRegistryKey(RegistryRoot::LocalMachine, "SOFTWARE\\Test").has_value(); }},
    {.name = "services",
     .folder = "services",
     .change =
         [](const QString&) {
             return createService({"TestSvc", "Test", "\"C:\\test.exe\"", ServiceStartType::Demand, {}}).has_value();
         }},
    {.name = "drivers", .folder = "drivers", .change = [](const QString& inf) { return addDriverToStore(inf).has_value(); }},
    {.name = "events", .folder = "events", .change = [](const QString&) { return NamedEvent::create("test").has_value(); }},
    {.name = "stand-in call log",
     .folder = "stand-in",
     .change = [](const QString&) { return logStandInCall({"sc", {"query"}}).has_value(); }},
};

// What stands where the lock file goes, or the folder itself.
struct LockCase {
    const char* name;
    // Cases that give files to another user are skipped unless the test runs as root.
    bool needsRoot = false;
    // Given the store's folder, which exists (mode 0755) unless the case
    // puts something else in its place.
    std::function<void(const QString& folder)> build;
    // Only the case with no lock file and the case with an own readable lock file expect the
    // change to go ahead. Every other case expects a refusal with a warning.
    bool changes = false;
    // In the warning of a refused lock.
    QString reason{};
};

const LockCase lockCases[] = {
    {.name = "no lock file yet", .build = [](const QString&) {}, .changes = true},
    {.name = "its own lock file that others may read, as an older program left it",
     .build = [](const QString& folder) { writeFile(folder + "/.store.lock", 0644); },
     .changes = true},
    {.name = "a link in the lock file's place",
     .build =
         [](const QString& folder) {
             writeFile(folder + "/target", 0644);
             ASSERT_TRUE(QFile::link(folder + "/target", folder + "/.store.lock"));
         },
     .reason = "/.store.lock is a link"},
    {.name = "another user's lock file",
     .needsRoot = true,
     .build =
         [](const QString& folder) {
             writeFile(folder + "/.store.lock", 0600);
             giveToOtherUser(folder + "/.store.lock");
         },
     .reason = "/.store.lock belongs to user 65534"},
    {.name = "a folder that everyone may write",
     .build = [](const QString& folder) { setMode(folder, 0777); },
     .reason = " is writable by everyone"},
    {.name = "a folder of another user",
     .needsRoot = true,
     .build = [](const QString& folder) { giveToOtherUser(folder); },
     .reason = " belongs to user 65534"},
};

TEST(StoreLocks, AreTakenOnlyOnAPrivateFileOfTheirOwnInAFolderNobodyElseMayChange)
{
    const bool root = ::geteuid() == 0;
    for (const Store& store : stores) {
        for (const LockCase& test : lockCases) {
            SCOPED_TRACE(std::string(store.name) + ": " + test.name);
            if (test.needsRoot && !root)
                continue;
            // Each case gets its own system root, so no store sees a lock file from an earlier
            // case.
            ScopedSystemRoot systemRoot;
            QTemporaryDir package;
            const QString inf = package.filePath("driver.inf");
            // An empty driver package file that only the drivers store's change reads.
            writeFile(inf, 0644);
            const QString folder = systemRoot.path() + "/" + store.folder;
            ASSERT_TRUE(QDir().mkdir(folder));
            // Set explicitly so the starting mode does not depend on the umask; build may then
            // change it.
            setMode(folder, 0755);
            test.build(folder);
            // Taken after build, so the comparison below shows whether the refused change added
            // anything.
            const QStringList before = entries(folder);
            MessageCapture capture;

            EXPECT_EQ(store.change(inf), test.changes);

            if (test.changes) {
                // A successful change leaves the lock file open to its owner only, even where it
                // was 0644 before.
                EXPECT_EQ(modeOf(folder + "/.store.lock"), mode_t(0600));
                continue;
            }
            EXPECT_EQ(entries(folder), before) << "nothing is written in a store it cannot lock";
            // Only the link case has a target. Its mode must stay 0644, so the lock was not
            // prepared by following the link.
            if (QFileInfo(folder + "/target").isFile()) {
                EXPECT_EQ(modeOf(folder + "/target"), mode_t(0644));
            }
            const QStringList warnings = capture.texts(QtWarningMsg);
            ASSERT_FALSE(warnings.isEmpty());
            // The first warning starts with a fixed text and the folder's path, then must contain
            // the case's reason as a substring.
            EXPECT_TRUE(warnings.constFirst().startsWith("Failed to lock a store of the simulated machine: " + folder))
                << warnings.constFirst().toStdString();
            EXPECT_TRUE(warnings.constFirst().contains(test.reason)) << warnings.constFirst().toStdString();
        }
    }
}

// A link where a store's folder goes is not followed: the store's state
// would go wherever it leads.
TEST(StoreLocks, AStoreFolderThatIsALinkIsRefused)
{
    for (const Store& store : stores) {
        SCOPED_TRACE(store.name);
        ScopedSystemRoot systemRoot;
        QTemporaryDir elsewhere;
        QTemporaryDir package;
        const QString inf = package.filePath("driver.inf");
        writeFile(inf, 0644);
        // The store's folder is a link to another temporary folder.
        ASSERT_TRUE(QFile::link(elsewhere.path(), systemRoot.path() + "/" + store.folder));

        EXPECT_FALSE(store.change(inf));
        // Nothing reached the folder the link points to.
        EXPECT_EQ(entries(elsewhere.path()), QStringList{});
    }
}

} // namespace
