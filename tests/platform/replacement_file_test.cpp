#include "platform/replacement_file.h"

#include "lock_probe.h"
#include "platform/new_file.h"
#include "platform/symbolic_link.h"
#include "platform/temporary_mark.h"
#include "file_contents.h"
#include "file_modes.h"
#include "qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace zentor::platform;
using zentor::support::CreationMask;
using zentor::test::read;
using zentor::test::write;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

} // namespace

// Whatever the umask, the file has the mode asked for; what stands at the
// path, a link to nowhere included, is neither taken over nor followed.
TEST(CreateNewFile, MakesAFileOfItsOwnWithExactlyTheMode)
{
    QTemporaryDir folder;
    {
        const CreationMask mask(077);
        const auto made = createNewFile(folder.filePath("new"), 0644);
        ASSERT_TRUE(made);
        EXPECT_EQ(::write(made->get(), "x", 1), 1);
    }
    EXPECT_EQ(modeOf(folder.filePath("new")), 0644u);
    EXPECT_EQ(read(folder.filePath("new")), "x");

    write(folder.filePath("theirs"), "someone else's");
    const auto overTheirs = createNewFile(folder.filePath("theirs"), 0600);
    ASSERT_FALSE(overTheirs);
    EXPECT_EQ(overTheirs.error(), EEXIST);
    EXPECT_EQ(read(folder.filePath("theirs")), "someone else's");

    ASSERT_TRUE(createSymbolicLink(folder.filePath("elsewhere"), folder.filePath("link")));
    const auto throughLink = createNewFile(folder.filePath("link"), 0600);
    ASSERT_FALSE(throughLink);
    EXPECT_EQ(throughLink.error(), EEXIST);
    EXPECT_FALSE(QFile::exists(folder.filePath("elsewhere")));

    // Paths that the system would not get whole: it would make "cut" and "lone?".
    const QString notWhole[] = {folder.filePath("cut") + QChar(0) + ".zentor", folder.filePath("lone") + QChar(0xD800)};
    for (const QString& path : notWhole) {
        const auto plain = createNewFile(path, 0600);
        ASSERT_FALSE(plain);
        EXPECT_EQ(plain.error(), EINVAL);
        const auto readied = createNewFileReadied(path, 0600, [](int) -> std::expected<void, int> { return {}; });
        ASSERT_FALSE(readied);
        EXPECT_EQ(readied.error(), EINVAL);
    }
    const auto entries = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    EXPECT_EQ(QDir(folder.path()).entryList(entries, QDir::Name), (QStringList{"link", "new", "theirs"}));
}

// Nobody else can open the new file before it is whole; then it takes the
// target's name with its mode, and a reader of the old file keeps that one.
TEST(ReplacementFile, TakesTheTargetsPlaceWholeAndOnlyThen)
{
    QTemporaryDir folder;
    const QString target = folder.filePath("copy");
    write(target, "old");
    QFile oldReader(target);
    ASSERT_TRUE(oldReader.open(QIODevice::ReadOnly));
    // An earlier replacement cut short left its file.
    write(folder.filePath("copy.new"), "half a copy");

    auto replacement = ReplacementFile::create(folder.filePath("copy.new"), target, 0644);
    ASSERT_TRUE(replacement);
    EXPECT_EQ(replacement->path(), folder.filePath("copy.new"));
    EXPECT_EQ(modeOf(replacement->path()), 0600u);
    EXPECT_EQ(read(replacement->path()), "");
    write(replacement->path(), "new");
    EXPECT_EQ(read(target), "old");

    ASSERT_TRUE(replacement->putInPlace());
    EXPECT_EQ(read(target), "new");
    EXPECT_EQ(modeOf(target), 0644u);
    EXPECT_FALSE(QFile::exists(folder.filePath("copy.new")));
    EXPECT_EQ(oldReader.readAll(), "old");
}

TEST(ReplacementFile, ADroppedReplacementLeavesTheTargetAndNothingElse)
{
    QTemporaryDir folder;
    const QString target = folder.filePath("copy");
    write(target, "old");
    {
        auto replacement = ReplacementFile::create(folder.filePath("copy.new"), target, 0644);
        ASSERT_TRUE(replacement);
        write(replacement->path(), "new");
        const ReplacementFile movedOn = std::move(*replacement);
    }
    EXPECT_EQ(read(target), "old");
    EXPECT_FALSE(QFile::exists(folder.filePath("copy.new")));
}

// A replacement under way holds its file locked: another writer of the same
// name is refused (EBUSY) and leaves it as it is, until the first is dropped.
// What a writer cut short left holds no lock, and goes: a file, or a link as
// a link.
TEST(ReplacementFile, TellsAReplacementUnderWayFromALeftover)
{
    QTemporaryDir folder;
    const QString target = folder.filePath("copy");
    const QString part = folder.filePath("copy.new");
    {
        auto first = ReplacementFile::create(part, target, 0644);
        ASSERT_TRUE(first);
        ASSERT_EQ(::write(first->descriptor(), "first", 5), 5);
        const auto second = ReplacementFile::create(part, target, 0644);
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error(), EBUSY);
        EXPECT_FALSE(zentor::test::freeForAnExclusiveHolder(part));
        EXPECT_EQ(read(part), "first");
    }
    EXPECT_FALSE(QFile::exists(part));

    const struct {
        const char* leftover;
        std::function<void()> make;
    } leftovers[] = {
        {"a file", [&] { write(part, "half a copy"); }},
        {"a link", [&] { ASSERT_TRUE(createSymbolicLink(folder.filePath("elsewhere"), part)); }},
    };
    write(folder.filePath("elsewhere"), "elsewhere");
    for (const auto& each : leftovers) {
        SCOPED_TRACE(each.leftover);
        each.make();
        auto replacement = ReplacementFile::create(part, target, 0644);
        ASSERT_TRUE(replacement);
        EXPECT_FALSE(QFileInfo(part).isSymLink());
        EXPECT_EQ(read(part), "");
        ASSERT_EQ(::write(replacement->descriptor(), "new", 3), 3);
        ASSERT_TRUE(replacement->putInPlace());
        EXPECT_EQ(read(target), "new");
        EXPECT_FALSE(QFile::exists(part));
        EXPECT_TRUE(zentor::test::freeForAnExclusiveHolder(target));
    }
    EXPECT_EQ(read(folder.filePath("elsewhere")), "elsewhere");
}

// A marked replacement never takes what stands at its name, bears the mark
// of its own name while it is filled, so that only a kill's leftover goes,
// and none once it is in place.
TEST(ReplacementFile, AMarkedOneIsToldFromAnyOtherFileUntilItIsInPlace)
{
    QTemporaryDir folder;
    const QString target = folder.filePath("target");
    const QString part = folder.filePath(".target.part");
    const QString users = folder.filePath(".target.users.part");
    write(part, "the user's");
    EXPECT_EQ(ReplacementFile::createMarked(part, target, 0644).error(), EEXIST);
    EXPECT_EQ(read(part), "the user's");
    ASSERT_TRUE(QFile::remove(part));
    write(users, "the user's");

    const auto isPart = [](const QByteArray& name) { return name.endsWith(".part"); };
    {
        std::expected<ReplacementFile, int> replacement = ReplacementFile::createMarked(part, target, 0644);
        ASSERT_TRUE(replacement.has_value());
        EXPECT_TRUE(replacement->isMarked());
        // Held by its writer, this process: it stays, and is told so.
        const auto held = removeMarkedLeftovers(folder.path(), isPart);
        ASSERT_TRUE(held.has_value());
        ASSERT_EQ(held->size(), 1);
        EXPECT_EQ(held->first().name, ".target.part");
        EXPECT_EQ(held->first().holder, qint64(::getpid()));
        EXPECT_TRUE(QFileInfo::exists(part));
        ASSERT_EQ(::write(replacement->descriptor(), "new", 3), 3);
        // Nobody else may open it, to its very end.
        EXPECT_EQ(modeOf(part), 0600u);
        ASSERT_TRUE(replacement->putInPlace().has_value());
    }
    EXPECT_EQ(read(target), "new");
    EXPECT_EQ(modeOf(target), 0644u);
    char value[64];
    EXPECT_EQ(::getxattr(QFile::encodeName(target).constData(), "user.zentor.temporary", value, sizeof value), -1);
    EXPECT_EQ(errno, ENODATA);

    // A kill leaves the file marked and no lock on it: it goes, the user's
    // stays, and a link to it goes nowhere.
    {
        std::expected<ReplacementFile, int> replacement = ReplacementFile::createMarked(part, target, 0644);
        ASSERT_TRUE(replacement.has_value());
        ASSERT_TRUE(QFile::link(part, folder.filePath(".link.part")));
        ASSERT_EQ(::flock(replacement->descriptor(), LOCK_UN), 0);
        EXPECT_EQ(removeMarkedLeftovers(folder.path(), isPart), QList<HeldTemporary>());
        EXPECT_FALSE(QFileInfo::exists(part));
    }
    EXPECT_EQ(read(users), "the user's");
    EXPECT_TRUE(QFileInfo(folder.filePath(".link.part")).isSymLink());
    EXPECT_EQ(read(target), "new");
}

// A marked file's lock tells a run at work on it only where nobody else may
// open the file: earlier versions gave their part files their mode just
// before their name, and a kill between the two left one that any user may
// open and hold locked for as long as they wish. Such a file goes, whoever
// holds it; an owner-only one that a lock holds stays, with its holder told.
TEST(MarkedLeftovers, ALockProvesARunAtWorkOnlyWhereNobodyElseMayOpenTheFile)
{
    const struct {
        mode_t mode;
        bool held;
        bool stays;
    } cases[] = {
        {.mode = 0600, .held = false, .stays = false}, {.mode = 0600, .held = true, .stays = true},
        {.mode = 0400, .held = true, .stays = true},   {.mode = 0644, .held = false, .stays = false},
        {.mode = 0644, .held = true, .stays = false},  {.mode = 0640, .held = true, .stays = false},
        {.mode = 0604, .held = true, .stays = false},  {.mode = 0602, .held = true, .stays = false},
        {.mode = 0620, .held = true, .stays = false},
    };
    const auto isPart = [](const QByteArray& name) { return name.endsWith(".part"); };
    for (const auto& each : cases) {
        SCOPED_TRACE(QString::number(each.mode, 8).toStdString() + (each.held ? " held" : " free"));
        QTemporaryDir folder;
        const QString part = folder.filePath(".target.part");
        write(part, "whole");
        QFile holder(part);
        ASSERT_TRUE(holder.open(QIODevice::ReadOnly));
        ASSERT_TRUE(markAsTemporary(holder.handle(), ".target.part").has_value());
        ASSERT_EQ(::fchmod(holder.handle(), each.mode), 0);
        if (each.held) {
            ASSERT_EQ(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);
        }

        const auto tidied = removeMarkedLeftovers(folder.path(), isPart);

        ASSERT_TRUE(tidied.has_value());
        EXPECT_EQ(QFileInfo::exists(part), each.stays);
        if (each.stays) {
            ASSERT_EQ(tidied->size(), 1);
            EXPECT_EQ(tidied->first().name, ".target.part");
            EXPECT_EQ(tidied->first().holder, qint64(::getpid()));
        } else {
            EXPECT_EQ(*tidied, QList<HeldTemporary>());
        }
    }
}
