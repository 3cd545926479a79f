/*
 * Tests readOwnerOnlyFile and writeOwnerOnlyFile against whatever stands at "secret" in a fresh
 * temporary folder, planted during SetUp by each Planted case. A case with a refusal expects an
 * error of exactly the path plus that suffix; one without expects the file taken as ours and left
 * at mode 0600. Reading must report narrowing exactly when group or other bits were set, and
 * writing must leave the folder's entry list unchanged.
 */
#include "platform/owner_only_file.h"

#include "acl_entries.h"
#include "other_user.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <ostream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zentor::platform;

namespace {

// The mode is set by chmod after writing, so the umask cannot change what the case asks for; an
// ASSERT failing here returns only from this helper.
void writeBytes(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << path.toStdString();
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// lstat reports a link's own mode rather than its target's; the 07777 mask drops the file type
// bits, and a failed call yields 0 from the zeroed status.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 07777;
}

// An unopenable file gives the text (unreadable), which no expected content matches, so the
// comparison fails with a readable message.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// What stands at "secret" in the folder before the file is read or written.
struct Planted {
    const char* name;
    std::function<void(const QDir& folder)> plant;
    bool needsRoot = false;
    const char* refusal = nullptr; // empty: taken as our file
};

// gtest finds this overload by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const Planted& planted, std::ostream* out)
{
    *out << planted.name;
}

const Planted plantedCases[] = {
    {.name = "OurOwnerOnlyFile",
     .plant = [](const QDir& folder) { writeBytes(folder.filePath("secret"), "old", 0600); }},
    {.name = "OurFileThatEveryoneMayRead",
     .plant = [](const QDir& folder) { writeBytes(folder.filePath("secret"), "old", 0644); }},
    // The list's mask shows as the group's bits: narrowed, it lets nobody named in.
    {.name = "OurFileWhoseACLLetsAnotherUserWrite",
     .plant =
         [](const QDir& folder) {
             writeBytes(folder.filePath("secret"), "old", 0600);
             // The named entry makes the group bits show the mask, so the read is expected to
             // report narrowing and end at 0600.
             zentor::support::addAclEntries(folder.filePath("secret"), "u:65534:rw");
         }},
    {.name = "ALinkToOurOwnerOnlyFile",
     .plant =
         [](const QDir& folder) {
             writeBytes(folder.filePath("elsewhere"), "old", 0600);
             // Only the link stands at secret; its target's old content is what the write test
             // checks stays untouched.
             ASSERT_TRUE(QFile::link(folder.filePath("elsewhere"), folder.filePath("secret")));
         },
     .refusal = " is a link"},
    {.name = "ANamedPipe",
     .plant = [](const QDir& folder) { ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("secret")), 0600), 0); },
     .refusal = " is not a regular file"},
    {.name = "AFolder",
     .plant = [](const QDir& folder) { ASSERT_TRUE(folder.mkdir("secret")); },
     .refusal = " is not a regular file"},
    {.name = "AnotherUsersFile",
     .plant =
         [](const QDir& folder) {
             writeBytes(folder.filePath("secret"), "old", 0600);
             ASSERT_EQ(::chown(QFile::encodeName(folder.filePath("secret")), zentor::support::otherUser,
                               zentor::support::otherUser),
                       0);
         },
     .needsRoot = true,
     .refusal = " belongs to user 65534"},
};

class PlantedEntry : public ::testing::TestWithParam<Planted> {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running.
        if (GetParam().needsRoot && ::geteuid() != 0)
            GTEST_SKIP() << "giving a file to another user takes root";
        GetParam().plant(folder);
    }

    // QDir::System is what lists the named pipe.
    QStringList entries() const { return folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot); }

    // Declared before folder and path, which are built from its path in this order.
    QTemporaryDir base;
    const QDir folder{base.path()};
    const QString path = folder.filePath("secret");
};

} // namespace

TEST_P(PlantedEntry, IsReadOnlyWhenItIsOurOwnRegularFileAndNarrowedFirst)
{
    const Planted& test = GetParam();
    // Taken before the read, which narrows the mode: 0644 & 077 is 044, so true; 0600 gives false.
    // Refused cases never reach modeOf.
    const bool wasOpen = !test.refusal && (modeOf(path) & 077);

    const auto read = readOwnerOnlyFile(path);

    if (test.refusal) {
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), path + test.refusal);
        return;
    }
    ASSERT_TRUE(read.has_value()) << read.error().toStdString();
    EXPECT_EQ(read->bytes, QByteArray("old"));
    EXPECT_EQ(read->narrowed, wasOpen);
    EXPECT_EQ(modeOf(path), mode_t(0600));
}

// What cannot be taken as ours is left as it was, and nothing is left beside it.
TEST_P(PlantedEntry, IsReplacedOnlyWhenItIsOurOwnRegularFile)
{
    const Planted& test = GetParam();
    // A temporary file left beside the target would show as an extra entry here.
    const QStringList before = entries();

    const auto written = writeOwnerOnlyFile(path, "new");

    EXPECT_EQ(entries(), before);
    if (test.refusal) {
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error(), path + test.refusal);
        // Only the link case has elsewhere; it must still hold old, so the write did not go
        // through the link.
        if (QFile::exists(folder.filePath("elsewhere"))) {
            EXPECT_EQ(contentOf(folder.filePath("elsewhere")), "old");
        }
        return;
    }
    ASSERT_TRUE(written.has_value()) << written.error().toStdString();
    EXPECT_EQ(contentOf(path), "new");
    EXPECT_EQ(modeOf(path), mode_t(0600));
}

// Each case's name becomes the test's parameter suffix, so names must stay alphanumeric.
INSTANTIATE_TEST_SUITE_P(OwnerOnlyFile, PlantedEntry, ::testing::ValuesIn(plantedCases),
                         [](const ::testing::TestParamInfo<Planted>& info) { return std::string(info.param.name); });

TEST(OwnerOnlyFile, NothingThereReadsAsNoFile)
{
    QTemporaryDir base;
    // No entry at all is not an error: the read succeeds with no bytes.
    const auto read = readOwnerOnlyFile(base.filePath("secret"));
    ASSERT_TRUE(read.has_value()) << read.error().toStdString();
    EXPECT_EQ(read->bytes, std::nullopt);
}

// The new file is owner-only from its first byte, whatever the umask, and
// whatever its folder's default ACL (which the umask gives way to) names.
TEST(OwnerOnlyFile, ANewFileIsOwnerOnlyWhateverTheUmask)
{
    // umask(0) lets every requested bit through; the old mask is put back before any ASSERT can
    // return early.
    const mode_t umask = ::umask(0);
    QTemporaryDir base;
    // With a default ACL on the folder the umask no longer narrows new files, so only the writer's
    // own mode keeps others out.
    zentor::support::addAclEntries(base.path(), "u:65534:rw,o::rw", true);
    const QString path = base.filePath("secret");
    const auto written = writeOwnerOnlyFile(path, "first");
    ::umask(umask);
    ASSERT_TRUE(written.has_value()) << written.error().toStdString();
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(contentOf(path), "first");
    // Only secret remains: nothing the write made on the way is left.
    EXPECT_EQ(QDir(base.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList("secret"));
}
