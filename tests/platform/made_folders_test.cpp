#include "platform/made_folders.h"
#include "platform/trusted_path.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zentor::platform;

namespace {

// Every entry below the folder, relative to it and sorted.
QStringList entriesBelow(const QString& folder)
{
    QStringList entries;
    QDirIterator entry(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (entry.hasNext())
        entries.append(QDir(folder).relativeFilePath(entry.next()));
    entries.sort();
    return entries;
}

} // namespace

// What the making of base/a/b/c made, below base/a that stood there, is
// taken away, innermost first, as long as each folder is still the one made
// and empty; one that is gone counts as removed. The first that stays is
// named with why, and holds those above it.
TEST(MadeFolders, RemovesOnlyTheFoldersMadeAsTheyWereMade)
{
    const struct {
        const char* name;
        std::function<void(const QString& base)> meanwhile;
        QStringList left; // below base, sorted
        QString why{}; // of the first folder that stays; empty when none does
    } cases[] = {
        {.name = "nothing", .meanwhile = [](const QString&) {}, .left = {"a"}},
        {.name = "the innermost already gone",
         .meanwhile = [](const QString& base) { ASSERT_TRUE(QDir(base).rmdir("a/b/c")); },
         .left = {"a"}},
        {.name = "a file put in the innermost",
         .meanwhile =
             [](const QString& base) { ASSERT_TRUE(QFile(base + "/a/b/c/theirs").open(QIODevice::WriteOnly)); },
         .left = {"a", "a/b", "a/b/c", "a/b/c/theirs"},
         .why = "/a/b/c\" cannot be removed: Directory not empty"},
        {.name = "another folder in the place of the innermost",
         .meanwhile = [](const QString& base) {
             ASSERT_TRUE(QDir(base).rmdir("a/b/c"));
             ASSERT_TRUE(QDir(base).mkdir("a/b/c"));
         },
         .left = {"a", "a/b", "a/b/c"},
         .why = "/a/b/c\" is no longer the folder made"},
        {.name = "another folder in the place of the outermost made",
         .meanwhile = [](const QString& base) {
             ASSERT_TRUE(QDir(base + "/a").rename("b", "b-moved"));
             ASSERT_TRUE(QDir(base).mkdir("a/b"));
         },
         .left = {"a", "a/b", "a/b-moved", "a/b-moved/c"},
         .why = "/a/b\" is no longer the folder made"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir scratch;
        const QString base = scratch.path();
        ASSERT_TRUE(QDir(base).mkdir("a"));
        const auto made = makeFolderChangeableOnlyBy(base + "/a/b/c", ::geteuid());
        ASSERT_TRUE(made.has_value()) << made.error().reason.toStdString();
        test.meanwhile(base);

        const std::expected<void, QString> removed = made->remove();

        EXPECT_EQ(removed.has_value(), test.why.isEmpty());
        if (!removed) {
            EXPECT_EQ(removed.error().toStdString(), ("\"" + base + test.why).toStdString());
        }
        EXPECT_EQ(entriesBelow(base), test.left);
    }
}
