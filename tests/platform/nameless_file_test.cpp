#include "platform/nameless_file.h"

#include <QFile>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

nlink_t linksOf(const QTemporaryFile& file)
{
    struct stat status {};
    return ::fstat(file.handle(), &status) == 0 ? status.st_nlink : nlink_t(-1);
}

} // namespace

// A temporary file used through its descriptor ends up with no name, however
// the system made it, and is still read and written; an unnamed one is not
// given a name on the way.
TEST(DropName, LeavesTheTemporaryFileWithoutAName)
{
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        QString name;
        if (named)
            name = file.fileName();
        else if (linksOf(file) != 0)
            GTEST_SKIP() << "the system gives every temporary file a name";
        ASSERT_EQ(file.write("list"), 4);

        zentor::platform::dropName(file);
        EXPECT_EQ(linksOf(file), 0u);
        if (named) {
            EXPECT_FALSE(QFile::exists(name));
        }
        ASSERT_TRUE(file.seek(0));
        EXPECT_EQ(file.readAll(), "list");
    }
}
