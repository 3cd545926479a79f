/*
 * Tests four path checks: checkChangeableOnlyBy, resolveFolderChangeableOnlyBy,
 * makeFolderChangeableOnlyBy and openFolderLinkedOnlyBy. Most cases build a small tree in a fresh
 * QTemporaryDir and change modes, owners, ACL entries or links in it. They then call the check for
 * root (uid 0) or for the effective user, and compare success, the resolved path or opened folder,
 * or the error text. Cases that hand entries to other users need root and skip otherwise. The
 * making tests call resolveFolderChangeableOnlyBy first and pass its result to
 * makeFolderChangeableOnlyBy, whose error carries a reason and a missing flag.
 */
#include "platform/trusted_path.h"

#include "acl_entries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zentor::platform;
using zentor::support::addAclEntries;

namespace {

// An ASSERT inside this void helper returns from the helper, not from the calling test, so the
// failure is recorded but the case's build goes on.
void setMode(const QString& path, mode_t mode)
{
    // The mode may carry the sticky bit, as in 01777, which the cases use to tell sticky shared
    // folders from plain ones.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

void setOwner(const QString& path, uid_t owner, gid_t group)
{
    // lchown changes a link itself rather than where it leads, so replaceByLink can give the link,
    // not its target, to another user; the link's owner is what the resolving and opening checks
    // report.
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), owner, group), 0) << path.toStdString();
}

// The expected reasons quote this number, as in "belongs to user 65534", so it must match the text
// the checks produce.
constexpr uid_t someoneElse = 65534;

// Moves the entry below base to "<name>-real" and puts a link of the owner's
// to it in its place.
void replaceByLink(const QString& base, const QString& name, uid_t owner)
{
    // For name "way" the real folder becomes "way-real", which is where a followed link is
    // expected to resolve.
    ASSERT_TRUE(QDir(base).rename(name, name + "-real"));
    // QFile::link makes a symbolic link here, with an absolute target, so it resolves the same
    // from any working folder.
    ASSERT_TRUE(QFile::link(base + "/" + name + "-real", base + "/" + name));
    // Owner and group get the same number, so a link of someoneElse is reported as that user's.
    setOwner(base + "/" + name, owner, owner);
}

} // namespace

// The way to the store and the store itself: who may change them.
TEST(TrustedPath, OnlyRootAndTheUserMayChangeAnythingOnTheWay)
{
    // Cases below chown entries to 0, 100 and 65534, which only root may do.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving folders to other users takes root";
    const struct {
        const char* name;
        // Runs after base/way/store exists and reshapes it for the case.
        std::function<void(const QString& base)> build; // base holds way/store
        // Relative to base; the error must start with base + "/" + this path, naming the first
        // entry refused.
        QString failingEntry; // below base; empty: trusted
        // A substring the error must contain after the path.
        const char* why;
    } cases[] = {
        {.name = "private folders", .build = [](const QString&) {}, .failingEntry = {}, .why = ""},
        {.name = "a sticky folder on the way that everyone may write",
         .build = [](const QString& base) { setMode(base + "/way", 01777); }, .failingEntry = {}, .why = ""},
        {.name = "a folder on the way that root's group may write",
         .build = [](const QString& base) { setMode(base + "/way", 0775); setOwner(base + "/way", 0, 0); },
         .failingEntry = {}, .why = ""},
        {.name = "a folder on the way that everyone may write",
         .build = [](const QString& base) { setMode(base + "/way", 0777); }, .failingEntry = "way",
         .why = "is writable by everyone"},
        {.name = "the store itself sticky and writable by everyone",
         .build = [](const QString& base) { setMode(base + "/way/store", 01777); }, .failingEntry = "way/store",
         .why = "is writable by everyone"},
        {.name = "a folder on the way that another group may write",
         .build = [](const QString& base) { setMode(base + "/way", 0770); setOwner(base + "/way", 0, 100); },
         .failingEntry = "way", .why = "is writable by group 100"},
        {.name = "the store of someone else",
         .build = [](const QString& base) { setOwner(base + "/way/store", someoneElse, 0); },
         .failingEntry = "way/store", .why = "belongs to user 65534"},
        {.name = "a link on the way",
         .build =
             [](const QString& base) {
                 // A link on the way is refused here even though root made it, unlike the
                 // working-folder test, where root's links are followed.
                 ASSERT_TRUE(QDir(base).rename("way", "real"));
                 ASSERT_TRUE(QFile::link(base + "/real", base + "/way"));
             },
         .failingEntry = "way",
         .why = "is a link"},
        {.name = "nothing there",
         .build = [](const QString& base) { ASSERT_TRUE(QDir(base + "/way/store").removeRecursively()); },
         .failingEntry = "way/store", .why = ": No such file or directory"},
        // The mode's group bits show an access list's mask, root's group
        // seemingly: only the list says who else may write.
        {.name = "an ACL entry on the way that lets another user write",
         .build = [](const QString& base) { addAclEntries(base + "/way", "u:65534:rwx"); }, .failingEntry = "way",
         .why = "is writable by user 65534 through its ACL"},
        {.name = "an ACL entry of the store that lets another group write",
         .build = [](const QString& base) { addAclEntries(base + "/way/store", "g:100:rwx"); },
         .failingEntry = "way/store", .why = "is writable by group 100 through its ACL"},
        {.name = "ACL entries that let only root, root's group and the user write, and another user read",
         .build = [](const QString& base) { addAclEntries(base + "/way", "u:0:rwx,g:0:rwx,u:65534:r-x"); },
         .failingEntry = {}, .why = ""},
        {.name = "an ACL entry for another user whose writing the mask takes away",
         .build = [](const QString& base) { addAclEntries(base + "/way", "u:65534:rwx,m::r-x"); },
         .failingEntry = {}, .why = ""},
        // The sticky bit keeps a named user's or group's write, as it keeps
        // everyone's, from what is ours; the store itself is still judged.
        {.name = "a sticky folder on the way whose ACL lets another user and group write",
         .build =
             [](const QString& base) {
                 // With the sticky bit the ACL entries on the way are expected to pass, as the
                 // comment above the case says.
                 setMode(base + "/way", 01777);
                 addAclEntries(base + "/way", "u:65534:rwx,g:100:rwx");
             },
         .failingEntry = {}, .why = ""},
        {.name = "the store itself sticky with an ACL entry that lets another user write",
         .build =
             [](const QString& base) {
                 // 01755 keeps others from writing by mode; the ACL entry alone must make the
                 // store fail.
                 setMode(base + "/way/store", 01755);
                 addAclEntries(base + "/way/store", "u:65534:rwx");
             },
         .failingEntry = "way/store", .why = "is writable by user 65534 through its ACL"},
        // What is made goes into the store, not on the way.
        {.name = "a default ACL on the way that lets another user write",
         .build = [](const QString& base) { addAclEntries(base + "/way", "u:65534:rwx", true); },
         .failingEntry = {}, .why = ""},
        {.name = "a default ACL of the store that lets another user write",
         .build = [](const QString& base) { addAclEntries(base + "/way/store", "u:65534:rwx", true); },
         .failingEntry = "way/store", .why = "lets user 65534 write what is made in it through its default ACL"},
        {.name = "a default ACL of the store that lets everyone write",
         .build = [](const QString& base) { addAclEntries(base + "/way/store", "o::rwx", true); },
         .failingEntry = "way/store", .why = "lets everyone write what is made in it through its default ACL"},
        {.name = "a default ACL of the store whose mask takes writing away",
         .build = [](const QString& base) { addAclEntries(base + "/way/store", "u:65534:rwx,m::r-x", true); },
         .failingEntry = {}, .why = ""},
    };
    for (const auto& test : cases) {
        // Tags any failure below with the case's name, since all cases share one loop.
        SCOPED_TRACE(test.name);
        // A fresh folder per case, removed when it goes out of scope, so one case's modes and
        // owners cannot reach the next.
        QTemporaryDir base;
        // The tree is made before build runs, so every case starts from private folders owned by
        // root.
        ASSERT_TRUE(QDir(base.path()).mkpath("way/store"));
        test.build(base.path());

        // Judged for uid 0: root is the user here, so root-owned entries pass and 65534's or group
        // 100's write fails.
        const auto trusted = checkChangeableOnlyBy(base.path() + "/way/store", 0);

        if (test.failingEntry.isEmpty()) {
            // gtest evaluates the streamed message only when the expectation fails, so error() is
            // read only when there is no value.
            EXPECT_TRUE(trusted.has_value()) << trusted.error().toStdString();
        } else {
            // An ASSERT in this loop returns from the whole test, so cases after a failing one are
            // not run.
            ASSERT_FALSE(trusted.has_value());
            // E.g. a 0777 "way" must give an error starting with "<base>/way".
            EXPECT_TRUE(trusted.error().startsWith(base.path() + "/" + test.failingEntry))
                << trusted.error().toStdString();
            // For the removed store the text expected is ": No such file or directory", the
            // system's message after a colon.
            EXPECT_TRUE(trusted.error().contains(test.why)) << trusted.error().toStdString();
        }
    }
}

// Runs without root: the temporary folder belongs to the effective user, so its own tree passes
// for that user.
TEST(TrustedPath, TheUserMayOwnTheWayAndARelativePathIsRefused)
{
    QTemporaryDir base;
    ASSERT_TRUE(QDir(base.path()).mkpath("store"));
    EXPECT_TRUE(checkChangeableOnlyBy(base.path() + "/store", ::geteuid()).has_value());
    // A relative path is refused for the same user whose absolute path passes.
    EXPECT_FALSE(checkChangeableOnlyBy("relative/store", ::geteuid()).has_value());
}

// The folders a run works in: base holds way/work, which is judged. A link on
// the way is followed only when nobody but root and the user can change it.
TEST(TrustedPath, AWorkingFolderResolvesOnlyThroughWhatNobodyElseCanChange)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving folders to other users takes root";
    // Fields default to empty so each case sets either resolved or failingEntry with why.
    const struct {
        const char* name;
        std::function<void(const QString& base)> build;
        // The path the links resolve to, e.g. root's link "way" to "way-real" gives
        // "way-real/work".
        QString resolved{};     // below base; what a trusted path resolves to
        QString failingEntry{}; // below base; empty: trusted
        // Compared after the quoted path and one space, so it must match the rest of the error
        // exactly.
        const char* why = "";
    } cases[] = {
        {.name = "private folders", .build = [](const QString&) {}, .resolved = "way/work"},
        {.name = "root's link on the way", .build = [](const QString& base) { replaceByLink(base, "way", 0); },
         .resolved = "way-real/work"},
        {.name = "root's link as the folder",
         .build = [](const QString& base) { replaceByLink(base + "/way", "work", 0); },
         .resolved = "way/work-real"},
        {.name = "another user's link on the way",
         .build = [](const QString& base) { replaceByLink(base, "way", someoneElse); }, .failingEntry = "way",
         .why = "is a link that user 65534 can change"},
        {.name = "another user's link as the folder",
         .build = [](const QString& base) { replaceByLink(base + "/way", "work", someoneElse); },
         .failingEntry = "way/work", .why = "is a link that user 65534 can change"},
        {.name = "root's link in a sticky folder that everyone may write",
         .build = [](const QString& base) { setMode(base + "/way", 01777); replaceByLink(base + "/way", "work", 0); },
         .resolved = "way/work-real"},
        {.name = "another user's link in a sticky folder that everyone may write",
         .build =
             [](const QString& base) {
                 setMode(base + "/way", 01777);
                 replaceByLink(base + "/way", "work", someoneElse);
             },
         .failingEntry = "way/work", .why = "is a link that user 65534 can change"},
        {.name = "a link leading through another user's folder",
         .build =
             [](const QString& base) {
                 // "theirs/work" is 65534's folder, reached through a link "way" that root owns.
                 ASSERT_TRUE(QDir(base).mkpath("theirs/work"));
                 setOwner(base + "/theirs", someoneElse, someoneElse);
                 ASSERT_TRUE(QDir(base + "/way").removeRecursively());
                 // The error is expected to name "theirs", the folder the link leads through, not
                 // the link "way".
                 ASSERT_TRUE(QFile::link(base + "/theirs", base + "/way"));
             },
         .failingEntry = "theirs", .why = "belongs to user 65534"},
        {.name = "a folder on the way that everyone may write",
         .build = [](const QString& base) { setMode(base + "/way", 0777); }, .failingEntry = "way",
         .why = "is writable by everyone"},
        {.name = "a sticky folder on the way that is ours",
         .build = [](const QString& base) { setMode(base + "/way", 01777); }, .resolved = "way/work"},
        {.name = "a sticky folder on the way that is another user's",
         .build = [](const QString& base) { setMode(base + "/way", 01777); setOwner(base + "/way", someoneElse, 0); },
         .failingEntry = "way", .why = "belongs to user 65534"},
        {.name = "a folder on the way that another group may write",
         .build = [](const QString& base) { setMode(base + "/way", 0770); setOwner(base + "/way", 0, 100); },
         .failingEntry = "way", .why = "is writable by group 100"},
        {.name = "the folder itself sticky and writable by everyone",
         .build = [](const QString& base) { setMode(base + "/way/work", 01777); }, .failingEntry = "way/work",
         .why = "is writable by everyone"},
        {.name = "another user's file in the folder's place",
         .build =
             [](const QString& base) {
                 // The folder's place is taken by a plain file, which fails on its owner rather
                 // than its type.
                 ASSERT_TRUE(QDir(base + "/way/work").removeRecursively());
                 QFile file(base + "/way/work");
                 ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                 setOwner(base + "/way/work", someoneElse, someoneElse);
             },
         .failingEntry = "way/work", .why = "belongs to user 65534"},
        {.name = "a missing end in a private folder",
         .build = [](const QString& base) { ASSERT_TRUE(QDir(base + "/way").removeRecursively()); },
         .resolved = "way/work"},
        {.name = "a missing end in a sticky folder that everyone may write",
         .build = [](const QString& base) { ASSERT_TRUE(QDir(base + "/way/work").removeRecursively());
                                            // A missing end in a sticky folder is accepted; the
                                            // later test of a name taken first shows what guards
                                            // the making step.
                                            setMode(base + "/way", 01777); },
         .resolved = "way/work"},
        {.name = "a missing end in another user's folder",
         .build =
             [](const QString& base) {
                 // The same missing end fails once the folder above it belongs to 65534.
                 ASSERT_TRUE(QDir(base + "/way/work").removeRecursively());
                 setOwner(base + "/way", someoneElse, someoneElse);
             },
         .failingEntry = "way", .why = "belongs to user 65534"},
        {.name = "a missing end in a folder whose ACL lets another user write",
         .build =
             [](const QString& base) {
                 ASSERT_TRUE(QDir(base + "/way/work").removeRecursively());
                 addAclEntries(base + "/way", "u:65534:rwx");
             },
         .failingEntry = "way", .why = "is writable by user 65534 through its ACL"},
        {.name = "the folder itself with a default ACL that lets another user write",
         .build = [](const QString& base) { addAclEntries(base + "/way/work", "u:65534:rwx", true); },
         .failingEntry = "way/work", .why = "lets user 65534 write what is made in it through its default ACL"},
        {.name = "a missing end in a folder with a default ACL that lets another user write",
         .build =
             [](const QString& base) {
                 // A default ACL on the parent does not fail resolution of a missing end; the test
                 // of a default ACL taken once made covers the refusal after making.
                 ASSERT_TRUE(QDir(base + "/way/work").removeRecursively());
                 addAclEntries(base + "/way", "u:65534:rwx", true);
             },
         .resolved = "way/work"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir base;
        ASSERT_TRUE(QDir(base.path()).mkpath("way/work"));
        test.build(base.path());

        // Resolved for uid 0, the same user who owns the tree made by mkpath.
        const auto resolved = resolveFolderChangeableOnlyBy(base.path() + "/way/work", 0);

        if (test.failingEntry.isEmpty()) {
            ASSERT_TRUE(resolved.has_value()) << resolved.error().toStdString();
            // Compares the whole absolute path, so links must be followed and nothing else
            // changed.
            EXPECT_EQ(resolved->toStdString(), (base.path() + "/" + test.resolved).toStdString());
        } else {
            // Streams the resolved path only when it unexpectedly has a value.
            ASSERT_FALSE(resolved.has_value()) << resolved->toStdString();
            // E.g. a 0777 "way" must give exactly "\"<base>/way\" is writable by everyone".
            EXPECT_EQ(resolved.error().toStdString(),
                      ("\"" + base.path() + "/" + test.failingEntry + "\" " + test.why).toStdString());
        }
    }
}

TEST(TrustedPath, AWorkingFolderIsMadeForEveryoneToReadAndOnlyItsOwnerToWrite)
{
    QTemporaryDir base;
    // Neither "made" nor "work" exists yet, so resolution must accept two missing levels.
    const QString folder = base.path() + "/made/work";
    const auto resolved = resolveFolderChangeableOnlyBy(folder, ::geteuid());
    ASSERT_TRUE(resolved.has_value()) << resolved.error().toStdString();

    // With umask 0 a folder made with 0777 would stay 0777, so finding 0755 shows the mode is set
    // by the making itself; the old umask is restored right after.
    const mode_t previous = ::umask(0);
    const auto made = makeFolderChangeableOnlyBy(*resolved, ::geteuid());
    ::umask(previous);

    // The make's error is a structure; its reason field holds the text.
    ASSERT_TRUE(made.has_value()) << made.error().reason.toStdString();
    for (const QString& path : {base.path() + "/made", folder}) {
        struct stat status {};
        // lstat, so a link in either place would fail the S_ISDIR check.
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        // The 07777 mask keeps the sticky, set-user and set-group bits, so any of them would fail
        // the comparison.
        EXPECT_EQ(status.st_mode & 07777, 0755u) << path.toStdString();
    }
    // Making a folder that exists already is expected to succeed.
    EXPECT_TRUE(makeFolderChangeableOnlyBy(*resolved, ::geteuid()).has_value()) << "made already";
}

// Between the judgement and the making, another user takes the name in a
// sticky folder that everyone may write, as anyone may in /tmp.
TEST(TrustedPath, AWorkingFolderSomeoneElseMadeFirstIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving folders to other users takes root";
    const struct {
        const char* name;
        // Runs after resolution and before making, standing in for the other user acting in
        // between.
        std::function<void(const QString& shared)> takeTheName;
        const char* why;
    } cases[] = {
        {.name = "a folder of theirs",
         .takeTheName = [](const QString& shared) {
             ASSERT_TRUE(QDir(shared).mkdir("work"));
             // A real folder of theirs fails on its owner.
             setOwner(shared + "/work", someoneElse, someoneElse);
         },
         .why = "\" belongs to user 65534"},
        {.name = "a link of theirs to a folder of root's",
         .takeTheName = [](const QString& shared) {
             ASSERT_TRUE(QDir(shared).mkdir("roots"));
             ASSERT_TRUE(QFile::link(shared + "/roots", shared + "/work"));
             // A link of theirs to a folder of root's is expected to fail to open rather than be
             // followed.
             setOwner(shared + "/work", someoneElse, someoneElse);
         },
         .why = "\" cannot be opened: "},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir base;
        const QString shared = base.path() + "/shared";
        ASSERT_TRUE(QDir(base.path()).mkdir("shared"));
        // The shared folder is sticky and writable by everyone, as /tmp is.
        setMode(shared, 01777);
        // Resolution passes because a missing end in a sticky folder is accepted.
        const auto resolved = resolveFolderChangeableOnlyBy(shared + "/work", 0);
        ASSERT_TRUE(resolved.has_value()) << resolved.error().toStdString();
        test.takeTheName(shared);

        const auto made = makeFolderChangeableOnlyBy(*resolved, 0);

        ASSERT_FALSE(made.has_value());
        // The reason starts with the quoted path of the taken name.
        EXPECT_TRUE(made.error().reason.startsWith("\"" + shared + "/work\"")) << made.error().reason.toStdString();
        EXPECT_TRUE(made.error().reason.contains(test.why)) << made.error().reason.toStdString();
        // missing is false: this is a refusal, not a failure to make anything.
        EXPECT_FALSE(made.error().missing);
    }
}

// The folder made takes its folder's default list as its own: what the run
// makes in it next would be the other user's to change.
TEST(TrustedPath, AWorkingFolderThatTakesADefaultACLOfAnotherUserIsRefusedOnceMade)
{
    QTemporaryDir base;
    // The cases that pass true are the ones named for default ACLs; this puts one of 65534's on
    // base.
    addAclEntries(base.path(), "u:65534:rwx", true);
    // Resolution of the missing end passes, as in the earlier default-ACL case.
    const auto resolved = resolveFolderChangeableOnlyBy(base.path() + "/work", ::geteuid());
    ASSERT_TRUE(resolved.has_value()) << resolved.error().toStdString();

    const auto made = makeFolderChangeableOnlyBy(*resolved, ::geteuid());

    ASSERT_FALSE(made.has_value());
    EXPECT_FALSE(made.error().missing);
    // The reason names the newly made work folder, whose inherited default ACL fails it.
    EXPECT_EQ(made.error().reason.toStdString(), ("\"" + base.path() + "/work\" lets user 65534 write what is made in it "
                                           "through its default ACL").toStdString());
}

// Where nobody may make a folder (sysfs refuses every one), nothing stands
// for anyone to read: the failure says so, apart from a refusal.
TEST(TrustedPath, AWorkingFolderThatCannotBeMadeIsMissingRatherThanRefused)
{
    // Runs as any user; the check is the kernel's refusal to make folders under /sys.
    const QString folder = "/sys/zentor-trusted-path-test/work";
    const auto resolved = resolveFolderChangeableOnlyBy(folder, ::geteuid());
    ASSERT_TRUE(resolved.has_value()) << resolved.error().toStdString();

    const auto made = makeFolderChangeableOnlyBy(*resolved, ::geteuid());

    ASSERT_FALSE(made.has_value());
    // missing is true, telling a folder that could not be made from a refused one.
    EXPECT_TRUE(made.error().missing);
    // The reason names the first level that could not be made, "/sys/zentor-trusted-path-test",
    // not the work folder below it.
    EXPECT_TRUE(made.error().reason.startsWith("\"/sys/zentor-trusted-path-test\" cannot be made: "))
        << made.error().reason.toStdString();
}

// A folder to read from: anyone's folders on the way, and the folder itself,
// pass; a link on the way is followed only where nobody else could have put
// it there, ".." taken from where it leads.
TEST(TrustedPath, AFolderToReadFromOpensOnlyThroughLinksNobodyElseCouldPut)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving folders to other users takes root";
    const struct {
        const char* name;
        std::function<void(const QString& base)> build;
        // Relative to base; the "\"..\" after root's link" case overrides it.
        QString path = "way/work"; // below base
        // Checked by inode against the descriptor, not by path.
        QString opened{};          // below base; the folder open at the descriptor
        // "%1" stands for base, so a failure can name the folder holding a link.
        QString failure{};         // below base: the entry refused, and why; empty: opened
    } cases[] = {
        {.name = "another user's folders",
         .build =
             [](const QString& base) {
                 // Other users' folders pass when reading, unlike the resolve and make checks.
                 setOwner(base + "/way", someoneElse, someoneElse);
                 setOwner(base + "/way/work", someoneElse, someoneElse);
             },
         .opened = "way/work"},
        {.name = "root's link in root's folder", .build = [](const QString& base) { replaceByLink(base, "way", 0); },
         .opened = "way-real/work"},
        {.name = "root's link in a sticky folder that everyone may write",
         .build = [](const QString& base) { setMode(base + "/way", 01777); replaceByLink(base + "/way", "work", 0); },
         .opened = "way/work-real"},
        {.name = "\"..\" after root's link",
         .build = [](const QString& base) { ASSERT_TRUE(QFile::link(base + "/way/work", base + "/to-work")); },
         .path = "to-work/../other", .opened = "way/other"},
        {.name = "another user's link as the folder",
         .build = [](const QString& base) { replaceByLink(base + "/way", "work", someoneElse); },
         .failure = "way/work\" is a link that user 65534 can change"},
        {.name = "root's link in another user's folder",
         .build =
             [](const QString& base) {
                 replaceByLink(base + "/way", "work", 0);
                 // Root's link fails once its folder is 65534's, since 65534 could have put it
                 // there.
                 setOwner(base + "/way", someoneElse, someoneElse);
             },
         .failure = "way/work\" is a link in \"%1/way\", which belongs to user 65534"},
        {.name = "a missing folder",
         .build = [](const QString& base) { ASSERT_TRUE(QDir(base + "/way/work").removeRecursively()); },
         .failure = "way/work\" cannot be examined: No such file or directory"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir base;
        ASSERT_TRUE(QDir(base.path()).mkpath("way/work"));
        // way/other exists for the ".." case to land in.
        ASSERT_TRUE(QDir(base.path()).mkpath("way/other"));
        test.build(base.path());

        // Opened for uid 0; the result holds a descriptor.
        const auto opened = openFolderLinkedOnlyBy(base.path() + "/" + test.path, 0);

        if (!test.failure.isEmpty()) {
            ASSERT_FALSE(opened.has_value());
            // E.g. the link in 65534's folder expects "\"<base>/way/work\" is a link in
            // \"<base>/way\", which belongs to user 65534".
            EXPECT_EQ(opened.error().toStdString(),
                      ("\"" + base.path() + "/" + QString(test.failure).replace("%1", base.path())).toStdString());
            // A failing case has no descriptor to compare.
            continue;
        }
        ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
        struct stat atDescriptor {};
        struct stat expected {};
        // get() gives the raw descriptor to fstat.
        ASSERT_EQ(::fstat(opened->get(), &atDescriptor), 0);
        // stat follows links, so the expected inode is that of the real folder, e.g.
        // "way-real/work".
        ASSERT_EQ(::stat(QFile::encodeName(base.path() + "/" + test.opened).constData(), &expected), 0);
        // For "to-work/../other", to-work leads to way/work, ".." is taken from there to way, and
        // the descriptor must be way/other's inode rather than base/other.
        EXPECT_EQ(atDescriptor.st_ino, expected.st_ino);
    }
}
