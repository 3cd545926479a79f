/*
 * Checks the package container rather than its payload: a package path that is a symbolic link
 * must carry the package's name, and the signature must verify over its byte range.
 */
#include "verify/checks.h"

#include "verify/issue_building.h"
#include "verify/name_patterns.h"
#include "verify/signature_check.h"

#include <QFileInfo>

namespace pkgverify {

VerifyTool::Issues checkSymlinkName(const QString& packagePath, const zentor::types::PackageProperties& properties)
{
    const QFileInfo package(packagePath);
    // A path that is not a link has no name to compare, so it passes.
    if (!package.isSymLink())
        return {};
    const std::optional<QString> name = symlinkPackageName(package);
    if (!name)
        return issuesOf(VerifyTool::PackageName, {issueText("Invalid package symlink name")});
    if (*name != properties.name)
        return issuesOf(VerifyTool::PackageName, {issueText("Package name not the same as symlink name")});
    return {};
}

VerifyTool::Issues checkSignature(QIODevice* device, quint64 begin, quint64 end, const QByteArray& publicKey,
                                  const QByteArray& signature)
{
    const std::variant<Error, bool> verdict = RSAVerifySignature(device, begin, end, publicKey, signature);
    // A failure to verify at all reports its own message; only a plain false becomes the
    // invalid-signature issue.
    if (const Error* error = std::get_if<Error>(&verdict))
        return issuesOf(VerifyTool::PackageSignature, {error->message});
    if (std::get<bool>(verdict))
        return {};
    return invalidSignatureIssue();
}

} // namespace pkgverify
