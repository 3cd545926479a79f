#include "platform/file_rights.h"

#include "platform/symbolic_link.h"

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zentor::platform;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

struct RestrictionCase {
    const char* what;
    // Puts what the case is about at the path; the mode it has then.
    std::function<void(const QString& path)> plant;
    std::expected<void, int> result;
    mode_t modeAfter;
};

} // namespace

// The owner keeps its rights and nobody else keeps any; what is not a file
// of its own at the path (a link, a pipe, a folder) is left as it is, and
// opening it never waits for a writer.
TEST(RestrictToOwner, TakesGroupsAndOthersRightsFromAFileAlone)
{
    const auto file = [](mode_t mode) {
        return [mode](const QString& path) {
            QFile made(path);
            ASSERT_TRUE(made.open(QIODevice::WriteOnly));
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        };
    };
    const RestrictionCase cases[] = {
        {.what = "readable by all", .plant = file(0644), .result = {}, .modeAfter = 0600},
        {.what = "a program", .plant = file(0755), .result = {}, .modeAfter = 0700},
        {.what = "writable by all", .plant = file(0666), .result = {}, .modeAfter = 0600},
        {.what = "private already", .plant = file(0600), .result = {}, .modeAfter = 0600},
        {.what = "nothing there", .plant = [](const QString&) {}, .result = {}, .modeAfter = 0},
        {.what = "a link to a file readable by all",
         .plant = [&](const QString& path) {
             file(0644)(path + ".target");
             ASSERT_TRUE(createSymbolicLink(path + ".target", path));
         },
         .result = std::unexpected(ELOOP),
         .modeAfter = 0777},
        {.what = "a pipe",
         .plant = [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0); },
         .result = std::unexpected(EINVAL),
         .modeAfter = 0644},
        {.what = "a folder",
         .plant = [](const QString& path) { ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), 0755), 0); },
         .result = std::unexpected(EINVAL),
         .modeAfter = 0755},
    };
    for (const RestrictionCase& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString path = folder.filePath("registry");
        c.plant(path);
        EXPECT_EQ(restrictToOwner(path), c.result);
        EXPECT_EQ(modeOf(path), c.modeAfter);
        if (QFile::exists(path + ".target")) {
            EXPECT_EQ(modeOf(path + ".target"), 0644u);
        }
    }
}
