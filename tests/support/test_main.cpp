#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

bool isDeathTestChild(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    // Every temporary file of the run lives below one folder that this process
    // removes at exit. A death-test child inherits the folder through TMPDIR
    // and dies without cleaning up; what it leaves goes with the parent's.
    std::optional<QTemporaryDir> temporaryRoot;
    if (!isDeathTestChild(argc, argv)) {
        temporaryRoot.emplace(QDir::tempPath() + QStringLiteral("/zentor-tests-XXXXXX"));
        if (temporaryRoot->isValid())
            qputenv("TMPDIR", QFile::encodeName(temporaryRoot->path()));
    }

    ::testing::InitGoogleTest(&argc, argv);
    // Death tests fork; "threadsafe" re-executes the binary so that the child
    // does not inherit the parent's Qt threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
