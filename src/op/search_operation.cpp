#include "op/search_operation.h"

#include "op/found_packages.h"
#include "op/package_texts.h"
#include "op/registry_absence.h"
#include "util/url_credentials.h"

#include <QHash>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>

#include <optional>
#include <utility>

namespace zentor::op {

namespace {

Q_LOGGING_CATEGORY(lcSearch, "zentor.op.search", QtInfoMsg)

// An offered package that is installed in the same version is shown once, as
// installed: each installed package found hides the first offer found, in id
// order, of its name, version and architecture that no other one hides.
// Holds as many entries as there are installed packages at the most.
class HiddenOffers {
public:
    void addInstalled(const types::PackageProperties& installed) { ++hiding[sameness(installed)]; }

    // Whether an installed package hides the offer; each hides one.
    bool hides(const types::PackageProperties& offer)
    {
        const auto found = hiding.find(sameness(offer));
        if (found == hiding.end() || *found == 0)
            return false;
        --*found;
        return true;
    }

private:
    static QStringList sameness(const types::PackageProperties& properties)
    {
        return {properties.name, properties.version, properties.architecture};
    }

    QHash<QStringList, int> hiding;
};

// Which offers the installed packages found hide, from a read of those alone;
// none when the read did not run to its end.
std::optional<HiddenOffers> hiddenOffers(const FoundPackages& packages)
{
    HiddenOffers hidden;
    registry::PackageStream installed = packages.read(registry::PackageFilter::Installed);
    while (const std::optional<registry::StreamedPackage> package = installed.next()) {
        if (const types::PackageProperties* properties = packages.found(*package))
            hidden.addInstalled(*properties);
    }
    if (installed.failure())
        return std::nullopt;
    return hidden;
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
        return failSearch();
    }
    const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
    if (!expression.isValid()) {
        // What was typed may be a URL with its login.
        qCDebug(lcSearch) << "Regular expression" << util::urlTextWithoutLogin(pattern) << "is invalid.";
        io->printWarning(QStringLiteral("Regular expression is invalid."));
        emit finished(false);
        return;
    }

    // The packages are read one at a time, in id order, and each table is
    // printed as soon as its package is read: a search holds no more packages
    // than are installed, however many the repositories offer. Which offers
    // are hidden is known from the installed packages alone, read first.
    const registry::PackageFilter shown =
        installedOnly ? registry::PackageFilter::Installed : registry::PackageFilter::Any;
    const std::optional<FoundPackages> packages = FoundPackages::find(*registry, pattern, expression, shown);
    if (!packages)
        return failSearch();
    // Under way before the installed packages are read, so that both reads
    // see one state of the registry: an update that ends in between does not
    // change which offers the installed packages hide.
    registry::PackageStream read = packages->read(shown);
    std::optional<HiddenOffers> hidden = installedOnly ? HiddenOffers() : hiddenOffers(*packages);
    if (!hidden)
        return failSearch();

    bool anyShown = false;
    while (const std::optional<registry::StreamedPackage> package = read.next()) {
        const types::PackageProperties* properties = packages->found(*package);
        const bool isShown =
            properties
            && (package->is(registry::PackageFilter::Installed)
                || (package->is(registry::PackageFilter::Repository) && !hidden->hides(*properties)));
        if (isShown) {
            io->printTable(packageRows(*properties, package->installedSize()), properties->name);
            anyShown = true;
        }
    }
    // A read that stopped part way has left packages out: the tables shown
    // are not the whole answer.
    if (read.failure())
        return failSearch();
    if (!anyShown)
        io->printComment(QStringLiteral("No package matched the criteria."));
    emit finished(true);
}

void SearchOperation::failSearch()
{
    io->printWarning(QStringLiteral("Failed to search the list of available packages."));
    // Without a registry, the folder may be what an init cut short left.
    if (!registry)
        reportRegistryAbsence(*io, installDir);
    emit finished(false);
}

} // namespace zentor::op
