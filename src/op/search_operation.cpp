#include "op/search_operation.h"

#include "op/package_texts.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <vector>
#include <utility>

namespace zentor::op {

namespace {

Q_LOGGING_CATEGORY(lcSearch, "zentor.op.search", QtInfoMsg)

// From this many packages found by their names on, reading every package is
// quicker than looking up those found and their texts.
constexpr std::size_t manyPackages = 500;

// Package ids, ascending, with the package's properties, which the snapshot
// of the search holds.
using SearchResult = std::vector<std::pair<int, const types::PackageProperties*>>;

// The packages found that load.
SearchResult loadedPackages(const registry::PackageSnapshot& packages, const std::vector<int>& ids)
{
    SearchResult found;
    for (const int id : ids) {
        if (const types::PackageProperties* properties = packages.properties(id))
            found.emplace_back(id, properties);
    }
    return found;
}

// An offered package that is installed in the same version is shown once, as
// installed: each installed package, in id order, hides the first such offer
// that is left.
void dropInstalledOffers(const SearchResult& installed, SearchResult& offered)
{
    const auto sameness = [](const types::PackageProperties& properties) {
        return QStringList{properties.name, properties.version, properties.architecture};
    };
    QSet<QString> installedNames;
    for (const auto& [id, properties] : installed)
        installedNames.insert(properties->name);
    QHash<QStringList, QList<std::size_t>> offersBySameness;
    for (std::size_t index = 0; index < offered.size(); ++index) {
        if (installedNames.contains(offered[index].second->name))
            offersBySameness[sameness(*offered[index].second)].append(index);
    }
    QSet<std::size_t> hidden;
    for (const auto& [id, properties] : installed) {
        QList<std::size_t>& offers = offersBySameness[sameness(*properties)];
        if (!offers.isEmpty())
            hidden.insert(offers.takeFirst());
    }
    if (hidden.isEmpty())
        return;
    SearchResult shown;
    for (std::size_t index = 0; index < offered.size(); ++index) {
        if (!hidden.contains(index))
            shown.push_back(offered[index]);
    }
    offered = std::move(shown);
}

// Whether the pattern finds every text: none, or the pattern of a search
// without one.
bool matchesEveryText(const QString& pattern)
{
    return pattern.isEmpty() || pattern == QLatin1String(".*");
}

// The packages that a search looks at, read together: every package of the
// type when the pattern matches every text or many names, else those whose
// name or texts match. None when a read did not run to its end (its error is
// logged).
std::optional<registry::PackageSnapshot> readCandidates(const registry::PackageRegistry& registry, bool everyPackage,
                                                        const QRegularExpression& expression,
                                                        registry::PackageFilter shown)
{
    const registry::PackageSnapshot::Contents contents{.installations = true};
    std::optional<registry::PackageSnapshot> packages;
    if (!everyPackage) {
        const auto byName = registry.searchPackageNames(expression, shown);
        if (!byName)
            return std::nullopt;
        everyPackage = byName->size() > manyPackages;
    }
    if (everyPackage) {
        packages = registry.snapshot(shown, contents);
    } else {
        const auto found = registry.searchPackageIds(expression, shown);
        if (!found)
            return std::nullopt;
        packages = registry.snapshotOf(*found, shown, contents);
    }
    if (packages->failure())
        return std::nullopt;
    return packages;
}

QString sizeText(const std::optional<quint64>& size)
{
    return size ? QString::number(*size) : QStringLiteral("-1");
}

// installedSize: of an installed package; none for one that is not.
QVector<QPair<QString, QString>> packageRows(const types::PackageProperties& properties,
                                             const std::optional<qint64>& installedSize)
{
    QVector<QPair<QString, QString>> rows{{QStringLiteral("Title"), firstTitle(properties)},
                                          {QStringLiteral("Version"), properties.version}};
    if (!properties.descriptions.isEmpty())
        rows.append({QStringLiteral("Description"),
                     properties.descriptions.value(QStringLiteral("en-US"), QStringLiteral(""))});
    rows.append({QStringLiteral("Is installed"), installedSize ? QStringLiteral("Yes") : QStringLiteral("No")});
    if (installedSize) {
        rows.append({QStringLiteral("Installed size"), QString::number(*installedSize)});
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

    // Each package shown is read once, together with all others: a few
    // queries per package would make a search that finds many quadratic in
    // the size of the registry. Names are matched first, which is quick; when
    // they alone find many packages, all packages are read and searched in
    // memory, else the registry finds those whose texts match too, and only
    // they are read. Either way the texts are matched once, for both kinds of
    // package.
    // The search without a pattern, which lists every package, matches no
    // text at all.
    const registry::PackageFilter shown =
        installedOnly ? registry::PackageFilter::Installed : registry::PackageFilter::Any;
    const bool everyPackage = matchesEveryText(pattern);
    const std::optional<registry::PackageSnapshot> read = readCandidates(*registry, everyPackage, expression, shown);
    // A read that stopped part way would list some packages as if they were all.
    if (!read) {
        io->printWarning(QStringLiteral("Failed to search the list of available packages."));
        emit finished(false);
        return;
    }
    const registry::PackageSnapshot& packages = *read;
    const std::vector<int> found =
        everyPackage ? packages.packageIds(shown) : packages.searchPackageIds(expression, shown);
    const std::vector<int> installedIds = packages.ofType(found, registry::PackageFilter::Installed);
    const std::vector<int> offeredIds =
        installedOnly ? std::vector<int>{} : packages.ofType(found, registry::PackageFilter::Repository);

    SearchResult result = loadedPackages(packages, installedIds);
    if (!installedOnly) {
        SearchResult offered = loadedPackages(packages, offeredIds);
        dropInstalledOffers(result, offered);
        SearchResult both;
        both.reserve(result.size() + offered.size());
        std::merge(result.cbegin(), result.cend(), offered.cbegin(), offered.cend(), std::back_inserter(both),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
        result = std::move(both);
    }

    for (const auto& [id, properties] : result)
        io->printTable(packageRows(*properties, packages.installedSize(id)), properties->name);
    if (result.empty())
        io->printComment(QStringLiteral("No package matched the criteria."));
    emit finished(true);
}

} // namespace zentor::op
