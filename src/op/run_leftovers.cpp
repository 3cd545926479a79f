#include "op/run_leftovers.h"

#include "op/pkg_logging.h"
#include "op/postponed_leftovers.h"
#include "op/working_files.h"
#include "platform/tree_removal.h"
#include "step/installation_journal.h"
#include "step/moved_aside_places.h"

namespace zentor::op {

void removeRunLeftovers(registry::PackageRegistry& registry, const QString& tempDir)
{
    removeUnplannedPostponedPackages(registry, tempDir);
    removeWorkingFiles(registry, tempDir);
}

void removeMovedAsideLeftovers(const registry::PackageRegistry& registry, const QString& installDir)
{
    const std::optional<QStringList> needed = step::foldersTheJournalMoves(registry, lcPkg());
    if (!needed)
        return;
    for (const QString& folder : step::movedAsideFolders(installDir, lcPkg())) {
        if (step::touchesAnyOf(folder, *needed))
            continue;
        // Nothing there counts as removed; a link in its place goes as a link.
        if (const auto removed = platform::removeTree(folder); !removed)
            qCWarning(lcPkg).noquote() << removed.error().message();
    }
}

} // namespace zentor::op
