#include "platform/trusted_path.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zentor::platform;

namespace {

void setMode(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

void setOwner(const QString& path, uid_t owner, gid_t group)
{
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), owner, group), 0) << path.toStdString();
}

} // namespace

// The way to the store and the store itself: who may change them.
TEST(TrustedPath, OnlyRootAndTheUserMayChangeAnythingOnTheWay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving folders to other users takes root";
    constexpr uid_t someoneElse = 65534;
    const struct {
        const char* name;
        std::function<void(const QString& base)> build; // base holds way/store
        QString failingEntry; // below base; empty: trusted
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
                 ASSERT_TRUE(QDir(base).rename("way", "real"));
                 ASSERT_TRUE(QFile::link(base + "/real", base + "/way"));
             },
         .failingEntry = "way",
         .why = "is a link"},
        {.name = "nothing there",
         .build = [](const QString& base) { ASSERT_TRUE(QDir(base + "/way/store").removeRecursively()); },
         .failingEntry = "way/store", .why = ": No such file or directory"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir base;
        ASSERT_TRUE(QDir(base.path()).mkpath("way/store"));
        test.build(base.path());

        const auto trusted = checkChangeableOnlyBy(base.path() + "/way/store", 0);

        if (test.failingEntry.isEmpty()) {
            EXPECT_TRUE(trusted.has_value()) << trusted.error().toStdString();
        } else {
            ASSERT_FALSE(trusted.has_value());
            EXPECT_TRUE(trusted.error().startsWith(base.path() + "/" + test.failingEntry))
                << trusted.error().toStdString();
            EXPECT_TRUE(trusted.error().contains(test.why)) << trusted.error().toStdString();
        }
    }
}

TEST(TrustedPath, TheUserMayOwnTheWayAndARelativePathIsRefused)
{
    QTemporaryDir base;
    ASSERT_TRUE(QDir(base.path()).mkpath("store"));
    EXPECT_TRUE(checkChangeableOnlyBy(base.path() + "/store", ::geteuid()).has_value());
    EXPECT_FALSE(checkChangeableOnlyBy("relative/store", ::geteuid()).has_value());
}
