#include "platform/walked_place.h"

#include "platform/free_name_rename.h"
#include "platform/replacing_rename.h"
#include "platform/symbolic_link.h"
#include "file_contents.h"
#include "qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace zentor::platform;
using zentor::test::read;
using zentor::test::write;

namespace {

// "root/folder/entry" opened as a place; then "folder" is moved to "walked"
// and a link to "elsewhere" is put in its place, so that the place's path
// leads elsewhere from then on.
class PlaceWhosePathMovedOn : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(root.filePath("folder")));
        ASSERT_TRUE(QDir().mkpath(root.filePath("elsewhere")));
        std::expected<OpenPlace, WalkFailure> opened = openPlace({root.path(), "folder/entry"}, false);
        ASSERT_TRUE(opened);
        place = std::make_unique<OpenPlace>(std::move(*opened));
        ASSERT_TRUE(QDir(root.path()).rename("folder", "walked"));
        ASSERT_TRUE(createSymbolicLink("elsewhere", root.filePath("folder")));
    }

    // What the folder walked to holds, and the one the path leads to now.
    QStringList walked() const { return entries("walked"); }
    QStringList elsewhere() const { return entries("elsewhere"); }

    QStringList entries(const QString& folder) const
    {
        return QDir(root.filePath(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                     | QDir::NoDotAndDotDot);
    }

    QTemporaryDir root;
    std::unique_ptr<OpenPlace> place;
};

} // namespace

// Each is done through the folder opened, never through a path: no /proc
// is needed, and nothing lands or goes where the path leads by now.
TEST_F(PlaceWhosePathMovedOn, WhatIsDoneThroughThePlaceLandsInTheFolderWalkedTo)
{
    const struct {
        const char* label;
        // What stands at the entry first, and in the root as "source".
        const char* standing;
        const char* source;
        std::function<std::expected<void, int>(const EntryAt& entry, const EntryAt& source)> act;
        // What is at the entry in the folder walked to then: its content, or
        // "-> target" for a link.
        QByteArray result;
    } cases[] = {
        {.label = "a link made",
         .standing = nullptr,
         .source = nullptr,
         .act = [](const EntryAt& entry, const EntryAt&) { return createSymbolicLink("target", entry); },
         .result = "-> target"},
        {.label = "a link replacing a file",
         .standing = "old",
         .source = nullptr,
         .act = [](const EntryAt& entry, const EntryAt&) { return replaceSymbolicLink("target", entry); },
         .result = "-> target"},
        {.label = "a file moved to a free name",
         .standing = nullptr,
         .source = "new",
         .act = [](const EntryAt& entry, const EntryAt& source) { return renameToFreeName(source, entry); },
         .result = "new"},
        {.label = "a file moved over another",
         .standing = "old",
         .source = "new",
         .act = [](const EntryAt& entry, const EntryAt& source) { return renameReplacing(source, entry); },
         .result = "new"},
        {.label = "a link moved",
         .standing = nullptr,
         .source = "-> target",
         .act = [](const EntryAt& entry, const EntryAt& source) { return moveSymbolicLink(source, entry); },
         .result = "-> target"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(root.filePath("walked/entry"));
        if (c.standing)
            write(root.filePath("walked/entry"), c.standing);
        const QString source = root.filePath("source");
        if (c.source && QByteArray(c.source).startsWith("-> "))
            ASSERT_TRUE(createSymbolicLink(QString(c.source).mid(3), source));
        else if (c.source)
            write(source, c.source);

        ASSERT_EQ(c.act(place->entry(), entryAtPath(source)), (std::expected<void, int>()));

        const QString landed = root.filePath("walked/entry");
        const std::expected<QString, int> target = readSymbolicLink(landed);
        EXPECT_EQ(target ? "-> " + target->toUtf8() : read(landed), c.result);
        EXPECT_EQ(walked(), QStringList{"entry"});
        EXPECT_EQ(elsewhere(), QStringList{});
        EXPECT_FALSE(QFileInfo(source).exists() || QFileInfo(source).isSymLink());
    }

    ASSERT_EQ(removeSymbolicLink(place->entry()), "target");
    EXPECT_EQ(walked(), QStringList{});
}

// Across volumes the copy is made beside the entry in the folder opened,
// under a name of the program's own, and takes the entry's name there.
TEST_F(PlaceWhosePathMovedOn, AFileCopiedFromAnotherVolumeLandsInTheFolderWalkedTo)
{
    QTemporaryDir memory(QStringLiteral("/dev/shm/zentor-test-XXXXXX"));
    if (!memory.isValid() || QStorageInfo(root.path()).device() == QStorageInfo(memory.path()).device())
        GTEST_SKIP() << "no second volume";
    write(memory.filePath("new"), "new");

    ASSERT_TRUE(moveToFreeName(entryAtPath(memory.filePath("new")), place->entry()));

    EXPECT_EQ(read(root.filePath("walked/entry")), "new");
    EXPECT_EQ(walked(), QStringList{"entry"});
    EXPECT_EQ(elsewhere(), QStringList{});
    EXPECT_FALSE(QFile::exists(memory.filePath("new")));
}

TEST(WalkedPlace, AnEmptyFolderIsRemovedOnlyWhereItsPathLeadsWithoutALink)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.filePath("a/empty")));
    ASSERT_TRUE(QDir().mkpath(root.filePath("a/full/x")));
    ASSERT_TRUE(QDir().mkpath(root.filePath("outside/empty")));
    ASSERT_TRUE(createSymbolicLink(root.filePath("outside"), root.filePath("link")));

    EXPECT_TRUE(removeEmptyFolder({root.path(), "a/empty"}));
    EXPECT_FALSE(removeEmptyFolder({root.path(), "a/full"}));
    EXPECT_FALSE(removeEmptyFolder({root.path(), "link/empty"}));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("a/empty")));
    EXPECT_TRUE(QFileInfo::exists(root.filePath("a/full/x")));
    EXPECT_TRUE(QFileInfo::exists(root.filePath("outside/empty")));
}
