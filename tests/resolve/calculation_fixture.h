#pragma once

#include "registry_test.h"
#include "resolve/calculate_step.h"
#include "types/dependency_operator.h"
#include "types/repository_package.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace zentor::testing {

struct OfferedSizes {
    std::optional<quint64> download = 100;
    std::optional<quint64> install = 1000;
};

using Plan = std::expected<step::CalculationResult, step::CalculateStep::Error>;

// A scratch registry to fill with installed and offered packages, and a way
// to run the calculation step over it.
class CalculationTest : public RegistryTest {
protected:
    // Registers one offered package; dependencies are names without constraint.
    int offer(const QString& name, const QString& version = "1.0.0", const QStringList& dependencies = {},
              OfferedSizes sizes = {});
    // Registers one offered package that needs "runtime" under a version
    // constraint, which the calculations do not support.
    int offerConstrained(const QString& name, types::DependencyOperator constraint,
                         const QString& version = "1.0.0");
    int install(const QString& name, const QString& version = "1.0.0", const QStringList& dependencies = {},
                qint64 installedSize = 4096);

    // Runs a fresh step over the registry and waits for its plan or error.
    Plan calculate(const QStringList& toInstall, const QStringList& toRemove = {}, bool upgrade = false);

private:
    int registerOffered(const repocomm::RepositoryPackage& package);
};

step::PackageNames packageNames(const QStringList& names);
// A plan's list sorted, for comparison as a set.
QStringList sorted(const step::PackageNames& names);
// Waits for the step's next plan or error.
Plan awaitPlan(step::CalculateStep& step);

} // namespace zentor::testing
