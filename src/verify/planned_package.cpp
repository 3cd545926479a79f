/*
 * Decides whether a package file holds the package that was planned. heldProperties opens the file
 * and reads only its meta payload, turning an open or read failure into a message that names the
 * file. plannedPackageMismatch then compares those properties with the planned name and, when a
 * plan exists, with its version and architecture.
 */
#include "verify/planned_package.h"

#include "package/package_file.h"
#include "version/version.h"

#include <QFile>
#include <QFileInfo>

namespace pkgverify {

namespace {

// Equal texts, or versions of equal precedence.
bool isSameVersion(const QString& planned, const QString& held)
{
    // Identical texts are accepted without parsing, so even an unparsable version equals itself.
    if (planned == held)
        return true;
    const std::optional<version::Version> plannedVersion = version::try_parse(planned.toStdString());
    const std::optional<version::Version> heldVersion = version::try_parse(held.toStdString());
    // Both texts must parse; otherwise two different texts count as a mismatch.
    return plannedVersion && heldVersion && std::is_eq(*plannedVersion <=> *heldVersion);
}

} // namespace

std::optional<QString> plannedPackageMismatch(const QString& packagePath, const QString& plannedName,
                                              const std::optional<PlannedPackage>& planned,
                                              const zentor::types::PackageProperties& held)
{
    // The name must always match, while the version and architecture are compared only under a
    // plan. The architecture is compared as exact text.
    if (held.name == plannedName
        && (!planned || (isSameVersion(planned->version, held.version) && planned->architecture == held.architecture)))
        return std::nullopt;
    const QString file = QFileInfo(packagePath).fileName();
    if (!planned)
        return QStringLiteral("The package file %1 holds %2, not the planned %3.").arg(file, held.name, plannedName);
    return QStringLiteral("The package file %1 holds %2 %3 (%4), not the planned %5 %6 (%7).")
        .arg(file, held.name, held.version, held.architecture, plannedName, planned->version, planned->architecture);
}

std::expected<zentor::types::PackageProperties, QString> heldProperties(const QString& packagePath)
{
    QFile file(packagePath);
    zentor::PackageFile package(&file);
    const auto unreadable = [&packagePath](const QString& why) {
        return std::unexpected(
            QStringLiteral("The package file %1 cannot be read: %2").arg(QFileInfo(packagePath).fileName(), why));
    };
    // Either failure ends the read with a message that names only the file, not its folder.
    if (const std::optional<zentor::PackageFile::Error> error = package.open())
        return unreadable(error->message);
    const auto payload = package.readPayload(zentor::PackageFile::PayloadFiles::MetaOnly);
    if (!payload)
        return unreadable(payload.error().message);
    return payload->properties;
}

} // namespace pkgverify
