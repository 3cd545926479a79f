/*
 * Backs ActionRecorder: it registers a sample installed package with the given files and turns
 * insert results into single ids, recording a test failure rather than throwing.
 */
#include "action_recorder.h"

#include "registry_fill.h"

#include <gtest/gtest.h>

namespace zentor::testing {

int ActionRecorder::installPackage(const QString& name, std::vector<registry::InstalledFile> files)
{
    // The sample's file list is replaced, so only the given files are recorded.
    registry::InstalledPackage package = sampleInstalledPackage(name);
    package.files = std::move(files);
    const std::expected<int, registry::err::Error> id = registry.registerInstalledPackage(package);
    EXPECT_TRUE(id.has_value()) << "package " << name.toStdString() << " was not registered";
    // On failure the test continues with id 0 after the recorded failure.
    return id.value_or(0);
}

int ActionRecorder::insertedId(const std::vector<int>& ids)
{
    EXPECT_EQ(ids.size(), 1u) << "an action row was not recorded";
    // An insert of one row must return one id; with none, 0 is returned.
    return ids.empty() ? 0 : ids.front();
}

} // namespace zentor::testing
