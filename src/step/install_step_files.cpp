// The install step's work on disk: listing, checking and moving the data
// files of a payload, and creating and removing its links.
#include "step/install_step.h"

#include "step/install_logging.h"
#include "types/package_enums.h"
#include "util/file_list.h"
#include "util/known_folders.h"
#include "util/symbolic_link.h"
#include "verify/path_rules.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace zentor::step {

namespace {

const QString dataFolder = QStringLiteral("data");
// Below an unpacked package: where files that the package replaces in the
// device-metadata store wait until the run is over, so that undoing the
// package can put them back. The clean-up removes it with the package.
const QString replacedFolder = QStringLiteral("replaced");

// A link in the unpacked tree would make the move put a link, or write
// through one, where a plain file belongs. Dangling and hidden ones count.
std::optional<QString> linkBelow(const QString& folder)
{
    QDirIterator entries(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        if (entries.fileInfo().isSymLink())
            return path;
    }
    return std::nullopt;
}

} // namespace

std::optional<QVector<InstallStep::DataDirectory>> InstallStep::collectDataListing(const InstallRequest& request) const
{
    const QDir data(request.unpackedDir.absoluteFilePath(dataFolder));
    if (!data.exists()) {
        qCDebug(installLog) << "Data dir does not exist:" << data.absolutePath();
        return std::nullopt;
    }
    QVector<DataDirectory> listing;
    const QStringList keys = data.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& key : keys) {
        const QDir keyDirectory(data.absoluteFilePath(key));
        DataDirectory directory{key, {}};
        const QVector<QString> files = util::collectFiles(keyDirectory);
        directory.files.reserve(files.size());
        for (const QString& file : files)
            directory.files.append(keyDirectory.relativeFilePath(file));
        qCDebug(installLog) << "In" << request.packageFilePath << "collected" << directory.files.size() << "from"
                            << key;
        listing.append(std::move(directory));
    }
    return listing;
}

bool InstallStep::checkPackageLayout(const InstallRequest& request, const QVector<DataDirectory>& listing,
                                     const QMap<QString, QString>& symlinks) const
{
    for (const DataDirectory& directory : listing) {
        if (!types::directoryKeyFromString(directory.directoryKey)) {
            qCWarning(installLog) << "Bad dirid was not filtered out beforehand.";
            return false;
        }
        if (!util::resolveDirectory(QDir(installDir), directory.directoryKey, installLog()))
            return false;
    }
    if (const auto link = linkBelow(request.unpackedDir.absoluteFilePath(dataFolder))) {
        qCDebug(installLog) << "Symlink path is invalid:" << *link;
        return false;
    }
    const QMap<QString, pkgverify::TreeLinks> trees = pkgverify::linksByTree(symlinks);
    for (auto link = symlinks.cbegin(); link != symlinks.cend(); ++link) {
        if (!resolveSymlinkPath(link.key(), link.value(), trees))
            return false;
    }
    return true;
}

InstallStep::DataFilesResult InstallStep::installDataFiles(const InstallRequest& request,
                                                           const QVector<DataDirectory>& listing) const
{
    DataFilesResult result{true, {}, FileMover(FileMover::Real)};
    for (const DataDirectory& directory : listing) {
        QDir source = request.unpackedDir;
        if (!source.cd(dataFolder)) {
            qCDebug(installLog) << "Failed to enter data directory.";
            result.ok = false;
            return result;
        }
        if (!source.cd(directory.directoryKey)) {
            qCDebug(installLog) << "Failed to enter" << directory.directoryKey;
            result.ok = false;
            return result;
        }
        // Checked before anything was moved.
        const QDir destination = *util::resolveDirectory(QDir(installDir), directory.directoryKey, installLog());
        // Device metadata is shared between packages: a file there is
        // replaced, and kept aside so that undoing the package restores it.
        // Anywhere else a file that exists makes the package fail.
        const bool replace = directory.directoryKey ==
                             types::directoryKeyToString(types::DirectoryKey::WindowsDevicesMetadata);
        const QDir staging(request.unpackedDir.absoluteFilePath(replacedFolder + QLatin1Char('/') +
                                                                directory.directoryKey));
        for (const QString& file : directory.files) {
            const QString from = source.absoluteFilePath(file);
            const QString to = destination.absoluteFilePath(file);
            const bool moved = replace ? result.mover.moveKeepingReplaced(from, to, staging.absoluteFilePath(file))
                                       : result.mover.move(from, to, false);
            if (!moved) {
                qCDebug(installLog) << "Failed to install" << from;
                result.ok = false;
                break;
            }
            result.files.push_back({directory.directoryKey, file, QFileInfo(to).size()});
        }
    }
    return result;
}

std::optional<InstallStep::SymlinkEntry> InstallStep::resolveSymlinkPath(
    const QString& linkPath, const QString& target, const QMap<QString, pkgverify::TreeLinks>& trees) const
{
    // Only "data/<key>/<clean path>", not below another of the package's
    // links, whose target stays inside the key's root, following the
    // package's links as the file system will: anything else could place a
    // link, or let one point, outside.
    const std::optional<pkgverify::DataPath> place = pkgverify::splitDataPath(linkPath);
    const pkgverify::TreeLinks treeLinks = place ? trees.value(place->directoryKey) : pkgverify::TreeLinks();
    if (!place || pkgverify::passesThroughLink(place->insideRoot, treeLinks) ||
        !pkgverify::targetStaysInTree(place->insideRoot, target, treeLinks)) {
        qCDebug(installLog) << "Symlink path is invalid:" << linkPath;
        return std::nullopt;
    }
    const std::optional<QDir> root = util::resolveDirectory(QDir(installDir), place->directoryKey, installLog());
    if (!root)
        return std::nullopt;
    return SymlinkEntry{place->directoryKey, place->insideRoot, root->absoluteFilePath(place->insideRoot)};
}

InstallStep::SymlinksResult InstallStep::createSymlinks(const QMap<QString, QString>& symlinks) const
{
    SymlinksResult result{true, {}};
    const QMap<QString, pkgverify::TreeLinks> trees = pkgverify::linksByTree(symlinks);
    for (auto link = symlinks.cbegin(); link != symlinks.cend(); ++link) {
        qCDebug(installLog) << "Generating symlink" << link.key() << "->" << link.value();
        const std::optional<SymlinkEntry> entry = resolveSymlinkPath(link.key(), link.value(), trees);
        if (!entry) {
            result.ok = false;
            break;
        }
        if (FileMover::isOccupied(entry->absolutePath)) {
            qCCritical(installLog) << "Failed to create symlink. File already exists at" << entry->absolutePath;
            result.ok = false;
            break;
        }
        if (!QDir().mkpath(QFileInfo(entry->absolutePath).absolutePath())) {
            qCCritical(installLog) << "Failed to create directory" << entry->absolutePath;
            result.ok = false;
            break;
        }
        if (!util::createSymbolicLink(link.value(), entry->absolutePath)) {
            qCCritical(installLog) << "Failed to create symlink" << entry->absolutePath;
            result.ok = false;
            break;
        }
        result.links.append(*entry);
    }
    return result;
}

void InstallStep::removeSymlinks(const QVector<SymlinkEntry>& links)
{
    for (const SymlinkEntry& link : links) {
        if (!QFile::remove(link.absolutePath))
            qCWarning(installLog) << "Failed to remove" << link.absolutePath;
    }
}

} // namespace zentor::step
