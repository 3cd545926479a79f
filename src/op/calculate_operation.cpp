/*
 * Shows what a dependency calculation found without acting on it. exec passes the requested
 * installs, removals and upgrade flag to a CalculateStep, and its calculated or error signal ends
 * the operation. onCalculated prints each result category as a sorted list with duplicates
 * removed. It prints sizes only where something is or would be installed, and adds notes on
 * refused offers and files. With withEmpty set, every category and size is printed even when
 * empty.
 */
#include "op/calculate_operation.h"

#include "io/input_output.h"
#include "op/refused_offers.h"
#include "op/refused_package_files.h"
#include "op/registry_absence.h"

#include <algorithm>

namespace zentor::op {

namespace {

bool allEmpty(std::initializer_list<const step::PackageNames*> lists)
{
    // The lists are passed by pointer, so the result vectors are only read, never copied.
    return std::all_of(lists.begin(), lists.end(), [](const step::PackageNames* list) { return list->isEmpty(); });
}

} // namespace

CalculateOperation::CalculateOperation(QString installDir, std::shared_ptr<io::InputOutput> io)
    : installDir(std::move(installDir)), io(std::move(io))
{
}

void CalculateOperation::exec()
{
    // Nothing is calculated without a registry; the operation fails at once.
    if (!registry) {
        io->printWarning(QStringLiteral("Registry is not available."));
        reportRegistryAbsence(*io, installDir);
        emit finished(false);
        return;
    }
    step = std::make_unique<step::CalculateStep>(registry);
    step->setPackagesToInstall(installNames);
    step->setPackagesToRemove(removeNames);
    step->setUpgrade(upgrade);
    // Both signals are connected before calculate() runs, so a signal emitted during that call
    // still reaches its slot.
    connect(step.get(), &step::CalculateStep::calculated, this, &CalculateOperation::onCalculated);
    connect(step.get(), &step::CalculateStep::error, this, &CalculateOperation::onError);
    step->calculate();
}

void CalculateOperation::onError(step::CalculateStep::Error code)
{
    io->printWarning(QStringLiteral("Failed to calculate: ") + step::errorText(code));
    emit finished(false);
}

void CalculateOperation::onCalculated(step::CalculationResult result)
{
    // The two unknown lists are printed together. printNames removes duplicates, so [b, a] plus
    // [a] prints "a, b".
    printNames(QStringLiteral("Unknown packages"), result.unknownPackages + result.unknownRemovals);
    tellRefusedOffers(*io, *registry, result.unknownPackages);
    printNames(QStringLiteral("Can install packages"), result.canInstall);
    printNames(QStringLiteral("Cannot, with unknown dependencies"), result.cannotWithUnknownDeps);
    printNames(QStringLiteral("Already installed"), result.alreadyInstalled);
    printNames(QStringLiteral("Already installed dependencies"), result.alreadyInstalledDeps);
    printNames(QStringLiteral("Need to install dependencies"), result.needInstallDeps);
    tellRefusedFiles(*io, *registry, result);
    printNames(QStringLiteral("Unknown dependencies"), result.unknownDeps);
    tellRefusedOffers(*io, *registry, result.unknownDeps);
    // Download and install sizes are printed only when something would be installed. A result with
    // only alreadyInstalled filled prints "Installed size" but neither of these.
    if (withEmpty || !allEmpty({&result.canInstall, &result.needInstallDeps})) {
        printSize(QStringLiteral("Download size"), result.downloadSize);
        printSize(QStringLiteral("Install size"), result.installSize);
    }
    if (withEmpty || !allEmpty({&result.alreadyInstalled, &result.alreadyInstalledDeps}))
        printSize(QStringLiteral("Installed size"), result.installedSize);
    printNames(QStringLiteral("Can remove packages"), result.canRemove);
    printNames(QStringLiteral("Need to remove dependent"), result.needRemoveDependent);
    printNames(QStringLiteral("Not installed"), result.notInstalled);

    // Unknown names alone are nothing to do.
    if (!withEmpty
        && allEmpty({&result.canInstall, &result.cannotWithUnknownDeps, &result.alreadyInstalled,
                     &result.alreadyInstalledDeps, &result.needInstallDeps, &result.unknownDeps,
                     &result.canRemove, &result.needRemoveDependent, &result.notInstalled}))
        io->printComment(QStringLiteral("Nothing to report."));
    // The operation succeeds whatever the calculation found; only onError fails it.
    emit finished(true);
}

void CalculateOperation::printNames(const QString& key, const QVector<PackageName>& names)
{
    // Without withEmpty an empty category prints nothing; with it, the key is printed with an
    // empty list.
    if (names.isEmpty() && !withEmpty)
        return;
    // Sorted by their text, each name once: a name can stand in both unknown lists.
    step::PackageNames sorted = names;
    std::sort(sorted.begin(), sorted.end());
    // std::unique removes only adjacent repeats, which is why the sort comes first.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    io->printCommentPair(key, step::joinPackageNames(sorted));
}

void CalculateOperation::printSize(const QString& key, qint64 size)
{
    // The size is printed as a bare number, with no unit or grouping.
    io->printCommentPair(key, QString::number(size));
}

} // namespace zentor::op
