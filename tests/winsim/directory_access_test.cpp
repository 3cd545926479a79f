/*
 * These tests cover DirectoryAccess, a triple of owner, group and mode.
 * isAdministratorOnlyWritable classifies a triple, and applyDirectoryAccess and
 * readDirectoryAccess round-trip one on real temporary directories, each returning a value only on
 * success. setSpecialDirectoryAccess takes a parent path and an entry name and replaces the
 * entry's whole mode. When ScopedElevation is true for the scope, it also gives ownership to root.
 */
#include "winsim/directory_access.h"
#include "qt_printers.h"
#include "scoped_environment.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zentor::winsim;

TEST(DirectoryAccess, OnlyAdministratorsWriteWhenRootOwnsAndNobodyElseWrites)
{
    // The result is true only when root (0) owns the directory and root can write it. Group write
    // is allowed only if the group is 0, and others must not be able to write. The sticky bit in
    // 01777 does not help, and 0555 fails because even root lacks the write bit.
    const struct {
        DirectoryAccess access;
        bool onlyAdministrators;
    } cases[] = {
        {.access = {0, 0, 0755}, .onlyAdministrators = true},
        {.access = {0, 0, 0775}, .onlyAdministrators = true}, // the group is root's own
        {.access = {0, 100, 0755}, .onlyAdministrators = true},
        {.access = {0, 100, 0775}, .onlyAdministrators = false}, // a users' group can write
        {.access = {0, 0, 0757}, .onlyAdministrators = false}, // everyone can write
        {.access = {0, 0, 01777}, .onlyAdministrators = false},
        {.access = {0, 0, 0555}, .onlyAdministrators = false}, // administrators cannot write either
        {.access = {1000, 0, 0755}, .onlyAdministrators = false}, // a user owns it
        {.access = {1000, 1000, 0700}, .onlyAdministrators = false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(isAdministratorOnlyWritable(test.access), test.onlyAdministrators)
            << test.access.owner << ":" << test.access.group << " " << std::oct << test.access.mode;
    }
}

TEST(DirectoryAccess, AppliesExactlyWhatItReads)
{
    QTemporaryDir folder;
    // 02750 includes the setgid bit, so the read-back must keep the special bits too. Using the
    // current euid and egid lets the owner change succeed without privileges.
    const DirectoryAccess wanted{::geteuid(), ::getegid(), 02750};
    ASSERT_TRUE(applyDirectoryAccess(folder.path(), wanted).has_value());

    const auto read = readDirectoryAccess(folder.path());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->owner, wanted.owner);
    EXPECT_EQ(read->group, wanted.group);
    EXPECT_EQ(read->mode, wanted.mode);
}

TEST(DirectoryAccess, ReadingAMissingEntryFails)
{
    QTemporaryDir folder;
    EXPECT_FALSE(readDirectoryAccess(folder.filePath("missing")).has_value());
    // Applying to a missing entry fails as well, not just reading it.
    EXPECT_FALSE(applyDirectoryAccess(folder.filePath("missing"), {::geteuid(), ::getegid(), 0755}).has_value());
}

TEST(SpecialDirectoryAccess, ReplacesTheWholeMode)
{
    ScopedElevation ordinary(false);
    QTemporaryDir folder;
    for (const bool userWritable : {false, true}) {
        // Every round starts from 03700, with the setgid and sticky bits set. Getting exactly 0777
        // or 0755 back therefore shows the mode was replaced, not merged.
        ASSERT_TRUE(applyDirectoryAccess(folder.path(), {::geteuid(), ::getegid(), 03700}).has_value());
        ASSERT_TRUE(setSpecialDirectoryAccess(QFileInfo(folder.path()).path(), QFileInfo(folder.path()).fileName(),
                                              userWritable)
                        .has_value());
        EXPECT_EQ(readDirectoryAccess(folder.path())->mode, userWritable ? 0777u : 0755u);
    }
}

TEST(SpecialDirectoryAccess, ElevatedMakesRootTheOwner)
{
    ScopedElevation elevated(true);
    QTemporaryDir folder;
    const QString root = QFileInfo(folder.path()).path();
    const QString name = QFileInfo(folder.path()).fileName();
    const auto set = setSpecialDirectoryAccess(root, name, false);
    // Without real root rights, changing the owner must fail, even though elevation is claimed.
    if (::geteuid() != 0) {
        // Claiming elevation without the rights: the owner cannot change.
        EXPECT_FALSE(set.has_value());
        return;
    }
    // The owner and group are first moved to 65534, so a result of 0:0 proves the call changed
    // them.
    ASSERT_TRUE(applyDirectoryAccess(folder.path(), {65534, 65534, 0700}).has_value());
    ASSERT_TRUE(setSpecialDirectoryAccess(root, name, false).has_value());
    const auto read = readDirectoryAccess(folder.path());
    EXPECT_EQ(read->owner, 0u);
    EXPECT_EQ(read->group, 0u);
    EXPECT_EQ(read->mode, 0755u);
}
