#include "winsim/named_event.h"
#include "foreign_locks.h"
#include "qt_printers.h"
#include "scoped_environment.h"
#include "winsim/store_file.h"
#include "winsim/system_root.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using zentor::winsim::NamedEvent;

namespace {

class NamedEventTest : public ::testing::Test {
protected:
    QString eventsFolder() const { return root.path() + "/events"; }

    // The event files in the folder; the folder's lock file is hidden.
    QStringList eventFiles() const
    {
        return QDir(eventsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    }

    // The file that stands for the name, found by creating the event once.
    QString eventFile(const QString& name) const
    {
        const QStringList before = eventFiles();
        std::expected<NamedEvent, int> event = NamedEvent::create(name);
        EXPECT_TRUE(event.has_value());
        for (const QString& file : eventFiles()) {
            if (!before.contains(file))
                return eventsFolder() + "/" + file;
        }
        ADD_FAILURE() << "no file for " << name.toStdString();
        return {};
    }

    ScopedSystemRoot root;
};

TEST_F(NamedEventTest, IsCreatedUnsignalledAndStaysSetForEveryHandle)
{
    std::expected<NamedEvent, int> created = NamedEvent::create("Global\\zentor-test");
    ASSERT_TRUE(created.has_value()) << created.error();
    EXPECT_EQ(created->isSignalled(), false);

    std::expected<NamedEvent, int> opened = NamedEvent::open("Global\\zentor-test");
    ASSERT_TRUE(opened.has_value()) << opened.error();
    EXPECT_EQ(opened->isSignalled(), false);

    ASSERT_TRUE(opened->set().has_value());
    EXPECT_EQ(created->isSignalled(), true);
    EXPECT_EQ(opened->isSignalled(), true);
    // Manual reset: testing does not consume the signal, setting again keeps it.
    ASSERT_TRUE(created->set().has_value());
    EXPECT_EQ(opened->isSignalled(), true);
}

TEST_F(NamedEventTest, TellsAMissingEventFromOtherFailures)
{
    // No folder yet, then a folder without that event.
    EXPECT_EQ(NamedEvent::open("nobody").error(), ENOENT);
    const std::expected<NamedEvent, int> other = NamedEvent::create("somebody");
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(NamedEvent::open("nobody").error(), ENOENT);

    // A folder standing where the event's file goes is not "no such event".
    const QString file = eventFile("blocked");
    ASSERT_TRUE(QDir().mkpath(file));
    const std::expected<NamedEvent, int> opened = NamedEvent::open("blocked");
    ASSERT_FALSE(opened.has_value());
    EXPECT_NE(opened.error(), ENOENT);
    EXPECT_FALSE(NamedEvent::create("blocked").has_value());

    // A file standing where the events folder goes.
    QDir(eventsFolder()).removeRecursively();
    QFile blocker(eventsFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::expected<NamedEvent, int> created = NamedEvent::create("any");
    ASSERT_FALSE(created.has_value());
    EXPECT_NE(NamedEvent::open("any").error(), ENOENT);
}

TEST_F(NamedEventTest, GoesWithItsCreatorButNotWithAnOpener)
{
    std::optional<NamedEvent> creator(*NamedEvent::create("short-lived"));
    {
        std::expected<NamedEvent, int> opener = NamedEvent::open("short-lived");
        ASSERT_TRUE(opener.has_value());
    }
    EXPECT_TRUE(NamedEvent::open("short-lived").has_value());
    EXPECT_EQ(NamedEvent::create("short-lived").error(), EEXIST);

    std::expected<NamedEvent, int> opener = NamedEvent::open("short-lived");
    creator.reset();
    EXPECT_EQ(NamedEvent::open("short-lived").error(), ENOENT);
    EXPECT_TRUE(eventFiles().filter("n_").isEmpty()) << eventFiles().join(",").toStdString();
    // A handle still open keeps working on the event it had.
    EXPECT_TRUE(opener->set().has_value());
    EXPECT_TRUE(NamedEvent::create("short-lived").has_value());
}

TEST_F(NamedEventTest, MovingAHandleMovesTheOwnership)
{
    NamedEvent first = *NamedEvent::create("moved");
    NamedEvent second = std::move(first);
    EXPECT_TRUE(NamedEvent::open("moved").has_value());
    NamedEvent third = *NamedEvent::create("other");
    third = std::move(second);
    EXPECT_EQ(NamedEvent::open("other").error(), ENOENT);
    EXPECT_TRUE(NamedEvent::open("moved").has_value());
}

// Path characters, dots and empty or long names each stay one file directly
// inside the events folder, and names differing in one character stay apart.
TEST_F(NamedEventTest, MapsEveryNameToOneFileInsideTheFolder)
{
    const QStringList names{"a/b", "a\\b", "a%2Fb", "..", ".", "../../escape", "/absolute", "",
                            "Event Name", QString(300, 'x'), QString(300, 'x') + "y", "\u00e9v\u00e9nement"};
    std::vector<NamedEvent> events;
    for (const QString& name : names) {
        std::expected<NamedEvent, int> event = NamedEvent::create(name);
        ASSERT_TRUE(event.has_value()) << name.toStdString() << ": " << event.error();
        events.push_back(std::move(*event));
    }
    // One file per name, all plain files directly in the folder.
    const QStringList files = eventFiles();
    EXPECT_EQ(files.size(), names.size()) << files.join(",").toStdString();
    for (const QString& file : files)
        EXPECT_TRUE(QFileInfo(eventsFolder() + "/" + file).isFile()) << file.toStdString();
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"events"});

    ASSERT_TRUE(events[0].set().has_value());
    for (int index = 0; index < names.size(); ++index) {
        std::expected<NamedEvent, int> opened = NamedEvent::open(names[index]);
        ASSERT_TRUE(opened.has_value()) << names[index].toStdString();
        EXPECT_EQ(opened->isSignalled(), index == 0) << names[index].toStdString();
    }
}

// What a creator that died without closing leaves behind is no event: it
// cannot be opened, and the name can be created again.
TEST_F(NamedEventTest, ACreatorThatDiedLeavesNoEvent)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::expected<NamedEvent, int> event = NamedEvent::create("orphan");
        _exit(event ? 0 : 1); // no destructors: the file stays behind
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(eventFiles().filter("n_").size(), 1);

    EXPECT_EQ(NamedEvent::open("orphan").error(), ENOENT);
    std::expected<NamedEvent, int> again = NamedEvent::create("orphan");
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(again->isSignalled(), false);
}

// A child process opens and signals the event that this process created, and
// sees it gone once this process closes it.
TEST_F(NamedEventTest, IsSharedBetweenProcesses)
{
    std::optional<NamedEvent> event(*NamedEvent::create("shared"));
    int toChild[2];
    int toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(toChild[1]);
        close(toParent[0]);
        char code = 0;
        {
            std::expected<NamedEvent, int> opened = NamedEvent::open("shared");
            if (!opened || !opened->set())
                code = 1;
        }
        char go = 0;
        if (write(toParent[1], "s", 1) != 1 || read(toChild[0], &go, 1) != 1)
            code = 2;
        if (code == 0 && NamedEvent::open("shared").error() != ENOENT)
            code = 3;
        _exit(code);
    }
    close(toChild[0]);
    close(toParent[1]);
    char done = 0;
    ASSERT_EQ(read(toParent[0], &done, 1), 1);
    EXPECT_EQ(event->isSignalled(), true);
    event.reset();
    ASSERT_EQ(write(toChild[1], "g", 1), 1);
    close(toChild[1]);
    close(toParent[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace

// Another local user against root's events: it can open neither the events
// nor the folder's lock file, so it can neither keep a dead event alive nor
// stand in a handle's way. A file that an older program left open to all,
// which that user may hold since, counts as no event whatever it holds.
TEST(NamedEventsOfRoot, AnotherUserCanNeitherHoldNorKeepAliveAnEvent)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user takes root";
    // Outside the test's private temporary folder, for the other user to reach.
    QTemporaryDir root(QStringLiteral("/tmp/zentor-events-XXXXXX"));
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    ScopedEnvironmentVariable variable("ZENTOR_SYSTEM_ROOT", QFile::encodeName(root.path()));
    zentor::winsim::resetSystemRoot();
    const QString folder = root.path() + "/events";

    std::optional<NamedEvent> live(*NamedEvent::create("live"));
    const QStringList eventFiles = QDir(folder).entryList({"n_*"}, QDir::Files);
    ASSERT_EQ(eventFiles.size(), 1);
    const QString liveFile = folder + "/" + eventFiles.constFirst();
    const QString lockFile = folder + "/" + zentor::winsim::storeLockName();
    for (const QString& file : {liveFile, lockFile}) {
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u) << file.toStdString();
    }
    // As the older program left them: "left-open" signalled, its creator gone.
    const QString leftOpen = folder + "/n_left-open";
    const QString leftHeld = folder + "/n_left-held";
    for (const QString& file : {leftOpen, leftHeld}) {
        QFile left(file);
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write("1");
        left.close();
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    }

    using zentor::support::ForeignLock;
    for (const ForeignLock lock : {ForeignLock::Shared, ForeignLock::Exclusive}) {
        SCOPED_TRACE(testing::PrintToString(lock));
        const zentor::support::ForeignLocks holder({.files = {lockFile, liveFile, leftHeld}}, lock);
        ASSERT_TRUE(holder.isHolding());
        EXPECT_EQ(holder.held(), QStringList{leftHeld});
        EXPECT_EQ(holder.closed(), (QStringList{lockFile, liveFile}));

        std::expected<NamedEvent, int> opened = NamedEvent::open("live");
        ASSERT_TRUE(opened.has_value()) << opened.error();
        EXPECT_EQ(opened->isSignalled(), false);
        for (const QString name : {"left-open", "left-held"})
            EXPECT_EQ(NamedEvent::open(name).error(), ENOENT) << name.toStdString();
    }
    // Made again: new, private and not signalled.
    const zentor::support::ForeignLocks holder({.files = {leftHeld}}, ForeignLock::Exclusive);
    ASSERT_EQ(holder.held(), QStringList{leftHeld});
    for (const QString name : {"left-open", "left-held"}) {
        std::expected<NamedEvent, int> again = NamedEvent::create(name);
        ASSERT_TRUE(again.has_value()) << name.toStdString() << ": " << again.error();
        EXPECT_EQ(again->isSignalled(), false);
        EXPECT_TRUE(NamedEvent::open(name).has_value());
    }
    live.reset();
    EXPECT_EQ(NamedEvent::open("live").error(), ENOENT);
    zentor::winsim::resetSystemRoot();
}
