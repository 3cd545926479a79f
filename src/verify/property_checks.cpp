/*
 * Checks a package's properties on their own and against its file name. Every failing rule adds a
 * message rather than stopping the check, and each function reports its messages under one
 * VerifyTool category through issuesOf.
 */
#include "verify/checks.h"

#include "verify/issue_building.h"
#include "verify/name_patterns.h"

#include "package/maintainer_form.h"

#include <QRegExp>

#include <algorithm>

namespace pkgverify {

VerifyTool::Issues checkMetadata(const zentor::types::PackageProperties& properties)
{
    QStringList messages;
    // An empty name reports only that it is missing, and the pattern check is skipped.
    if (properties.name.isEmpty())
        messages << issueText("Name is missing");
    else if (!isValidName(properties.name))
        messages << issueText("Invalid format of name field");

    // Provides is optional: an empty value passes, and any other value must be a valid name.
    if (!properties.provides.isEmpty() && !isValidName(properties.provides))
        messages << issueText("Invalid format of provides field");

    if (properties.titles.isEmpty())
        messages << issueText("Package title is missing");

    if (properties.version.isEmpty())
        messages << issueText("Package version is missing");
    else if (!isValidVersion(properties.version))
        messages << issueText("Invalid format of version field: %1").arg(properties.version);

    // isNull, not isEmpty: an empty but non-null architecture goes on to isValidArchitecture,
    // which refuses it because the pattern needs "any" or a full triple.
    if (properties.architecture.isNull())
        messages << issueText("Package architecture is missing");
    else if (!isValidArchitecture(properties.architecture))
        messages << issueText("Invalid format of architecture field");

    if (!properties.installedSize)
        messages << issueText("Package installed size is missing");

    if (properties.maintainers.isEmpty())
        messages << issueText("Package maintainers is missing");
    // Each maintainer is judged on its own, so two bad entries give two messages.
    for (const QString& maintainer : properties.maintainers) {
        if (!zentor::isMaintainerForm(maintainer))
            messages << issueText("Invalid format of maintainer field: %1").arg(maintainer);
    }
    return issuesOf(VerifyTool::PackageMetadata, messages);
}

VerifyTool::Issues checkDependencies(const zentor::types::PackageProperties& properties)
{
    // Only the dependency's name is compared, whatever else the dependency states.
    const bool dependsOnItself =
        std::any_of(properties.dependencies.cbegin(), properties.dependencies.cend(),
                    [&](const zentor::types::PackageDependency& dependency) { return dependency.name == properties.name; });
    if (!dependsOnItself)
        return {};
    return issuesOf(VerifyTool::PackageDependency, {issueText("Package can't depend on itself")});
}

VerifyTool::Issues checkFileName(const QString& fileName, const zentor::types::PackageProperties& properties)
{
    QRegExp expression(patterns::fileName, Qt::CaseSensitive, QRegExp::RegExp);
    // An unmatched name gives this single message and skips the field comparisons.
    if (!expression.exactMatch(fileName))
        return issuesOf(VerifyTool::PackageName, {issueText("Invalid package file name format")});
    QStringList messages;
    // The comparisons are textual, so a version of equal precedence but different text still
    // counts as a difference.
    if (expression.cap(1) != properties.name)
        messages << issueText("Package name in properties is not same as in filename");
    if (expression.cap(2) != properties.version)
        messages << issueText("Package version in properties is not same as in filename");
    if (expression.cap(3) != properties.architecture)
        messages << issueText("Package architecture in properties is not same as in filename");
    return issuesOf(VerifyTool::PackageName, messages);
}

} // namespace pkgverify
