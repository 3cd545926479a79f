#include "verify/checks.h"

#include "verify/issue_building.h"
#include "verify/link_tree.h"
#include "verify/name_patterns.h"
#include "verify/path_rules.h"
#include "verify/shown_names.h"

#include "types/installation_places.h"
#include "types/package_enums.h"

#include <QHash>
#include <QRegExp>
#include <QSet>

namespace pkgverify {

namespace {

const QString sha2sumsPath = QStringLiteral("meta/sha2sums");
const QStringList requiredMetaFiles = {sha2sumsPath, QStringLiteral("meta/package")};
const QStringList optionalMetaFiles = {QStringLiteral("meta/actions.json"), QStringLiteral("meta/symlinks"),
                                       QStringLiteral("meta/auxiliary.json")};
const QString dataPrefix = QStringLiteral("data/");

bool isKnownMetaFile(const QString& path)
{
    return requiredMetaFiles.contains(path) || optionalMetaFiles.contains(path);
}

// Paths that differ only in letter case: where packages are installed they
// name one file, which would end up holding whichever was written last.
QSet<QString> caseVariants(const QStringList& paths)
{
    QHash<QString, int> counts;
    for (const QString& path : paths)
        ++counts[path.toCaseFolded()];
    QSet<QString> variants;
    for (const QString& path : paths) {
        if (counts.value(path.toCaseFolded()) > 1)
            variants.insert(path);
    }
    return variants;
}

// A file or link the package would put on or below one of zentor's own
// entries of the installation directory (its registry and the files beside
// it, its lock, its temporary folder), or at a name of zentor's temporaries
// anywhere, which zentor would take for its own, remove or replace: the
// refusal, followed by which name is zentor's and what it keeps there.
std::optional<QString> reservedPlaceRefusal(const QString& refusal, const QString& path)
{
    const std::optional<DataPath> place = splitDataPath(path);
    if (!place)
        return std::nullopt;
    const QString installDirectory =
        zentor::types::directoryKeyToString(zentor::types::DirectoryKey::InstallDirectory);
    const std::optional<QString> own =
        zentor::types::ownPlaceDescription(place->insideRoot, place->directoryKey == installDirectory);
    if (!own)
        return std::nullopt;
    return refusal + issueText(", where no package may put anything: %1").arg(*own);
}

// Why a name or target that holds a character that does not show as written
// is refused, after the refusal, which shows the text with such characters
// escaped. A control character is in no file name of the machines that
// packages are built for, and the installation journal records no name that
// holds one (platform::plainStepsOf), so that an install of it cut short
// could not be undone; the others would show a name other than the one
// installed (U+202E turns "a\u202Etxt.exe" into "aexe.txt" on screen) or
// break the line that names it.
QString unshownCharacterRefusal(const QString& refusal, char32_t character)
{
    if (isControlCharacter(character))
        return refusal + issueText(", which holds a control character");
    return refusal + issueText(", which holds a character that does not show as it is written (%1)")
                         .arg(zentor::types::unicodeNotation(character));
}

} // namespace

VerifyTool::Issues checkStructure(const QStringList& paths, const QSet<QString>& linkEntries)
{
    // Matching changes a QRegExp's captures: one per call, never one kept per
    // thread. A thread-local one would be destroyed when a pool thread ends,
    // which at the program's exit races with the destruction of the regular
    // expression cache it uses, and corrupts the heap.
    QRegExp structure(patterns::payloadStructure, Qt::CaseSensitive, QRegExp::RegExp);
    const QSet<QString> variants = caseVariants(paths);
    QStringList messages;
    for (const QString& path : paths) {
        if (const std::optional<char32_t> unshown = firstUnshownCharacter(path)) {
            messages << unshownCharacterRefusal(
                issueText("Invalid package structure at %1").arg(withUnshownEscaped(path)), *unshown);
            continue;
        }
        // A path that could leave the unpacked tree, an entry that would be
        // extracted as a link, or one of two paths naming one file is as
        // wrong as one outside the three folders.
        const QString refusal = issueText("Invalid package structure at %1").arg(path);
        if (!structure.exactMatch(path) || !isContainedRelativePath(path) || linkEntries.contains(path) ||
            variants.contains(path)) {
            messages << refusal;
            continue;
        }
        if (const std::optional<QString> reserved = reservedPlaceRefusal(refusal, path)) {
            messages << *reserved;
            continue;
        }
        const QString rest = structure.cap(2);
        if (structure.cap(1) == QLatin1String("meta") && !rest.isEmpty() && !isKnownMetaFile(path))
            messages << issueText("Wrong file for meta folder: %1").arg(rest);
    }
    return issuesOf(VerifyTool::FilesList, messages);
}

VerifyTool::Issues checkRequiredMetaFiles(const QStringList& paths)
{
    QStringList messages;
    for (const QString& required : requiredMetaFiles) {
        if (!paths.contains(required))
            messages << issueText("%1 file is missing").arg(required);
    }
    return issuesOf(VerifyTool::FilesList, messages);
}

VerifyTool::Issues checkChecksums(const zentor::PayloadContents& contents)
{
    QStringList messages;
    if (contents.files.size() != contents.sha2sums.size() + 1)
        messages << issueText("Expected amount of files in %1 is not the same as actual").arg(sha2sumsPath);
    for (auto listed = contents.sha2sums.cbegin(); listed != contents.sha2sums.cend(); ++listed) {
        if (listed.key() == sha2sumsPath)
            continue;
        const auto file = contents.files.constFind(listed.key());
        if (file == contents.files.cend())
            messages << issueText("Package doesn't contain %1").arg(listed.key());
        const QByteArray actual = file == contents.files.cend() ? QByteArray() : file->sha256;
        if (actual != listed.value())
            messages << issueText("Checksum for file %1 differs from expected in %2").arg(listed.key(), sha2sumsPath);
    }
    // Equal counts do not prove completeness: a listed file may stand in for
    // a missing one. Every file but the list itself must be on it.
    for (const QString& path : contents.files.keys()) {
        if (path != sha2sumsPath && !contents.sha2sums.contains(path))
            messages << issueText("File %1 is not listed in %2").arg(path, sha2sumsPath);
    }
    return issuesOf(VerifyTool::ChecksumFiles, messages);
}

VerifyTool::Issues checkSize(const zentor::PayloadContents& contents)
{
    qint64 dataSize = 0;
    for (const zentor::PayloadContents::FileDigest& file : contents.files) {
        if (file.path.startsWith(dataPrefix))
            dataSize += file.size;
    }
    const auto& installedSize = contents.properties.installedSize;
    if (installedSize && dataSize >= 0 && *installedSize == quint64(dataSize))
        return {};
    return issuesOf(VerifyTool::PackageSize,
                    {issueText("Actual size of package - %1 bytes - differs from specified in package metadata")
                         .arg(dataSize)});
}

VerifyTool::Issues checkSymlinks(const zentor::PayloadContents& contents)
{
    PackageLinks trees(contents.symlinks);
    // Letter case tells neither links nor files apart where they are created.
    const QSet<QString> linkVariants = caseVariants(contents.symlinks.keys());
    QSet<QString> files;
    for (auto file = contents.files.cbegin(); file != contents.files.cend(); ++file)
        files.insert(file.key().toCaseFolded());
    QStringList messages;
    for (auto link = contents.symlinks.cbegin(); link != contents.symlinks.cend(); ++link) {
        if (const std::optional<char32_t> unshown = firstUnshownCharacter(link.key())) {
            messages << unshownCharacterRefusal(
                issueText("Invalid symlink path: %1").arg(withUnshownEscaped(link.key())), *unshown);
            continue;
        }
        if (const std::optional<char32_t> unshown = firstUnshownCharacter(link.value())) {
            messages << unshownCharacterRefusal(
                issueText("Invalid symlink target of %1: %2").arg(link.key(), withUnshownEscaped(link.value())),
                *unshown);
            continue;
        }
        // The system makes no link without a target: the install would fail
        // only once the package's files are in place.
        if (link.value().isEmpty()) {
            messages << issueText("Invalid symlink target of %1: the target is empty").arg(link.key());
            continue;
        }
        if (files.contains(link.key().toCaseFolded()))
            messages << issueText("File %1 already exist in package. Symlink can't be created").arg(link.key());
        const std::optional<DataPath> place = splitDataPath(link.key());
        LinkTree& tree = trees.tree(place ? place->directoryKey : QString());
        const QString refusal = issueText("Invalid symlink path: %1").arg(link.key());
        if (!place || linkVariants.contains(link.key()) || tree.passesThroughLink(place->insideRoot))
            messages << refusal;
        else if (const std::optional<QString> reserved = reservedPlaceRefusal(refusal, link.key()))
            messages << *reserved;
        else if (!tree.targetStaysInTree(place->insideRoot, link.value()))
            messages << issueText("Symlink %1 points outside of the installation tree: %2").arg(link.key(), link.value());
        else if (climbsAfterAName(link.value()))
            messages << issueText("Invalid symlink target of %1: %2, which holds \"..\" after a name, so that a link "
                                  "of another package there could lead it out of the installation tree")
                            .arg(link.key(), link.value());
    }
    // The package's files move into place before its links are made: a file
    // below one of its links would make a folder where the link belongs, or
    // land wherever a link already there leads.
    for (auto file = contents.files.cbegin(); file != contents.files.cend(); ++file) {
        const std::optional<DataPath> place = splitDataPath(file.key());
        if (place && trees.tree(place->directoryKey).passesThroughLink(place->insideRoot))
            messages << issueText("File %1 would be placed through a symlink of the package").arg(file.key());
    }
    return issuesOf(VerifyTool::PackageSymlinks, messages);
}

VerifyTool::Issues checkManagerRequirements(const zentor::PayloadContents& contents)
{
    QStringList messages;
    if (!contents.properties.dependencies.isEmpty())
        messages << issueText("Package manager can't depend on other packages");
    if (!contents.actions.empty())
        messages << issueText("Package manager can't have actions");
    return issuesOf(VerifyTool::ManagerRequirements, messages);
}

} // namespace pkgverify
