#include "step/directory_roots.h"

#include "util/known_folders.h"

namespace zentor::step {

DirectoryRoots::DirectoryRoots(const QString& installDir, const QLoggingCategory& category)
    : installDir(installDir), category(category)
{
}

std::optional<QDir> DirectoryRoots::of(const QString& directoryKey)
{
    auto root = roots.find(directoryKey);
    if (root == roots.end())
        root = roots.insert(directoryKey, util::resolveDirectory(installDir, directoryKey, category));
    return *root;
}

} // namespace zentor::step
