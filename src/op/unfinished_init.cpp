#include "op/unfinished_init.h"

#include "io/input_output.h"
#include "platform/path_on_disk.h"
#include "registry/package_registry.h"
#include "sql/database_files.h"
#include "util/known_folders.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace zentor::op {

namespace {

QFileInfoList entriesOf(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

bool holdsOnlyAnUnfinishedRegistry(const QString& folder)
{
    const QString building = registry::PackageRegistry::unfinishedPath(util::registryFilePath(QDir(folder)));
    QStringList names{QFileInfo(building).fileName()};
    for (const QString& companion : dovrel4::util::companionFiles(building))
        names << QFileInfo(companion).fileName();
    const QFileInfoList entries = entriesOf(folder);
    const auto isUnfinished = [&names](const QFileInfo& entry) {
        return names.contains(entry.fileName()) && entry.isFile() && !entry.isSymLink();
    };
    return QFileInfo(building).isFile() && std::all_of(entries.cbegin(), entries.cend(), isUnfinished);
}

std::optional<QString> unfinishedInitialisation(const QString& installDir)
{
    const QFileInfo folder(installDir);
    if (!folder.isDir() || folder.isSymLink())
        return std::nullopt;
    const QString shown = QDir::toNativeSeparators(folder.absoluteFilePath());
    const bool empty = entriesOf(installDir).isEmpty();
    // The current directory is the installation directory of a command that
    // names none: an empty one is most often that, no init's.
    if (empty && platform::pathOnDisk(installDir) == platform::pathOnDisk(QDir::currentPath()))
        return QStringLiteral("\"%1\", the current directory, is empty: it holds no installation. Name the "
                              "installation with --installdir, or run init with "
                              "ZENTOR_RELAX_INSTALLDIR_CHECKS=reuse-empty to make one there.")
            .arg(shown);
    QString what;
    if (empty)
        what = QStringLiteral("\"%1\" is empty, as an init cut short leaves it").arg(shown);
    else if (holdsOnlyAnUnfinishedRegistry(installDir))
        what = QStringLiteral("\"%1\" holds no registry, only the one that an init cut short was making").arg(shown);
    else
        return std::nullopt;
    return what + QStringLiteral(": remove it and run init again, or run init with "
                                 "ZENTOR_RELAX_INSTALLDIR_CHECKS=reuse-empty to take it as it is.");
}

void reportUnfinishedInitialisation(io::InputOutput& io, const QString& installDir)
{
    if (const std::optional<QString> unfinished = unfinishedInitialisation(installDir))
        io.printWarning(*unfinished);
}

} // namespace zentor::op
