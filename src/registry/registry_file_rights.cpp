#include "registry/registry_database.h"

#include "platform/file_rights.h"
#include "platform/system_error.h"
#include "registry/registry_logging.h"
#include "sql/database_files.h"

#include <cerrno>

namespace zentor::registry {

void restrictRegistryFiles(const QString& path)
{
    const QStringList files = QStringList{path} + dovrel4::util::companionFiles(path) + QStringList{registryBackupPath(path)};
    for (const QString& file : files) {
        const std::expected<void, int> restricted = platform::restrictToOwner(file);
        if (!restricted && restricted.error() != EPERM)
            qCWarning(lcPkgReg).noquote() << "Could not make" << file << "private:"
                                          << platform::systemErrorText(restricted.error());
    }
}

} // namespace zentor::registry
