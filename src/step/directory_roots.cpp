/*
 * Resolves each directory key to its folder once per installation directory, keeping the answer
 * for later calls.
 */
#include "step/directory_roots.h"

#include "util/known_folders.h"

namespace zentor::step {

DirectoryRoots::DirectoryRoots(const QString& installDir, const QLoggingCategory& category,
                               winsim::FolderLookUp lookUp)
    : installDir(installDir), category(category), lookUp(lookUp)
{
}

std::optional<QDir> DirectoryRoots::of(const QString& directoryKey)
{
    auto root = roots.find(directoryKey);
    // A key that cannot be resolved is stored without a value, so it is not looked up again.
    if (root == roots.end())
        root = roots.insert(directoryKey, util::resolveDirectory(installDir, directoryKey, category, lookUp));
    return *root;
}

} // namespace zentor::step
