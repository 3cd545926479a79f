/*
 * Writes package records through prepared inserts held as members, one per table, each built in
 * the constructor with its column list. writePackage validates the record, then inserts the
 * packages row, its dependencies, and its titles and descriptions, each row keyed by the new
 * package id. writeOffered adds a repository_info row after writePackage. The first failing insert
 * ends the write with an error, and the rows already written are left to the caller's transaction.
 */
#include "registry/package_record_writer.h"

#include "registry/package_registry.h"
#include "registry/registry_helpers.h"
#include "registry/registry_logging.h"
#include "registry/registry_names.h"
#include "types/dependency_operator.h"
#include "types/package_enums.h"

namespace zentor::registry {

using dovrel4::repo::PreparedInsert;

PackageRecordWriter::PackageRecordWriter(const dovrel4::util::DbConnection& connection)
    : packages(connection, table::packages,
               {column::type, column::architecture, column::homepage, column::license, column::name, column::version,
                column::installSize, column::downloadSize}),
      dependencies(connection, table::dependencies,
                   {column::packageId, column::dependencyName, column::constraintOperator, column::constraintVersion}),
      titles(connection, table::titles, {column::packageId}),
      localizedTitles(connection, table::localizedTitles, {column::titleId, column::locale, column::value}),
      descriptions(connection, table::descriptions, {column::packageId}),
      localizedDescriptions(connection, table::localizedDescriptions,
                            {column::descriptionId, column::locale, column::value}),
      offers(connection, table::repositoryInfo, {column::packageId, column::location, column::size})
{
}

std::expected<int, err::Error> PackageRecordWriter::writePackage(const types::PackageProperties& properties,
                                                                 const QString& type)
{
    // Validation runs before any insert, so an invalid package writes no row at all.
    if (std::optional<err::Error> invalid = validatePackage(properties))
        return std::unexpected(*invalid);
    const QString& name = properties.name;

    const auto packageId = packages.insert({type, properties.architecture, properties.homepage.toString(),
                                            properties.license, name, properties.version,
                                            sizeColumn(properties.installedSize), sizeColumn(properties.downloadSize)});
    if (!packageId)
        return std::unexpected(sqlError(QStringLiteral("Failed to register package ") + name));
    qCDebug(lcPkgReg) << "Registered" << type << name << "with ID" << *packageId;

    for (const types::PackageDependency& dependency : properties.dependencies) {
        // An unconstrained dependency stores NULL in both constraint columns, even if a version is
        // set. dependencyFromRow then leaves the operator at its default.
        const bool constrained = dependency.op != types::DependencyOperator::Any;
        if (!dependencies.insert({*packageId, dependency.name,
                                  constrained ? QVariant(types::dependencyOperatorToString(dependency.op)) : QVariant(),
                                  constrained ? QVariant(dependency.version) : QVariant()}))
            return std::unexpected(sqlError(QStringLiteral("Failed to register dependencies for ") + name));
    }

    // Titles are written before descriptions. A failed parent row and a failed locale text give
    // different messages, singular and plural.
    switch (writeLocalizedTexts(titles, localizedTitles, *packageId, properties.titles)) {
    case LocalizedWrite::ParentFailed:
        return std::unexpected(sqlError(QStringLiteral("Failed to register title for ") + name));
    case LocalizedWrite::TextsFailed:
        return std::unexpected(sqlError(QStringLiteral("Failed to register titles for ") + name));
    case LocalizedWrite::Done:
        break;
    }
    switch (writeLocalizedTexts(descriptions, localizedDescriptions, *packageId, properties.descriptions)) {
    case LocalizedWrite::ParentFailed:
        return std::unexpected(sqlError(QStringLiteral("Failed to register description for ") + name));
    case LocalizedWrite::TextsFailed:
        return std::unexpected(sqlError(QStringLiteral("Failed to register descriptions for ") + name));
    case LocalizedWrite::Done:
        break;
    }
    return *packageId;
}

std::expected<int, err::Error> PackageRecordWriter::writeOffered(const repocomm::RepositoryPackage& package)
{
    // The record is written under the repository type, and its error is returned unchanged.
    const std::expected<int, err::Error> packageId = writePackage(package, packageType::repository);
    if (!packageId)
        return packageId;
    // The column needs a value; the package file's size is the one that fits.
    // The registry is readable by every user: a login that came with the
    // repository's URL stays out of it. The URL's own text, which reads as
    // the same URL again (util::readPlainUrl).
    const QString location = package.url.toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded);
    if (!offers.insert({*packageId, location, sizeColumn(package.downloadSize)}))
        return std::unexpected(sqlError(QStringLiteral("Failed to register repository package ") + package.name));
    return packageId;
}

// Titles and descriptions are stored alike: one parent row for the package,
// then one row per locale that refers to it, in the locales' order.
PackageRecordWriter::LocalizedWrite PackageRecordWriter::writeLocalizedTexts(PreparedInsert& parents,
                                                                             PreparedInsert& texts, int packageId,
                                                                             const QMap<QString, QString>& localized)
{
    // The parent row is written even when localized is empty, so each package gets exactly one
    // titles row and one descriptions row, which PackageRecord::loaded requires.
    const auto parentId = parents.insert({packageId});
    if (!parentId)
        return LocalizedWrite::ParentFailed;
    // QMap iterates in key order, so the locale rows are written sorted by locale.
    for (auto it = localized.cbegin(); it != localized.cend(); ++it) {
        if (!texts.insert({*parentId, it.key(), it.value()}))
            return LocalizedWrite::TextsFailed;
    }
    return LocalizedWrite::Done;
}

} // namespace zentor::registry
