/*
 * These tests cover the process-holder helpers. classifyHolders turns scanned processes into
 * RmProcessInfo holders plus a bitmask of reboot reasons. WatchedFiles records existing regular
 * files by device, inode and canonical path. scanProcesses is also checked, and it returns an
 * empty list when no files are watched. The classifier keeps the scan order and ORs together the
 * reasons from every process.
 */
#include "winsim/holder_scan.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zentor::winsim;

namespace {

// This pid is passed to classifyHolders as the caller's own.
constexpr quint32 ownPid = 500;

// The helper gives each pid a name "pN" and a second value of 1000 + pid; for example, pid 42
// gives "p42" and 1042. By default the process belongs to the same user and can be read.
ScannedProcess process(quint32 pid, bool holds, bool otherUser = false, bool readable = true)
{
    return {pid, 1000 + pid, QStringLiteral("p%1").arg(pid), otherUser, readable, holds};
}

} // namespace

TEST(ClassifyHolders, SortsTheScanIntoHoldersAndRebootReasons)
{
    const struct {
        const char* name;
        ScannedProcess scanned;
        bool elevated;
        // Pid 1 holding a file is listed as RmCritical with a critical-process reason. The own pid
        // is never listed, but adds DetectedSelf if it holds a file. An unreadable process adds
        // PermissionDenied only if it is the same user's or the run is elevated. Another user's
        // unreadable process without elevation adds nothing.
        int listedType; // -1: not listed
        quint32 reasons;
    } cases[] = {
        {.name = "holder", .scanned = process(42, true), .elevated = false, .listedType = RmConsole, .reasons = 0},
        {.name = "not a holder", .scanned = process(42, false), .elevated = false, .listedType = -1, .reasons = 0},
        {.name = "pid 1 holds", .scanned = process(1, true), .elevated = true, .listedType = RmCritical,
         .reasons = RmRebootReasonCriticalProcess},
        {.name = "pid 1 of another user, unelevated", .scanned = process(1, true, true, false), .elevated = false,
         .listedType = -1, .reasons = 0},
        {.name = "ourselves", .scanned = process(ownPid, true), .elevated = false, .listedType = -1,
         .reasons = RmRebootReasonDetectedSelf},
        {.name = "ourselves, not holding", .scanned = process(ownPid, false), .elevated = false, .listedType = -1,
         .reasons = 0},
        {.name = "unreadable, ours", .scanned = process(42, false, false, false), .elevated = false, .listedType = -1,
         .reasons = RmRebootReasonPermissionDenied},
        {.name = "unreadable, elevated", .scanned = process(42, false, true, false), .elevated = true,
         .listedType = -1, .reasons = RmRebootReasonPermissionDenied},
        {.name = "another user's, unelevated", .scanned = process(42, false, true, false), .elevated = false,
         .listedType = -1, .reasons = 0},
        {.name = "another user's holder, elevated", .scanned = process(42, true, true), .elevated = true,
         .listedType = RmConsole, .reasons = 0},
    };
    for (const auto& test : cases) {
        const HolderClassification result = classifyHolders({test.scanned}, ownPid, test.elevated);
        EXPECT_EQ(result.rebootReasons, test.reasons) << test.name;
        // A listedType of -1 means no holder is expected, so only the reasons are checked.
        if (test.listedType < 0) {
            EXPECT_TRUE(result.holders.isEmpty()) << test.name;
            continue;
        }
        ASSERT_EQ(result.holders.size(), 1) << test.name;
        const RmProcessInfo& holder = result.holders.front();
        EXPECT_EQ(holder.applicationType, test.listedType) << test.name;
        EXPECT_EQ(holder.pid, test.scanned.pid) << test.name;
        EXPECT_EQ(holder.appName, test.scanned.name) << test.name;
        EXPECT_EQ(holder.startTime, test.scanned.startTime) << test.name;
    }
}

TEST(ClassifyHolders, KeepsTheScanOrderAndGathersReasons)
{
    const HolderClassification result = classifyHolders(
        {process(1, true), process(7, true), process(8, false, false, false), process(ownPid, true), process(9, true)},
        ownPid, true);
    QVector<quint32> pids;
    for (const RmProcessInfo& holder : result.holders)
        pids.append(holder.pid);
    EXPECT_EQ(pids, (QVector<quint32>{1, 7, 9}));
    EXPECT_EQ(result.rebootReasons,
              quint32(RmRebootReasonCriticalProcess | RmRebootReasonPermissionDenied | RmRebootReasonDetectedSelf));
}

TEST(WatchedFiles, WatchesExistingFilesByIdentityButNotLinksOrMissingFiles)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("file.dll");
    QFile created(file);
    ASSERT_TRUE(created.open(QIODevice::WriteOnly));
    created.close();
    const QString link = folder.filePath("link.dll");
    ASSERT_TRUE(QFile::link(file, link));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);

    // The system would read the last as "file.dll": it names no file of its own.
    WatchedFiles onlyLinkAndMissing;
    // A symlink, a missing file and a path with an embedded NUL are all refused. The NUL path
    // would reach the system as file.dll itself.
    onlyLinkAndMissing.add({link, folder.filePath("missing.dll"), file + QChar(0) + ".old"});
    EXPECT_TRUE(onlyLinkAndMissing.isEmpty());
    // This uses the real file's device and inode, so a false result shows nothing was recorded
    // through the link either.
    EXPECT_FALSE(onlyLinkAndMissing.hasIdentity(status.st_dev, status.st_ino));

    WatchedFiles watched;
    // The "/./" spelling still matches by identity and by canonical path. The symlink's own path
    // does not match.
    watched.add({folder.path() + "/./file.dll"});
    EXPECT_TRUE(watched.hasIdentity(status.st_dev, status.st_ino));
    EXPECT_TRUE(watched.hasPath(QFileInfo(file).canonicalFilePath()));
    EXPECT_FALSE(watched.hasPath(link));
}

TEST(ScanProcesses, ScansNothingWithoutWatchedFiles)
{
    // The result is dereferenced directly, so the scan with no watched files must succeed and
    // contain nothing.
    EXPECT_TRUE(scanProcesses(WatchedFiles{})->isEmpty());
}
