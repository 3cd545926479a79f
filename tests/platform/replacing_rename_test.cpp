#include "platform/replacing_rename.h"

#include "platform/directory_sync.h"
#include "platform/free_name_rename.h"
#include "platform/symbolic_link.h"
#include "file_contents.h"
#include "qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <gtest/gtest.h>

using namespace zentor::platform;
using zentor::test::read;
using zentor::test::write;

namespace {

// A folder on another volume than the local one, so that a move between them
// copies; none where the machine has no second volume.
std::unique_ptr<QTemporaryDir> folderOnAnotherVolume(const QTemporaryDir& local)
{
    auto memory = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/zentor-test-XXXXXX"));
    if (!memory->isValid() || QStorageInfo(local.path()).device() == QStorageInfo(memory->path()).device())
        return nullptr;
    return memory;
}

} // namespace

// What stands at the target goes only as the moved entry takes its place.
TEST(ReplacingRename, ReplacesAFileOrALinkAndNeverAFolder)
{
    QTemporaryDir folder;
    write(folder.filePath("new"), "new");
    write(folder.filePath("old"), "old");
    ASSERT_TRUE(renameReplacing(folder.filePath("new"), folder.filePath("old")));
    EXPECT_EQ(read(folder.filePath("old")), "new");
    EXPECT_FALSE(QFile::exists(folder.filePath("new")));

    ASSERT_TRUE(createSymbolicLink("old", folder.filePath("link")));
    ASSERT_TRUE(createSymbolicLink("elsewhere", folder.filePath("place")));
    ASSERT_TRUE(renameReplacing(folder.filePath("link"), folder.filePath("place")));
    EXPECT_EQ(readSymbolicLink(folder.filePath("place")), "old");

    ASSERT_TRUE(QDir(folder.path()).mkdir("folder"));
    EXPECT_EQ(renameReplacing(folder.filePath("old"), folder.filePath("folder")), std::unexpected(EISDIR));
    EXPECT_EQ(read(folder.filePath("old")), "new");
}

TEST(ReplacingRename, AMoveThatCannotHappenLeavesTheTarget)
{
    QTemporaryDir folder;
    write(folder.filePath("kept"), "kept");
    EXPECT_EQ(renameReplacing(folder.filePath("missing"), folder.filePath("kept")), std::unexpected(ENOENT));
    EXPECT_EQ(read(folder.filePath("kept")), "kept");
}

// The copy waits under a name of the program's own, never one that a user's
// file may have: a user's "old.zentor-part" beside the target stays as it is.
TEST(ReplacingRename, CopiesAcrossVolumesBeforeTheSourceGoes)
{
    QTemporaryDir local;
    const std::unique_ptr<QTemporaryDir> memory = folderOnAnotherVolume(local);
    if (!memory)
        GTEST_SKIP() << "no second volume";
    write(local.filePath("new"), "new");
    ASSERT_TRUE(QFile::setPermissions(local.filePath("new"), QFile::ReadOwner | QFile::ExeOwner));
    write(memory->filePath("old"), "old");
    write(memory->filePath("old.zentor-part"), "the user's");
    ASSERT_TRUE(renameReplacing(local.filePath("new"), memory->filePath("old")));
    EXPECT_EQ(read(memory->filePath("old")), "new");
    struct stat copied {};
    ASSERT_EQ(::stat(QFile::encodeName(memory->filePath("old")).constData(), &copied), 0);
    EXPECT_EQ(copied.st_mode & 07777, mode_t(0500));
    EXPECT_FALSE(QFile::exists(local.filePath("new")));

    ASSERT_TRUE(createSymbolicLink("old", local.filePath("link")));
    write(memory->filePath("place"), "place");
    write(memory->filePath("place.zentor-part"), "the user's too");
    ASSERT_TRUE(renameReplacing(local.filePath("link"), memory->filePath("place")));
    EXPECT_EQ(readSymbolicLink(memory->filePath("place")), "old");
    EXPECT_FALSE(QFileInfo::exists(local.filePath("link")) || QFileInfo(local.filePath("link")).isSymLink());

    EXPECT_EQ(read(memory->filePath("old.zentor-part")), "the user's");
    EXPECT_EQ(read(memory->filePath("place.zentor-part")), "the user's too");
    EXPECT_EQ(QDir(memory->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList({"old", "old.zentor-part", "place", "place.zentor-part"}));
}

// Across volumes the move to a free name copies too, and the copy takes the
// name only while it is free: a file or a link (dangling too) that stands
// there stays as it is, the source stays, and no copy is left beside it.
TEST(MoveToFreeName, CopiesAcrossVolumesOnlyOntoAFreeName)
{
    QTemporaryDir local;
    const std::unique_ptr<QTemporaryDir> memory = folderOnAnotherVolume(local);
    if (!memory)
        GTEST_SKIP() << "no second volume";
    write(local.filePath("file"), "new");
    ASSERT_TRUE(createSymbolicLink("file", local.filePath("link")));
    write(memory->filePath("taken"), "theirs");
    ASSERT_TRUE(createSymbolicLink(memory->filePath("victim"), memory->filePath("dangling")));

    for (const char* source : {"file", "link"}) {
        for (const char* target : {"taken", "dangling"}) {
            EXPECT_EQ(moveToFreeName(local.filePath(source), memory->filePath(target)), std::unexpected(EEXIST))
                << source << " onto " << target;
        }
    }
    EXPECT_EQ(read(memory->filePath("taken")), "theirs");
    EXPECT_EQ(readSymbolicLink(memory->filePath("dangling")), memory->filePath("victim"));
    EXPECT_EQ(QDir(memory->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList({"dangling", "taken"}));
    EXPECT_EQ(QDir(local.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList({"file", "link"}));

    ASSERT_TRUE(moveToFreeName(local.filePath("file"), memory->filePath("file")));
    ASSERT_TRUE(moveToFreeName(local.filePath("link"), memory->filePath("link")));
    EXPECT_EQ(read(memory->filePath("file")), "new");
    EXPECT_EQ(readSymbolicLink(memory->filePath("link")), "file");
    EXPECT_TRUE(QDir(local.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

// A rename to a free name never takes the place of what stands there, nor
// writes through a link there; and neither rename hands the system a name
// that a NUL would cut, which would move the entry over another file.
TEST(FreeNameRename, NeverReplacesAndNeitherRenameTakesANameCutShort)
{
    QTemporaryDir folder;
    const QString from = folder.filePath("kept");
    const QString victim = folder.filePath("victim");
    const QString cut = folder.filePath("notes.txt") + QChar(0) + ".zentor";
    write(from, "kept");
    write(folder.filePath("notes.txt"), "mine");
    ASSERT_TRUE(QFile::link(victim, folder.filePath("link")));

    EXPECT_EQ(renameToFreeName(from, folder.filePath("link")).error(), EEXIST);
    EXPECT_FALSE(QFile::exists(victim));
    EXPECT_EQ(renameToFreeName(from, cut).error(), EINVAL);
    EXPECT_EQ(renameReplacing(from, cut).error(), EINVAL);
    EXPECT_EQ(read(folder.filePath("notes.txt")), "mine");
    ASSERT_TRUE(renameToFreeName(from, folder.filePath("back")).has_value());
    EXPECT_EQ(read(folder.filePath("back")), "kept");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList({"back", "link", "notes.txt"}));
}

TEST(DirectorySync, SyncsAFolderAndSaysWhyNot)
{
    QTemporaryDir folder;
    EXPECT_TRUE(syncDirectory(folder.path()));
    EXPECT_EQ(syncDirectory(folder.filePath("missing")), std::unexpected(ENOENT));
}
