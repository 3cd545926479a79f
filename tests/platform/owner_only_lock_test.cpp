/*
 * Tests of OwnerOnlyLock, which takes a named lock file in a folder and holds it for this process,
 * through its two entry points: tryLock, which answers at once, and lock, which can wait until an
 * optional deadline. Each test makes its own temporary folder and takes the lock there. It then
 * checks the result against outside probes from the support helpers: the file's mode, whether an
 * exclusive holder could take the file, and the LockFailure's errno code and reason text. Tests
 * that act as another user skip, or drop their cases, unless run as root, since changing owners
 * and starting a program under another identity need it.
 */
#include "platform/owner_only_lock.h"

#include "lock_probe.h"
#include "acl_entries.h"
#include "file_modes.h"
#include "other_user.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

using zentor::platform::LockFailure;
using zentor::platform::OwnerOnlyLock;
using zentor::support::addAclEntries;
using zentor::support::otherUser;
using zentor::support::modeOf;
using zentor::support::setMode;
using zentor::test::freeForAnExclusiveHolder;
using zentor::test::freeOnceReleasedWhileAProgramRuns;

namespace {

// This is the one lock name every test uses. The case table below also spells it as "zentor.lock"
// in paths and reasons, so the two must agree.
const QString lockName = QStringLiteral("zentor.lock");

// lchown changes the owner of the entry itself, so a link at the path would be given away rather
// than what it points at. Only root may give files away, which is why the cases that call this are
// marked needsRoot.
void giveTo(const QString& path, uid_t user, gid_t group)
{
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), user, group), 0) << path.toStdString();
}

// Makes or truncates the file and writes a few bytes into it. The mode it gets depends on the
// umask, so callers that care about the mode set it afterwards with setMode.
void writeFile(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("a file");
}

// The lock of the folder's lock file, held by this process; none when it
// cannot be taken.
std::optional<OwnerOnlyLock> heldLock(const QString& folder)
{
    // gtest evaluates a streamed failure message only when the check fails, so error() is read
    // only when there is no value to hold.
    std::expected<OwnerOnlyLock, LockFailure> taken = OwnerOnlyLock::tryLock(folder, lockName);
    EXPECT_TRUE(taken.has_value()) << taken.error().reason.toStdString();
    if (!taken)
        return std::nullopt;
    // The lock is moved out of the expected, which ties the hold to the returned optional: tests
    // end the hold with reset().
    return std::move(*taken);
}

// The holder's side comes first. The file is made owner-only (0600), it stands against an outside
// exclusive holder, and it stands against a second tryLock from this same process, which fails
// with EWOULDBLOCK. After reset() the file must still exist, and both an outside holder and a new
// tryLock must find it free.
TEST(OwnerOnlyLock, KeepsOthersOutUntilItGoesAndLeavesAPrivateFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(lockName);
    std::optional<OwnerOnlyLock> lock = heldLock(folder.path());
    ASSERT_TRUE(lock);
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_FALSE(freeForAnExclusiveHolder(path));
    // A second handle of the same process stands outside too.
    const std::expected<OwnerOnlyLock, LockFailure> second = OwnerOnlyLock::tryLock(folder.path(), lockName);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().code, EWOULDBLOCK);

    lock.reset();
    EXPECT_TRUE(QFileInfo(path).isFile()) << "two holders must never lock two files of one name";
    EXPECT_TRUE(freeForAnExclusiveHolder(path));
    // The lock taken here is a temporary dropped at the end of the statement; only whether it
    // could be taken is checked.
    EXPECT_TRUE(OwnerOnlyLock::tryLock(folder.path(), lockName).has_value());
}

TEST(OwnerOnlyLock, IsNotInheritedByStartedPrograms)
{
    QTemporaryDir folder;
    std::optional<OwnerOnlyLock> lock = heldLock(folder.path());
    ASSERT_TRUE(lock);
    // The lambda is the one way the helper is given to end this process's hold. The file must then
    // be free while a started program still runs, which an open descriptor inherited by that
    // program would prevent.
    EXPECT_TRUE(freeOnceReleasedWhileAProgramRuns(folder.filePath(lockName), [&lock] { lock.reset(); }));
}

// The waiting form waits for the holder, its own process's other handle
// here: until the deadline, or for as long as it takes. What it refuses it
// refuses at once.
TEST(OwnerOnlyLock, WaitsForItsHolderUntilTheDeadline)
{
    QTemporaryDir folder;
    std::optional<OwnerOnlyLock> held = heldLock(folder.path());
    ASSERT_TRUE(held);
    // The deadline is an absolute steady_clock time point, 50 ms past start. The refused wait must
    // have lasted at least that long and must end with tryLock's own EWOULDBLOCK and a reason of
    // the full lock path plus " is locked".
    const auto start = std::chrono::steady_clock::now();
    const std::expected<OwnerOnlyLock, LockFailure> late =
        OwnerOnlyLock::lock(folder.path(), lockName, start + std::chrono::milliseconds(50));
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error().code, EWOULDBLOCK);
    EXPECT_EQ(late.error().reason, folder.filePath(lockName) + " is locked");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));

    // Starting as an error gives the thread something to overwrite. A LockFailure{} left in place
    // would fail the check after join().
    std::expected<OwnerOnlyLock, LockFailure> waited = std::unexpected(LockFailure{});
    // std::nullopt as the deadline means waiting without limit. The thread may reach lock() before
    // or after reset() below, and either way it must end holding the lock: a late call finds the
    // file free, and an early one waits until it is.
    std::thread waiter([&] { waited = OwnerOnlyLock::lock(folder.path(), lockName, std::nullopt); });
    held.reset();
    // join() is the ordering point: waited is read only after the thread has finished writing it.
    waiter.join();
    EXPECT_TRUE(waited.has_value()) << waited.error().reason.toStdString();

    // waited still holds the real file here, so a wait through this link would never end. The
    // refusal with ELOOP must come at once, before any waiting.
    ASSERT_TRUE(QFile::link(folder.filePath(lockName), folder.filePath("link.lock")));
    const std::expected<OwnerOnlyLock, LockFailure> link = OwnerOnlyLock::lock(folder.path(), "link.lock", std::nullopt);
    ASSERT_FALSE(link.has_value());
    EXPECT_EQ(link.error().code, ELOOP);
}

// The other user cannot open the file, so cannot hold the lock; a hold of
// the folder itself, which anyone may take, stands in nobody's way.
TEST(OwnerOnlyLock, AnotherUserCanNeitherHoldItNorStandInItsWay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user takes root";
    // Outside the test's private temporary folder, for the other user to reach.
    QTemporaryDir folder(QStringLiteral("/tmp/zentor-lock-XXXXXX"));
    // 0755 lets the other user enter the folder and open files in it, so a refusal below comes
    // from the lock file's own mode and not from the folder's.
    setMode(folder.path(), 0755);
    // The lock is dropped at once, but the 0600 file it made stays behind for the probe on the
    // next line.
    ASSERT_TRUE(OwnerOnlyLock::tryLock(folder.path(), lockName).has_value());
    EXPECT_FALSE(freeForAnExclusiveHolder(folder.filePath(lockName), true)) << "the file opened for another user";

    // Not forked, the holder is the sleep itself, and its kill ends the hold.
    QProcess holder;
    // setpriv drops to the other user's ids and clears its groups. flock then takes a non-blocking
    // (-n) hold on the folder itself, not on the lock file, and runs the shell command.
    holder.start("setpriv", {"--reuid", QString::number(otherUser), "--regid", QString::number(otherUser),
                             "--clear-groups", "flock", "--no-fork", "-n", folder.path(), "-c",
                             "echo held; exec sleep 600"});
    // The child prints "held" only after flock has the folder, so this read orders the hold before
    // tryLock. 30 s is only a ceiling on how long to wait.
    ASSERT_TRUE(holder.waitForReadyRead(30'000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readAllStandardOutput(), "held\n");

    // A hold on the folder must not block the lock on the file inside it.
    const std::expected<OwnerOnlyLock, LockFailure> lock = OwnerOnlyLock::tryLock(folder.path(), lockName);
    EXPECT_TRUE(lock.has_value()) << lock.error().reason.toStdString();
    // Killing sleep ends the folder hold, since sleep itself is the holder. waitForFinished reaps
    // it before the QProcess goes.
    holder.kill();
    holder.waitForFinished();
}

// What stands in the lock file's place, and the folder around it: only a
// regular file of the caller's, in a folder nobody else may change, is taken.
TEST(OwnerOnlyLock, TakesOnlyItsOwnFileInAFolderNobodyElseMayChange)
{
    // Cases marked needsRoot change owners, so they are skipped unless the test runs as root.
    const bool root = ::geteuid() == 0;
    const struct {
        const char* name;
        bool needsRoot = false;
        // Builds the case's state inside the fresh 0755 folder the loop makes. An ASSERT failing
        // inside the lambda returns only from the lambda, so the loop goes on to tryLock.
        std::function<void(const QString& folder)> build;
        int code = 0; // 0: locked
        // This is text that the failure's reason must contain after the folder path. A reason that
        // starts with "zentor.lock" also marks a case where build itself made the entry at the
        // lock's name, so that entry is not checked to be absent afterwards.
        QString reason{};
    } cases[] = {
        {.name = "no file yet", .build = [](const QString&) {}},
        {.name = "its own file that others may read and write",
         .build =
             [](const QString& folder) {
                 writeFile(folder + "/zentor.lock");
                 // An owned file with a loose mode is still taken. The success path then expects
                 // 0600, so the lock brings an existing file down to owner-only.
                 setMode(folder + "/zentor.lock", 0666);
             }},
        {.name = "a link to a file of its own",
         .build =
             [](const QString& folder) {
                 writeFile(folder + "/target");
                 setMode(folder + "/target", 0644);
                 // The target is set to 0644 so that the loop can check, after the refusal, that
                 // nothing was changed through the link.
                 ASSERT_TRUE(QFile::link(folder + "/target", folder + "/zentor.lock"));
             },
         .code = ELOOP, .reason = "zentor.lock is a link"},
        {.name = "a link to nowhere",
         .build = [](const QString& folder) { ASSERT_TRUE(QFile::link(folder + "/target", folder + "/zentor.lock")); },
         .code = ELOOP, .reason = "zentor.lock is a link"},
        {.name = "a folder", .build = [](const QString& folder) { ASSERT_TRUE(QDir(folder).mkdir("zentor.lock")); },
         .code = EINVAL, .reason = "zentor.lock is not a regular file"},
        {.name = "a FIFO",
         .build =
             [](const QString& folder) {
                 ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/zentor.lock").constData(), 0600), 0);
             },
         .code = EINVAL, .reason = "zentor.lock is not a regular file"},
        {.name = "another user's file", .needsRoot = true,
         .build =
             [](const QString& folder) {
                 writeFile(folder + "/zentor.lock");
                 setMode(folder + "/zentor.lock", 0600);
                 // The file is made 0600 first, so only its owner differs from an own file that
                 // would be taken.
                 giveTo(folder + "/zentor.lock", otherUser, otherUser);
             },
         .code = EPERM, .reason = "zentor.lock belongs to user 65534"},
        {.name = "a folder everyone may write", .build = [](const QString& folder) { setMode(folder, 0777); },
         .code = EPERM, .reason = "is writable by everyone"},
        {.name = "a sticky folder everyone may write, as /tmp",
         .build = [](const QString& folder) { setMode(folder, 01777); }, .code = EPERM,
         .reason = "is writable by everyone"},
        {.name = "a folder of another user", .needsRoot = true,
         .build = [](const QString& folder) { giveTo(folder, otherUser, otherUser); }, .code = EPERM,
         .reason = "belongs to user 65534"},
        {.name = "a sticky folder of another user", .needsRoot = true,
         .build =
             [](const QString& folder) {
                 giveTo(folder, otherUser, otherUser);
                 // The sticky bit and the mode are set after the owner change. Since the reason
                 // expected is the owner's, another user's folder is refused even when it looks
                 // like /tmp.
                 setMode(folder, 01777);
             },
         .code = EPERM, .reason = "belongs to user 65534"},
        {.name = "a folder that another group may write", .needsRoot = true,
         .build =
             [](const QString& folder) {
                 // The owner stays root and only the group and its write bit change, so the
                 // refusal must come from the group.
                 giveTo(folder, 0, otherUser);
                 setMode(folder, 0775);
             },
         .code = EPERM, .reason = "is writable by group 65534"},
        // Its mode shows the list's mask; it shows nobody named in it.
        {.name = "a folder whose ACL lets another user write",
         .build = [](const QString& folder) { addAclEntries(folder, "u:65534:rwx"); }, .code = EPERM,
         .reason = "is writable by user 65534 through its ACL"},
        {.name = "its own file whose ACL lets another user write",
         .build =
             [](const QString& folder) {
                 writeFile(folder + "/zentor.lock");
                 // Unlike the folder with the same kind of ACL entry, this file is taken, and the
                 // only check is that its mode ends at 0600.
                 addAclEntries(folder + "/zentor.lock", "u:65534:rw");
             }},
        {.name = "a folder that root's group may write", .needsRoot = true,
         .build =
             [](const QString& folder) {
                 // Root's own group may write a root-owned folder and the lock is still taken,
                 // unlike the case with the other user's group.
                 giveTo(folder, 0, 0);
                 setMode(folder, 0775);
             }},
    };
    // Each case gets its own base, so nothing one case leaves reaches the next. The locked folder
    // sits below base so that build can change its owner and mode.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.needsRoot && !root)
            continue;
        QTemporaryDir base;
        const QString folder = base.filePath("folder");
        ASSERT_TRUE(QDir().mkdir(folder));
        setMode(folder, 0755);
        test.build(folder);

        const std::expected<OwnerOnlyLock, LockFailure> lock = OwnerOnlyLock::tryLock(folder, lockName);

        if (test.code == 0) {
            ASSERT_TRUE(lock.has_value()) << lock.error().reason.toStdString();
            EXPECT_EQ(modeOf(folder + "/zentor.lock"), mode_t(0600));
            continue;
        }
        ASSERT_FALSE(lock.has_value());
        EXPECT_EQ(lock.error().code, test.code);
        // Every reason starts with the folder path, even for refusals about the lock file, whose
        // reason then goes on with "/zentor.lock".
        EXPECT_TRUE(lock.error().reason.startsWith(folder)) << lock.error().reason.toStdString();
        EXPECT_TRUE(lock.error().reason.contains(test.reason)) << lock.error().reason.toStdString();
        // Nothing is made in a folder it refuses, nor changed behind a link.
        if (!test.reason.startsWith("zentor.lock")) {
            EXPECT_FALSE(QFileInfo::exists(folder + "/zentor.lock"));
        }
        // Only the case with a link to a file makes target, and its 0644 must survive the refusal.
        if (QFileInfo(folder + "/target").isFile()) {
            EXPECT_EQ(modeOf(folder + "/target"), mode_t(0644));
        }
    }
}

TEST(OwnerOnlyLock, ReportsAMissingFolder)
{
    QTemporaryDir base;
    const std::expected<OwnerOnlyLock, LockFailure> lock = OwnerOnlyLock::tryLock(base.filePath("missing"), lockName);
    ASSERT_FALSE(lock.has_value());
    EXPECT_EQ(lock.error().code, ENOENT);
    // The reason is the folder path, then ": ", then the cause.
    EXPECT_TRUE(lock.error().reason.startsWith(base.filePath("missing") + ": ")) << lock.error().reason.toStdString();
}

} // namespace
