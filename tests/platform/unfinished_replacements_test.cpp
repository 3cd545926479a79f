#include "platform/unfinished_replacements.h"

#include "platform/replacement_file.h"
#include "platform/file_descriptor.h"
#include "platform/symbolic_link.h"
#include "qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace zentor::platform;

namespace {

void write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// Runs the work in a child process that ends without cleaning up, as a kill
// would end it: what it made stays, and its locks go.
void inAProcessCutShort(const std::function<void()>& work)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A folder in which earlier versions made a replacement, of a fresh
// replacement name beside the target, locked for as long as the descriptor
// stays open; a file inside it, as their writer left one.
struct LockedFolder {
    FileDescriptor lock;
    QString path;
};

std::optional<LockedFolder> lockedFolderBeside(const QString& target)
{
    const QString path = freshReplacementPath(target);
    if (::mkdir(QFile::encodeName(path).constData(), S_IRWXU) != 0)
        return std::nullopt;
    FileDescriptor folder(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QFile inside(QDir(path).filePath(QFileInfo(target).fileName()));
    if (!folder.isOpen() || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0 || !inside.open(QIODevice::WriteOnly)
        || inside.write("half") != 4)
        return std::nullopt;
    return LockedFolder{.lock = std::move(folder), .path = path};
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// The program's temporaries beside a file carry a name that nobody types,
// fresh each time.
TEST(UnfinishedReplacements, FreshNamesAreMarkedAndBesideTheFile)
{
    const QString first = freshReplacementPath("/data/zentor.credentials");
    EXPECT_TRUE(QRegularExpression("^/data/\\.zentor\\.credentials\\.zentor-unfinished-[A-Za-z0-9]{6}$")
                    .match(first)
                    .hasMatch())
        << first.toStdString();
    EXPECT_NE(freshReplacementPath("/data/zentor.credentials"), first);
}

// What a writer cut short left goes: a file or a folder of this user's that
// carries the marked name and no lock, whatever its mode, or a lock on a file
// that others may open, which no writer's is. Everything else stays: the
// user's files of any other name, the temporaries of older versions, marked
// names of another file, in another folder or of the wrong shape, a link
// (and where it leads), a file with a second name, an owner-only file that a
// lock holds (a writer's at work), and what is not a file or a folder.
TEST(UnfinishedReplacements, RemovesOnlyWhatCarriesTheWholeMark)
{
    QTemporaryDir root;
    const QDir folder(root.path());
    const QString file = folder.filePath("zentor.credentials");
    const QString marked = ".zentor.credentials.zentor-unfinished-";
    write(file, "current");
    write(folder.filePath("outside"), "outside");
    ASSERT_TRUE(folder.mkpath("sub"));

    const QStringList cutShort{marked + "Ab12Cd", marked + "q1w2e3", marked + "F0ld3r"};
    write(folder.filePath(marked + "Ab12Cd"), "a login");
    write(folder.filePath(marked + "q1w2e3"), "given its mode");
    ASSERT_EQ(::chmod(QFile::encodeName(folder.filePath(marked + "q1w2e3")).constData(), 0644), 0);
    ASSERT_TRUE(folder.mkpath(marked + "F0ld3r/inner"));
    write(folder.filePath(marked + "F0ld3r/inner/zentor.config"), "half");
    ASSERT_TRUE(createSymbolicLink(folder.filePath("outside"), folder.filePath(marked + "F0ld3r/link")));

    const struct {
        QString name;
        std::function<void(const QString& path)> make{};
    } kept[] = {
        {.name = "zentor.credentials.backup"},
        {.name = "zentor.credentials.BACKUP"},
        {.name = "zentor.credentials.orig01"},
        {.name = "zentor.credentials.saved1"},
        {.name = "zentor.credentials.bak"},
        {.name = "zentor.credentials.old.txt"},
        {.name = "zentor.credentials.Ab12Cd"},
        {.name = marked + "Ab12C"},
        {.name = marked + "Ab12Cd7"},
        {.name = marked.mid(1) + "Ab12Cd"},
        {.name = ".zentor.config.zentor-unfinished-Ab12Cd"},
        {.name = "sub/" + marked + "Ab12Cd"},
        {.name = marked + "L1nk3d",
         .make = [&](const QString& path) { ASSERT_TRUE(createSymbolicLink(folder.filePath("outside"), path)); }},
        {.name = marked + "Tw0nms",
         .make =
             [&](const QString& path) {
                 write(path, "two names");
                 ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                                  QFile::encodeName(folder.filePath("second-name")).constData()),
                           0);
             }},
        {.name = marked + "F1f0aa",
         .make = [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
    };
    for (const auto& each : kept) {
        const QString path = folder.filePath(each.name);
        if (each.make)
            each.make(path);
        else
            write(path, "the user's");
    }
    // A writer's at work, and one given its mode before its name that
    // whoever could open it holds.
    const struct {
        QString name;
        mode_t mode;
    } held[] = {{.name = marked + "L0cked", .mode = 0600}, {.name = marked + "0p3n44", .mode = 0644}};
    std::vector<std::unique_ptr<QFile>> holders;
    for (const auto& each : held) {
        const QString path = folder.filePath(each.name);
        write(path, "under way");
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), each.mode), 0);
        holders.push_back(std::make_unique<QFile>(path));
        ASSERT_TRUE(holders.back()->open(QIODevice::ReadOnly));
        ASSERT_EQ(::flock(holders.back()->handle(), LOCK_EX | LOCK_NB), 0);
    }
    QStringList expected = entriesOf(root.path());
    for (const QString& name : cutShort + QStringList{marked + "0p3n44"})
        expected.removeOne(name);

    removeUnfinishedReplacements(file);

    EXPECT_EQ(entriesOf(root.path()), expected);
    EXPECT_TRUE(QFile::exists(folder.filePath("sub/" + marked + "Ab12Cd")));
    QFile outside(folder.filePath("outside"));
    ASSERT_TRUE(outside.open(QIODevice::ReadOnly));
    EXPECT_EQ(outside.readAll(), "outside");
}

// A name may hold what a text with places to fill in holds ("%1", "%2"):
// what a writer of such a file cut short goes all the same, and a user's
// file beside it stays.
TEST(UnfinishedReplacements, RemovesWhatWasLeftBesideANameThatHoldsPercentSigns)
{
    for (const QString name : {"50%2 off.lnk", "%1", "%1%2", "100% sure"}) {
        SCOPED_TRACE(name.toStdString());
        QTemporaryDir root;
        const QDir folder(root.path());
        const QString file = folder.filePath(name);
        write(file, "current");
        write(folder.filePath(name + ".backup"), "the user's");
        inAProcessCutShort([&] {
            auto replacement = ReplacementFile::createBeside(file, 0644);
            if (!replacement || ::write(replacement->descriptor(), "half", 4) != 4)
                ::_exit(1);
            ::_exit(0);
        });
        ASSERT_EQ(entriesOf(root.path()).size(), 3) << entriesOf(root.path()).join(' ').toStdString();

        removeUnfinishedReplacements(file);

        EXPECT_EQ(entriesOf(root.path()), (QStringList{name, name + ".backup"}));
    }
}

// Another user's file of the marked name is not this user's temporary.
TEST(UnfinishedReplacements, LeavesAnotherUsersFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user takes root";
    QTemporaryDir root;
    const QString theirs = QDir(root.path()).filePath(".zentor.credentials.zentor-unfinished-Ab12Cd");
    write(theirs, "theirs");
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);

    removeUnfinishedReplacements(QDir(root.path()).filePath("zentor.credentials"));

    EXPECT_TRUE(QFile::exists(theirs));
}

// A replacement file or folder under way is locked, and stays; one whose
// writer was cut short goes with the next removal, and the target with it is
// as it was.
TEST(UnfinishedReplacements, TellsAReplacementUnderWayFromOneCutShort)
{
    QTemporaryDir root;
    const QString target = QDir(root.path()).filePath("zentor.config");
    write(target, "current");
    inAProcessCutShort([&] {
        auto file = ReplacementFile::createBeside(target, 0644);
        const std::optional<LockedFolder> folder = lockedFolderBeside(target);
        if (!file || !folder || ::write(file->descriptor(), "half", 4) != 4)
            ::_exit(1);
        ::_exit(0);
    });
    ASSERT_EQ(entriesOf(root.path()).size(), 3) << entriesOf(root.path()).join(' ').toStdString();

    {
        auto file = ReplacementFile::createBeside(target, 0644);
        const std::optional<LockedFolder> folder = lockedFolderBeside(target);
        ASSERT_TRUE(file && folder);
        const QStringList underWay{QFileInfo(file->path()).fileName(), QFileInfo(folder->path).fileName()};
        removeUnfinishedReplacements(target);
        QStringList expected = underWay + QStringList{"zentor.config"};
        expected.sort();
        EXPECT_EQ(entriesOf(root.path()), expected);

        ASSERT_EQ(::write(file->descriptor(), "new", 3), 3);
        ASSERT_TRUE(file->putInPlace());
        ASSERT_TRUE(QDir(folder->path).removeRecursively());
    }
    EXPECT_EQ(entriesOf(root.path()), QStringList{"zentor.config"});
    QFile placed(target);
    ASSERT_TRUE(placed.open(QIODevice::ReadOnly));
    EXPECT_EQ(placed.readAll(), "new");
}

// In a folder whose files take fresh names, what writers of any of them left
// goes, whatever file it was for, and the rest stays as beside one file: a
// user's file of another name, a write under way, a link.
TEST(UnfinishedReplacements, AFolderIsClearedOfWhatWritesOfAnyOfItsFilesLeft)
{
    QTemporaryDir root;
    const QDir folder(root.path());
    for (const QString name : {"VaroZentor_DelayedTask_1", "VaroZentor_DelayedTask_2"}) {
        inAProcessCutShort([&] {
            auto replacement = ReplacementFile::createBeside(folder.filePath(name), 0644);
            if (!replacement || ::write(replacement->descriptor(), "half", 4) != 4)
                ::_exit(1);
            ::_exit(0);
        });
    }
    write(folder.filePath("VaroZentor_DelayedTask_3"), "a task");
    write(folder.filePath(".zentor-unfinished-Ab12Cd"), "no name before the marker");
    write(folder.filePath("task.zentor-unfinished-Ab12Cd"), "no dot before the name");
    ASSERT_TRUE(createSymbolicLink(folder.filePath("VaroZentor_DelayedTask_3"),
                                   folder.filePath(".link.zentor-unfinished-L1nk3d")));
    auto underWay = ReplacementFile::createBeside(folder.filePath("VaroZentor_DelayedTask_4"), 0644);
    ASSERT_TRUE(underWay);
    QStringList expected{".link.zentor-unfinished-L1nk3d", ".zentor-unfinished-Ab12Cd",
                         QFileInfo(underWay->path()).fileName(), "VaroZentor_DelayedTask_3",
                         "task.zentor-unfinished-Ab12Cd"};
    expected.sort();
    ASSERT_EQ(entriesOf(root.path()).size(), expected.size() + 2) << entriesOf(root.path()).join(' ').toStdString();

    removeUnfinishedReplacementsIn(root.path());

    EXPECT_EQ(entriesOf(root.path()), expected);
}
