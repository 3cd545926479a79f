#include "op/search_operation.h"

#include "op/package_texts.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <utility>

namespace zentor::op {

namespace {

Q_LOGGING_CATEGORY(lcSearch, "zentor.op.search", QtInfoMsg)

// Package id (ascending) to the package's properties.
using SearchResult = std::map<int, types::PackageProperties>;

SearchResult searchPackages(const registry::PackageRegistry& registry, const QRegularExpression& expression,
                            registry::PackageFilter filter)
{
    SearchResult found;
    for (const int id : registry.searchPackageIds(expression, filter)) {
        if (found.contains(id))
            continue;
        if (std::optional<types::PackageProperties> properties = registry.loadPackage(id))
            found.emplace(id, std::move(*properties));
    }
    return found;
}

bool isSamePackage(const types::PackageProperties& left, const types::PackageProperties& right)
{
    return left.name == right.name && left.version == right.version && left.architecture == right.architecture;
}

// An offered package that is installed in the same version is shown once, as
// installed: each installed package hides the first such offer.
void dropInstalledOffers(const SearchResult& installed, SearchResult& offered)
{
    for (const auto& [installedId, installedProperties] : installed) {
        const auto offer = std::find_if(offered.begin(), offered.end(), [&](const auto& entry) {
            return isSamePackage(entry.second, installedProperties);
        });
        if (offer != offered.end())
            offered.erase(offer);
    }
}

QString sizeText(const std::optional<quint64>& size)
{
    return size ? QString::number(*size) : QStringLiteral("-1");
}

QVector<QPair<QString, QString>> packageRows(const types::PackageProperties& properties,
                                             const std::optional<registry::InstalledPackage>& installed)
{
    QVector<QPair<QString, QString>> rows{{QStringLiteral("Title"), firstTitle(properties)},
                                          {QStringLiteral("Version"), properties.version}};
    if (!properties.descriptions.isEmpty())
        rows.append({QStringLiteral("Description"),
                     properties.descriptions.value(QStringLiteral("en-US"), QStringLiteral(""))});
    rows.append({QStringLiteral("Is installed"), installed ? QStringLiteral("Yes") : QStringLiteral("No")});
    if (installed) {
        rows.append({QStringLiteral("Installed size"), QString::number(installed->installedSize)});
    } else {
        rows.append({QStringLiteral("Download size"), sizeText(properties.downloadSize)});
        rows.append({QStringLiteral("Install size"), sizeText(properties.installedSize)});
    }
    if (!properties.dependencies.isEmpty())
        rows.append({QStringLiteral("Depends"), dependencyTexts(properties.dependencies).join(QStringLiteral(", "))});
    return rows;
}

} // namespace

SearchOperation::SearchOperation(QString installDir, std::shared_ptr<io::InputOutput> io)
    : installDir(std::move(installDir)), io(std::move(io))
{
}

void SearchOperation::setRegistry(registry::PackageRegistry* registry)
{
    this->registry = registry;
}

void SearchOperation::setPattern(const QString& pattern)
{
    this->pattern = pattern;
}

void SearchOperation::setInstalledOnly(bool installedOnly)
{
    this->installedOnly = installedOnly;
}

void SearchOperation::exec()
{
    if (!registry) {
        io->printWarning(QStringLiteral("Registry is not available."));
        io->printWarning(QStringLiteral("Failed to search the list of available packages."));
        emit finished(false);
        return;
    }
    const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
    if (!expression.isValid()) {
        qCDebug(lcSearch) << "Regular expression" << pattern << "is invalid.";
        io->printWarning(QStringLiteral("Regular expression is invalid."));
        emit finished(false);
        return;
    }

    SearchResult result = searchPackages(*registry, expression, registry::PackageFilter::Installed);
    if (!installedOnly) {
        SearchResult offered = searchPackages(*registry, expression, registry::PackageFilter::Repository);
        dropInstalledOffers(result, offered);
        result.merge(offered);
    }

    for (const auto& [id, properties] : result)
        io->printTable(packageRows(properties, registry->loadInstalledPackage(id)), properties.name);
    if (result.empty())
        io->printComment(QStringLiteral("No package matched the criteria."));
    emit finished(true);
}

} // namespace zentor::op
