/*
 * Turns dependency lists, installed-file records and title maps into the plain strings that table
 * rows show; each function walks its input once, in order, and keeps no state.
 */
#include "op/package_texts.h"

#include "types/dependency_operator.h"
#include "types/package_enums.h"

namespace zentor::op {

QStringList dependencyTexts(const QVector<types::PackageDependency>& dependencies)
{
    QStringList texts;
    for (const types::PackageDependency& dependency : dependencies) {
        // A dependency with the Any operator has no version to show, so only its name is written;
        // any other gives the name, the operator's text and the version, joined by single spaces.
        if (dependency.op == types::DependencyOperator::Any)
            texts << dependency.name;
        else
            texts << QStringLiteral("%1 %2 %3").arg(dependency.name,
                                                   types::dependencyOperatorToString(dependency.op),
                                                   dependency.version);
    }
    return texts;
}

QStringList dependencyNames(const QVector<types::PackageDependency>& dependencies)
{
    QStringList names;
    for (const types::PackageDependency& dependency : dependencies)
        names << dependency.name;
    return names;
}

QStringList installedFileTexts(const std::vector<registry::InstalledFile>& files)
{
    QStringList texts;
    for (const registry::InstalledFile& file : files)
        texts << types::directoryKeyToString(file.rootDirectoryKey) + QLatin1Char('/') + file.subpath;
    return texts;
}

QString firstTitle(const types::PackageProperties& properties)
{
    // The map keeps its locales sorted.
    return properties.titles.isEmpty() ? QStringLiteral("") : properties.titles.first();
}

} // namespace zentor::op
