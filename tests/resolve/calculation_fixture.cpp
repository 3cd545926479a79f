/*
 * Fills a scratch registry with installed and offered packages built from sample records, then
 * runs a fresh calculation step over it and blocks until the step reports. offer, offerConstrained
 * and install overwrite the dependencies and sizes of a sample record and register it; if
 * registration fails, they fail the current test and return -1. calculate passes the names to the
 * step, starts it and hands it to awaitPlan, which turns the step's two signals into one expected
 * value.
 */
#include "calculation_fixture.h"

#include "registry_fill.h"

#include <QEventLoop>
#include <QTimer>

namespace zentor::testing {

namespace {

// Every name becomes a dependency with the Any operator and an empty version text, so these
// packages carry no constraint; an empty list gives no dependencies.
QVector<types::PackageDependency> unconstrained(const QStringList& names)
{
    QVector<types::PackageDependency> dependencies;
    for (const QString& name : names)
        dependencies.push_back({name, types::DependencyOperator::Any, QString()});
    return dependencies;
}

} // namespace

int CalculationTest::offer(const QString& name, const QString& version, const QStringList& dependencies,
                           OfferedSizes sizes)
{
    repocomm::RepositoryPackage package = sampleRepositoryPackage(name, version);
    package.dependencies = unconstrained(dependencies);
    package.downloadSize = sizes.download;
    package.installedSize = sizes.install;
    return registerOffered(package);
}

int CalculationTest::offerConstrained(const QString& name, types::DependencyOperator constraint,
                                      const QString& version)
{
    repocomm::RepositoryPackage package = sampleRepositoryPackage(name, version);
    package.dependencies = {{"runtime", constraint, "1.2"}};
    return registerOffered(package);
}

int CalculationTest::registerOffered(const repocomm::RepositoryPackage& package)
{
    // A one-element batch is registered, and the first returned id is taken as this package's id.
    const auto ids = registry.registerRepositoryPackages({package});
    EXPECT_TRUE(ids) << ids.error().message.toStdString();
    // When registration fails, the test is already marked failed and -1 lets the caller go on
    // without an id.
    return ids ? ids->front() : -1;
}

int CalculationTest::install(const QString& name, const QString& version, const QStringList& dependencies,
                             qint64 installedSize)
{
    registry::InstalledPackage package = sampleInstalledPackage(name, version);
    package.properties.dependencies = unconstrained(dependencies);
    package.installedSize = installedSize;
    const auto id = registry.registerInstalledPackage(package);
    EXPECT_TRUE(id) << id.error().message.toStdString();
    return id.value_or(-1);
}

Plan CalculationTest::calculate(const QStringList& toInstall, const QStringList& toRemove,
                                                 bool upgrade)
{
    // Each call builds a new step on the same registry, so only the registry's contents carry over
    // between calculations in one test.
    step::CalculateStep step(&registry);
    step.setPackagesToInstall(packageNames(toInstall));
    step.setPackagesToRemove(packageNames(toRemove));
    step.setUpgrade(upgrade);
    // awaitPlan connects to the signals only after this call, so a result emitted inside
    // calculate() itself would be missed and the wait would run to its timeout.
    step.calculate();
    return awaitPlan(step);
}

step::PackageNames packageNames(const QStringList& names)
{
    step::PackageNames result;
    for (const QString& name : names)
        result.push_back(PackageName(name));
    return result;
}

QStringList sorted(const step::PackageNames& names)
{
    // Each PackageName is converted into the string list, then sorted, so the order in which a
    // plan lists names does not matter to comparisons.
    QStringList texts(names.cbegin(), names.cend());
    texts.sort();
    return texts;
}

Plan awaitPlan(step::CalculateStep& step)
{
    std::optional<Plan> plan;
    QEventLoop loop;
    // The loop is the context object, so both connections end when the loop goes out of scope;
    // each handler stores the outcome and quits the loop.
    QObject::connect(&step, &step::CalculateStep::calculated, &loop, [&](const step::CalculationResult& result) {
        plan = result;
        loop.quit();
    });
    QObject::connect(&step, &step::CalculateStep::error, &loop, [&](step::CalculateStep::Error code) {
        plan = std::unexpected(code);
        loop.quit();
    });
    // Only a guard against a step that never reports.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(plan) << "the step reported nothing";
    // The missing report has already failed the test; an error value is returned so the caller
    // gets a failed plan rather than a value.
    return plan.value_or(std::unexpected(step::CalculateStep::Error::CurruptedDatabase));
}

} // namespace zentor::testing
