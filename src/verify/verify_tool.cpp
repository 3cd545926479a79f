/*
 * Judges one package file in a fixed order: it opens the container, checks the signature over the
 * bytes up to the payload entry's end, then reads the payload and runs each enabled payload check,
 * gathering issues. Checks are tracked as a bit array of disabled ones, so a check number past its
 * end counts as enabled. inspect returns an Error with code 2 or 4 when the file cannot be read
 * that far; otherwise it returns the issues, plus the properties once the payload was read. verify
 * keeps only the result.
 */
#include "verify/verify_tool.h"

#include "verify/checks.h"
#include "verify/issue_building.h"
#include "verify/signature_check.h"

#include "package/package_file.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>

namespace pkgverify {

namespace {

// Width of the array that disableAllChecks fills, so checks 0 to 63 become disabled; any higher
// number stays enabled, because bits past the end read as not disabled.
constexpr int allCheckBits = 64;

// What the payload checks look at, read once from the package file.
struct CheckedPackage {
    QString fileName;
    zentor::PayloadContents contents;
};

// The end of the signed range: the payload entry's end, its header included.
quint64 signedRangeEnd(const zentor::PackageFile& package)
{
    const auto payload = zentor::PackageFile::EntryType::Payload;
    // With no payload entry, both values default to 0 and the range is empty. Example: a payload
    // entry at offset 512 of size 1000 signs bytes 0 up to 1512.
    return quint64(package.entryOffsets().value(payload, 0) + package.entrySizes().value(payload, 0));
}

VerifyTool::Issues payloadIssues(const VerifyTool& tool, const CheckedPackage& package)
{
    const zentor::PayloadContents& contents = package.contents;
    const QStringList paths = contents.files.keys();
    VerifyTool::Issues issues;
    // FilesList runs two checks: the structure, links included, and the required meta files.
    if (tool.isCheckEnabled(VerifyTool::FilesList)) {
        issues += checkStructure(paths, contents.linkEntries);
        issues += checkRequiredMetaFiles(paths);
    }
    if (tool.isCheckEnabled(VerifyTool::ChecksumFiles))
        issues += checkChecksums(contents);
    if (tool.isCheckEnabled(VerifyTool::PackageMetadata))
        issues += checkMetadata(contents.properties);
    if (tool.isCheckEnabled(VerifyTool::PackageSize))
        issues += checkSize(contents);
    if (tool.isCheckEnabled(VerifyTool::PackageDependency))
        issues += checkDependencies(contents.properties);
    if (tool.isCheckEnabled(VerifyTool::PackageName))
        issues += checkFileName(package.fileName, contents.properties);
    if (tool.isCheckEnabled(VerifyTool::PackageSymlinks))
        issues += checkSymlinks(contents);
    if (tool.isCheckEnabled(VerifyTool::ManagerRequirements))
        issues += checkManagerRequirements(contents);
    return issues;
}

} // namespace

VerifyTool::VerifyTool()
{
    // This leaves a 10-bit array with only bit 9 set.
    setCheckEnabled(ManagerRequirements, false);
}

void VerifyTool::setCheckEnabled(int check, bool enabled)
{
    if (check < 0)
        return;
    // Grows the array so the bit exists; new bits are clear, that is enabled. Enabling check 12 on
    // an empty array grows it to 13 bits, all clear.
    if (disabledChecks.size() < check + 1)
        disabledChecks.resize(check + 1);
    disabledChecks.setBit(check, !enabled);
}

bool VerifyTool::isCheckDisabled(int check) const
{
    // Negative numbers and numbers beyond the array count as not disabled, so an unknown check
    // reports enabled.
    return check >= 0 && check < disabledChecks.size() && disabledChecks.testBit(check);
}

bool VerifyTool::isCheckEnabled(int check) const
{
    return !isCheckDisabled(check);
}

void VerifyTool::enableAllChecks()
{
    // An empty array disables nothing, by isCheckDisabled's bounds test.
    disabledChecks.clear();
}

void VerifyTool::disableAllChecks()
{
    disabledChecks = QBitArray(allCheckBits, true);
}

void VerifyTool::setPublicKey(const QByteArray& pem)
{
    publicKey = pem;
}

VerifyTool::Result VerifyTool::verify(const QString& packagePath) const
{
    return inspect(packagePath).result;
}

VerifyTool::Findings VerifyTool::inspect(const QString& packagePath) const
{
    QFile file(packagePath);
    zentor::PackageFile package(&file);
    // An unreadable container ends the run with code 2 before any check, even with every check
    // disabled.
    if (const auto error = package.open())
        return {Error{2, error->message}, std::nullopt};

    Issues issues;
    if (isCheckEnabled(PackageSignature)) {
        // Without a usable key nothing can be trusted: the package fails its
        // signature check rather than skipping it.
        if (publicKey.isEmpty() || !loadPublicKey(publicKey))
            issues += invalidSignatureIssue();
        else
            issues += checkSignature(&file, 0, signedRangeEnd(package), publicKey,
                                     package.signature().value_or(QByteArray()));
    }
    // A package that fails its signature is judged on that alone; its
    // payload is never read.
    if (!issues.isEmpty())
        return {issues, std::nullopt};

    auto contents = package.readPayload(zentor::PackageFile::PayloadFiles::All);
    if (!contents)
        return {Error{4, contents.error().message}, std::nullopt};

    // Only the base name is compared with the properties; the full path goes to checkSymlinkName
    // below.
    const CheckedPackage checked{QFileInfo(packagePath).fileName(), std::move(*contents)};
    issues += payloadIssues(*this, checked);
    // PackageName drives two checks: the file name inside payloadIssues, and here the symlink
    // name, which needs the full path.
    if (isCheckEnabled(PackageName))
        issues += checkSymlinkName(packagePath, checked.contents.properties);
    return {issues, checked.contents.properties};
}

QString VerifyTool::checkName(int check)
{
    switch (check) {
    case FilesList:
        return QObject::tr("Files list");
    case ChecksumFiles:
        return QObject::tr("Checksum files");
    case PackageDependency:
        return QObject::tr("Package dependency");
    case PackageMetadata:
        return QObject::tr("Package metadata");
    case PackageName:
        return QObject::tr("Package name");
    case PackageSize:
        return QObject::tr("Package size");
    // Named, though no check runs under this number.
    case PackageChecksum:
        return QObject::tr("Package checksum");
    case PackageSignature:
        return QObject::tr("Package signature");
    case PackageSymlinks:
        return QObject::tr("Package symlinks");
    case ManagerRequirements:
        return QObject::tr("ZenTor requirements");
    }
    return QString();
}

QString VerifyTool::describeIssues(const Issues& issues)
{
    QString description;
    // An empty list gives an empty string. Example: check 4 with messages "a" and "b" gives "
    // Package name: a\nb\n", with only the first line indented.
    for (const Issue& issue : issues)
        description += QStringLiteral("    ") + checkName(issue.check) + QStringLiteral(": ") +
                       issue.messages.join(QLatin1Char('\n')) + QLatin1Char('\n');
    return description;
}

} // namespace pkgverify
